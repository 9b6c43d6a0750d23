// A language added in the window where a file already is (one the Xcode project does not
// reference): the new column shows that file's values, typing into it changes one line of the file,
// and Undo gives the bytes back. The steps taken before the language came no longer apply.

#include "tablesupport.h"

#include "support/editorsetup.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>

using namespace varnolt;
using namespace varnolt::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kFrench = "/* Title of the cart screen */\n\"cart_title\" = \"Panier\";\n\n\"checkout\" = \"Payer\";\n\n"
                           "\"Banana\" = \"Banane\";\n\"apple\" = \"Pomme\";\n\"only_de\" = \"Seulement\";\n";

void typeInto(TableWindow &t, const QString &key, const QString &column, const QString &text)
{
    const QRect rect = t.cellRect(key, column);
    QTest::mouseClick(t.view().viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(t.view().viewport(), Qt::LeftButton, {}, rect.center());
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<CellTextEditor *>(editor)) << "no cell editor opened";
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

TEST(AddLanguageWindow, AFileAlreadyThereShowsItsValuesAndIsEditedInPlace)
{
    TableWindow t(QStringLiteral("editor/Shop"), QSize(1100, 420));
    const QString french = t.fx.root() + u"/App/fr.lproj/Localizable.strings"_s;
    ASSERT_TRUE(writeFileBytes(french, kFrench));
    ASSERT_TRUE(t.open());

    typeInto(t, u"apple"_s, u"de"_s, u"Apfelkuchen"_s);
    ASSERT_EQ(t.cell(u"apple"_s, u"de"_s), u"Apfelkuchen"_s);
    ASSERT_EQ(t.undo().count(), 1);
    ASSERT_TRUE(t.waitForSaves());

    // As the parameter pane asks for it.
    QSet<Language> languages = t.vm().supportLangs.value();
    languages.insert(Language::french());
    t.vm().supportLangs.set(languages);
    t.vm().supportLangAction.set(std::pair{Language::french(), false});
    ASSERT_TRUE(runUntil([&] { return t.model().columnOf(u"fr"_s) >= 0; }, 5000));
    EXPECT_EQ(t.undo().count(), 0) << "the group's files changed: earlier steps no longer apply";
    EXPECT_EQ(t.column(u"fr"_s), u"Pomme,Banane,Panier,Payer,Seulement"_s) << t.keys().toStdString();
    EXPECT_EQ(readFileBytes(french), kFrench);
    t.screenshot(u"addlanguage_kept_file"_s);

    typeInto(t, u"apple"_s, u"fr"_s, u"Pomme verte"_s);
    ASSERT_TRUE(t.waitForSaves());
    QByteArray edited = kFrench;
    edited.replace("\"Pomme\"", "\"Pomme verte\"");
    EXPECT_EQ(readFileBytes(french).toStdString(), edited.toStdString());

    QTest::keyClick(&t.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(t.cell(u"apple"_s, u"fr"_s), u"Pomme"_s);
    ASSERT_TRUE(t.waitForSaves());
    EXPECT_EQ(readFileBytes(french).toStdString(), kFrench.toStdString());
    EXPECT_TRUE(t.fx.ui->shownErrors().isEmpty());
}

// Two language changes asked in the window close together while a save of German is out (held
// by the disk): they run in turn. The menu shows both as asked at once; afterwards the columns,
// the groups, the menu and the files on disk agree.
TEST(AddLanguageWindow, TwoChangesAskedWhileASaveIsOutEndWithColumnsGroupsAndDiskAgreeing)
{
    const struct {
        const char *name;
        std::pair<Language, bool> first; // as the parameter pane asks: true removes
        std::pair<Language, bool> second;
    } cases[] = {
        {"add-fr-then-it", {Language::french(), false}, {Language::italian(), false}},
        {"remove-de-then-add-fr", {Language::german(), true}, {Language::french(), false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TableWindow t(QStringLiteral("editor/Shop"), QSize(1100, 420));
        ASSERT_TRUE(t.open());
        const QString german = t.fx.root() + u"/App/de.lproj/Localizable.strings"_s;
        t.fx.writer().hold(german);
        typeInto(t, u"apple"_s, u"de"_s, u"Apfelkuchen"_s);
        ASSERT_TRUE(runUntil([&] { return t.fx.writer().waitingAt(german) == 1; }, 5000));

        QSet<Language> expected{Language::english(), Language::german()};
        for (const auto &[language, remove] : {c.first, c.second}) {
            // As the parameter pane asks for it: the menu first, then the request.
            QSet<Language> languages = t.vm().supportLangs.value();
            if (remove) {
                languages.remove(language);
                expected.remove(language);
            } else {
                languages.insert(language);
                expected.insert(language);
            }
            t.vm().supportLangs.set(languages);
            t.vm().supportLangAction.set(std::pair{language, remove});
        }
        EXPECT_EQ(t.vm().supportLangs.value(), expected);
        t.fx.writer().release(german);
        ASSERT_TRUE(runUntil([&] { return !t.vm().isChangingLanguage() && !t.vm().isLoadingValueSets.value(); }, 10000));
        runFor(100);
        t.screenshot(QStringLiteral("addlanguage_two_changes_") + QLatin1String(c.name));

        EXPECT_EQ(t.vm().supportLangs.value(), expected) << "the menu";
        const FileGroupPtr strings = t.vm().selectGroup();
        const QList<Language> shown = strings->languages();
        EXPECT_EQ(QSet<Language>(shown.begin(), shown.end()), expected) << "the group";
        for (const Language &language : {Language::english(), Language::german(), Language::french(), Language::italian()}) {
            const QString code = language.code();
            EXPECT_EQ(t.model().columnOf(code) >= 0, expected.contains(language)) << "the column " << code.toStdString();
            EXPECT_EQ(QFile::exists(t.fx.root() + u"/App/"_s + code + u".lproj/Localizable.strings"_s),
                      expected.contains(language))
                << "the file " << code.toStdString();
        }
        EXPECT_TRUE(t.fx.ui->shownErrors().isEmpty()) << t.fx.ui->shownErrors().first()->message().toStdString();
        if (expected.contains(Language::german())) {
            EXPECT_TRUE(readFileBytes(german).contains("\"apple\" = \"Apfelkuchen\";"));
        }
    }
}

// German's removal from one project is held at its writer while the user selects another
// project and types into its German column: when the removal completes, it acts on its own
// project only. The table shown keeps its German column and its undo step.
TEST(AddLanguageWindow, AChangeCompletingWhileAnotherProjectIsShownLeavesThatTableAlone)
{
    TableWindow t(QStringLiteral("editor/Shop"), QSize(1100, 420));
    const FileGroupPtr shop = t.open();
    ASSERT_TRUE(shop);
    const QString web = t.fx.home() + u"/web"_s;
    for (const char *code : {"en", "de"})
        ASSERT_TRUE(writeFileBytes(web + u"/locales/"_s + QLatin1String(code) + u"/app.json"_s,
                                   "{\n  \"hello\": \"" + QByteArray(code) + " hello\"\n}\n"));

    t.fx.writer().holdLanguageChanges();
    QSet<Language> languages = t.vm().supportLangs.value();
    languages.remove(Language::german());
    t.vm().supportLangs.set(languages);
    t.vm().supportLangAction.set(std::pair{Language::german(), true});
    ASSERT_TRUE(runUntil([&] { return t.fx.writer().languageChangesWaiting() == 1; }, 5000));

    t.vm().appendProject(resourceProject(LocalizeProjectType::json, web, {web + u"/locales"_s}, u"Web"_s));
    FileGroupPtr app;
    for (const FileGroupPtr &group : t.vm().fileGroups(t.vm().selectProj.value()))
        if (group->name == u"app"_s)
            app = group;
    ASSERT_TRUE(app);
    t.vm().setSelectGroup(app);
    t.waitForTable(app);
    ASSERT_TRUE(runUntil([&] { return t.model().group() == app && t.model().columnOf(u"de"_s) >= 0; }, 5000));
    typeInto(t, u"hello"_s, u"de"_s, u"Hallo Welt"_s);
    ASSERT_EQ(t.undo().count(), 1);

    t.fx.writer().releaseLanguageChanges();
    ASSERT_TRUE(runUntil([&] { return !t.vm().isChangingLanguage() && !t.vm().isLoadingValueSets.value(); }, 10000));
    runFor(100);
    t.screenshot(u"addlanguage_other_project_shown"_s);
    EXPECT_FALSE(shop->file(Language::german())) << "the removal did not happen";
    EXPECT_GE(t.model().columnOf(u"de"_s), 0) << "the shown project's German column went";
    EXPECT_EQ(t.undo().count(), 1) << "the shown project's undo steps went";
    EXPECT_TRUE(t.vm().supportLangs.value().contains(Language::german())) << "the menu of the shown project";
}
