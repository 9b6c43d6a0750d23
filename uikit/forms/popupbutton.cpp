/*
 * A tool button whose menu entries are checkable actions found by identifier. setMenu() builds a
 * fresh menu, update() adjusts the existing entries, and refreshFace() copies the shown entry's
 * title and icon to the button. Each action carries its identifier as data, and its plain title,
 * indentation and "has an action" flag as dynamic properties, which the other methods read back.
 * In pop-up mode the face follows m_selected; in pull-down mode it follows the first entry, which
 * is hidden from the list.
 */
#include "uikit/forms/popupbutton.h"

#include <QMenu>

#include <algorithm>

namespace varnolt {

namespace {

const char *const titleProperty = "menuTitle";
const char *const hasActionProperty = "hasMenuAction";
const char *const indentationProperty = "indentationLevel";

// A menu cannot indent its entries: two en spaces per level stand in for it.
QString indented(const QString &title, int level)
{
    // Level 2 gives four en spaces; zero or a negative level gives none.
    return QString(qMax(0, level) * 2, QChar(0x2002)) + title;
}

} // namespace

PopUpButton::PopUpButton(QWidget *parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QToolButton::setMenu(new QMenu(this));
}

void PopUpButton::setPullsDown(bool pullsDown)
{
    m_pullsDown = pullsDown;
    const QList<QAction *> actions = items();
    // The first entry serves as the title in pull-down mode, so it is hidden there and shown again
    // in pop-up mode.
    if (!actions.isEmpty())
        actions.first()->setVisible(!pullsDown);
    refreshFace();
}

QList<QAction *> PopUpButton::items() const
{
    return menu() ? menu()->actions() : QList<QAction *>();
}

QAction *PopUpButton::item(const QString &identifier) const
{
    for (QAction *action : items()) {
        if (!action->isSeparator() && PopUpButton::identifier(action) == identifier)
            return action;
    }
    return nullptr;
}

QString PopUpButton::identifier(const QAction *item)
{
    return item ? item->data().toString() : QString();
}

QString PopUpButton::title(const QAction *item)
{
    return item ? item->property(titleProperty).toString() : QString();
}

void PopUpButton::setTitle(QAction *item, const QString &title)
{
    // The plain title is kept apart from the action's text, so the face shows it without the
    // indentation. The indentation property must be set before this call, or the text comes out at
    // level 0.
    item->setProperty(titleProperty, title);
    item->setText(indented(title, item->property(indentationProperty).toInt()));
}

void PopUpButton::setMenu(const FormMenuParams &params)
{
    auto *menu = new QMenu(this);
    m_autoenables = autoEnablesItems(params.type);
    m_target = params.target;

    QList<MenuItem> entries = params.menuItems;
    const QString placeholder = rawValue(IgnoreMenuItemIdentifier::pleaseChoose);
    const bool carriesPlaceholder = std::any_of(entries.cbegin(), entries.cend(), [&](const MenuItem &item) {
        return item.identifier == placeholder;
    });
    // The added placeholder is a disabled entry with no action, indented one level. A list that
    // already holds the "pleaseChoose" identifier keeps its own.
    if (hasPlaceholder(params.type) && !carriesPlaceholder)
        entries.prepend(MenuItem{placeholderTitle(params.type), placeholder, QIcon(), false, true, 1, false});

    // The connection below ends when its context object is destroyed, so the callback cannot run
    // after its target has gone.
    QObject *context = params.target ? params.target.data() : static_cast<QObject *>(this);
    for (const MenuItem &entry : entries) {
        if (entry.isSepartor) {
            menu->addSeparator();
            continue;
        }
        auto *action = new QAction(menu);
        action->setCheckable(true);
        action->setData(entry.identifier);
        action->setProperty(indentationProperty, entry.indentationLevel);
        setTitle(action, entry.title);
        action->setIcon(entry.image);
        action->setEnabled(entry.isEnable);
        const bool hasAction = !entry.isIgnoredItem && params.action;
        action->setProperty(hasActionProperty, hasAction);
        // Qt has already toggled the checkable action by the time it is triggered. Undoing that
        // first leaves pull-down checks as they were, while in pop-up mode choose() then checks
        // the item.
        connect(action, &QAction::triggered, this, [this, action] {
            action->setChecked(!action->isChecked()); // a click does not toggle: the owner sets states
            choose(action);
        });
        if (hasAction) {
            // Connected after the handler above, so in pop-up mode a callback called directly
            // already finds the new item selected.
            connect(action, &QAction::triggered, context,
                    [callback = params.action, identifier = entry.identifier] { callback(identifier); });
        }
        menu->addAction(action);
    }
    connect(menu, &QMenu::aboutToShow, this, &PopUpButton::validateItems);

    QMenu *old = this->menu();
    // The button does not own its menu, so the old one is deleted here, after the new one is in
    // place. Its actions are its children and go with it; pointers obtained earlier from items()
    // or item() are then dangling.
    QToolButton::setMenu(menu);
    delete old;
    m_selected = nullptr;
    // The face starts on the first entry that is not a separator, without checking it.
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator()) {
            m_selected = action;
            break;
        }
    }
    // The new actions know nothing of the current mode; this hides the first one if needed and
    // refreshes the face.
    setPullsDown(m_pullsDown);
}

void PopUpButton::update(const QStringList &selectedIdentifiers, const QStringList &enabledIdentifiers,
                         const QStringList &disabledIdentifiers, const QList<MenuItem> &menuItems)
{
    const QStringList &placeholders = allIdentifiers();
    for (QAction *action : items()) {
        const QString id = identifier(action);
        if (action->isSeparator() || id.isEmpty())
            continue;
        if (placeholders.contains(id)) {
            // A placeholder takes only a new title from menuItems; the check and enable lists
            // below do not reach it.
            for (const MenuItem &item : menuItems) {
                if (item.identifier == id) {
                    setTitle(action, item.title);
                    break;
                }
            }
            if (selectedIdentifiers.contains(id)) {
                m_selected = action; // a placeholder keeps its state
            }
            continue;
        }
        // An empty list means "leave the checks alone", not "uncheck everything". In pop-up mode
        // with several identifiers given, the last matching entry stays selected.
        if (!selectedIdentifiers.isEmpty()) {
            const bool selected = selectedIdentifiers.contains(id);
            action->setChecked(selected);
            if (selected)
                selectItem(action);
        }
        // The enabled list wins: when it has entries, the disabled list is not read. With both
        // empty, the enabled states stay as they are.
        if (!enabledIdentifiers.isEmpty())
            action->setEnabled(enabledIdentifiers.contains(id));
        else if (!disabledIdentifiers.isEmpty())
            action->setEnabled(!disabledIdentifiers.contains(id));
    }
    refreshFace();
}

void PopUpButton::selectItem(QAction *item)
{
    // Actions of another menu are ignored, while null clears the selection.
    if (item && !items().contains(item))
        return;
    if (!m_pullsDown) {
        // A pop-up button checks the item it shows and unchecks the one it showed.
        if (m_selected && m_selected != item)
            m_selected->setChecked(false);
        if (item)
            item->setChecked(true);
    }
    m_selected = item;
    refreshFace();
}

void PopUpButton::choose(QAction *item)
{
    if (!m_pullsDown)
        selectItem(item);
}

void PopUpButton::validateItems()
{
    if (!m_autoenables)
        return;
    // The target is a QObject that may also implement MenuItemValidation, hence the cast across. A
    // target that is gone or does not implement it gives null, and then having an action is enough
    // to be enabled.
    const auto *validation = dynamic_cast<const MenuItemValidation *>(m_target.data());
    for (QAction *action : items()) {
        if (action->isSeparator())
            continue;
        // An item without an action is disabled; the target decides about the others.
        const bool hasAction = action->property(hasActionProperty).toBool();
        action->setEnabled(hasAction && (!validation || validation->validateMenuItem(action)));
    }
}

void PopUpButton::refreshFace()
{
    QAction *face = nullptr;
    if (m_pullsDown) {
        const QList<QAction *> actions = items();
        face = actions.isEmpty() ? nullptr : actions.first();
    } else {
        face = m_selected;
    }
    setText(title(face));
    setIcon(face ? face->icon() : QIcon());
}

} // namespace varnolt
