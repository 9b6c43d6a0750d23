/*
 * Drives the folder rows with real mouse clicks: FormPathView, which shows one folder and can
 * choose or reveal it, and LocalizePathsView, which holds a list of such rows. The fixture swaps
 * the reveal handler for one that records paths, so no file manager opens. A test sets the row's
 * field, calls updatePathState and shows the widget, then picks a folder through the shared open
 * panel or sets the path directly. It then compares the stored path, the label and the recorded
 * reveals. The last test renders a page of rows to an image and counts drawn pixels.
 */
#include "support/eventloop.h"
#include "support/openpaneldriver.h"
#include "screenshots.h"
#include "support/tempdir.h"
#include "platform/desktop/revealinfilemanager.h"
#include "uikit/forms/formpathview.h"
#include "uikit/openpanel.h"
#include "uikit/toast/bezeltoastmessage.h"
#include "uikit/toast/bezeltoastwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace varnolt {
namespace {

// GoogleTest builds a new fixture object for each test, so the temporary folder and the recorded
// paths start empty, while the TempHome is shared by the whole suite.
class FormPathTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { home = new test::TempHome; }
    static void TearDownTestSuite()
    {
        delete home;
        home = nullptr;
    }
    void SetUp() override
    {
        // The handler captures this fixture, which is gone after the test, so TearDown has to take
        // it out again.
        setRevealInFileManagerHandler([this](const QString &path) { revealed.append(path); });
    }
    void TearDown() override
    {
        setRevealInFileManagerHandler({});
        // Toast windows can outlive the test that raised them, and a later test that expects
        // exactly one would count the leftovers.
        for (ToastWindow *window : ToastMessage::openWindows())
            window->close();
    }

    // The returned path is cleaned because tests compare it as plain text with what the row stores
    // or reveals. Missing parent folders are created too, and an existing folder is no error.
    QString makeFolder(const QString &relative)
    {
        const QString path = QDir::cleanPath(QDir(root.path()).filePath(relative));
        QDir().mkpath(path);
        return path;
    }

    /// Presses the row's folder button and confirms `path` in the panel it opens.
    static void chooseThroughPanel(FormPathView &row, const QString &path)
    {
        QTest::mouseClick(row.folderButton(), Qt::LeftButton);
        // Read once, straight after the click, so the click itself has to create the panel. If it
        // were null, the wait below would run out and fail.
        OpenPanelDialog *panel = OpenPanel::shared().panel();
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // own checks still run afterwards.
        ASSERT_TRUE(test::runUntil([panel] { return panel && panel->isVisible(); }));
        test::chooseInPanel(panel, path);
        // Waits for the shared panel to be gone, so that a later call cannot pick up the old one.
        ASSERT_TRUE(test::runUntil([&] { return !OpenPanel::shared().panel(); }));
    }

    // Visibility and geometry are read right after this, so the pending show and layout events are
    // processed first.
    static void show(QWidget &widget)
    {
        widget.resize(460, widget.sizeHint().height());
        widget.show();
        QApplication::processEvents();
    }

    static test::TempHome *home;
    QTemporaryDir root;
    // Paths passed to the reveal handler, in the order of the clicks.
    QStringList revealed;
};

test::TempHome *FormPathTest::home = nullptr;

TEST_F(FormPathTest, EmptyRowThenAChosenInputFolder)
{
    const QString base = makeFolder(QStringLiteral("a/b"));
    // Two levels below the base folder a/b, so the row is expected to store and show "c/d".
    const QString chosen = makeFolder(QStringLiteral("a/b/c/d"));
    FormPathView row;
    row.setField(FormPathField::input(QUrl::fromLocalFile(base), QUrl::fromLocalFile(base)));
    row.updatePathState();
    show(row);
    EXPECT_EQ(row.pathLabel()->text(), QStringLiteral("--"));
    EXPECT_FALSE(row.goButton()->isVisible());
    EXPECT_TRUE(row.fillView()->isVisible());
    // The gap belongs to the go button: 0 while it is hidden, 3 once a path is set.
    EXPECT_EQ(row.rightStackView()->spacing(), 0);
    EXPECT_EQ(row.titleLabel()->text(), QStringLiteral("Input"));
    EXPECT_EQ(row.titleLabel()->width(), 80);

    QStringList reported;
    // The callback receives both forms: the absolute folder as a URL and the shortened path that
    // the row stores.
    row.onFolder = [&](const QUrl &url, const QString &path) { reported << url.toLocalFile() << path; };
    chooseThroughPanel(row, chosen);
    EXPECT_EQ(row.path, QStringLiteral("c/d"));
    EXPECT_EQ(row.pathLabel()->text(), QStringLiteral("c/d"));
    EXPECT_EQ(reported, (QStringList{chosen, QStringLiteral("c/d")}));
    EXPECT_TRUE(row.goButton()->isVisible());
    EXPECT_FALSE(row.fillView()->isVisible());
    EXPECT_EQ(row.rightStackView()->spacing(), 3);

    QTest::mouseClick(row.goButton(), Qt::LeftButton);
    // The row stores only "c/d", so revealing the full folder proves that it is joined to the base
    // again.
    EXPECT_EQ(revealed, QStringList{chosen});
}

// This field is set without a base folder, so nothing is stripped and the stored, shown and
// revealed paths are all the same.
TEST_F(FormPathTest, LocalizeFolderStoresTheAbsolutePath)
{
    const QString chosen = makeFolder(QStringLiteral("project/en.lproj"));
    FormPathView row;
    row.setField(FormPathField::localizeFolder);
    row.updatePathState();
    show(row);
    EXPECT_EQ(row.titleLabel()->width(), 120);
    chooseThroughPanel(row, chosen);
    EXPECT_EQ(row.path, chosen);
    EXPECT_EQ(row.pathLabel()->text(), chosen);
    QTest::mouseClick(row.goButton(), Qt::LeftButton);
    EXPECT_EQ(revealed, QStringList{chosen});
}

TEST_F(FormPathTest, VanishedPathWarnsAndRevealsNothing)
{
    const QString folder = makeFolder(QStringLiteral("gone"));
    FormPathView row;
    row.setField(FormPathField::localRootFolderPath);
    row.path = folder;
    row.updatePathState();
    show(row);
    // Removed only after the row is shown, so the go button is still there and the folder's
    // existence has to be checked at the click.
    QDir(folder).removeRecursively();
    QTest::mouseClick(row.goButton(), Qt::LeftButton);
    EXPECT_TRUE(revealed.isEmpty());
    const QList<ToastWindow *> bezels = ToastMessage::openWindows();
    ASSERT_EQ(bezels.size(), 1);
    EXPECT_EQ(bezels.first()->bezelContentView()->messageLabel()->text(), QStringLiteral("Folder does not exist"));
}

TEST_F(FormPathTest, BaseIsStrippedOnlyAsALeadingPrefix)
{
    const QString base = makeFolder(QStringLiteral("a/b"));
    // The base path occurs twice in this one. If the base is /t/a/b, the folder is
    // /t/a/b/x/t/a/b/y and must be shown as x/t/a/b/y. Removing every occurrence would give x/y
    // and lose the way back to the folder.
    const QString nested = makeFolder(QStringLiteral("a/b/x") + base + QStringLiteral("/y"));
    FormPathView row;
    row.setField(FormPathField::output(std::nullopt, QUrl::fromLocalFile(base)));
    struct Case {
        QString path;
        QString shown;
    };
    // In the third case the text after the base does not start with a slash: /t/a/bc/d begins with
    // the characters of /t/a/b but lies outside that folder. The last case is already relative and
    // must pass through unchanged.
    const Case cases[] = {
        {nested, QStringLiteral("x") + base + QStringLiteral("/y")},
        {base + QStringLiteral("/c"), QStringLiteral("c")},
        {base + QStringLiteral("c/d"), base + QStringLiteral("c/d")}, // a sibling sharing a prefix
        {QStringLiteral("/elsewhere/p"), QStringLiteral("/elsewhere/p")},
        {QStringLiteral("c/d"), QStringLiteral("c/d")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(row.displayPath(c.path), c.shown) << c.path.toStdString();

    // Stores the shortened form, as choosing a folder does, so that the click below has to rebuild
    // the full path.
    row.path = row.displayPath(nested);
    row.updatePathState();
    show(row);
    QTest::mouseClick(row.goButton(), Qt::LeftButton);
    EXPECT_EQ(revealed, QStringList{nested});

    // Without a base folder on disk, paths are shown whole.
    FormPathView unbased;
    // The folder "none" is never created, so there is no base to strip.
    unbased.setField(FormPathField::output(std::nullopt, QUrl::fromLocalFile(root.path() + QStringLiteral("/none"))));
    EXPECT_EQ(unbased.displayPath(root.path() + QStringLiteral("/none/c")), root.path() + QStringLiteral("/none/c"));
}

// Data flows one way: reloadInputs builds the rows from inputs, while deleting a row leaves inputs
// untouched.
TEST_F(FormPathTest, PathListRowsAreReadBackNotWrittenBack)
{
    LocalizePathsView list;
    EXPECT_EQ(list.titleLabel()->text(), QStringLiteral("Folder"));
    // These folders need not exist; the rows only display the paths.
    list.inputs = {QStringLiteral("/p/en.lproj"), QStringLiteral("/p/de.lproj")};
    list.reloadInputs();
    show(list);
    ASSERT_EQ(list.pathViews().size(), 2);
    EXPECT_EQ(list.pathViews().at(1)->folderView()->path, QStringLiteral("/p/de.lproj"));
    EXPECT_EQ(list.pathViews().at(1)->folderView()->titleLabel()->text(), QStringLiteral("varnolt folder"));
    EXPECT_FALSE(list.pathViews().at(0)->folderView()->fillView()->isVisible()) << "centred rows show no filler";

    int deletes = 0;
    list.pathViews().at(0)->onDelete = [&] { ++deletes; };
    QTest::mouseClick(list.pathViews().at(0)->deleteButton(), Qt::LeftButton);
    // The list removes the row itself, and the row's own callback still has to run exactly once.
    EXPECT_EQ(deletes, 1);
    ASSERT_EQ(list.pathViews().size(), 1);
    // The remaining row has moved up to index 0.
    EXPECT_EQ(list.pathViews().at(0)->folderView()->path, QStringLiteral("/p/de.lproj"));
    // Still two entries although one row is gone, so a reload at this point would bring the
    // deleted row back.
    EXPECT_EQ(list.inputs.size(), 2);

    QTest::mouseClick(list.plusButton(), Qt::LeftButton);
    ASSERT_EQ(list.pathViews().size(), 2);
    EXPECT_TRUE(list.pathViews().at(1)->folderView()->path.isEmpty());
    EXPECT_EQ(list.pathViews().at(1)->folderView()->pathLabel()->text(), QStringLiteral("--"));

    list.inputs.clear();
    list.reloadInputs();
    // The reload also drops the empty row that the plus button added, which never had an entry in
    // inputs.
    EXPECT_TRUE(list.pathViews().isEmpty());
}

TEST_F(FormPathTest, Screenshots)
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    // This local name hides the fixture's temporary folder. The layout hands the rows to the page
    // as children, so the page deletes them.
    auto *root = new FormPathView;
    root->setField(FormPathField::localRootFolderPath);
    root->path = QStringLiteral("/home/用户/文档/项目/非常长的本地化工作区路径/移动应用程序/iOS 客户端/资源文件夹");
    root->updatePathState();
    auto *xcode = new FormPathView;
    xcode->setField(FormPathField::xcodeprojFolder);
    xcode->updatePathState();
    auto *list = new LocalizePathsView;
    list->inputs = {QStringLiteral("/home/user/App/Resources/en.lproj"), QStringLiteral("/home/user/App/Resources/zh-Hans.lproj")};
    list->reloadInputs();
    layout->addWidget(root);
    layout->addWidget(xcode);
    layout->addWidget(list);
    // The fixed width forces the long path to wrap, and adjustSize then works out the height the
    // wrapped lines need.
    page.setFixedWidth(460);
    page.adjustSize();
    // The image is read back from the saved file, so a failed save is noticed as well.
    const QString file = test::saveScreenshot(&page, QStringLiteral("forms-path-rows"));
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    // The long path is shown whole: not elided, wrapped onto lines that all fit the label, and
    // drawn inside the page.
    QLabel *label = root->pathLabel();
    EXPECT_EQ(label->text(), root->displayPath(root->path));
    EXPECT_TRUE(label->wordWrap());
    // A label lower than its height for this width would cut off the last lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_TRUE(page.rect().contains(QRect(label->mapTo(&page, QPoint(0, 0)), label->size())));
    EXPECT_GT(test::inkPixels(image, &page, label), 200) << "the path is not drawn";
    // The empty row shows its placeholder, the list its two paths.
    EXPECT_EQ(xcode->pathLabel()->text(), QStringLiteral("--"));
    // Two dashes leave very few pixels, hence a bound far below the ones used for real paths.
    EXPECT_GT(test::inkPixels(image, &page, xcode->pathLabel()), 3);
    EXPECT_GT(test::inkPixels(image, &page, list), 400) << "the list's paths are not drawn";
}

} // namespace
} // namespace varnolt
