#pragma once

#include "editorui/fsearchview.h"

#include <QPointer>
#include <QWidgetAction>

#include <functional>

class QToolButton;

namespace varnolt {

class CommandRouter;
class CommandResponder;

/// Says whether a toolbar item is enabled.
class ToolbarItemValidation {
public:
    virtual ~ToolbarItemValidation() = default;
    virtual bool validateToolbarItem(const QAction *item) const = 0;
};

/// Says whether any item of the interface (menu or toolbar) is enabled; asked before
/// `ToolbarItemValidation` when an object adopts both.
class UserInterfaceValidations {
public:
    virtual ~UserInterfaceValidations() = default;
    virtual bool validateUserInterfaceItem(const QAction *item) const = 0;
};

/// A toolbar item made of a view, whose enabled state (the item's and its control's) follows a
/// validator: the receiver of the item's command in the window's command router, else the target
/// its control was given. An item whose view is not a control (a container, like the translate
/// bar's) is left as it is.
class ValidatableToolbarItem : public QWidgetAction {
    Q_OBJECT

public:
    /// `identifier` becomes the object name.
    explicit ValidatableToolbarItem(const QString &identifier, QObject *parent = nullptr);

    QWidget *view() const { return defaultWidget(); }
    /// The command the item's control sends ("toolbarItemSearchAction:"); empty: none.
    QString command;
    /// The control's own target: the validator when the router finds none.
    QPointer<QObject> target;
    /// The router that finds the receiver of `command` (the application's targetForAction).
    QPointer<CommandRouter> router;

    /// Applies the validator's answer; false when no validator was found.
    virtual bool validate();

protected:
    /// The object that answers for this item, or null.
    QObject *validator() const;
    /// Asks `validator` about this item.
    bool ask(QObject *validator) const;
};

/// A toolbar item holding a search field, validated like `ValidatableToolbarItem` with the field
/// as its control (whatever the view); the field's target is the fallback validator.
class ValidatableSearchToolbarItem : public ValidatableToolbarItem {
    Q_OBJECT

public:
    explicit ValidatableSearchToolbarItem(const QString &identifier, QObject *parent = nullptr);

    CountSearchField *searchField() const { return m_searchField; }
    void setSearchField(CountSearchField *field);
    bool validate() override;

private:
    QPointer<CountSearchField> m_searchField;
};

/// A toolbar item for a language; nothing makes one yet.
class ToolBarLanguageItem : public QWidgetAction {
    Q_OBJECT

public:
    explicit ToolBarLanguageItem(const QString &identifier, QObject *parent = nullptr);
};

/// Factories of the toolbar items the window can build but does not show. Each control sends
/// `command` to `target` (a `CommandResponder`, or null) with the clicked item as sender.
namespace ToolbarItems {
/// "fileLanguages": a globe button that pulls down every language, common ones first; each
/// item's object name and "identifier" property are the language's code.
ValidatableToolbarItem *languages(QObject *target, const QString &command, QObject *parent);
/// "toolbarSourceLangItem": a pop-up menu of the languages, one checked at a time, showing the
/// one stored in "localizeSourceLang" (none when that names no language).
ValidatableToolbarItem *sourceLanguage(const QString &identifier, QObject *target, const QString &command,
                                       QObject *parent);
/// "toolbarHelpItem": the help button.
ValidatableToolbarItem *help(QObject *target, const QString &command, QObject *parent);
/// "toolbarSearchItem": a search field that sends `command` only when Return is pressed.
ValidatableSearchToolbarItem *search(QObject *target, const QString &command, QObject *parent);
} // namespace ToolbarItems

} // namespace varnolt
