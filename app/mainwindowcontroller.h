#pragma once

#include "app/storyboard.h"
#include "app/toolbaritems.h"
#include "editor/appstore.h"
#include "platform/runtime/cancellable.h"
#include "platform/ui/commandrouter.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <any>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QUndoStack;

namespace varnolt {

class LocalizeContentViewController;
class MainSplitViewController;
class TrackingSeparator;

/// The one editor window. Its toolbar holds ten fixed items; their clicks become
/// "Notification.ToolBarItemAction" for the content controllers. The object that announced
/// itself by "Notification.ToolBarChangeValidation" (held weakly; the editor table) decides which
/// items and menu commands are enabled and receives the find and add-key commands. Menu commands
/// travel the command router: the focused widget and its parents, this window among them, then
/// the validator. Closing the window only hides it; the application delegate shows it again.
class MainWindowController final : public QMainWindow,
                                   public StoryboardScene,
                                   public CommandResponder,
                                   public ToolbarItemValidation {
    Q_OBJECT

public:
    explicit MainWindowController(QWidget *parent = nullptr);
    ~MainWindowController() override;

    static const QString &toolBarItemActionNotification();     ///< "Notification.ToolBarItemAction"
    static const QString &toolBarChangeValidationNotification(); ///< "Notification.ToolBarChangeValidation"

    // Toolbar item identifiers.
    static const QString &sidebarIdentifier();                ///< "sidebar"
    static const QString &sidebarTrackingSeparatorIdentifier(); ///< the left pane's separator
    static const QString &flexibleSpaceIdentifier();
    static const QString &spaceIdentifier();
    static const QString &translateItemIdentifier();          ///< "toolbarLocalizeTranslateItem"
    static const QString &addKeyIdentifier();                 ///< "localizationAddKey"
    static const QString &refreshIdentifier();                ///< "localizationRefresh"
    static const QString &rightTrackingSeparatorIdentifier(); ///< "rightTrackingSeparator"
    static const QString &rightSidebarIdentifier();           ///< "rightSidebar"
    // Items the toolbar can build but does not list.
    static const QString &fileLanguagesIdentifier();          ///< "fileLanguages"
    static const QString &searchItemIdentifier();             ///< "toolbarSearchItem"
    static const QString &sourceLanguageItemIdentifier();     ///< "toolbarSourceLangItem"
    static const QString &pasteSegmentControlItemIdentifier(); ///< "toolbarPasteSegmentControlItem"
    static const QString &helpItemIdentifier();               ///< "toolbarHelpItem"
    /// The toolbar's items, in order: both the default and the allowed ones.
    static const QStringList &toolbarItemIdentifiers();

    QToolBar *toolBar() const { return m_toolBar; }
    /// The toolbar items in order; the tracking separators and spaces are widget actions.
    const QList<QAction *> &toolbarItems() const { return m_toolbarItems; }
    QAction *toolbarItem(const QString &identifier) const;
    MainSplitViewController *splitViewController() const;
    /// The window's undo history: the menu's Undo and Redo act on it.
    QUndoStack *undoStack() const { return m_undoStack; }
    /// The placeholder in the toolbar's centre, where the translate bar goes.
    QWidget *translateBarSlot() const { return m_translateSlot; }

    QObject *validation() const { return m_validation; }
    QObject *menuItemValidation() const { return m_menuItemValidation; }
    /// The validator when it is the editor table.
    LocalizeContentViewController *contentValidator() const;
    CommandRouter &commandRouter() const { return *m_router; }
    const ModuleLocalPtr &stateViewModel() const { return m_stateViewModel; }

    /// A menu action by object name ("actionFind"); null when there is none.
    QAction *menuAction(const QString &name) const;

    // Actions.
    void toolbarItemAction(QAction *item);
    void toggleLeftSidebar();
    void toggleRightSidebar();
    void performFindPanelAction(QObject *sender);
    void toolBarActionAddKey(QObject *sender);
    void setRightSidebar(bool visible, bool animated);
    /// The item `identifier` would have, built anew and not added to the toolbar (null for the
    /// items only the toolbar itself places).
    QAction *itemForItemIdentifier(const QString &identifier);
    // Actions of the items the toolbar does not list.
    void toolbarHelpItemAction();
    void toolbarItemLanguageAction(QObject *sender);
    void toolbarItemSearchAction(QObject *sender);
    /// `sender` is a menu item whose "identifier" is a language code: that language becomes
    /// "localizeSourceLang" and the content controllers hear of it.
    void toolbarItemSourceLanguageAction(QObject *sender);
    void toolbarItemPasteSegmentControlAction(QObject *sender);

    // Validation.
    bool validateToolbarItem(const QAction *item) const override;
    bool validateMenuItem(QAction *item) const;
    /// Recomputes every toolbar item's and menu item's enabled state.
    void validateItems();

    void awakeFromStoryboard(const SceneObjects &objects) override;

    /// Keeps the window's size and place and the panes' widths for the next start.
    void saveWindowState() const;
    /// The same commit as a write that may run on any thread, taken now: empty when nothing
    /// changed since the last. Counted as committed, so that a quit commits once.
    std::function<void()> takeWindowStateCommit() const;
    /// Takes them back; the window stays on a screen whatever the screens are now.
    void restoreWindowState();

    // Commands of the window: the side bars, find and add-key (forwarded to the validator),
    // undo and redo of its stack.
    bool respondsToCommand(const QString &command) const override;
    void performCommand(const QString &command, QObject *sender) override;
    bool validateCommand(const QString &command, QObject *sender) const override;

signals:
    /// The window was closed by the user (it is hidden, not destroyed).
    void windowClosed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void windowDidLoad();
    void setUpToolbar();
    void setUpMenus(const SceneObjects &objects);
    QAction *makeToolbarItem(const QString &identifier);
    void takeValidator(const std::any &object);
    void retrackSeparators();
    void newState(const AppState &state);

    QToolBar *m_toolBar = nullptr;
    QPointer<QObject> m_validation;
    QPointer<QObject> m_menuItemValidation;
    Cancellable m_validationChangeSubscriber;
    std::vector<Cancellable> m_bindings;
    ModuleLocalPtr m_stateViewModel;
    QUndoStack *m_undoStack = nullptr;
    CommandRouter *m_router = nullptr;
    QList<QAction *> m_toolbarItems;
    QList<QAction *> m_menuActions;
    QWidget *m_translateSlot = nullptr;
    TrackingSeparator *m_leftSeparator = nullptr;
    TrackingSeparator *m_rightSeparator = nullptr;
    /// What saveWindowState() last committed.
    mutable QByteArray m_savedGeometry;
    mutable QString m_savedPaneWidths;
};

} // namespace varnolt
