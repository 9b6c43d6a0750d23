// The main window: its toolbar, the validator that enables items and receives commands, the
// panes of the split view and the what's-new window.
#include "shellfixture.h"

#include "app/toolbaritems.h"
#include "core/language.h"
#include "core/usersettings.h"
#include "editorui/fsearchview.h"
#include "editorui/localizecontentviewcontroller.h"
#include "platform/runtime/notificationcenter.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "text/uitext.h"
#include "uikit/toast/toast.h"
#include "translation/ui/translatetoolbar.h"
#include "uikit/forms/popupbutton.h"
#include "uikit/smallviews.h"
#include "translation/ui/translatetoolbartipitem.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// Drives a started main window and checks which toolbar items are enabled, how clicks and key
// presses reach the localization table, how the split panes open and close, and how the toolbar
// behaves when width runs short. A typical test starts the window from a ShellFixture, opens a
// group through shell.editor.open(), then polls with runUntil, because validation and layout
// settle in the event loop. The window's validator is set by posting to the shared
// NotificationCenter, and toolbar commands go out through the same center. The later helpers map
// widget rectangles into common coordinates to find items that are cut or overlap.
void announce(std::any validator)
{
    // std::any remembers the exact static type it was given, so the pointer type a caller passes
    // is part of the message and not merely the object it points at.
    NotificationCenter::defaultCenter().post(MainWindowController::toolBarChangeValidationNotification(),
                                             std::move(validator));
    // Lets queued reactions to the post run before the caller checks the window.
    QApplication::processEvents();
}

// Gives the first table found anywhere below the window, or null when there is none yet, so
// callers that may run early check the result.
LocalizeContentViewController *table(MainWindowController &window)
{
    return window.findChild<LocalizeContentViewController *>();
}

// Names of the enabled items in toolbar order, so callers can compare against a literal list.
// Items that carry their own widget are left out, which keeps the translate bar from affecting the
// result.
QStringList enabledItems(const MainWindowController &window)
{
    QStringList enabled;
    for (QAction *item : window.toolbarItems())
        if (item->isEnabled() && !qobject_cast<QWidgetAction *>(item))
            enabled.append(item->objectName());
    return enabled;
}

// The button the toolbar made for an item. The cast gives null when the item's widget is not a
// QToolButton, and callers dereference the result directly, so pass the identifier of a plain
// button item.
QToolButton *button(MainWindowController &window, const QString &identifier)
{
    return qobject_cast<QToolButton *>(window.toolBar()->widgetForAction(window.toolbarItem(identifier)));
}

} // namespace

TEST(MainWindowTest, ToolbarHoldsTheTenItemsInOrderAndCannotBeCustomised)
{
    ShellFixture shell;
    MainWindowController &window = shell.start();

    QStringList identifiers;
    for (QAction *item : window.toolbarItems())
        identifiers.append(item->objectName());
    // The built toolbar is compared with the declared identifiers and then with a literal list.
    // The first check catches a toolbar that departs from its declaration, the second a change to
    // the declaration itself.
    EXPECT_EQ(identifiers, MainWindowController::toolbarItemIdentifiers());
    EXPECT_EQ(identifiers,
              (QStringList{u"sidebar"_qs, u"NSToolbarSidebarTrackingSeparatorItemIdentifier"_qs,
                           u"NSToolbarFlexibleSpaceItem"_qs, u"toolbarLocalizeTranslateItem"_qs, u"NSToolbarSpaceItem"_qs,
                           u"localizationAddKey"_qs, u"localizationRefresh"_qs, u"rightTrackingSeparator"_qs,
                           u"NSToolbarFlexibleSpaceItem"_qs, u"rightSidebar"_qs}));
    // The toolbar shows these and nothing else, in this order.
    EXPECT_EQ(window.toolBar()->actions(), window.toolbarItems());
    EXPECT_FALSE(window.toolBar()->isMovable());
    EXPECT_EQ(window.toolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // QMainWindow would otherwise offer its popup for hiding toolbars. This policy also stops the
    // request from passing on to the parent widget, which NoContextMenu would allow.
    EXPECT_EQ(window.toolBar()->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(window.toolBar()->widgetForAction(window.toolbarItem(u"toolbarLocalizeTranslateItem"_qs)),
              window.translateBarSlot());

    // The translate bar's slot sits in the middle of the toolbar.
    window.resize(1200, 800);
    // The new size reaches the toolbar's layout through events, so the slot's geometry is read
    // after they have run.
    QApplication::processEvents();
    const QRect slot = window.translateBarSlot()->geometry();
    const int centre = window.toolBar()->width() / 2;
    // Both values are in toolbar coordinates. With a toolbar 1200 pixels wide the centre is 600,
    // so the slot's own centre may lie from 341 to 859: the items on the two sides differ in
    // width, and exact centring is not required.
    EXPECT_LT(std::abs(slot.center().x() - centre), 260) << slot.center().x() << " vs " << centre;
    for (const QString &id : {u"sidebar"_qs, u"localizationAddKey"_qs, u"localizationRefresh"_qs, u"rightSidebar"_qs})
        EXPECT_FALSE(button(window, id)->icon().isNull()) << id.toStdString();
    EXPECT_FALSE(button(window, u"localizationAddKey"_qs)->toolTip().isEmpty());
    saveScreenshot(&window, QStringLiteral("app-main-window-empty"));
}

TEST(MainWindowTest, OnlyTheLeftToggleWorksUntilTheTableValidatesWithAGroupOpen)
{
    ShellFixture shell;
    // The delegate is built here rather than through shell.start(), so that the window can be
    // examined before the table has become its validator.
    shell.delegate = std::make_unique<AppDelegate>(shell.hooks());
    MainWindowController &window = *shell.delegate->windowController();
    // Before the table has announced itself.
    EXPECT_EQ(window.validation(), nullptr);
    // The left toggle is enabled with no validator present, so it cannot depend on the table's
    // answer.
    EXPECT_EQ(enabledItems(window), QStringList{u"sidebar"_qs});
    for (const char *name : {"actionFind", "actionFindNext", "actionAddKey", "actionDelete", "actionUndo",
                             "actionToggleRightSidebar"})
        EXPECT_FALSE(window.menuAction(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(window.menuAction(u"actionToggleLeftSidebar"_qs)->isEnabled());
    // Waiting for exposure runs the event loop, which lets the table appear and announce itself.
    // The checks of the initial state therefore have to stay above this line.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The table announces itself when it appears; without a group it enables nothing.
    LocalizeContentViewController *content = table(window);
    ASSERT_TRUE(content);
    ASSERT_TRUE(runUntil([&] { return window.validation() == content; }));
    EXPECT_EQ(window.menuItemValidation(), content);
    // Table and window share one undo stack, so edits made in the table are the ones the window's
    // undo stack holds.
    EXPECT_EQ(content->undoStack(), window.undoStack());
    EXPECT_EQ(enabledItems(window), QStringList{u"sidebar"_qs});
    // The shortcut goes to the window and not to the table, so it passes through the find action,
    // which is still disabled.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(content->searchView()->isVisible());

    // With a group open the table enables its items, and the find command reaches it.
    ASSERT_TRUE(shell.editor.open());
    // Opening a group enables the items a little later. Waiting for the count first lets the
    // comparison below report the names if the wrong four are enabled.
    ASSERT_TRUE(runUntil([&] { return enabledItems(window).size() == 4; }));
    EXPECT_EQ(enabledItems(window), (QStringList{u"sidebar"_qs, u"localizationAddKey"_qs, u"localizationRefresh"_qs,
                                                 u"rightSidebar"_qs}));
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(runUntil([&] { return content->searchView()->isVisible(); }));

    // An object that validates nothing is no validator, and a notification never clears one.
    QObject bystander;
    announce(&bystander);
    announce(std::any());
    EXPECT_EQ(window.validation(), content);

    // Held weakly: another table takes over, and once it is gone nothing validates.
    auto other = std::make_unique<LocalizeContentViewController>();
    // The cast decides which pointer type the std::any holds. It is the responder interface here,
    // so the window has to find the validation side of the object from that.
    announce(static_cast<CommandResponder *>(other.get()));
    EXPECT_EQ(window.validation(), other.get());
    // Destroys the current validator without any notification being posted; the window has to
    // notice by itself and must not keep a dangling pointer.
    other.reset();
    QApplication::processEvents();
    // The first table still exists but does not come back as validator: a replaced one has to
    // announce itself again.
    EXPECT_EQ(window.validation(), nullptr);
    EXPECT_EQ(enabledItems(window), QStringList{u"sidebar"_qs});
}

// Follows one click along its path, from the button to the notification the window posts and on to
// the table's handler, counting at both ends.
TEST(MainWindowTest, AToolbarClickReachesTheTableOnceAndOnlyWhileItIsShown)
{
    ShellFixture shell;
    MainWindowController &window = shell.start();
    LocalizeContentViewController *content = table(window);
    ASSERT_TRUE(shell.editor.open());
    // A click on a disabled button does nothing, so the click has to wait until validation has
    // enabled the item.
    ASSERT_TRUE(runUntil([&] { return window.toolbarItem(u"localizationAddKey"_qs)->isEnabled(); }));
    int addKeys = 0;
    // Puts a counter in place of the table's add-key handler, so the number of deliveries can be
    // read directly.
    content->onAddKey = [&] { ++addKeys; };
    QList<Notification> posted;
    // Declared after the list its callback appends to, so it is destroyed before that list.
    Cancellable observer = NotificationCenter::defaultCenter().addObserver(
        MainWindowController::toolBarItemActionNotification(), [&](const Notification &n) { posted.append(n); });

    QTest::mouseClick(button(window, u"localizationAddKey"_qs), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return addKeys > 0; }));
    // The wait above ends at the first delivery. These further 50 milliseconds give a second,
    // unwanted one time to arrive before the count is compared with 1.
    runFor(50);
    EXPECT_EQ(addKeys, 1);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(std::any_cast<QString>(posted[0].object), u"localizationAddKey");
    // The item travels as a QObject pointer in userInfo, so a receiver can tell which control sent
    // the command.
    EXPECT_EQ(posted[0].userInfo.value(u"item"_qs).value<QObject *>(), window.toolbarItem(u"localizationAddKey"_qs));

    // A hidden table hears nothing.
    content->hide();
    QTest::mouseClick(button(window, u"localizationAddKey"_qs), Qt::LeftButton);
    runFor(50);
    // The window posts for the second click as well, taking the list from 1 to 2, while the
    // handler's count stays at 1. The hidden table is therefore what declines the command, not the
    // window.
    EXPECT_EQ(posted.size(), 2);
    EXPECT_EQ(addKeys, 1);
}

TEST(MainWindowTest, PanesKeepTheirWidthsAndTheEditorStateCollapsesTheRightOne)
{
    ShellFixture shell;
    MainWindowController &window = shell.start();
    MainSplitViewController &split = *window.splitViewController();
    QWidget *side = split.sideBarItem();
    QWidget *param = split.paramItem();
    // The right pane is addressed by index 2 below, and the three-element lists given to setSizes
    // rely on this count.
    ASSERT_EQ(split.count(), 3);
    EXPECT_EQ(split.widget(2), param);
    EXPECT_TRUE(param->isHidden()); // collapsed at start
    EXPECT_GE(side->width(), 200);
    EXPECT_LE(side->width(), 400);

    ASSERT_TRUE(shell.editor.open());
    // The right toggle depends on the table's validation, unlike the left one, so it can be
    // clicked only after the group has opened.
    ASSERT_TRUE(runUntil([&] { return window.toolbarItem(u"rightSidebar"_qs)->isEnabled(); }));
    QTest::mouseClick(button(window, u"rightSidebar"_qs), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(param->isVisible());
    EXPECT_GE(param->width(), 200);
    QTest::mouseClick(button(window, u"rightSidebar"_qs), Qt::LeftButton);
    EXPECT_TRUE(param->isHidden()); // twice: back where it was

    QTest::mouseClick(button(window, u"sidebar"_qs), Qt::LeftButton);
    EXPECT_TRUE(side->isHidden());
    QTest::mouseClick(button(window, u"sidebar"_qs), Qt::LeftButton);
    EXPECT_TRUE(side->isVisible());

    // A false value closes the open pane at once; a true one never opens it.
    LocalizeViewModel &vm = *shell.editor.viewModel;
    // Opened by a direct call, so the pane is known to be visible before the view model's value is
    // changed.
    window.toggleRightSidebar();
    ASSERT_TRUE(param->isVisible());
    // Setting true leaves the pane as it is: open here, and closed in the repetition below.
    // Reopening is left to the toggle.
    vm.canShowParamView.set(true);
    EXPECT_TRUE(param->isVisible());
    vm.canShowParamView.set(false);
    EXPECT_TRUE(param->isHidden());
    vm.canShowParamView.set(true);
    EXPECT_TRUE(param->isHidden());

    // Dragging the divider never squeezes the side bar out of its range.
    split.setSizes({50, 1000, 0});
    // The side pane was asked to take 50 pixels but keeps at least 200; the request for 900 below
    // is held to 400 in the same way.
    EXPECT_GE(side->width(), 200);
    split.setSizes({900, 300, 0});
    EXPECT_LE(side->width(), 400);
}

TEST(MainWindowTest, WhatsNewShowsOnceASecondAfterLoading)
{
    ShellFixture shell(false);
    // Removes the stored mark for this version so the start below counts as the first one. A mark
    // left by an earlier run would keep the window from being created.
    makeUserDefaults()->remove(WhatsNewVersionStore::key(u"1.7.0"_qs));
    MainWindowController &window = shell.start();
    // A QPointer turns null when the window is deleted, so the waits below can check it even if
    // closing destroys the window.
    QPointer<WhatsNewWindow> whatsNew = window.splitViewController()->whatsNewViewController();
    ASSERT_TRUE(whatsNew);
    EXPECT_FALSE(whatsNew->isVisible());
    // The version is marked as presented while the window is still invisible, so quitting during
    // the delay would also count as having shown it.
    EXPECT_TRUE(WhatsNewVersionStore().hasPresented(u"1.7.0"_qs));
    ASSERT_TRUE(runUntil([&] { return whatsNew && whatsNew->isVisible(); }, 3000));

    EXPECT_EQ(whatsNew->size(), QSize(800, 600));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(whatsNew->minimumSize(), whatsNew->maximumSize());
    EXPECT_FALSE(whatsNew->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(whatsNew->windowTitle().isEmpty());
    EXPECT_TRUE(whatsNew->isModal());
    auto *title = whatsNew->findChild<QLabel *>(u"titleLabel"_qs);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), u"What's New");
    saveScreenshot(whatsNew, QStringLiteral("app-whats-new"));

    auto *continueButton = whatsNew->findChild<QPushButton *>(u"continueButton"_qs);
    ASSERT_TRUE(continueButton);
    EXPECT_EQ(continueButton->text(), u"Continue");
    QTest::mouseClick(continueButton, Qt::LeftButton);
    // Accepts either outcome of closing, a deleted window or a hidden one. The null check comes
    // first because the pointer may already be cleared.
    EXPECT_TRUE(runUntil([&] { return !whatsNew || !whatsNew->isVisible(); }));
    EXPECT_EQ(window.splitViewController()->whatsNewViewController(), nullptr);

    // A second start of this version shows nothing.
    shell.delegate.reset();
    // The order matters: the first delegate is gone before the store is reset, and the view model
    // is installed again before the next start. The stored version mark is left alone, since it is
    // what the second start is checked against.
    resetAppStoreForTesting();
    shell.editor.installViewModel();
    MainWindowController &second = shell.start();
    EXPECT_EQ(second.splitViewController()->whatsNewViewController(), nullptr);
}

TEST(MainWindowTest, MenusScreenshots)
{
    ShellFixture shell;
    MainWindowController &window = shell.start();
    ASSERT_TRUE(shell.editor.open());
    for (const char *name : {"menuVarnolt", "menuEdit", "menuView", "menuHelp"}) {
        QMenu *menu = window.findChild<QMenu *>(QString::fromLatin1(name));
        ASSERT_TRUE(menu) << name;
        // popup() returns at once, while exec() would block here until the menu was closed and no
        // screenshot could be taken.
        menu->popup(window.mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(runUntil([&] { return menu->isVisible(); }));
        // Adding 4 to the pointer skips the letters "menu", so "menuEdit" is saved as
        // "app-menu-edit".
        saveScreenshot(menu, QStringLiteral("app-menu-") + QString::fromLatin1(name + 4).toLower());
        menu->close();
    }
    // Collects the texts without separators, so regrouping the menu does not fail the comparison
    // while a changed order or wording does.
    const QStringList edit = [&] {
        QStringList texts;
        for (QAction *a : window.findChild<QMenu *>(u"menuEdit"_qs)->actions())
            if (!a->isSeparator())
                texts.append(a->text());
        return texts;
    }();
    EXPECT_EQ(edit, (QStringList{u"Undo"_qs, u"Redo"_qs, u"Delete"_qs, u"Find…"_qs, u"Find Next"_qs, u"Find Previous"_qs,
                                 u"Add Key…"_qs}));
}


namespace {

// A validator with a fixed answer, by either protocol.
class FixedToolbarValidator : public QObject, public ToolbarItemValidation {
public:
    explicit FixedToolbarValidator(bool answer) : answer(answer) {}
    bool validateToolbarItem(const QAction *) const override { return answer; }
    bool answer;
};

// Accepts whatever command it is asked about and keeps the names in order, so a test sees both
// that a command was sent and how often.
class RecordingResponder : public QObject, public CommandResponder {
public:
    bool respondsToCommand(const QString &) const override { return true; }
    void performCommand(const QString &command, QObject *) override { commands.append(command); }
    QStringList commands;
};

// Gives opposite answers through its two protocols, so the resulting state shows which one an item
// consulted. With answer false, the toolbar protocol says no and the interface protocol says yes.
class FixedInterfaceValidator : public FixedToolbarValidator, public UserInterfaceValidations {
public:
    using FixedToolbarValidator::FixedToolbarValidator;
    bool validateUserInterfaceItem(const QAction *) const override { return !answer; }
};

} // namespace

TEST(MainWindowTest, TheUnlistedItemsAreBuiltAndFollowTheirValidator)
{
    // Set before the window is built, so the source menu finds "de" stored when its check mark is
    // looked at.
    UserSettings::localizeSourceLang().set(u"de"_qs);
    ShellFixture shell;
    MainWindowController &window = shell.start();
    // Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function
    // returning void. A null result is passed on and caught by the ASSERT_TRUE after the four
    // calls.
    auto item = [&](const QString &identifier) {
        auto *built = qobject_cast<ValidatableToolbarItem *>(window.itemForItemIdentifier(identifier));
        EXPECT_TRUE(built) << identifier.toStdString();
        if (built) {
            EXPECT_EQ(built->objectName(), identifier);
        }
        return built;
    };
    ValidatableToolbarItem *languages = item(u"fileLanguages"_qs);
    ValidatableToolbarItem *source = item(u"toolbarSourceLangItem"_qs);
    ValidatableToolbarItem *help = item(u"toolbarHelpItem"_qs);
    auto *search = qobject_cast<ValidatableSearchToolbarItem *>(item(u"toolbarSearchItem"_qs));
    ASSERT_TRUE(languages && source && help && search);
    // An identifier that is on the toolbar gives null here; its action is reached through
    // toolbarItem() instead.
    EXPECT_FALSE(window.itemForItemIdentifier(u"localizationAddKey"_qs));
    // None of them is on the toolbar.
    for (QAction *built : {static_cast<QAction *>(languages), static_cast<QAction *>(source),
                           static_cast<QAction *>(help), static_cast<QAction *>(search)})
        EXPECT_FALSE(window.toolBar()->actions().contains(built));

    // The language menus: common languages, a separator, the others; the stored source
    // language is the checked one.
    auto *globe = qobject_cast<QToolButton *>(languages->view());
    ASSERT_TRUE(globe && globe->menu());
    const QList<QAction *> entries = globe->menu()->actions();
    const qsizetype common = Language::commonLanguages().size();
    // With 3 common languages and 5 others there would be 9 entries, the common ones at 0 to 2,
    // the separator at 3 and the others from 4.
    ASSERT_EQ(entries.size(), common + 1 + Language::otherLanguages().size());
    EXPECT_TRUE(entries[common]->isSeparator());
    EXPECT_EQ(entries[0]->property("identifier").toString(), Language::commonLanguages()[0].code());
    EXPECT_EQ(entries[0]->text(), Language::commonLanguages()[0].localizedName());
    auto *sourceButton = qobject_cast<QToolButton *>(source->view());
    ASSERT_TRUE(sourceButton && sourceButton->menu());
    QStringList checked;
    for (QAction *entry : sourceButton->menu()->actions())
        if (entry->isChecked())
            checked.append(entry->objectName());
    EXPECT_EQ(checked, QStringList{u"de"_qs});

    // Validated by the window, which asks the table: off without a group, on with one. The
    // help item's view is no control, so nothing changes it.
    help->setEnabled(true);
    for (ValidatableToolbarItem *built : {languages, source, static_cast<ValidatableToolbarItem *>(search)}) {
        // The return value says whether the item has a control to validate, not whether it ended
        // up enabled: it is true here although the item is switched off.
        EXPECT_TRUE(built->validate());
        EXPECT_FALSE(built->isEnabled()) << built->objectName().toStdString();
    }
    EXPECT_FALSE(search->searchField()->isEnabled());
    EXPECT_FALSE(help->validate());
    EXPECT_TRUE(help->isEnabled());
    ASSERT_TRUE(shell.editor.open());
    // The items built here are not on the toolbar, so a listed item serves as the sign that the
    // table now answers yes. They are then validated by hand.
    ASSERT_TRUE(runUntil([&] { return window.toolbarItem(u"localizationAddKey"_qs)->isEnabled(); }));
    for (ValidatableToolbarItem *built : {languages, source, static_cast<ValidatableToolbarItem *>(search)}) {
        built->validate();
        EXPECT_TRUE(built->isEnabled()) << built->objectName().toStdString();
        EXPECT_TRUE(built->view()->isEnabled()) << built->objectName().toStdString();
    }

    // Choosing a source language stores it and tells the content controllers.
    QList<Notification> posted;
    Cancellable observer = NotificationCenter::defaultCenter().addObserver(
        MainWindowController::toolBarItemActionNotification(), [&](const Notification &n) { posted.append(n); });
    // Menu entries carry the language code as their object name, which is what findChild looks up.
    QAction *french = sourceButton->menu()->findChild<QAction *>(u"fr"_qs);
    ASSERT_TRUE(french);
    french->trigger();
    EXPECT_EQ(UserSettings::localizeSourceLang().value(), u"fr");
    EXPECT_EQ(sourceButton->text(), french->text());
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(std::any_cast<QString>(posted[0].object), u"toolbarSourceLangItem");
    // The sender named in the notification is the chosen menu entry, not the toolbar item whose
    // identifier is posted, so a receiver can read the language from it.
    EXPECT_EQ(posted[0].userInfo.value(u"item"_qs).value<QObject *>(), french);
    window.toolbarHelpItemAction();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(std::any_cast<QString>(posted[1].object), u"toolbarHelpItem");

    // The search field sends its command on Return only, not at each key.
    RecordingResponder recorder;
    // The unique_ptr frees the item, and the recorder declared before it outlives it as the
    // target.
    std::unique_ptr<ValidatableSearchToolbarItem> searching(
        ToolbarItems::search(&recorder, u"toolbarItemSearchAction:"_qs, nullptr));
    QTest::keyClicks(searching->searchField(), u"abc"_qs);
    EXPECT_TRUE(recorder.commands.isEmpty());
    QTest::keyClick(searching->searchField(), Qt::Key_Return);
    EXPECT_EQ(recorder.commands, QStringList{u"toolbarItemSearchAction:"_qs});

    // A validator's answer sets the item and its control; the interface-wide answer wins.
    for (bool answer : {false, true}) {
        FixedToolbarValidator plain(answer);
        FixedInterfaceValidator both(answer);
        ValidatableToolbarItem *built = ToolbarItems::languages(&plain, u"toolbarItemLanguageAction:"_qs, &window);
        EXPECT_TRUE(built->validate());
        EXPECT_EQ(built->isEnabled(), answer);
        EXPECT_EQ(built->view()->isEnabled(), answer);
        // Changes the target on the existing item. In the round with answer false, the plain
        // validator has just disabled it and this one enables it, so the state has to flip in both
        // rounds.
        built->target = &both;
        built->validate();
        EXPECT_EQ(built->isEnabled(), !answer);
        EXPECT_EQ(built->view()->isEnabled(), !answer);
        // Both validators end with this round of the loop, so the item that has one of them as its
        // target is removed before they go.
        delete built;
    }
    // A plain view is no control: the item keeps its state.
    ValidatableToolbarItem plainView(u"x"_qs);
    FixedToolbarValidator refusing(false);
    plainView.target = &refusing;
    // QWidgetAction takes ownership of its default widget, so the widget needs no delete of its
    // own.
    plainView.setDefaultWidget(new QWidget);
    EXPECT_FALSE(plainView.validate());
    EXPECT_TRUE(plainView.isEnabled());
    UserSettings::localizeSourceLang().set(QString());
}

namespace {

// Whether `a` and `b` share any pixel.
bool overlap(const QRect &a, const QRect &b)
{
    // Touching edges do not count. Two rectangles 10 wide at x 0 and x 10 cover pixels 0 to 9 and
    // 10 to 19, so neighbours without a gap are accepted.
    return a.intersects(b);
}

// The translate bar as it shows, in the toolbar or in its overflow: each shown part at least
// as wide as it asks to be, no two overlapping, and nothing in it (down to the counts' icons)
// cut by what holds it or by the window.
void expectBarWhole(MainWindowController &window)
{
    auto *bar = window.findChild<TranslateToolbar *>();
    // A fatal assertion leaves this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(bar->isVisible());
    const QList<QWidget *> parts{static_cast<QWidget *>(bar->appNameLabel()), bar->languageButton(), bar->engineButton(),
                                 bar->tipItemsView(), bar->runButton(), bar->stopButton()};
    QList<QWidget *> seen;
    for (QWidget *part : parts) {
        if (!part->isVisible())
            continue;
        const std::string name = part->objectName().toStdString();
        EXPECT_GE(part->width(), part->sizeHint().width()) << name << " is cut";
        // The size hint is capped by the part's maximum height: a part that asks for 30 but is
        // limited to 24 needs to reach just 24.
        EXPECT_GE(part->height(), std::min(part->sizeHint().height(), part->maximumHeight())) << name << " is cut";
        // Parts may sit in nested containers, so their corners are mapped into the bar before
        // being compared with it and with one another.
        const QRect place(part->mapTo(bar, QPoint(0, 0)), part->size());
        EXPECT_TRUE(bar->rect().contains(place)) << name;
        // Compares with the parts already accepted, so each pair is checked once and a part is not
        // compared with itself.
        for (QWidget *other : seen)
            EXPECT_FALSE(overlap(place, QRect(other->mapTo(bar, QPoint(0, 0)), other->size())))
                << name << " over " << other->objectName().toStdString();
        seen.append(part);
    }
    // Taken from the toolbar's present size, so it has to be read after an opened overflow has
    // finished growing.
    const QRect shownArea(window.toolBar()->mapTo(&window, QPoint(0, 0)), window.toolBar()->size());
    for (QWidget *widget : bar->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->size().isEmpty())
            continue;
        const std::string name = widget->objectName().toStdString();
        // geometry() is relative to the parent, so it can be compared with the parent's rect()
        // directly. This finds clipping by an inner container, which the comparison with the
        // toolbar below would miss.
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()))
            << name << " is cut by " << widget->parentWidget()->objectName().toStdString();
        EXPECT_TRUE(shownArea.contains(QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size())))
            << name << " lies outside the toolbar";
    }
}

// Every item of the toolbar lies whole inside it, or is hidden with the overflow button shown;
// no two shown items overlap; a translate bar shown reads whole.
void expectWholeOrInOverflow(MainWindowController &window)
{
    QToolBar *toolBar = window.toolBar();
    // The object name Qt gives the extension button of a QToolBar. The button may be missing, so
    // each use checks the pointer first.
    auto *overflow = toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    QList<QPair<QString, QRect>> shown;
    for (QAction *item : window.toolbarItems()) {
        QWidget *widget = toolBar->widgetForAction(item);
        if (!widget)
            continue;
        const QString name = item->objectName();
        // A hidden item is acceptable only if the user can still reach it, which requires the
        // overflow button to be visible.
        if (!widget->isVisible()) {
            EXPECT_TRUE(overflow && overflow->isVisible()) << name.toStdString() << " is neither shown nor in the overflow";
            continue;
        }
        // Items and overflow button are both laid out in the toolbar, so their geometries can be
        // compared without mapping.
        const QRect place = widget->geometry();
        EXPECT_TRUE(toolBar->rect().contains(place)) << name.toStdString();
        if (overflow && overflow->isVisible()) {
            EXPECT_FALSE(overlap(place, overflow->geometry())) << name.toStdString() << " under the overflow button";
        }
        for (const auto &[other, at] : shown)
            EXPECT_FALSE(overlap(place, at)) << name.toStdString() << " over " << other.toStdString();
        shown.append({name, place});
    }
    // The bar may rightly be hidden in the overflow, and expectBarWhole would fail on an invisible
    // bar.
    if (window.findChild<TranslateToolbar *>()->isVisible())
        expectBarWhole(window);
}

} // namespace

namespace {

// Until the toolbar's animated layout has come to rest (its place unchanged for a while).
void settle(MainWindowController &window)
{
    QRect last;
    int still = 0;
    // Needs three readings equal to the one before. If the first four are the same, the counter
    // goes 0, 1, 2, 3 and the loop ends after about 200 milliseconds. It gives up after 40
    // readings, about 2 seconds, without reporting a failure.
    for (int i = 0; i < 40 && still < 3; ++i) {
        runFor(50);
        const QRect now = window.toolBar()->geometry();
        // A single movement starts the count again, so a short pause in the animation is not taken
        // for its end.
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

} // namespace

// The translate bar with its three counts, before its engine is set up (the engine menu then
// says where to set it up): at 1280 pixels and at the narrowest the window goes.
TEST(MainWindowTest, TheToolbarsItemsAreWholeOrInItsOverflowAtEveryWidth)
{
    ShellFixture shell;
    MainWindowController &window = shell.start();
    ASSERT_TRUE(shell.editor.open());
    auto *bar = window.findChild<TranslateToolbar *>();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(runUntil([&] { return bar->isEnable(); }));
    // section(u' ', 1) drops the text up to the first space, so "a b c" gives "b c". The
    // comparison therefore does not depend on the first word of the message.
    ASSERT_TRUE(bar->engineButton()->text().contains(UIText::format(u"engine_not_set_up", QString()).section(u' ', 1)))
        << bar->engineButton()->text().toStdString();
    auto item = [](ToolBarTipStyle style) {
        return std::make_shared<ToolBarTipItem>(style, u"de"_qs, u"12 keys"_qs, std::nullopt);
    };
    bar->setSuccessItems({item(ToolBarTipStyle::success)});
    bar->setWarnItems({item(ToolBarTipStyle::warn)});
    bar->setErrorItems({item(ToolBarTipStyle::error)});
    bar->tipItemsView()->setState(ToolBarProgressState::done);
    auto *table = window.findChild<LocalizeContentViewController *>();
    // The model is checked for null first, because the table may not have one until the group has
    // loaded.
    ASSERT_TRUE(runUntil([&] { return table->tableView()->model() && table->tableView()->model()->columnCount() > 2; }));

    window.resize(1280, 700);
    ASSERT_TRUE(runUntil([&] { return window.width() == 1280; }));
    // The engine's note comes once its readiness is known: the toolbar lays out again then.
    runUntil([&] { return bar->engineButton()->width() >= bar->engineButton()->sizeHint().width(); }, 3000);
    expectWholeOrInOverflow(window);
    EXPECT_TRUE(bar->isVisible()) << "the bar has room at 1280";
    runUntil([] { return !Toast::shared().viewModel().showToast(); }, 2000);
    saveScreenshot(&window, QStringLiteral("app-toolbar-1280"));

    // Narrower than it allows: the window keeps its smallest width.
    window.resize(1, 700);
    // The width the window will settle at is not known beforehand, so this waits a fixed time
    // instead of polling for a value.
    runFor(50);
    const int smallest = window.width();
    // If the window could not get narrower than 1280, the steps below would merely repeat the wide
    // case.
    ASSERT_LT(smallest, 1280);
    expectWholeOrInOverflow(window);
    saveScreenshot(&window, QStringLiteral("app-toolbar-%1").arg(smallest));

    // The bar in the opened overflow reads whole too.
    auto *overflow = window.toolBar()->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    // The overflow exists only when the items do not fit at the smallest width; if they do fit,
    // there is nothing to open.
    if (overflow && overflow->isVisible()) {
        QTest::mouseClick(overflow, Qt::LeftButton);
        // The main window animates the toolbar open.
        runUntil([&] { return bar->isVisible(); }, 3000);
        // The bar becomes visible while the toolbar is still growing, and measuring it then would
        // report parts as cut.
        settle(window);
        saveScreenshot(&window, QStringLiteral("app-toolbar-%1-overflow-open").arg(smallest));
        ASSERT_TRUE(bar->isVisible()) << "the opened overflow shows the bar";
        expectBarWhole(window);
        saveScreenshot(&window, QStringLiteral("app-toolbar-%1-overflow-open").arg(smallest));
    }

    // Wider again with the overflow left open: nothing of it stays behind, every item is whole.
    const int oneLine = window.toolBar()->sizeHint().height();
    window.resize(1280, 700);
    ASSERT_TRUE(runUntil([&] { return window.width() == 1280; }));
    // The result is ignored on purpose: the check after settling reports a button that stays.
    runUntil([&] { return !overflow || !overflow->isVisible(); }, 3000);
    settle(window);
    EXPECT_FALSE(overflow && overflow->isVisible()) << "the overflow button stays at 1280";
    expectWholeOrInOverflow(window);
    EXPECT_TRUE(bar->isVisible());
    // A toolbar that kept the extra lines of its opened overflow would be taller than both size
    // hints, the one read before widening and the one it gives now.
    EXPECT_LE(window.toolBar()->height(), std::max(oneLine, window.toolBar()->sizeHint().height()));
    saveScreenshot(&window, QStringLiteral("app-toolbar-1280-after-the-overflow"));
}
