// Values of right-to-left languages (Arabic, Hebrew) in the table: their cells and editors lay the
// text out from the right edge, a placeholder stays whole, and a long value loses its last words,
// where its reading ends; the cells of left-to-right languages stay as they were. Checked by where
// the ink lies and by the layout's order, never by the glyphs of this machine's fonts.

#include "tablesupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextLayout>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

LocalizedEditorCell &delegateOf(TableWindow &t)
{
    return *qobject_cast<LocalizedEditorCell *>(t.view().itemDelegate());
}

} // namespace

TEST(RightToLeftCells, ValuesReadFromTheEdgeTheirLanguageStartsAt)
{
    TableWindow t(u"editor/Scripts"_s, {1400, 300});
    ASSERT_TRUE(t.open());
    LocalizedEditorCell &cells = delegateOf(t);
    const struct {
        QString column;
        Qt::LayoutDirection direction;
    } cases[] = {{u"ar"_s, Qt::RightToLeft}, {u"he"_s, Qt::RightToLeft}, {u"en"_s, Qt::LeftToRight},
                 {u"de"_s, Qt::LeftToRight}, {u"key"_s, Qt::LeftToRight}};
    // Every cell whole in the view.
    for (const auto &c : cases)
        t.view().setColumnWidth(t.model().columnOf(c.column), 240);
    t.view().setColumnWidth(t.model().columnOf(u"comment"_s), 60);
    t.view().clearSelection();
    runFor(50);
    t.screenshot(u"rtl-cells"_s);
    const QImage image = t.view().viewport()->grab().toImage();
    const QFontMetrics metrics(t.view().font());

    for (const auto &c : cases) {
        SCOPED_TRACE(c.column.toStdString());
        EXPECT_EQ(cells.direction(c.column), c.direction);

        // A short value stands at its language's edge of the cell, the other half empty.
        const QRect cell = t.cellRect(u"title"_s, c.column).adjusted(2, 2, -2, -2);
        ASSERT_TRUE(image.rect().contains(cell));
        const QRect left(cell.topLeft(), QSize(cell.width() / 2, cell.height()));
        const QRect right(QPoint(left.right() + 1, cell.top()), cell.bottomRight());
        const bool fromTheRight = c.direction == Qt::RightToLeft;
        EXPECT_EQ(inkPixels(image, fromTheRight ? left : right), 0);
        EXPECT_GT(inkPixels(image, fromTheRight ? right : left), 0);

        // A long value keeps its first words and loses its last, the ellipsis where the reading
        // ends; the text is laid out in its language's direction and aligned to that edge.
        const QString value = t.cell(u"disk_full"_s, c.column);
        if (c.column == u"key"_s)
            continue;
        const LocalizedEditorCell::ShownText shown = cells.shownText(value, c.column, 200, metrics);
        EXPECT_EQ(shown.direction, c.direction);
        EXPECT_EQ(shown.alignment & Qt::AlignHorizontal_Mask,
                  c.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        ASSERT_TRUE(shown.text.endsWith(u'\u2026')) << shown.text.toStdString();
        const QString firstWord = value.section(u' ', 0, 0);
        EXPECT_TRUE(shown.text.startsWith(firstWord)) << shown.text.toStdString();
        QTextLayout layout(shown.text, t.view().font());
        QTextOption option(shown.alignment);
        option.setTextDirection(shown.direction);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(200);
        layout.endLayout();
        const qreal start = line.cursorToX(0), ellipsis = line.cursorToX(int(shown.text.size()) - 1);
        if (c.direction == Qt::RightToLeft)
            EXPECT_LT(ellipsis, start) << "the ellipsis must stand left of the text's start";
        else
            EXPECT_GT(ellipsis, start);
    }

    // "في %1$d" reads "in %1$d" from the right: the placeholder stays together on the word's left
    // (laid out left to right, the word would stand inside it: "1% في$d").
    const QString days = t.cell(u"in_days"_s, u"ar"_s);
    ASSERT_EQ(days, u"في %1$d"_s);
    const LocalizedEditorCell::ShownText shown = cells.shownText(days, u"ar"_s, 200, metrics);
    QTextLayout layout(shown.text, t.view().font());
    QTextOption option(shown.alignment);
    option.setTextDirection(shown.direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(200);
    layout.endLayout();
    // The cursor places between the placeholder's own characters (its edges belong to both runs).
    const qreal word = line.cursorToX(1);
    for (int i = int(days.indexOf(u'%')) + 1; i < int(days.size()); ++i)
        EXPECT_LT(line.cursorToX(i), word) << "the placeholder is split at " << i;
}

TEST(RightToLeftCells, TheEditorOfARightToLeftValueTypesFromTheRight)
{
    TableWindow t(u"editor/Scripts"_s, {1400, 300});
    ASSERT_TRUE(t.open());
    for (const QString &column : {u"ar"_s, u"en"_s}) {
        SCOPED_TRACE(column.toStdString());
        const QPoint at = t.cellRect(u"title"_s, column).center();
        QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(t.view().viewport(), Qt::LeftButton, {}, at);
        auto *editor = qobject_cast<CellTextEditor *>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        const QTextOption option = editor->document()->defaultTextOption();
        if (column == u"ar"_s) {
            EXPECT_EQ(editor->layoutDirection(), Qt::RightToLeft);
            EXPECT_EQ(option.textDirection(), Qt::RightToLeft);
            EXPECT_EQ(option.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            saveScreenshot(t.window.get(), u"rtl-editor"_s);
        } else {
            EXPECT_EQ(editor->layoutDirection(), Qt::LeftToRight);
            EXPECT_NE(option.textDirection(), Qt::RightToLeft);
            EXPECT_NE(option.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        }
        QTest::keyClick(editor, Qt::Key_Escape);
        runFor(20);
    }
    EXPECT_EQ(t.cell(u"title"_s, u"ar"_s), u"البريد الوارد"_s);
    EXPECT_EQ(t.undo().count(), 0);
}
