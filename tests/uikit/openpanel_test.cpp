/*
 * Drives the shared open panel much as a user would and checks which paths reach its callback. The
 * fixture opens the panel with a configuration and collects the chosen paths in `chosen`; a test
 * then picks a path and runs the event loop until the panel has chosen, refused or simply stayed
 * open. The panel object and the settings home outlast a single test, so set-up empties the
 * settings and tear-down rejects a panel left open. Paths are compared as plain strings, which is
 * why the helpers that make folders and files return them cleaned.
 */
#include "support/corpus.h"
#include "support/eventloop.h"
#include "support/openpaneldriver.h"
#include "screenshots.h"
#include "support/tempdir.h"
#include "core/usersettings.h"
#include "uikit/openpanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace varnolt {
namespace {

// GoogleTest builds a new fixture object for every test, so `root` and `chosen` start fresh, while
// the static `home` is shared by the whole suite.
class OpenPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { home = new test::TempHome; }
    static void TearDownTestSuite()
    {
        delete home;
        home = nullptr;
    }
    // The home lasts for the suite, so keys stored by an earlier test would still be there and
    // break the checks that expect no bookmark key or exactly one.
    void SetUp() override { makeUserDefaults()->clear(); }
    void TearDown() override
    {
        // A test can end with its panel open, for instance after a failed ASSERT. The callback
        // given in run() captures the fixture, so the panel is rejected while that object still
        // exists.
        if (OpenPanelDialog *panel = OpenPanel::shared().panel())
            panel->reject();
        QApplication::processEvents();
    }

    QString makeFolder(const QString &relative)
    {
        // mkpath also makes missing parents, so "a/b/c" needs no earlier call for "a/b", and it
        // succeeds when the folder is already there.
        const QString path = QDir(root.path()).filePath(relative);
        QDir().mkpath(path);
        return QDir::cleanPath(path);
    }
    QString makeFile(const QString &relative)
    {
        const QString path = QDir(root.path()).filePath(relative);
        // QFile creates a file but not the folder it goes in, so the parents have to exist before
        // open().
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QDir::cleanPath(path);
    }

    /// Runs the panel and waits until it is on screen; chosen URLs land in `chosen`.
    OpenPanelDialog *run(const OpenPanelConfiguation &configuration)
    {
        // Turning the URL back into a local path lets tests compare it directly with what
        // makeFolder() and makeFile() returned.
        OpenPanel::shared().run(configuration, [this](const QUrl &url) { chosen.append(url.toLocalFile()); });
        OpenPanelDialog *panel = OpenPanel::shared().panel();
        // The null check makes a missing panel fail this expectation after the wait instead of
        // crashing inside the predicate.
        EXPECT_TRUE(test::runUntil([panel] { return panel && panel->isVisible(); }));
        return panel;
    }

    // Filters by prefix, so other settings written to the same store do not count as bookmarks.
    static QStringList bookmarkKeys()
    {
        QStringList keys;
        for (const QString &key : makeUserDefaults()->allKeys())
            if (key.startsWith(u"bd_"))
                keys.append(key);
        return keys;
    }

    static test::TempHome *home;
    QTemporaryDir root;
    QStringList chosen;
};

test::TempHome *OpenPanelTest::home = nullptr;

// The limit itself counts as inside, with or without a closing slash. "/a/bc" begins with the text
// "/a/b" but is a different folder, and "/a/b/../x" has to be resolved to "/a/x" before it is
// compared, so a bare prefix test would get both wrong.
TEST(OpenPanelLimitTest, WholeComponentsOnly)
{
    struct Case {
        const char *path;
        bool inside;
    };
    const Case cases[] = {
        {"/a/b", true}, {"/a/b/", true}, {"/a/b/c", true}, {"/a/b/c/d", true},
        {"/a/x", false}, {"/a/bc", false}, {"/a", false}, {"/a/b/../x", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isInsideLimit(QString::fromLatin1(c.path), QStringLiteral("/a/b")), c.inside) << c.path;
    // The limit may end in a slash too. For the root that slash is the whole path, so adding
    // another would give "//" and match nothing.
    EXPECT_TRUE(isInsideLimit(QStringLiteral("/a/b/c"), QStringLiteral("/a/b/")));
    EXPECT_TRUE(isInsideLimit(QStringLiteral("/x"), QStringLiteral("/")));
}

TEST_F(OpenPanelTest, CancelCallsNothingAndStoresNothing)
{
    OpenPanelConfiguation configuration = OpenPanelConfiguation::folder();
    configuration.initURL = QUrl::fromLocalFile(root.path());
    OpenPanelDialog *panel = run(configuration);
    QTest::mouseClick(test::panelButton(panel, QDialogButtonBox::RejectRole), Qt::LeftButton);
    // A callback that does not come cannot be waited for, so the loop runs for a fixed time in
    // which a late one would show up.
    test::runFor(50);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(bookmarkKeys().isEmpty());
    EXPECT_EQ(OpenPanel::shared().panel(), nullptr);
}

TEST_F(OpenPanelTest, LimitAcceptsTheFolderAndItsInsideOnly)
{
    const QString limit = makeFolder(QStringLiteral("a/b"));
    const QString inside = makeFolder(QStringLiteral("a/b/c"));
    const QString sibling = makeFolder(QStringLiteral("a/x"));
    const QString prefixed = makeFolder(QStringLiteral("a/bc"));
    OpenPanelConfiguation configuration = OpenPanelConfiguation::folder();
    configuration.limitURL = QUrl::fromLocalFile(limit);
    configuration.initURL = QUrl::fromLocalFile(root.path());

    // Both folders lie beside the limit "a/b"; "a/bc" also shares its leading text. The panel is
    // opened anew for each, with the same configuration.
    for (const QString &path : {sibling, prefixed}) {
        OpenPanelDialog *panel = run(configuration);
        test::chooseInPanel(panel, path);
        ASSERT_TRUE(test::runUntil([panel] { return panel->refusal() && panel->refusal()->isVisible(); }))
            << path.toStdString();
        QMessageBox *refusal = panel->refusal();
        EXPECT_EQ(refusal->text(), QStringLiteral("The folder must be inside the project's folder."));
        EXPECT_EQ(refusal->informativeText(), QStringLiteral("Choose a folder inside the project, then try again."));
        EXPECT_TRUE(panel->isVisible()) << "the panel stays open";
        // validate() takes no configuration, so it is asked while the run that set the limit is
        // still open.
        EXPECT_FALSE(OpenPanel::shared().validate(QUrl::fromLocalFile(path)));
        if (path == prefixed) {
            test::saveScreenshot(refusal, QStringLiteral("openpanel-refusal"));
            test::saveScreenshot(panel, QStringLiteral("openpanel-refusing-panel"));
        }
        // Closing the refusal chooses nothing and leaves the panel open, so the panel itself has
        // to be rejected before the next pass runs it again.
        refusal->accept();
        EXPECT_TRUE(chosen.isEmpty());
        panel->reject();
        QApplication::processEvents();
    }
    for (const QString &path : {limit, inside}) {
        // The panel may be gone once it has chosen.
        QPointer<OpenPanelDialog> panel = run(configuration);
        test::chooseInPanel(panel, path);
        EXPECT_TRUE(test::runUntil([&] { return chosen.contains(path); })) << path.toStdString();
        EXPECT_FALSE(panel && panel->isVisible());
    }
    // Comparing the whole list also proves that the refused folders left nothing behind and that
    // each accepted one was reported once.
    EXPECT_EQ(chosen, (QStringList{limit, inside}));
}

TEST_F(OpenPanelTest, YamlPresetTakesFilesOnlyAndFolderPresetMakesFolders)
{
    const QString folder = makeFolder(QStringLiteral("config"));
    const QString yaml = makeFile(QStringLiteral("config/app.yml"));
    OpenPanelConfiguation configuration = OpenPanelConfiguation::yamlFile();
    configuration.initURL = QUrl::fromLocalFile(root.path());
    OpenPanelDialog *panel = run(configuration);
    // The same panel serves both picks: the folder must leave it open, and the file chosen next
    // must close the matter. The exact list comparison would reveal the folder if it had been
    // reported late.
    test::chooseInPanel(panel, folder);
    test::runFor(50);
    EXPECT_TRUE(panel->isVisible()) << "a folder is entered, not chosen";
    EXPECT_TRUE(chosen.isEmpty());
    test::chooseInPanel(panel, yaml);
    EXPECT_TRUE(test::runUntil([&] { return chosen == QStringList{yaml}; }));

    OpenPanelConfiguation folders = OpenPanelConfiguation::folder();
    folders.initURL = QUrl::fromLocalFile(folder);
    panel = run(folders);
    // The button is looked up by its object name, so renaming it in the panel makes this return
    // null.
    auto *newFolder = panel->findChild<QToolButton *>(QStringLiteral("newFolderButton"));
    ASSERT_TRUE(newFolder);
    ASSERT_TRUE(newFolder->isEnabled());
    QTest::mouseClick(newFolder, Qt::LeftButton);
    // The folder already holds app.yml, but the filter counts directories alone, so the count goes
    // from 0 to 1 when the new folder appears.
    EXPECT_TRUE(test::runUntil([&] {
        return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1;
    }));

    panel->reject();
    panel = run(OpenPanelConfiguation::yamlFile());
    EXPECT_FALSE(panel->findChild<QToolButton *>(QStringLiteral("newFolderButton"))->isEnabled());
}

TEST_F(OpenPanelTest, XcodePresetChoosesProjectFolders)
{
    const QString project = makeFolder(QStringLiteral("App/App.xcodeproj"));
    const QString pbxproj = makeFile(QStringLiteral("App/App.xcodeproj/project.pbxproj"));
    const QString plain = makeFolder(QStringLiteral("App/Sources"));
    // Same file name as the real project file, but its parent is "Sources" rather than a folder
    // ending in ".xcodeproj".
    makeFile(QStringLiteral("App/Sources/project.pbxproj"));
    OpenPanelConfiguation configuration = OpenPanelConfiguation::xcodeProject();
    configuration.initURL = QUrl::fromLocalFile(root.path());

    OpenPanelDialog *panel = run(configuration);
    test::chooseInPanel(panel, plain);
    test::runFor(50);
    EXPECT_TRUE(panel->isVisible());
    test::chooseInPanel(panel, plain + QStringLiteral("/project.pbxproj"));
    test::runFor(50);
    EXPECT_TRUE(panel->isVisible()) << "a project file outside a project folder is not a project";
    EXPECT_TRUE(chosen.isEmpty());
    test::chooseInPanel(panel, project);
    EXPECT_TRUE(test::runUntil([&] { return chosen == QStringList{project}; }));

    // Picking the file inside the project folder reports the folder around it:
    // "App/App.xcodeproj/project.pbxproj" comes back as "App/App.xcodeproj", hence the same path
    // twice.
    panel = run(configuration);
    test::chooseInPanel(panel, pbxproj);
    EXPECT_TRUE(test::runUntil([&] { return chosen == (QStringList{project, project}); }));
}

TEST_F(OpenPanelTest, SameFolderTwiceKeepsOneKey)
{
    const QString folder = makeFolder(QStringLiteral("twice/folder"));
    OpenPanelConfiguation configuration = OpenPanelConfiguation::folder();
    configuration.initURL = QUrl::fromLocalFile(root.path());
    for (int i = 0; i < 2; ++i) {
        test::chooseInPanel(run(configuration), folder);
        // Waits for this pass's own choice, so the second run does not begin before the first has
        // been reported.
        ASSERT_TRUE(test::runUntil([&] { return chosen.size() == i + 1; }));
    }
    const QString key = bookmarkKey(QUrl::fromLocalFile(folder));
    EXPECT_EQ(bookmarkKeys(), QStringList{key});
    // mid(3) skips "bd_"; what follows must hold no slash.
    EXPECT_FALSE(key.mid(3).contains(u'/'));
    EXPECT_EQ(makeUserDefaults()->value(key).toString(), folder);
    // The path is encoded twice. The URL turns 中 into %E4%B8%AD and the space into %20; the key
    // then escapes the percent signs, giving %25E4%25B8%25AD and %2520, and turns each slash into
    // %2F. The colon stays.
    EXPECT_EQ(bookmarkKey(QUrl::fromLocalFile(QStringLiteral("/a/中文 b"))), QStringLiteral("bd_file:%2F%2F%2Fa%2F%25E4%25B8%25AD%25E6%2596%2587%2520b"));
    // A folder and one inside it get keys of their own.
    EXPECT_NE(bookmarkKey(QUrl::fromLocalFile(QStringLiteral("/a"))), bookmarkKey(QUrl::fromLocalFile(QStringLiteral("/a/b"))));
}

TEST_F(OpenPanelTest, SheetOnTheMainWindowElseFree)
{
    OpenPanelConfiguation configuration = OpenPanelConfiguation::folder();
    OpenPanelDialog *panel = run(configuration);
    EXPECT_EQ(panel->parentWidget(), nullptr);
    panel->reject();
    QApplication::processEvents();

    QMainWindow window;
    window.resize(600, 400);
    window.show();
    // Marks the window as active inside Qt at once, without waiting for the window system to do
    // so.
    QApplication::setActiveWindow(&window);
    panel = run(configuration);
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    // The panel is now a child of a window on the stack, so it is closed before the window goes
    // out of scope and deletes its children.
    panel->reject();
}

TEST_F(OpenPanelTest, CorpusProjects)
{
    const QString corpus = test::corpusPath();
    if (corpus.isEmpty())
        GTEST_SKIP() << "VARNOLT_CORPUS is not set";
    const QString element = corpus + QStringLiteral("/xcode/element-hq__element-x-ios");
    const QString icecubes = corpus + QStringLiteral("/xcode/Dimillian__IceCubesApp");
    const QString project = element + QStringLiteral("/ElementX.xcodeproj");

    OpenPanelDialog *panel = run(OpenPanelConfiguation::xcodeProject());
    // This folder contains ElementX.xcodeproj but is not one itself, so the panel must stay open.
    test::chooseInPanel(panel, element);
    test::runFor(50);
    EXPECT_TRUE(panel->isVisible()) << "the project's folder is not a project";
    test::chooseInPanel(panel, project);
    ASSERT_TRUE(test::runUntil([&] { return chosen == QStringList{project}; }));
    test::chooseInPanel(run(OpenPanelConfiguation::xcodeProject()), project + QStringLiteral("/project.pbxproj"));
    ASSERT_TRUE(test::runUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen.last(), project);

    OpenPanelConfiguation limited = OpenPanelConfiguation::folder();
    limited.limitURL = QUrl::fromLocalFile(icecubes);
    // The limit is one project and the pick lies in another, so the refusal appears and the count
    // stays at the two earlier choices.
    panel = run(limited);
    test::chooseInPanel(panel, element + QStringLiteral("/ElementX"));
    EXPECT_TRUE(test::runUntil([panel] { return panel->refusal() && panel->refusal()->isVisible(); }));
    EXPECT_EQ(chosen.size(), 2);
}

} // namespace
} // namespace varnolt
