/*
 * Makes the toolbar's items and decides when they are enabled. The functions in ToolbarItems wrap
 * a button or field in an item and give it a target and a command. When the user acts, sendCommand
 * takes the command straight to that target. For validation, validator first asks the router who
 * would receive the command and falls back on the target, and ask puts the question to the object
 * found.
 */
#include "app/toolbaritems.h"

#include "core/language.h"
#include "core/usersettings.h"
#include "editorui/fsearchview.h"
#include "platform/ui/commandrouter.h"
#include "uikit/imageassets.h"
#include "uikit/smallviews.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace varnolt {

namespace {

// A view the user acts on, as opposed to a container of other views.
bool isControl(const QWidget *view)
{
    return qobject_cast<const QAbstractButton *>(view) || qobject_cast<const QComboBox *>(view)
           || qobject_cast<const QLineEdit *>(view);
}

// Does nothing if the target has been destroyed, is no CommandResponder, or the command is empty;
// a dynamic_cast of null gives null.
void sendCommand(QObject *target, const QString &command, QObject *sender)
{
    if (auto *responder = dynamic_cast<CommandResponder *>(target); responder && !command.isEmpty())
        responder->performCommand(command, sender);
}

QAction *languageAction(const Language &language, QObject *target, const QString &command, QMenu *menu)
{
    QAction *action = menu->addAction(language.localizedName());
    action->setObjectName(language.code());
    action->setProperty("identifier", language.code());
    // The action itself is the sender, so the receiver can read the language code from it. The
    // QPointer turns null if the target goes first.
    QObject::connect(action, &QAction::triggered, action, [target = QPointer(target), command, action] {
        sendCommand(target, command, action);
    });
    return action;
}

// Both language menus: the common languages, a separator, the others.
QToolButton *languageButton(QObject *target, const QString &command, bool pullDown, std::optional<Language> selected)
{
    auto *button = new QToolButton;
    button->setIcon(templateIcon(imageAsset(SymbolName::globe)));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(false);
    auto *menu = new QMenu(button);
    menu->setToolTipsVisible(true);
    // A pull-down menu only sends commands and keeps no choice. The other kind has a group, so
    // that one language at a time is checked and named on the button.
    auto *group = pullDown ? nullptr : new QActionGroup(menu);
    auto add = [&](const Language &language) {
        QAction *action = languageAction(language, target, command, menu);
        if (group) {
            action->setCheckable(true);
            group->addAction(action);
            // With no selected language, or one in neither list, nothing is checked and the button
            // has no text until the user chooses.
            if (selected && *selected == language) {
                action->setChecked(true);
                button->setText(action->text());
            }
        }
    };
    for (const Language &language : Language::commonLanguages())
        add(language);
    menu->addSeparator();
    for (const Language &language : Language::otherLanguages())
        add(language);
    if (group) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // triggered does not fire for setChecked, which is why the first text is set in the loop
        // above.
        QObject::connect(group, &QActionGroup::triggered, button, [button](QAction *action) { button->setText(action->text()); });
    }
    button->setMenu(menu);
    return button;
}

} // namespace

ValidatableToolbarItem::ValidatableToolbarItem(const QString &identifier, QObject *parent) : QWidgetAction(parent)
{
    setObjectName(identifier);
}

// The stored target is used when there is no command, no router or no receiver, or when the
// receiver is not a QObject. The result can be null, and callers test for that.
QObject *ValidatableToolbarItem::validator() const
{
    if (!command.isEmpty() && router)
        if (CommandResponder *receiver = router->target(command))
            if (auto *object = dynamic_cast<QObject *>(receiver))
                return object;
    return target.data();
}

// The first interface that the object implements decides alone, so the order matters for an object
// with several. An object with none of them leaves the item as it is.
bool ValidatableToolbarItem::ask(QObject *validator) const
{
    if (auto *validations = dynamic_cast<UserInterfaceValidations *>(validator))
        return validations->validateUserInterfaceItem(this);
    if (auto *validation = dynamic_cast<ToolbarItemValidation *>(validator))
        return validation->validateToolbarItem(this);
    // The cast is needed because ask is const while the sender is passed as non-const.
    if (auto *responder = dynamic_cast<CommandResponder *>(validator))
        return responder->validateCommand(command, const_cast<ValidatableToolbarItem *>(this));
    return isEnabled();
}

// The result says whether the item could be validated, not whether it is enabled. False means that
// the view is no control or nobody could be asked, and the state is then unchanged.
bool ValidatableToolbarItem::validate()
{
    QWidget *control = view();
    if (!control || !isControl(control))
        return false;
    QObject *found = validator();
    if (!found)
        return false;
    const bool enabled = ask(found);
    setEnabled(enabled);
    control->setEnabled(enabled);
    return true;
}

ValidatableSearchToolbarItem::ValidatableSearchToolbarItem(const QString &identifier, QObject *parent)
    : ValidatableToolbarItem(identifier, parent)
{
}

void ValidatableSearchToolbarItem::setSearchField(CountSearchField *field)
{
    m_searchField = field;
    // A widget set earlier is kept, so the field can also be one part of a larger view. Otherwise
    // the item takes ownership of the field.
    if (!defaultWidget())
        setDefaultWidget(field);
}

// Leaves out the base method's test for a control, so a search field inside a container is
// validated too.
bool ValidatableSearchToolbarItem::validate()
{
    QObject *found = validator();
    if (!found)
        return false;
    const bool enabled = ask(found);
    setEnabled(enabled);
    if (m_searchField)
        m_searchField->setEnabled(enabled);
    return true;
}

ToolBarLanguageItem::ToolBarLanguageItem(const QString &identifier, QObject *parent) : QWidgetAction(parent)
{
    setObjectName(identifier);
}

namespace ToolbarItems {

namespace {

ValidatableToolbarItem *itemWithView(const QString &identifier, QWidget *view, QObject *target, const QString &command,
                                     QObject *parent)
{
    auto *item = new ValidatableToolbarItem(identifier, parent);
    view->setObjectName(identifier);
    // From here on the item owns the view.
    item->setDefaultWidget(view);
    // These two serve validation; the view must already be connected to send the command itself.
    item->target = target;
    item->command = command;
    return item;
}

} // namespace

ValidatableToolbarItem *languages(QObject *target, const QString &command, QObject *parent)
{
    return itemWithView(QStringLiteral("fileLanguages"), languageButton(target, command, true, std::nullopt), target,
                        command, parent);
}

ValidatableToolbarItem *sourceLanguage(const QString &identifier, QObject *target, const QString &command, QObject *parent)
{
    // If the stored code gives no language, the menu starts with none checked.
    const std::optional<Language> stored = Language::fromCode(UserSettings::localizeSourceLang().value());
    return itemWithView(identifier, languageButton(target, command, false, stored), target, command, parent);
}

ValidatableToolbarItem *help(QObject *target, const QString &command, QObject *parent)
{
    auto *view = new HelpButtonView;
    ValidatableToolbarItem *item = itemWithView(QStringLiteral("toolbarHelpItem"), view, target, command, parent);
    // The item is sent as the sender, not the button. The connection ends with the view, which the
    // item owns, so the captured item outlives it.
    QObject::connect(view->helpButton(), &QAbstractButton::clicked, view, [target = QPointer(target), command, item] {
        sendCommand(target, command, item);
    });
    return item;
}

ValidatableSearchToolbarItem *search(QObject *target, const QString &command, QObject *parent)
{
    auto *item = new ValidatableSearchToolbarItem(QStringLiteral("toolbarSearchItem"), parent);
    auto *field = new CountSearchField;
    field->setObjectName(item->objectName());
    // Also makes the field the item's default widget, as none has been set yet.
    item->setSearchField(field);
    item->target = target;
    item->command = command;
    // The search string goes out on Return only, not at each key.
    QObject::connect(field, &QLineEdit::returnPressed, field, [target = QPointer(target), command, field] {
        // The field is the sender, so the receiver can read the search string from it.
        sendCommand(target, command, field);
    });
    return item;
}

} // namespace ToolbarItems

} // namespace varnolt
