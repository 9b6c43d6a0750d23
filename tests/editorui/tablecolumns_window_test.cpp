// The editor table's cell buttons and column borders as the pointer meets them: each hover button
// names what it does, the key column kept in view while the table scrolls sideways resizes from
// its own header, and a double click on a border fits the column to its texts.

#include "tablesupport.h"

#include "editorui/frozenkeycolumn.h"
#include "screenshots.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QToolTip>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

const QString kLongKey = u"checkout_screen_payment_button_title_when_the_cart_is_full"_s;
const QString kLongGerman = u"Bezahlen Sie jetzt mit der Karte, die in Ihrem Konto hinterlegt ist"_s;

QWidget *visibleTip()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    return nullptr;
}

// No tool tip left from before: a hidden one fades out for a while.
void hideToolTip()
{
    QToolTip::hideText();
    runUntil([] { return !visibleTip(); }, 2000);
}

// The tool tip shown now, once one shows, else empty.
QString shownToolTip(int waitMs)
{
    QString text;
    runUntil([&] {
        if (QWidget *tip = visibleTip())
            text = tip->property("text").toString();
        return !text.isEmpty();
    }, waitMs);
    return text;
}

// A row whose key and German value are longer than any column is wide at first.
void addLongRow(TableWindow &t)
{
    auto row = std::make_shared<FileValueSet>(kLongKey);
    row->setValue(u"Pay now"_s, Language::english());
    row->setValue(kLongGerman, *Language::fromCode(u"de"_s));
    t.vm().addValueSetsHandler({row});
}

QPoint borderOf(QHeaderView *header, int logical)
{
    return QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) - 1, header->height() / 2);
}

void dragBorder(QHeaderView *header, int logical, int by)
{
    const QPoint from = borderOf(header, logical);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
    // In steps, as a hand drags, past the header's own edge where the drag leads there.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(header->viewport(), from + QPoint(by * step / 4, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, from + QPoint(by, 0));
    QApplication::processEvents();
}

void scrollToTheEnd(TableWindow &t)
{
    QScrollBar *across = t.view().horizontalScrollBar();
    across->setValue(across->maximum());
    ASSERT_GT(across->value(), 0) << "the columns must not fit";
    ASSERT_TRUE(runUntil([&] { return t.table->frozenKeyColumn()->isVisible(); }));
}

} // namespace

// Resting on a hover button, the pointer is told what it does: translate over key cells and
// over the other languages' cells, clear over key cells; resting on the text, nothing of that.
TEST(TableColumns, EachCellButtonNamesWhatItDoes)
{
    TableWindow t;
    ASSERT_TRUE(t.open());
    struct Case {
        const char *name;
        QString column;
        QRect (*button)(const QRect &);
        QString tip;
    };
    const QList<Case> cases{
        {"key cell, translate", u"key"_s, &LocalizedEditorCell::translateButtonRect, u"Translate"_s},
        {"key cell, clear", u"key"_s, &LocalizedEditorCell::clearButtonRect, u"Clear"_s},
        {"German cell, translate", u"de"_s, &LocalizedEditorCell::translateButtonRect, u"Translate"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hideToolTip();
        // From elsewhere onto the cell, then onto its button, where the pointer rests.
        t.hover(QPoint(2, 2));
        const QRect cell = t.cellRect(u"cart_title"_s, c.column);
        t.hover(cell.center());
        t.hover(c.button(cell).center());
        EXPECT_EQ(shownToolTip(3000), c.tip);
        if (QWidget *tip = visibleTip())
            saveScreenshot(tip, u"cell-button-tooltip-"_s + c.column + u'-' + c.tip.toLower());
        t.screenshot(u"cell-button-hover-"_s + c.column + u'-' + c.tip.toLower());
    }
    // On the text beside the buttons the cell's own tip (none here) shows, not a button's.
    hideToolTip();
    const QRect cell = t.cellRect(u"cart_title"_s, u"de"_s);
    t.hover(QPoint(cell.left() + 8, cell.center().y()));
    EXPECT_EQ(shownToolTip(1500), QString());
}

// Scrolled sideways, the key column drawn over the left edge resizes from its own header's
// border, as the table's column does: wider, and narrower down to 140; the overlay follows, and
// the table's column keeps the width once scrolled back.
TEST(TableColumns, TheKeyColumnKeptInViewResizesFromItsHeader)
{
    TableWindow t(u"editor/Shop"_s, QSize(560, 360));
    ASSERT_TRUE(t.open());
    FrozenKeyColumn *frozen = t.table->frozenKeyColumn();
    const int key = t.model().columnOf(u"key"_s);
    struct Case {
        const char *name;
        int by;
        std::function<int(int before)> expected;
    };
    const QList<Case> cases{
        {"wider", 90, [](int before) { return before + 90; }},
        {"narrower than the least", -400, [](int) { return 140; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(scrollToTheEnd(t));
        const int before = t.view().columnWidth(key);
        dragBorder(frozen->horizontalHeader(), key, c.by);
        runFor(20);
        const int width = c.expected(before);
        EXPECT_EQ(t.view().columnWidth(key), width);
        EXPECT_EQ(frozen->columnWidth(key), width);
        // The overlay is as wide as its column and its border line: nothing of it is cut off.
        EXPECT_EQ(frozen->width(), width + 1);
        t.screenshot(u"frozen-key-resized-"_s + (c.by > 0 ? u"wider"_s : u"narrowest"_s));
        t.view().horizontalScrollBar()->setValue(0);
        ASSERT_TRUE(runUntil([&] { return !frozen->isVisible(); }));
        EXPECT_EQ(t.view().columnWidth(key), width) << "the table's column keeps the width";
    }
}

// A double click on a column's border fits the column to its longest text, so that it shows
// whole, also with the hover buttons beside it: in the table's header, and in the header of the
// key column kept in view while the table is scrolled sideways.
TEST(TableColumns, ADoubleClickOnABorderFitsTheColumnToItsTexts)
{
    struct Case {
        const char *name;
        QString column;
        QString text;
        bool scrolled;
    };
    const QList<Case> cases{
        {"key, in the table's header", u"key"_s, kLongKey, false},
        {"key, kept in view", u"key"_s, kLongKey, true},
        {"German", u"de"_s, kLongGerman, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TableWindow t(u"editor/Shop"_s, QSize(700, 420));
        ASSERT_TRUE(t.open());
        addLongRow(t);
        ASSERT_TRUE(t.row(kLongKey));
        const int logical = t.model().columnOf(c.column);
        const int before = t.view().columnWidth(logical);
        const QFontMetrics metrics(t.view().font());
        ASSERT_GT(metrics.horizontalAdvance(c.text), before) << "the text must not fit at first";
        QHeaderView *header = t.table->headerView();
        if (c.scrolled) {
            ASSERT_NO_FATAL_FAILURE(scrollToTheEnd(t));
            header = t.table->frozenKeyColumn()->horizontalHeader();
        }
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, borderOf(header, logical));
        // The double click's own release: QTest leaves the button down after it.
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, borderOf(header, logical));
        runFor(20);
        const int width = t.view().columnWidth(logical);
        EXPECT_GT(width, before);
        EXPECT_LT(width, metrics.horizontalAdvance(c.text) + 120) << "fitted, not stretched";
        // Whole where the buttons leave room for it.
        t.view().horizontalScrollBar()->setValue(0);
        t.view().scrollTo(t.model().index(t.model().rowOf(t.row(kLongKey)->uuid), logical));
        runFor(20);
        const QRect cell = t.cellRect(kLongKey, c.column);
        t.hover(cell.center());
        const QRect buttons = c.column == u"key" ? LocalizedEditorCell::clearButtonRect(cell)
                                                 : LocalizedEditorCell::translateButtonRect(cell);
        EXPECT_EQ(t.table->cellDelegate()->shownText(c.text, c.column, buttons.left() - cell.left() - 10, metrics).text,
                  c.text);
        t.screenshot(u"column-fitted-"_s + c.column + (c.scrolled ? u"-kept-in-view"_s : u""_s));
    }
}
