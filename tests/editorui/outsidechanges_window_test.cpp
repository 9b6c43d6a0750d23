// The questions the window asks when a save finds the disk changed under it: a conflict (an
// entry typed here and changed in the file by another program) and a file deleted while its
// edit waited. Typed through the table, answered by clicking the box's buttons.

#include "tablesupport.h"

#include "editorui/savechoices.h"
#include "platform/fs/files.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace varnolt;
using namespace varnolt::test;

namespace {

const QString kDe = QStringLiteral("App/de.lproj/Localizable.strings");

void typeInto(TableWindow &t, const QString &key, const QString &text)
{
    const QRect rect = t.cellRect(key, QStringLiteral("de"));
    QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
    QTest::mouseDClick(t.view().viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Another program writes German "checkout" while the save waits.
void changeCheckoutOutside(TableWindow &t)
{
    QString text = t.file(kDe);
    text.replace(QStringLiteral("\"checkout\" = \"Zur Kasse\";"), QStringLiteral("\"checkout\" = \"Kasse (extern)\";"));
    ASSERT_TRUE(fs::writeText(text, t.fx.root() + u'/' + kDe));
}

// Waits for the save's question, saves screenshots of it and of the window behind it, and
// clicks the button named `answer`.
bool answer(TableWindow &t, const QString &boxName, const QString &shot, const QString &answer)
{
    bool answered = false;
    QMessageBox *seen = nullptr;
    // The box runs its own modal loop: looked for from a timer inside it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != boxName || answered)
            return;
        seen = box;
        answered = true;
        QTest::qWait(50);
        saveScreenshot(box, shot);
        saveScreenshot(t.window.get(), shot + QStringLiteral("-table"));
        auto *button = box->findChild<QPushButton *>(answer);
        ASSERT_TRUE(button) << answer.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    });
    poll.start(20);
    runUntil([&] { return answered && !QApplication::activeModalWidget(); }, 20000);
    return seen != nullptr;
}

} // namespace

TEST(OutsideChangesWindow, AConflictIsShownMarkedAndKeptWhenTheUserKeepsTheirValue)
{
    TableWindow t(QStringLiteral("editor/Shop"), {1000, 520}, 400);
    ASSERT_TRUE(t.open());
    typeInto(t, QStringLiteral("checkout"), QStringLiteral("Bezahlen"));
    changeCheckoutOutside(t);

    ASSERT_TRUE(answer(t, QStringLiteral("saveConflictAlert"), QStringLiteral("save-conflict"), QStringLiteral("keepMine")));
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_TRUE(t.file(kDe).contains(QStringLiteral("\"checkout\" = \"Bezahlen\";")));
    EXPECT_EQ(t.cell(QStringLiteral("checkout"), QStringLiteral("de")), QStringLiteral("Bezahlen"));
    const FileValueSetPtr row = t.row(QStringLiteral("checkout"));
    EXPECT_FALSE(t.model().data(t.model().index(t.model().rowOf(row->uuid), t.model().columnOf(QStringLiteral("de"))),
                                EditorTableModel::ConflictRole).toBool());
}

TEST(OutsideChangesWindow, ADeletedFileIsWrittenAgainOnlyWhenTheUserSaysSo)
{
    TableWindow t(QStringLiteral("editor/Shop"), {1000, 520}, 400);
    ASSERT_TRUE(t.open());
    typeInto(t, QStringLiteral("apple"), QStringLiteral("Apfelkuchen"));
    ASSERT_TRUE(QFile::remove(t.fx.root() + u'/' + kDe));

    ASSERT_TRUE(answer(t, QStringLiteral("deletedFileAlert"), QStringLiteral("deleted-file"), QStringLiteral("writeAgain")));
    ASSERT_TRUE(t.waitForSaves());
    const QString written = t.file(kDe);
    EXPECT_TRUE(written.contains(QStringLiteral("\"apple\" = \"Apfelkuchen\";"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("\"checkout\" = \"Zur Kasse\";"))) << written.toStdString();
}

// "Drop edits" leaves the file gone, as the user chose: a Refresh after it reads the group without
// a word about that file. Put back by another program and deleted again, its absence is news.
TEST(OutsideChangesWindow, AFileLeftGoneIsNoNewsAtTheNextRefresh)
{
    TableWindow t(QStringLiteral("editor/Shop"), {1000, 520}, 400);
    ASSERT_TRUE(t.open());
    const QByteArray german = readFileBytes(t.fx.root() + u'/' + kDe);
    typeInto(t, QStringLiteral("apple"), QStringLiteral("Apfelkuchen"));
    ASSERT_TRUE(QFile::remove(t.fx.root() + u'/' + kDe));
    ASSERT_TRUE(answer(t, QStringLiteral("deletedFileAlert"), QStringLiteral("deleted-file-dropped"), QStringLiteral("dropEdits")));
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_FALSE(QFile::exists(t.fx.root() + u'/' + kDe));

    auto refreshAndReportsOfGerman = [&] {
        const qsizetype before = t.fx.ui->shownErrors().size();
        t.table->toolBarActionRefresh();
        runUntil([&] { return !t.vm().isLoadingValueSets.value(); }, 5000);
        runFor(100);
        int reports = 0;
        const QList<Error> errors = t.fx.ui->shownErrors();
        for (qsizetype i = before; i < errors.size(); ++i)
            reports += errors[i] && errors[i]->message().contains(QStringLiteral("de.lproj/Localizable.strings")) ? 1 : 0;
        return reports;
    };
    EXPECT_EQ(refreshAndReportsOfGerman(), 0);
    EXPECT_EQ(t.cell(QStringLiteral("apple"), QStringLiteral("de")), QString());
    t.screenshot(QStringLiteral("deleted-file-dropped-refreshed"));

    ASSERT_TRUE(writeFileBytes(t.fx.root() + u'/' + kDe, german));
    EXPECT_EQ(refreshAndReportsOfGerman(), 0);
    EXPECT_EQ(t.cell(QStringLiteral("apple"), QStringLiteral("de")), QStringLiteral("Apfel"));
    ASSERT_TRUE(QFile::remove(t.fx.root() + u'/' + kDe));
    EXPECT_EQ(refreshAndReportsOfGerman(), 1);
}

// While the question is open, the conflicting cell is marked in the table.
TEST(OutsideChangesWindow, TheConflictingCellIsMarkedUntilTheUserChooses)
{
    TableWindow t(QStringLiteral("editor/Shop"), {1000, 520}, 60000);
    ASSERT_TRUE(t.open());
    typeInto(t, QStringLiteral("checkout"), QStringLiteral("Bezahlen"));
    changeCheckoutOutside(t);
    // The save's end, as the delay gives it; the question is answered later, by the user.
    QSignalSpy found(&t.vm(), &LocalizeViewModel::saveConflictFound);
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || asked)
            return;
        asked = true;
        const FileValueSetPtr row = t.row(QStringLiteral("checkout"));
        const QModelIndex index = t.model().index(t.model().rowOf(row->uuid), t.model().columnOf(QStringLiteral("de")));
        EXPECT_TRUE(t.model().data(index, EditorTableModel::ConflictRole).toBool());
        EXPECT_FALSE(t.model().data(index, Qt::ToolTipRole).toString().isEmpty());
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("takeFile")), Qt::LeftButton);
    });
    poll.start(20);
    t.vm().flushPendingSavesBlocking();
    ASSERT_TRUE(runUntil([&] { return asked && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(found.size(), 1);
    EXPECT_EQ(t.cell(QStringLiteral("checkout"), QStringLiteral("de")), QStringLiteral("Kasse (extern)"));
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_TRUE(t.file(kDe).contains(QStringLiteral("\"checkout\" = \"Kasse (extern)\";")));
}

// A String Catalog deleted while its edit waits is written again, whole, from the table.
TEST(OutsideChangesWindow, ADeletedCatalogIsWrittenAgainFromTheTable)
{
    const QString catalog = QStringLiteral("App/Catalog.xcstrings");
    TableWindow t(QStringLiteral("outside/catalog"), {1000, 520}, 400);
    ASSERT_TRUE(t.open(QStringLiteral("Catalog.xcstrings")) || t.open(QStringLiteral("Catalog")));
    typeInto(t, QStringLiteral("checkout"), QStringLiteral("Bezahlen"));
    ASSERT_TRUE(QFile::remove(t.fx.root() + u'/' + catalog));

    ASSERT_TRUE(answer(t, QStringLiteral("deletedFileAlert"), QStringLiteral("deleted-catalog"), QStringLiteral("writeAgain")));
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_TRUE(t.fx.ui->shownErrors().isEmpty());
    const QString written = t.file(catalog);
    EXPECT_TRUE(written.startsWith(QStringLiteral("{\n  \"sourceLanguage\" : \"en\",\n"))) << written.toStdString();
    for (const QString &value : {QStringLiteral("Bezahlen"), QStringLiteral("Checkout"), QStringLiteral("%lld Artikel insgesamt"),
                                 QStringLiteral("Willkommen zurück!")})
        EXPECT_TRUE(written.contains(QStringLiteral("\"value\" : \"") + value + u'"')) << value.toStdString();
    EXPECT_EQ(t.cell(QStringLiteral("checkout"), QStringLiteral("de")), QStringLiteral("Bezahlen"));
    t.screenshot(QStringLiteral("deleted-catalog-written"));
}

// A language ticked while an edit waits: the save the change sends first finds the entry
// changed by another program and asks. The change waits for the answer: Keep Mine writes the
// user's value, and then the language goes in.
TEST(OutsideChangesWindow, KeepMineAfterALanguageChangeWritesTheUsersValueAndThenAddsTheLanguage)
{
    TableWindow t(QStringLiteral("editor/Shop"), {1000, 520}, 60000);
    ASSERT_TRUE(t.open());
    typeInto(t, QStringLiteral("checkout"), QStringLiteral("MINE"));
    changeCheckoutOutside(t);

    // As the parameter pane asks for it.
    QSet<Language> languages = t.vm().supportLangs.value();
    languages.insert(Language::french());
    t.vm().supportLangs.set(languages);
    t.vm().supportLangAction.set(std::pair{Language::french(), false});

    ASSERT_TRUE(answer(t, QStringLiteral("saveConflictAlert"), QStringLiteral("language-change-conflict"),
                       QStringLiteral("keepMine")));
    ASSERT_TRUE(runUntil([&] { return t.model().columnOf(QStringLiteral("fr")) >= 0; }, 5000))
        << "the language goes in once the question is answered";
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_TRUE(t.file(kDe).contains(QStringLiteral("\"checkout\" = \"MINE\";"))) << t.file(kDe).toStdString();
    EXPECT_EQ(t.cell(QStringLiteral("checkout"), QStringLiteral("de")), QStringLiteral("MINE"));
    EXPECT_TRUE(QFile::exists(t.fx.root() + QStringLiteral("/App/fr.lproj/Localizable.strings")));
    EXPECT_TRUE(t.vm().supportLangs.value().contains(Language::french()));
    t.screenshot(QStringLiteral("language-change-conflict-then-added"));
}
