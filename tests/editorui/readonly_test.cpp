// Cells the user cannot edit: an Android string marked translatable="false" outside the default
// folder, and every cell of a file refused for writing. They are greyed with the reason as tool
// tip, open no editor, and a refused file says why once when its group opens.

#include "tablesupport.h"

#include "editorui/localizededitorcell.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>
#include <QUuid>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

/// A table over a copy of `fixture` added as a project of `type` whose resource folder is
/// `folder` (relative to the copy).
FileGroupPtr openProject(TableWindow &t, LocalizeProjectType type, const QString &folder, const QString &group)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    t.vm().appendProject(std::make_shared<LocalizeProject>(id, u"Project"_s, type, std::nullopt, t.fx.root(),
                                                           QList<LocalizePath>{LocalizePath(t.fx.root() + u'/' + folder, id)},
                                                           Language::english()));
    return t.open(group);
}

QModelIndex indexOf(TableWindow &t, const QString &key, const QString &column)
{
    return t.model().index(t.model().rowOf(t.row(key)->uuid), t.model().columnOf(column));
}

/// Double-clicks the cell and types: a read-only cell opens no editor and keeps its text.
void typeInto(TableWindow &t, const QString &key, const QString &column, const QString &text)
{
    const QPoint pos = t.cellRect(key, column).center();
    QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(t.view().viewport(), Qt::LeftButton, {}, pos);
    if (QWidget *editor = QApplication::focusWidget(); editor && editor != &t.view()) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    runFor(50);
}

} // namespace

TEST(ReadOnlyCells, UntranslatableStringsAreEditedInTheDefaultFolderOnly)
{
    TableWindow t(u"android/roundtrip"_s, {900, 360});
    const FileGroupPtr group = openProject(t, LocalizeProjectType::xml, u"res"_s, u"strings"_s);
    ASSERT_TRUE(group);
    const QString en = Language::english().code();

    const QString reason = t.model().data(indexOf(t, u"app_name"_s, u"de"_s), Qt::ToolTipRole).toString();
    EXPECT_TRUE(reason.contains(u"translatable"_s)) << reason.toStdString();
    EXPECT_FALSE(t.model().flags(indexOf(t, u"app_name"_s, u"de"_s)) & Qt::ItemIsEditable);
    EXPECT_TRUE(t.model().flags(indexOf(t, u"app_name"_s, en)) & Qt::ItemIsEditable);
    EXPECT_TRUE(t.model().data(indexOf(t, u"title"_s, u"de"_s), Qt::ToolTipRole).isNull());
    t.screenshot(u"readonly_untranslatable"_s);

    typeInto(t, u"app_name"_s, u"de"_s, u"Nachrichten"_s);
    EXPECT_EQ(t.cell(u"app_name"_s, u"de"_s), u""_s);
    EXPECT_EQ(t.undo().count(), 0);
    typeInto(t, u"app_name"_s, en, u"Feeds+"_s);
    EXPECT_EQ(t.cell(u"app_name"_s, en), u"Feeds+"_s);

    // A fill and a clear of the column pass the row by.
    const QList<FileValueSetPtr> rows = group->valueSets;
    t.table->setColumnValues(rows, u"fr"_s, QStringList(rows.size(), u"Rempli"_s), true);
    EXPECT_EQ(t.cell(u"app_name"_s, u"fr"_s), u""_s);
    t.table->clearColumnValues(rows, en, true);
    EXPECT_EQ(t.cell(u"app_name"_s, en), u""_s); // the default folder's own cell is cleared
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_FALSE(t.file(u"res/values-fr/strings.xml"_s).contains(u"app_name"_s));
    EXPECT_TRUE(t.file(u"res/values/strings.xml"_s).contains(u"<string name=\"app_name\" translatable=\"false\"></string>"_s));
}

TEST(ReadOnlyCells, AFileRefusedForWritingOpensReadOnlySayingWhy)
{
    TableWindow t(u"json/roundtrip"_s, {900, 300});
    const FileGroupPtr group = openProject(t, LocalizeProjectType::json, u"."_s, u"common"_s);
    ASSERT_TRUE(group);
    ASSERT_TRUE(t.row(u"title"_s));
    EXPECT_EQ(t.cell(u"title"_s, u"de"_s), u"Überschrift"_s); // the later member, as the platform reads it

    // One message when the group opens, naming the file and the key.
    const auto errors = t.fx.ui->shownErrors();
    ASSERT_EQ(errors.size(), 1);
    const QString message = errors.first()->message();
    EXPECT_TRUE(message.contains(u"common.json"_s) && message.contains(u"title"_s)) << message.toStdString();

    for (const QString &column : {u"de"_s, u"key"_s, u"comment"_s}) {
        const QModelIndex index = indexOf(t, u"menu.open"_s, column);
        EXPECT_FALSE(t.model().flags(index) & Qt::ItemIsEditable) << column.toStdString();
        EXPECT_TRUE(t.model().data(index, Qt::ToolTipRole).toString().contains(u"read-only"_s)) << column.toStdString();
    }
    EXPECT_TRUE(t.model().flags(indexOf(t, u"menu.open"_s, u"en"_s)) & Qt::ItemIsEditable);
    t.screenshot(u"readonly_refused_file"_s);

    const QByteArray before = readFileBytes(t.fx.root() + u"/de/common.json"_s);
    typeInto(t, u"menu.open"_s, u"de"_s, u"Aufmachen"_s);
    EXPECT_EQ(t.cell(u"menu.open"_s, u"de"_s), u"Öffnen"_s);
    EXPECT_FALSE(t.vm().setValue(u"Aufmachen"_s, t.row(u"menu.open"_s), u"de"_s).isApplied());
    typeInto(t, u"menu.open"_s, u"en"_s, u"Open up"_s);
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_EQ(readFileBytes(t.fx.root() + u"/de/common.json"_s), before);
    EXPECT_TRUE(t.file(u"en/common.json"_s).contains(u"\"Open up\""_s));
}

// A number or Boolean member given other text is refused as it is typed, with the reason.
TEST(ReadOnlyCells, AJSONNumberOrBooleanTakesOnlyItsOwnKind)
{
    TableWindow t(u"json/roundtrip"_s, {900, 300});
    ASSERT_TRUE(openProject(t, LocalizeProjectType::json, u"."_s, u"common"_s));
    const QString en = Language::english().code();
    Toast::shared().dismiss();
    typeInto(t, u"count"_s, en, u"three"_s);
    EXPECT_EQ(t.cell(u"count"_s, en), u"3"_s);
    const ToastViewModel &toast = Toast::shared().viewModel();
    EXPECT_TRUE(runUntil([&] { return toast.showToast(); }, 500));
    EXPECT_TRUE(toast.configuration.title.contains(u"count"_s)) << toast.configuration.title.toStdString();
    Toast::shared().dismiss();
    typeInto(t, u"enabled"_s, en, u"yes"_s);
    EXPECT_EQ(t.cell(u"enabled"_s, en), u"true"_s);
    EXPECT_EQ(t.undo().count(), 0);
    typeInto(t, u"count"_s, en, u"4.5"_s);
    typeInto(t, u"enabled"_s, en, u"false"_s);
    EXPECT_EQ(t.cell(u"count"_s, en), u"4.5"_s);
    EXPECT_EQ(t.cell(u"enabled"_s, en), u"false"_s);
    ASSERT_TRUE(t.waitForSaves());
    const QString text = t.file(u"en/common.json"_s);
    EXPECT_TRUE(text.contains(u"\"count\": 4.5,"_s) && text.contains(u"\"enabled\": false,"_s)) << text.toStdString();
}

// A String Catalog cell whose language holds the row's entry in another shape (here German
// holds it as plural forms, Korean as one plain value): greyed, its reason as the tool tip where
// the user points, no editor; the cells of the entry's own shape take text.
TEST(ReadOnlyCells, ACatalogCellBesideAnotherShapeOfItsEntry)
{
    TableWindow t(u"editor/Shapes"_s, {1000, 420});
    ASSERT_TRUE(t.open(u"Catalog.xcstrings"_s));
    const QString plain = u"items %lld"_s, one = u"items %lld.one"_s;
    const QModelIndex refused = indexOf(t, plain, u"de"_s);
    const QString reason = t.model().data(refused, Qt::ToolTipRole).toString();
    EXPECT_TRUE(reason.endsWith(u"holds this entry as plural forms: edit its rows \u2026one, \u2026other"_s))
        << reason.toStdString();
    EXPECT_FALSE(t.model().flags(refused) & Qt::ItemIsEditable);
    EXPECT_FALSE(t.model().flags(indexOf(t, one, u"ko"_s)) & Qt::ItemIsEditable);
    EXPECT_TRUE(t.model().flags(indexOf(t, plain, u"ko"_s)) & Qt::ItemIsEditable);
    EXPECT_TRUE(t.model().flags(indexOf(t, one, u"de"_s)) & Qt::ItemIsEditable);

    // Pointed at, the cell says why.
    const QPoint at = t.cellRect(plain, u"de"_s).center();
    t.hover(at);
    QHelpEvent help(QEvent::ToolTip, at, t.view().viewport()->mapToGlobal(at));
    QApplication::sendEvent(t.view().viewport(), &help);
    QWidget *tip = nullptr;
    runUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w;
        }
        return tip != nullptr;
    }, 1000);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->property("text").toString(), reason);
    saveScreenshot(tip, u"readonly_catalog_shape_reason"_s);
    t.screenshot(u"readonly_catalog_shape"_s);
    QToolTip::hideText();

    typeInto(t, plain, u"de"_s, u"Neu"_s);
    typeInto(t, one, u"ko"_s, u"Neu"_s);
    EXPECT_EQ(t.cell(plain, u"de"_s), u""_s);
    EXPECT_EQ(t.cell(one, u"ko"_s), u""_s);
    EXPECT_EQ(t.undo().count(), 0);
    typeInto(t, one, u"de"_s, u"%lld Stk."_s);
    EXPECT_EQ(t.cell(one, u"de"_s), u"%lld Stk."_s);
    ASSERT_TRUE(t.waitForSaves());
    const QString text = t.file(u"App/Catalog.xcstrings"_s);
    EXPECT_TRUE(text.contains(u"%lld Stk."_s));
    EXPECT_FALSE(text.contains(u"Neu"_s));
}

// Trying a read-only cell (a double click, or typing into it) says why, as a refused edit does:
// an info toast for 3 seconds. Nothing else would show that the try was seen.
TEST(ReadOnlyCells, ATriedReadOnlyCellSaysWhy)
{
    TableWindow t(u"editor/Shapes"_s, {1000, 420});
    ASSERT_TRUE(t.open(u"Catalog.xcstrings"_s));
    const QString plain = u"items %lld"_s, one = u"items %lld.one"_s;
    const ToastViewModel &toast = Toast::shared().viewModel();
    const struct {
        QString key;
        QString column;
        bool typed; // else double-clicked
    } tries[] = {{plain, u"de"_s, false}, {one, u"ko"_s, true}};
    for (const auto &c : tries) {
        SCOPED_TRACE(c.key.toStdString() + " in " + c.column.toStdString());
        Toast::shared().dismiss();
        runUntil([&] { return !toast.showToast(); }, 1000);
        const QString reason = t.model().data(indexOf(t, c.key, c.column), EditorTableModel::ReadOnlyRole).toString();
        ASSERT_FALSE(reason.isEmpty());
        const QPoint pos = t.cellRect(c.key, c.column).center();
        QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, pos);
        if (c.typed)
            QTest::keyClicks(&t.view(), u"Neu"_s);
        else
            QTest::mouseDClick(t.view().viewport(), Qt::LeftButton, {}, pos);
        ASSERT_TRUE(runUntil([&] { return toast.showToast(); }, 1000));
        EXPECT_EQ(toast.configuration.title, reason);
        EXPECT_EQ(toast.configuration.duration, 3);
        EXPECT_EQ(t.cell(c.key, c.column), u""_s);
    }
    runFor(400); // the toast fades in
    saveScreenshot(t.window.get(), u"readonly_catalog_tried"_s);
    EXPECT_EQ(t.undo().count(), 0);

    // An editable cell opens its editor without a word.
    Toast::shared().dismiss();
    runUntil([&] { return !toast.showToast(); }, 1000);
    const QPoint editable = t.cellRect(one, u"de"_s).center();
    QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, editable);
    QTest::mouseDClick(t.view().viewport(), Qt::LeftButton, {}, editable);
    runFor(100);
    EXPECT_FALSE(toast.showToast());
    EXPECT_NE(QApplication::focusWidget(), &t.view());
}

// The rows of one entry's forms stay told apart where their keys are too long for the column:
// a key keeps its end in view.
TEST(ReadOnlyCells, KeysOfOneEntryKeepTheirEndsInView)
{
    TableWindow t(u"editor/Shapes"_s, {1000, 420});
    const QString forms = uR"({ "variations" : { "plural" : {
        "few" : { "stringUnit" : { "state" : "translated", "value" : "%lld reminders" } },
        "many" : { "stringUnit" : { "state" : "translated", "value" : "%lld reminders" } },
        "one" : { "stringUnit" : { "state" : "translated", "value" : "%lld reminder" } },
        "other" : { "stringUnit" : { "state" : "translated", "value" : "%lld reminders" } } } } })"_s;
    const QString catalog = u"{\n  \"sourceLanguage\" : \"en\",\n  \"strings\" : {\n"
                            "    \"settings.notifications.reminder.count %lld\" : { \"localizations\" : { \"en\" : "_s
                            + forms + u" } }\n  },\n  \"version\" : \"1.0\"\n}\n"_s;
    ASSERT_TRUE(writeFileBytes(t.fx.root() + u"/App/Catalog.xcstrings"_s, catalog.toUtf8()));
    ASSERT_TRUE(t.open(u"Catalog.xcstrings"_s));
    // Two rows of one background (rows alternate theirs): only their keys can differ.
    const QString few = u"settings.notifications.reminder.count %lld.few"_s;
    const QString one = u"settings.notifications.reminder.count %lld.one"_s;
    ASSERT_EQ(t.model().rowOf(t.row(one)->uuid) - t.model().rowOf(t.row(few)->uuid), 2);
    t.view().clearSelection();
    runFor(50);
    const QImage shot = t.window->grab().toImage();
    auto keyCell = [&](const QString &rowKey) {
        const QRect rect = t.cellRect(rowKey, u"key"_s);
        const QPoint topLeft = t.view().viewport()->mapTo(t.window.get(), rect.topLeft());
        const qreal ratio = shot.devicePixelRatio();
        return shot.copy(QRect(topLeft * ratio, rect.size() * ratio));
    };
    saveScreenshot(t.window.get(), u"readonly_catalog_long_keys"_s);
    EXPECT_NE(keyCell(few), keyCell(one));
}
