// A project added through the window whose language stands in two folders: the window's warning
// names the folder left out, on a line of its own.

#include "panetesting.h"
#include "screenshots.h"
#include "support/openpaneldriver.h"
#include "support/testfiles.h"
#include "tests/editor/editorfixture.h"
#include "editorui/newprojectwindow.h"
#include "editorui/sidebarviewcontroller.h"
#include "uikit/forms/formpathview.h"
#include "uikit/forms/formrows.h"
#include "uikit/kitservices.h"
#include "uikit/openpanel.h"
#include "uikit/toast/bezeltoastmessage.h"
#include "uikit/toast/bezeltoastwindow.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace varnolt {
namespace {

using test::runUntil;

TEST(RepeatedFoldersWindow, TheWarningNamesTheFolderLeftOut)
{
    test::registerPaneWidgets();
    test::EditorFixture fx;
    const QString locales = fx.home() + QStringLiteral("/web/locales");
    ASSERT_TRUE(test::writeFileBytes(locales + QStringLiteral("/en/common.json"), "{\n  \"a\": \"Yes\"\n}\n"));
    ASSERT_TRUE(test::writeFileBytes(locales + QStringLiteral("/pt-BR/common.json"), "{\n  \"a\": \"Sim\"\n}\n"));
    ASSERT_TRUE(test::writeFileBytes(locales + QStringLiteral("/pt_BR/common.json"), "{\n  \"a\": \"Claro\"\n}\n"));
    ASSERT_TRUE(test::writeFileBytes(locales + QStringLiteral("/yue/common.json"), "{}\n"));

    // The program's toasts: the warning shows over the window as the user sees it.
    LocalizeViewModel::Dependencies deps = fx.dependencies();
    deps.ui = std::make_shared<KitServices>(fx.ui);
    fx.installViewModel(deps);

    QWidget main;
    main.resize(900, 600);
    auto *layout = new QHBoxLayout(&main);
    auto *bar = new SideBarViewController;
    layout->addWidget(bar);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTest::mouseClick(bar->newProjectButton(), Qt::LeftButton);
    LocalizeNewProjectWindowViewController *window = bar->newProjectWindow();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    LocalizeNewProjectViewController *form = window->viewController();
    auto choose = [&](FormPathView *row, const QString &path) {
        QTest::mouseClick(row->folderButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([] { return OpenPanel::shared().panel() && OpenPanel::shared().panel()->isVisible(); }));
        test::chooseInPanel(OpenPanel::shared().panel(), path);
        ASSERT_TRUE(runUntil([] { return !OpenPanel::shared().panel(); }));
    };
    QTest::mouseClick(form->typeSegmentView()->segmentControl()->segmentButton(2), Qt::LeftButton);
    QTest::keyClicks(form->nameField(), QStringLiteral("Web"));
    choose(form->rootPathView(), fx.home());
    QTest::mouseClick(form->pathsView()->plusButton(), Qt::LeftButton);
    choose(form->pathsView()->pathViews().first()->folderView(), locales);
    QTest::mouseClick(form->addButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return fx.viewModel->projects.value().size() == 1; }));

    const QString expected = QStringLiteral("Language folders not read, as their language is not one Varnolt offers: yue\n"
                                            "Language folders that repeat a language: pt_BR left out, pt-BR is read");
    ASSERT_TRUE(runUntil([] { return !ToastMessage::openWindows().isEmpty(); }));
    ToastWindow *toast = ToastMessage::openWindows().last();
    // The toast names the project it is about: every project is read at start. Its lines wrap
    // within the window it shows over, whichever is active.
    EXPECT_EQ(toast->bezelContentView()->messageLabel()->text().simplified(),
              (QStringLiteral("Web: ") + expected).simplified());
    ASSERT_TRUE(runUntil([&] { return bar->outlineView()->count() == 1; }));
    EXPECT_EQ(bar->outlineView()->toolTipForRow(0), QStringLiteral("Web\n") + expected);
    test::saveScreenshot(toast, QStringLiteral("repeated-folders-warning"));
    test::saveScreenshot(&main, QStringLiteral("repeated-folders-window"));

    // The group reads pt-BR, the folder named exactly as the table writes the language first.
    const FileGroupPtr group = fx.viewModel->fileGroups(fx.viewModel->projects.value().first()).first();
    EXPECT_TRUE(group->file(*Language::fromCode(u"pt-BR"_qs))->path.endsWith(u"/pt-BR/common.json"));
    for (ToastWindow *open : ToastMessage::openWindows())
        delete open;
    resetAppStoreForTesting();
}

} // namespace
} // namespace varnolt
