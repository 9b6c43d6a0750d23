/*
 * Runs the main window: builds its toolbar and menus from storyboard objects and keeps their items
 * enabled or disabled as the state changes. awakeFromStoryboard() sets this up, and the first
 * state from the app store brings the view model, whose changes ask for a new validation. The
 * object that acts on the table arrives by notification and becomes the validator, asked whenever
 * the window cannot answer for an item itself. Menu commands go through the router or, when it
 * finds no target, to performCommand(). Spacers in the toolbar follow the split view's dividers
 * and are measured again after layout changes. Geometry and pane widths are saved on close and
 * read back by restoreWindowState().
 */
#include "app/mainwindowcontroller.h"

#include "app/appsettings.h"
#include "app/mainsplitviewcontroller.h"
#include "core/language.h"
#include "core/usersettings.h"
#include "editor/localizeviewmodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizedsideviewcontroller.h"
#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "translation/ui/localizetranslatetoolbar.h"
#include "translation/ui/registertranslationwidgets.h"
#include "uikit/imageassets.h"
#include "uikit/kitservices.h"
#include "uikit/toast/bezeltoastmessage.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QWidgetAction>

#include <functional>

namespace varnolt {

/// A toolbar spacer that follows a divider of the split view: its width makes the next item
/// start where the divider lies, or nothing while that lies to its left.
class TrackingSeparator final : public QWidget {
public:
    // `dividerX` gives the divider's global x, or nothing while its pane is hidden. The spacer
    // starts at width 0 and its width is set by track() alone: the Fixed policy keeps the
    // toolbar's layout from stretching it.
    TrackingSeparator(std::function<std::optional<int>()> dividerX, QWidget *parent)
        : QWidget(parent), m_dividerX(std::move(dividerX))
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        setFixedWidth(0);
    }

    // Measures in global coordinates, because the divider and the spacer have different parents.
    // With the divider at x 500 and the spacer's left edge at 420 the width becomes 80; with the
    // divider at 380 the difference is -40 and the width 0. A hidden spacer has no meaningful
    // position, so it gets 0 as well.
    void track()
    {
        int width = 0;
        if (const std::optional<int> x = m_dividerX(); x && isVisible())
            width = std::max(0, *x - mapToGlobal(QPoint(0, 0)).x());
        if (width != this->width())
            setFixedWidth(width);
    }

private:
    std::function<std::optional<int>()> m_dividerX;
};

namespace {

// Names of the dynamic properties the storyboard's menus and actions carry: the command an action
// sends, and the UIText key its title is looked up by. setUpMenus() reads both, validateMenuItem()
// the first.
const char *const kCommand = "command";
const char *const kTextKey = "textKey";

// The translate bar's place: on one line as wide as what the bar shows at the moment (a long
// engine note, the result counts) where the toolbar has the room; narrower, down to the bar's
// widest part, the bar goes on to more lines and the toolbar grows to show them; narrower still,
// the toolbar puts it in its overflow, where it reads whole the same way. Nothing in it is ever
// cut or covered.
class TranslateBarSlot final : public QWidget {
public:
    // The filter lets the slot hear of the toolbar's resizes. sizeHint() and eventFilter() both
    // take the toolbar to be the parent widget.
    explicit TranslateBarSlot(QWidget *toolBar) : QWidget(toolBar) { toolBar->installEventFilter(this); }

    // Picks a width first, then the height of the lines at that width. Say the bar wants 900 on
    // one line, the toolbar has 700 and the overflow button takes 12: room is 688, so the hint is
    // 688 wide, provided the minimum hint is not larger. With a minimum hint of 300 and room for
    // only 250, it stays at 300. If the slot is already shown at 600, the height is worked out for
    // 600, not 688.
    QSize sizeHint() const override
    {
        QSize hint = QWidget::sizeHint();
        if (!hasHeightForWidth())
            return hint;
        // Where the toolbar is narrower than the bar on one line, the bar asks for the toolbar's
        // width (what its overflow has to show it) and the lines that takes.
        if (const QWidget *toolBar = parentWidget()) {
            int room = toolBar->contentsRect().width();
            // The name is the one Qt gives a toolbar's extension button. Should it not be found,
            // nothing is subtracted and the whole contents width counts as room.
            if (const auto *overflow = toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
                room -= overflow->sizeHint().width();
            if (hint.width() > room)
                hint.setWidth(std::max(minimumSizeHint().width(), room));
        }
        // The toolbar asks no height for the width it gives: where it gave less than asked, the
        // lines at that width.
        const int width = isVisible() && this->width() > 0 ? std::min(hint.width(), this->width()) : hint.width();
        hint.setHeight(std::max(minimumHeight(), heightForWidth(width)));
        return hint;
    }

protected:
    // The height needed is known only once the toolbar has given a width. The test uses the same
    // formula as sizeHint(), so a new layout is requested only while the height differs from the
    // wanted one; asking on each resize could keep the layout going round.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (hasHeightForWidth() && std::max(minimumHeight(), heightForWidth(width())) != height())
            updateGeometry();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The hint follows the toolbar's width, which the toolbar's layout does not know of.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            updateGeometry();
        return QWidget::eventFilter(watched, event);
    }
};

// A flexible space shares the toolbar's spare width through its Expanding policy; the other kind
// stays 16 pixels wide.
QWidget *makeSpace(bool flexible, QWidget *parent)
{
    auto *space = new QWidget(parent);
    if (flexible)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(16);
    return space;
}

} // namespace

// Posted when a toolbar item is used. The notification's object is the item's identifier, and its
// "item" entry holds the sender as a QObject pointer, so observers must read it back as that type.
const QString &MainWindowController::toolBarItemActionNotification()
{
    static const QString name = QStringLiteral("Notification.ToolBarItemAction");
    return name;
}

// Announces a new validator. The object has to hold a `CommandResponder *` or a
// `LocalizeContentViewController *`, exactly typed; takeValidator() ignores other contents.
const QString &MainWindowController::toolBarChangeValidationNotification()
{
    static const QString name = QStringLiteral("Notification.ToolBarChangeValidation");
    return name;
}

// Defines one accessor per identifier, each with a string built on first use and returned by
// reference. The same string becomes the item's objectName, by which toolbarItem(),
// validateToolbarItem() and the observers of item actions tell items apart, so changing a text
// changes all of these together.
#define VARNOLT_IDENTIFIER(function, text)                                                                    \
    const QString &MainWindowController::function()                                                           \
    {                                                                                                         \
        static const QString identifier = QStringLiteral(text);                                               \
        return identifier;                                                                                    \
    }
VARNOLT_IDENTIFIER(sidebarIdentifier, "sidebar")
VARNOLT_IDENTIFIER(sidebarTrackingSeparatorIdentifier, "NSToolbarSidebarTrackingSeparatorItemIdentifier")
VARNOLT_IDENTIFIER(flexibleSpaceIdentifier, "NSToolbarFlexibleSpaceItem")
VARNOLT_IDENTIFIER(spaceIdentifier, "NSToolbarSpaceItem")
VARNOLT_IDENTIFIER(translateItemIdentifier, "toolbarLocalizeTranslateItem")
VARNOLT_IDENTIFIER(addKeyIdentifier, "localizationAddKey")
VARNOLT_IDENTIFIER(refreshIdentifier, "localizationRefresh")
VARNOLT_IDENTIFIER(rightTrackingSeparatorIdentifier, "rightTrackingSeparator")
VARNOLT_IDENTIFIER(rightSidebarIdentifier, "rightSidebar")
VARNOLT_IDENTIFIER(fileLanguagesIdentifier, "fileLanguages")
VARNOLT_IDENTIFIER(searchItemIdentifier, "toolbarSearchItem")
VARNOLT_IDENTIFIER(sourceLanguageItemIdentifier, "toolbarSourceLangItem")
VARNOLT_IDENTIFIER(pasteSegmentControlItemIdentifier, "toolbarPasteSegmentControlItem")
VARNOLT_IDENTIFIER(helpItemIdentifier, "toolbarHelpItem")
#undef VARNOLT_IDENTIFIER

const QStringList &MainWindowController::toolbarItemIdentifiers()
{
    // Left to right, the order in which setUpToolbar() adds the items. The left tracking separator
    // has to stay before the right one, since the width of the first shifts where the second
    // begins. The flexible space is listed twice, so its identifier does not name a single item.
    static const QStringList identifiers{sidebarIdentifier(),
                                         sidebarTrackingSeparatorIdentifier(),
                                         flexibleSpaceIdentifier(),
                                         translateItemIdentifier(),
                                         spaceIdentifier(),
                                         addKeyIdentifier(),
                                         refreshIdentifier(),
                                         rightTrackingSeparatorIdentifier(),
                                         flexibleSpaceIdentifier(),
                                         rightSidebarIdentifier()};
    return identifiers;
}

// The undo stack and the router are made here, before the storyboard is connected, because
// setUpMenus() connects to the first and makeToolbarItem() hands the second to its items.
MainWindowController::MainWindowController(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindowController"));
    m_undoStack = new QUndoStack(this);
    m_undoStack->setObjectName(QStringLiteral("undoStack"));
    m_router = new CommandRouter(this);
}

MainWindowController::~MainWindowController()
{
    // Children going away move the focus; this half-destroyed window must not hear of it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The undo history goes with the children too, and says so as it is cleared.
    if (m_undoStack)
        disconnect(m_undoStack, nullptr, this, nullptr);
    // The store's callback holds a bare `this`, unlike the subscriptions below, which carry a
    // QPointer; left registered, it would call into a destroyed window.
    unsubscribeAppStore(this);
    m_validationChangeSubscriber.cancel();
    m_bindings.clear();
    // newState() installs the warning subject once it has a view model, so only then is there one
    // of this window's to take back.
    if (m_stateViewModel)
        KitServices::setWarningSubject({});
}

// The order matters. Later methods use splitViewController() without a null test, so the content's
// type is checked before they run. Menus come before windowDidLoad(), whose closing
// validateItems() then covers menu actions and toolbar items alike.
void MainWindowController::awakeFromStoryboard(const SceneObjects &objects)
{
    const QString scene = QStringLiteral("MainWindowController");
    m_toolBar = outlet<QToolBar>(objects, scene, QStringLiteral("toolBar"));
    if (!qobject_cast<MainSplitViewController *>(centralWidget()))
        fatalError(QStringLiteral("Storyboard scene MainWindowController: the content is not the main split view"));
    setUpMenus(objects);
    windowDidLoad();
}

// Looked up from the central widget on each call, so there is no second pointer to keep in step.
// Null when the content is of another type.
MainSplitViewController *MainWindowController::splitViewController() const
{
    return qobject_cast<MainSplitViewController *>(centralWidget());
}

void MainWindowController::windowDidLoad()
{
    // Closing hides the window; nothing deletes it until the program ends.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The observer is registered with the main queue, so its block may run after the window has
    // gone. The weak pointer turns such a late delivery into nothing.
    QPointer<MainWindowController> self(this);
    m_validationChangeSubscriber = NotificationCenter::defaultCenter().addObserver(
        toolBarChangeValidationNotification(),
        [self](const Notification &notification) {
            if (self)
                self->takeValidator(notification.object);
        },
        &mainQueue());

    // The items exist before the store is subscribed to, so however early its first callback
    // comes, the toolbar is complete.
    setUpToolbar();
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // PreventContextMenu keeps the request from reaching the parent. QMainWindow's own context
    // menu lists the toolbars and would let the user hide this one.
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUnifiedTitleAndToolBarOnMac(true);

    appStore().subscribe(this, [this](const AppState &state) { newState(state); });
    validateItems();
}

// Takes the view model from the first state and ignores the states after it: the early return
// keeps the subscriptions below from being made a second time. They are collected in m_bindings
// and live until the destructor clears it.
void MainWindowController::newState(const AppState &state)
{
    if (m_stateViewModel)
        return;
    m_stateViewModel = state.moduleLocalState;
    LocalizeViewModel &viewModel = *m_stateViewModel->publisher;
    QPointer<MainWindowController> self(this);
    m_bindings.push_back(viewModel.canShowParamView.subscribe(
        [self](const bool &canShow) {
            // A true value leaves the pane as it is: only the user opens it.
            if (self && !canShow)
                self->setRightSidebar(false, false);
        },
        nullptr));
    // What the validator answers depends on the selection: ask again when it changes.
    auto revalidate = [self](const auto &) {
        // Validation is put on the main queue because a value may be reported from another thread,
        // as the toast code below also allows for. The window is tested twice: it can go between
        // the change and the queue's turn.
        if (self)
            mainQueue().post([self] {
                if (self)
                    self->validateItems();
            });
    };
    m_bindings.push_back(viewModel.subscribeSelectGroup(revalidate));
    m_bindings.push_back(viewModel.selectProj.subscribe(revalidate, nullptr));
    // A warning belongs to the project shown when it came; it goes when another one is shown.
    std::weak_ptr<ModuleLocal> module = m_stateViewModel;
    // The closure holds the module weakly, so installing it does not prolong the module's life. It
    // looks up the selected project at the time of asking rather than remembering the one shown
    // now.
    KitServices::setWarningSubject([module] {
        const std::shared_ptr<ModuleLocal> shown = module.lock();
        const LocalizeProjectPtr project = shown ? shown->publisher->selectProj.value() : nullptr;
        return project ? project->id : QString();
    });
    m_bindings.push_back(viewModel.selectProj.subscribe(
        [](const LocalizeProjectPtr &project) {
            const QString shown = project ? project->id : QString();
            // At once: the new project's own warnings come a turn of the main loop later, in
            // the place of those that go.
            if (isMainThread())
                ToastMessage::hideAllNotAbout(shown);
            else
                mainQueue().post([shown] { ToastMessage::hideAllNotAbout(shown); });
        },
        nullptr));
    // Validation is asked for on each report of the loading state too, not only when the group or
    // the project changes.
    m_bindings.push_back(viewModel.isLoadingValueSets.subscribe(revalidate, nullptr));
}

// Replaces the validator that answers for toolbar and menu items. An object that is empty, of
// another type or not a QObject leaves the present one in place, along with the router's.
void MainWindowController::takeValidator(const std::any &object)
{
    CommandResponder *responder = nullptr;
    // std::any_cast matches the stored type exactly and does not convert to a base class, so a
    // table controller posted under its own type needs the second attempt.
    if (auto p = std::any_cast<CommandResponder *>(&object))
        responder = *p;
    else if (auto q = std::any_cast<LocalizeContentViewController *>(&object))
        responder = *q;
    // Held weakly, so only an object that says when it goes; anything else changes nothing, and
    // a notification never clears the validator.
    auto *validator = dynamic_cast<QObject *>(responder);
    if (!validator)
        return;
    m_validation = validator;
    m_menuItemValidation = validator;
    m_router->setValidator(responder);
    // The table's edits register with the window's undo history.
    if (auto *table = qobject_cast<LocalizeContentViewController *>(validator))
        table->setUndoStack(m_undoStack);
    // `destroyed` is emitted from within the object's destructor. The queued connection lets
    // validateItems() run after that has finished, when the weak pointer is null and the items
    // that depended on the validator turn off.
    connect(validator, &QObject::destroyed, this, [this] { validateItems(); }, Qt::QueuedConnection);
    validateItems();
}

// Null when there is no validator, when it has been destroyed, or when it is a responder of
// another class; callers test for this and then do nothing or answer no.
LocalizeContentViewController *MainWindowController::contentValidator() const
{
    return qobject_cast<LocalizeContentViewController *>(m_validation.data());
}

// Toolbar -------------------------------------------------------------------------------------

void MainWindowController::setUpToolbar()
{
    // Each item adds itself to the toolbar while it is made. The list kept here is what
    // validateItems() and toolbarItem() go through later.
    for (const QString &identifier : toolbarItemIdentifiers())
        m_toolbarItems.append(makeToolbarItem(identifier));
    connect(splitViewController(), &QSplitter::splitterMoved, this, &MainWindowController::retrackSeparators);
    // Layout changes of the panes (a resize, a pane collapsed) move the dividers too.
    for (QWidget *pane : {splitViewController()->sideBarItem(), splitViewController()->contentItem(),
                          splitViewController()->paramItem()})
        pane->installEventFilter(this);
    // A toolbar that moves or changes size shifts the spacers' left edges, so their widths must be
    // measured again even though no divider has moved.
    m_toolBar->installEventFilter(this);
}

// Makes the item for an identifier and appends it to the toolbar at once; the returned action must
// not be added again. Identifiers with their own branch come first, then those of
// itemForItemIdentifier(), and an unknown one still gets a bare action carrying its name, so the
// result is not null.
QAction *MainWindowController::makeToolbarItem(const QString &identifier)
{
    auto plainItem = [&](const QString &symbol, const char *toolTipKey) {
        auto *item = new QAction(this);
        item->setObjectName(identifier);
        item->setIcon(templateIcon(imageAsset(QStringView(symbol))));
        if (toolTipKey)
            item->setToolTip(UIText::text(QString::fromLatin1(toolTipKey)));
        m_toolBar->addAction(item);
        // The button exists only after addAction(), so it is named here. Action and button share
        // the identifier and can be found by the same name.
        if (QWidget *button = m_toolBar->widgetForAction(item))
            button->setObjectName(identifier);
        return item;
    };
    auto widgetItem = [&](QWidget *widget) {
        widget->setObjectName(identifier);
        QAction *item = m_toolBar->addWidget(widget);
        item->setObjectName(identifier);
        return item;
    };

    MainSplitViewController *split = splitViewController();
    if (identifier == sidebarIdentifier()) {
        QAction *item = plainItem(QStringLiteral("sidebar.left"), nullptr);
        connect(item, &QAction::triggered, this, &MainWindowController::toggleLeftSidebar);
        return item;
    }
    if (identifier == rightSidebarIdentifier()) {
        QAction *item = plainItem(QStringLiteral("sidebar.right"), nullptr);
        connect(item, &QAction::triggered, this, &MainWindowController::toggleRightSidebar);
        return item;
    }
    if (identifier == addKeyIdentifier() || identifier == refreshIdentifier()) {
        const bool add = identifier == addKeyIdentifier();
        QAction *item = add ? plainItem(QStringLiteral("plus"), "add_key-value_pairs")
                            : plainItem(QStringLiteral("arrow.triangle.2.circlepath"), "refresh_list");
        // These two items do no work in the window itself: a click is posted as a notification,
        // and observers act on it.
        connect(item, &QAction::triggered, this, [this, item] { toolbarItemAction(item); });
        return item;
    }
    if (identifier == sidebarTrackingSeparatorIdentifier()) {
        // Reports the side bar's right edge, where its divider lies: with the pane at global x 100
        // and 240 wide, that is 340. A hidden pane gives no position, and the spacer shrinks to 0.
        m_leftSeparator = new TrackingSeparator(
            [split]() -> std::optional<int> {
                QWidget *side = split->sideBarItem();
                if (!side || side->isHidden())
                    return std::nullopt;
                return side->mapToGlobal(QPoint(side->width(), 0)).x();
            },
            m_toolBar);
        return widgetItem(m_leftSeparator);
    }
    if (identifier == rightTrackingSeparatorIdentifier()) {
        // Here the divider is at the left edge of the last pane, so that edge is reported without
        // adding a width.
        m_rightSeparator = new TrackingSeparator(
            [split]() -> std::optional<int> {
                QWidget *last = split->lastItem();
                if (!last || last->isHidden())
                    return std::nullopt;
                return last->mapToGlobal(QPoint(0, 0)).x();
            },
            m_toolBar);
        return widgetItem(m_rightSeparator);
    }
    if (identifier == flexibleSpaceIdentifier() || identifier == spaceIdentifier()) {
        QAction *item = m_toolBar->addWidget(makeSpace(identifier == flexibleSpaceIdentifier(), m_toolBar));
        item->setObjectName(identifier);
        return item;
    }
    if (identifier == translateItemIdentifier()) {
        m_translateSlot = new TranslateBarSlot(m_toolBar);
        m_translateSlot->setLayout(new QHBoxLayout);
        m_translateSlot->layout()->setContentsMargins(0, 0, 0, 0);
        registerTranslationUiWidgets();
        auto *bar = new LocalizeTranslateToolBar(m_translateSlot);
        m_translateSlot->layout()->addWidget(bar);
        // Also the floor that the slot's sizeHint() and resizeEvent() apply to the height: a bar
        // needing only 20 pixels still gets 28.
        m_translateSlot->setMinimumHeight(28);
        m_translateSlot->setObjectName(identifier);
        // A ValidatableToolbarItem rather than a plain widget action, because validateItems()
        // skips the latter. setDefaultWidget() passes ownership of the slot to the item.
        auto *item = new ValidatableToolbarItem(identifier, this);
        item->router = m_router;
        item->setDefaultWidget(m_translateSlot);
        m_toolBar->addAction(item);
        return item;
    }
    if (QAction *item = itemForItemIdentifier(identifier)) {
        m_toolBar->addAction(item);
        return item;
    }
    auto *item = new QAction(this);
    item->setObjectName(identifier);
    m_toolBar->addAction(item);
    return item;
}

// Makes the items that are not in toolbarItemIdentifiers(). Each gets this window as its target
// and a command that performCommand() knows, and shares the window's router. Null for other
// identifiers, which makeToolbarItem() then handles with a bare action.
QAction *MainWindowController::itemForItemIdentifier(const QString &identifier)
{
    ValidatableToolbarItem *item = nullptr;
    if (identifier == fileLanguagesIdentifier())
        item = ToolbarItems::languages(this, QStringLiteral("toolbarItemLanguageAction:"), this);
    else if (identifier == sourceLanguageItemIdentifier())
        item = ToolbarItems::sourceLanguage(identifier, this, QStringLiteral("toolbarItemSourceLanguageAction:"), this);
    else if (identifier == helpItemIdentifier())
        item = ToolbarItems::help(this, QStringLiteral("toolbarHelpItemAction"), this);
    else if (identifier == searchItemIdentifier())
        item = ToolbarItems::search(this, QStringLiteral("toolbarItemSearchAction:"), this);
    if (item)
        item->router = m_router;
    return item;
}

void MainWindowController::toolbarHelpItemAction()
{
    // A new item, with no target or command, goes with the notification.
    ValidatableToolbarItem *item = ToolbarItems::help(nullptr, QString(), this);
    // Deletion waits for the event loop, so the pointer in the notification stays valid for the
    // whole post() call below. Observers must not keep it beyond that.
    item->deleteLater();
    NotificationCenter::defaultCenter().post(toolBarItemActionNotification(), helpItemIdentifier(),
                                             {{QStringLiteral("item"), QVariant::fromValue<QObject *>(item)}});
}

void MainWindowController::toolbarItemLanguageAction(QObject *sender)
{
    Q_UNUSED(sender);
}

void MainWindowController::toolbarItemSearchAction(QObject *sender)
{
    Q_UNUSED(sender);
}

// The chosen language's code comes from the sender's "identifier" property. Without a sender, or
// with a code Language does not know, neither the setting nor any observer is touched.
void MainWindowController::toolbarItemSourceLanguageAction(QObject *sender)
{
    if (!sender)
        return;
    const QString code = sender->property("identifier").toString();
    const std::optional<Language> language = Language::fromCode(code);
    if (!language)
        return;
    // Stored before the notification is posted, so an observer reading the setting finds the new
    // language.
    UserSettings::localizeSourceLang().set(language->code());
    NotificationCenter::defaultCenter().post(toolBarItemActionNotification(), sourceLanguageItemIdentifier(),
                                             {{QStringLiteral("item"), QVariant::fromValue<QObject *>(sender)}});
}

void MainWindowController::toolbarItemPasteSegmentControlAction(QObject *sender)
{
    NotificationCenter::defaultCenter().post(toolBarItemActionNotification(), pasteSegmentControlItemIdentifier(),
                                             {{QStringLiteral("item"), QVariant::fromValue<QObject *>(sender)}});
}

// Gives the first item with this name, or null. For the flexible space, which occurs twice, that
// is the one nearer the left.
QAction *MainWindowController::toolbarItem(const QString &identifier) const
{
    for (QAction *item : m_toolbarItems)
        if (item->objectName() == identifier)
            return item;
    return nullptr;
}

void MainWindowController::toolbarItemAction(QAction *item)
{
    NotificationCenter::defaultCenter().post(toolBarItemActionNotification(), item->objectName(),
                                             {{QStringLiteral("item"), QVariant::fromValue<QObject *>(item)}});
}

void MainWindowController::toggleLeftSidebar()
{
    splitViewController()->toggleSidebar();
}

// Only visibility changes here. When the pane is shown, the split view's own event filter queues
// the step that gives it its width, and this window's filter queues the measuring of the spacers.
void MainWindowController::toggleRightSidebar()
{
    QWidget *last = splitViewController()->lastItem();
    if (!last)
        return;
    MainSplitViewController::setCollapsed(last, !MainSplitViewController::isCollapsed(last));
}

void MainWindowController::setRightSidebar(bool visible, bool animated)
{
    Q_UNUSED(animated); // the splitter has no animation of its own
    if (QWidget *last = splitViewController()->lastItem())
        MainSplitViewController::setCollapsed(last, !visible);
}

void MainWindowController::performFindPanelAction(QObject *sender)
{
    // Sent on to the validator when it answers it; otherwise nothing happens.
    auto *responder = dynamic_cast<CommandResponder *>(m_validation.data());
    const QString command = QStringLiteral("performFindPanelAction:");
    if (responder && responder->respondsToCommand(command))
        responder->performCommand(command, sender);
}

void MainWindowController::toolBarActionAddKey(QObject *sender)
{
    Q_UNUSED(sender);
    if (LocalizeContentViewController *table = contentValidator())
        table->toolBarActionAddKey();
}

// Must stay in step with performCommand(): a command listed here without a branch there would be
// taken by the window and then do nothing. "delete:" is absent although setUpMenus() routes it, so
// it has an effect only if the router finds a target.
bool MainWindowController::respondsToCommand(const QString &command) const
{
    static const QStringList commands{QStringLiteral("toggleLeftSidebar"),
                                      QStringLiteral("toggleRightSidebar"),
                                      QStringLiteral("performFindPanelAction:"),
                                      QStringLiteral("toolBarActionAddKey:"),
                                      QStringLiteral("undo:"),
                                      QStringLiteral("redo:"),
                                      QStringLiteral("toolbarHelpItemAction"),
                                      QStringLiteral("toolbarItemLanguageAction:"),
                                      QStringLiteral("toolbarItemSearchAction:"),
                                      QStringLiteral("toolbarItemSourceLanguageAction:"),
                                      QStringLiteral("toolbarItemPasteSegmentControlAction:")};
    return commands.contains(command);
}

// Carries out a command without asking whether it is allowed; the menu handler in setUpMenus()
// calls validateCommand() first. Commands without a branch are ignored.
void MainWindowController::performCommand(const QString &command, QObject *sender)
{
    if (command == u"toggleLeftSidebar")
        toggleLeftSidebar();
    else if (command == u"toggleRightSidebar")
        toggleRightSidebar();
    else if (command == u"performFindPanelAction:")
        performFindPanelAction(sender);
    else if (command == u"toolBarActionAddKey:")
        toolBarActionAddKey(sender);
    else if (command == u"undo:")
        m_undoStack->undo();
    else if (command == u"redo:")
        m_undoStack->redo();
    else if (command == u"toolbarHelpItemAction")
        toolbarHelpItemAction();
    else if (command == u"toolbarItemLanguageAction:")
        toolbarItemLanguageAction(sender);
    else if (command == u"toolbarItemSearchAction:")
        toolbarItemSearchAction(sender);
    else if (command == u"toolbarItemSourceLanguageAction:")
        toolbarItemSourceLanguageAction(sender);
    else if (command == u"toolbarItemPasteSegmentControlAction:")
        toolbarItemPasteSegmentControlAction(sender);
}

// Answers from the most specific source to the most general. The left toggle works in any state,
// and undo and redo depend on the history alone. The right toggle has no case of its own and needs
// the table's consent like the rest. Where the table is asked, a null sender gives no, since it
// judges by the sender's object name.
bool MainWindowController::validateCommand(const QString &command, QObject *sender) const
{
    if (command == u"toggleLeftSidebar")
        return true;
    if (command == u"undo:")
        return m_undoStack->canUndo();
    if (command == u"redo:")
        return m_undoStack->canRedo();
    // The items the toolbar does not list answer by their identifiers, as the shown ones do.
    if (auto *item = qobject_cast<const QAction *>(sender); item && qobject_cast<const ValidatableToolbarItem *>(item))
        return validateToolbarItem(item);
    // Every other menu item reaching the window: the validator's answer, no without one.
    LocalizeContentViewController *table = contentValidator();
    return table && sender && table->validateMenuItem(sender->objectName());
}

// Validation ----------------------------------------------------------------------------------

bool MainWindowController::validateToolbarItem(const QAction *item) const
{
    // The side bar's items stay usable before any validator has arrived. The others, the right
    // side bar's button included, need a table controller and its agreement.
    const QString identifier = item->objectName();
    if (identifier == sidebarIdentifier() || identifier == sidebarTrackingSeparatorIdentifier())
        return true;
    LocalizeContentViewController *table = contentValidator();
    return table && table->validateToolbarItem(identifier);
}

bool MainWindowController::validateMenuItem(QAction *item) const
{
    const QString command = item->property(kCommand).toString();
    // With the focus outside the window, the chain still ends here, as with no focus at all.
    if (!m_router->target(command) && respondsToCommand(command))
        return validateCommand(command, item);
    // Otherwise the router's target decides, for instance a text field answering an editing
    // command. The same choice between window and router is made again when the action is
    // triggered, so an item is enabled by whoever will perform it.
    return m_router->isEnabled(command, item);
}

void MainWindowController::validateItems()
{
    // Items made of a view (spaces, separators, the translate bar) validate by their own rules.
    for (QAction *item : std::as_const(m_toolbarItems)) {
        // Tested first because such an item is a widget action too, and the second test would pass
        // over it.
        if (auto *validatable = qobject_cast<ValidatableToolbarItem *>(item))
            validatable->validate();
        else if (!qobject_cast<QWidgetAction *>(item))
            item->setEnabled(validateToolbarItem(item));
    }
    for (QAction *item : std::as_const(m_menuActions))
        item->setEnabled(validateMenuItem(item));
}

// Menus ---------------------------------------------------------------------------------------

QAction *MainWindowController::menuAction(const QString &name) const
{
    // Looks among the routed actions first, then among all descendants of the window, which also
    // finds actions whose commands are connected elsewhere. Null when no action has the name.
    for (QAction *action : m_menuActions)
        if (action->objectName() == name)
            return action;
    for (QAction *action : findChildren<QAction *>(name))
        return action;
    return nullptr;
}

void MainWindowController::setUpMenus(const SceneObjects &objects)
{
    // An entry may be null by now; both casts then give null and it is skipped. A menu has only
    // its title and its opening handled, since it is not an action and the loop moves on.
    for (const QPointer<QObject> &object : objects) {
        if (auto *menu = qobject_cast<QMenu *>(object.data())) {
            if (const QString key = menu->property(kTextKey).toString(); !key.isEmpty())
                menu->setTitle(UIText::text(key));
            // Enabled states are asked again before a menu opens.
            connect(menu, &QMenu::aboutToShow, this, &MainWindowController::validateItems);
        }
        auto *action = qobject_cast<QAction *>(object.data());
        if (!action || action->isSeparator())
            continue;
        if (const QString key = action->property(kTextKey).toString(); !key.isEmpty())
            action->setText(UIText::text(key));
        const QString command = action->property(kCommand).toString();
        // Commands of the application delegate are connected by it; the others travel the
        // router from the focused widget.
        static const QStringList routed{QStringLiteral("performFindPanelAction:"), QStringLiteral("toolBarActionAddKey:"),
                                        QStringLiteral("toggleLeftSidebar"),       QStringLiteral("toggleRightSidebar"),
                                        QStringLiteral("undo:"),                   QStringLiteral("redo:"),
                                        QStringLiteral("delete:")};
        // Actions left out here also stay out of m_menuActions, so validateItems() does not touch
        // their enabled state.
        if (!routed.contains(command))
            continue;
        connect(action, &QAction::triggered, this, [this, command, action] {
            // Validity is asked again at the moment of triggering, because the state may have
            // changed since the item was last enabled. The window acts itself only when the router
            // has no target, so a focused widget that answers the command comes first.
            if (!m_router->target(command) && respondsToCommand(command)) {
                if (validateCommand(command, action))
                    performCommand(command, action);
                return;
            }
            m_router->send(command, action);
        });
        m_menuActions.append(action);
    }
    connect(m_undoStack, &QUndoStack::canUndoChanged, this, &MainWindowController::validateItems);
    connect(m_undoStack, &QUndoStack::canRedoChanged, this, &MainWindowController::validateItems);
    // A text field with the focus answers the editing commands itself.
    connect(qApp, &QApplication::focusChanged, this, [this] { validateItems(); });
}

// Saves at once, on the calling thread; nothing is written when the state is unchanged.
void MainWindowController::saveWindowState() const
{
    if (const std::function<void()> commit = takeWindowStateCommit())
        commit();
}

// Separates reading the widgets, done here, from writing the settings, done by the returned
// function. That function captures values only, not the window, so it can still run after the
// window has gone. An empty function means there is nothing to save.
std::function<void()> MainWindowController::takeWindowStateCommit() const
{
    const QByteArray geometry = saveGeometry();
    const MainSplitViewController *split = splitViewController();
    // The fields are side bar, parameter pane and, if there is a group list, its width, as in
    // "240,300,180". restoreWindowState() reads them by position, so their order must not change.
    QString widths = QString::number(split->sideBarWidth()) + u',' + QString::number(split->paramPaneWidth());
    if (const auto *groups = findChild<SideBarLocalizeViewController *>())
        widths += u',' + QString::number(groups->groupListWidth());
    // One commit of the settings file for both, and none when nothing changed since the last.
    if (geometry == m_savedGeometry && widths == m_savedPaneWidths)
        return {};
    // Remembered when the commit is handed out, not when it has run. The caller must therefore run
    // it: a dropped commit counts as saved, and the next call would return nothing for the same
    // state.
    m_savedGeometry = geometry;
    m_savedPaneWidths = widths;
    return [geometry, widths, geometryKey = AppSettings::mainWindowGeometry().key(),
            widthsKey = AppSettings::mainWindowPaneWidths().key()] {
        const std::unique_ptr<QSettings> settings = makeUserDefaults();
        settings->setValue(geometryKey, geometry);
        settings->setValue(widthsKey, widths);
        settings->sync();
    };
}

// Geometry comes first, so the window has its size before the pane widths are applied. A value
// that was not saved leaves the present size or width as it is.
void MainWindowController::restoreWindowState()
{
    const QByteArray geometry = AppSettings::mainWindowGeometry().value();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    if (QScreen *screen = this->screen()) {
        // Screens may have gone since: the whole frame comes back onto the nearest one.
        const QRect available = screen->availableGeometry();
        QRect frame = frameGeometry();
        if (frame.width() > available.width() || frame.height() > available.height())
            resize(std::min(width(), available.width()), std::min(height(), available.height()));
        frame = frameGeometry();
        // The +1 is there because QRect::right() is left + width - 1. On a screen spanning 0 to
        // 1919, a frame 1200 wide can start at 1919 - 1200 + 1 = 720 at most, so one at 1500 moves
        // to 720. A frame larger than the screen would put the upper bound below the lower, which
        // std::clamp does not allow; std::max prevents that, and the frame starts at the screen's
        // left or top edge.
        const QPoint moved(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width() + 1)),
                           std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height() + 1)));
        if (moved != frame.topLeft())
            move(pos() + (moved - frame.topLeft()));
    }
    const QStringList widths = AppSettings::mainWindowPaneWidths().value().split(u',');
    // Gives 0 for a field that is missing, not a number or not positive, and the tests below then
    // skip it. "240,300" has no third field, so the group list keeps its width. The side bar's
    // value is also clamped by its setter: 900 becomes 400.
    auto width = [&widths](int at) {
        bool ok = false;
        const int value = widths.value(at).toInt(&ok);
        return ok && value > 0 ? value : 0;
    };
    if (const int side = width(0))
        splitViewController()->setSideBarWidth(side);
    if (const int param = width(1))
        splitViewController()->setParamPaneWidth(param);
    if (const int list = width(2))
        if (auto *groups = findChild<SideBarLocalizeViewController *>())
            groups->setGroupListWidth(list);
}

void MainWindowController::retrackSeparators()
{
    // The left separator first: the right one sits after it in the toolbar.
    if (m_leftSeparator)
        m_leftSeparator->track();
    if (m_rightSeparator)
        m_rightSeparator->track();
}

bool MainWindowController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        // Queued because the event arrives in the middle of a layout, when the other widgets may
        // still be at their old places. The event itself is only observed and goes on to its
        // receiver.
        QMetaObject::invokeMethod(this, &MainWindowController::retrackSeparators, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindowController::resizeEvent(QResizeEvent *event)
{
    // The overflow is closed only when the width changes; a change of height alone leaves it open.
    // m_toolBar is set in awakeFromStoryboard(), so a resize before that finds no toolbar, hence
    // the null test below.
    QMainWindow::resizeEvent(event);
    // The toolbar's overflow, left open, would stay open over the new width with its button
    // drawn over the items that now fit: it closes, and the toolbar lays out for the new width.
    if (auto *overflow = m_toolBar ? m_toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")) : nullptr;
        overflow && overflow->isChecked() && event->size().width() != event->oldSize().width())
        overflow->click();
    QMetaObject::invokeMethod(this, &MainWindowController::retrackSeparators, Qt::QueuedConnection);
}

void MainWindowController::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // track() gives a hidden spacer width 0, so the widths can be found only once the window is
    // showing.
    QMetaObject::invokeMethod(this, &MainWindowController::retrackSeparators, Qt::QueuedConnection);
}

void MainWindowController::closeEvent(QCloseEvent *event)
{
    // Saved while the window is still up, so the geometry and pane widths are those the user last
    // saw. The write is finished before windowClosed() is emitted.
    saveWindowState();
    // Hidden, never destroyed: reopening shows this same window.
    event->accept();
    emit windowClosed();
}

} // namespace varnolt
