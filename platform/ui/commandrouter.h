#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QKeySequence;
class QMenu;
class QWidget;

namespace varnolt {

/// Something that answers commands by name ("delete:", "undo:", "performFindPanelAction:"): a
/// widget of the focus chain, or the window's current validator.
class CommandResponder {
public:
    virtual ~CommandResponder() = default;
    /// Whether `command` is one of its own; the first responder that says so receives it.
    virtual bool respondsToCommand(const QString &command) const = 0;
    /// Runs `command`; `sender` is the action that sent it, or null.
    virtual void performCommand(const QString &command, QObject *sender) = 0;
    /// Whether the item `sender` (an action, or null) that sends `command` is enabled.
    virtual bool validateCommand(const QString &command, QObject *sender) const
    {
        Q_UNUSED(command);
        Q_UNUSED(sender);
        return true;
    }
};

/// Commands without a target: each travels from the focused widget up through its parents to the
/// first widget that answers it, then to the current validator. A text field or text editor in
/// that chain answers the editing commands itself ("delete:" deletes text there, "undo:" undoes
/// typing), so they never reach a table behind it. A command that is not enabled does nothing.
/// Main thread only.
class CommandRouter : public QObject {
    Q_OBJECT

public:
    explicit CommandRouter(QObject *parent = nullptr);

    /// A new action that sends `command` when triggered and follows its enabled state. Several
    /// actions may send one command (find, find next and find previous share one).
    QAction *addAction(const QString &command, const QString &text, const QKeySequence &shortcut);
    QList<QAction *> actions(const QString &command) const;
    /// The command an action of this router sends; empty for any other object.
    static QString commandOf(const QObject *action);

    /// The object asked after the focus chain; must also be a QObject, and is forgotten when it
    /// is destroyed. Null clears it.
    void setValidator(CommandResponder *validator);
    CommandResponder *validator() const;

    /// Who would receive `command` now: the focus chain's first answerer, else the validator
    /// when it answers; null when nobody does. `focus` replaces the application's focus widget.
    CommandResponder *target(const QString &command, QWidget *focus = nullptr) const;
    /// Sends `command`; false when nobody answered it.
    bool send(const QString &command, QObject *sender = nullptr);
    /// Whether `command`, sent by `sender`, would do something now.
    bool isEnabled(const QString &command, QObject *sender = nullptr) const;
    /// Sets every action's enabled state from its command's answer.
    void updateActions();
    /// Enables every action again. Between menus the actions stay enabled, so that a key
    /// sequence always reaches `send`, which asks the responder itself.
    void enableAllActions();
    /// Makes `menu` show the enabled states while it is open.
    void watch(QMenu *menu);

    /// The editing commands text widgets answer on their own.
    static bool isTextCommand(const QString &command);

private:
    /// The text widget in the focus chain, when it answers `command` itself.
    static bool performTextCommand(QWidget *focus, const QString &command, bool perform);

    QHash<QString, QList<QPointer<QAction>>> m_actions;
    CommandResponder *m_validator = nullptr;
    QPointer<QObject> m_validatorObject;
};

} // namespace varnolt
