/*
 * Routes named commands from actions to whatever should answer them at that moment. A triggered
 * action calls send, which offers the command first to a focused text widget, then to the
 * responders among the focused widget and its parents, and last to the validator. isEnabled takes
 * the same path without performing anything, so a menu's enabled states agree with what send would
 * do. Actions are refreshed only while a watched menu is open and are all enabled again when it
 * hides.
 */
#include "platform/ui/commandrouter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace varnolt {

namespace {

const char *const kCommandProperty = "varnoltCommand";

} // namespace

CommandRouter::CommandRouter(QObject *parent) : QObject(parent) {}

// The router is the action's parent, yet somebody else may delete it earlier, so the list holds
// QPointers and its readers skip the null ones.
QAction *CommandRouter::addAction(const QString &command, const QString &text, const QKeySequence &shortcut)
{
    auto *action = new QAction(text, this);
    action->setShortcut(shortcut);
    action->setProperty(kCommandProperty, command);
    connect(action, &QAction::triggered, this, [this, command, action] { send(command, action); });
    m_actions[command].append(action);
    return action;
}

QList<QAction *> CommandRouter::actions(const QString &command) const
{
    QList<QAction *> out;
    for (const QPointer<QAction> &a : m_actions.value(command))
        if (a)
            out.append(a);
    return out;
}

QString CommandRouter::commandOf(const QObject *action)
{
    return action ? action->property(kCommandProperty).toString() : QString();
}

void CommandRouter::setValidator(CommandResponder *validator)
{
    // The interface is not a QObject, so the same object is also kept as a QPointer, which turns
    // null when it is destroyed. validator() tests that pointer before it hands out the raw one.
    m_validator = validator;
    m_validatorObject = dynamic_cast<QObject *>(validator);
    if (validator && !m_validatorObject)
        m_validator = nullptr; // a responder that cannot tell us it is gone is not kept
}

CommandResponder *CommandRouter::validator() const
{
    return m_validatorObject ? m_validator : nullptr;
}

bool CommandRouter::isTextCommand(const QString &command)
{
    static const QStringList commands{QStringLiteral("delete:"), QStringLiteral("undo:"), QStringLiteral("redo:"),
                                      QStringLiteral("cut:"),    QStringLiteral("copy:"), QStringLiteral("paste:"),
                                      QStringLiteral("selectAll:")};
    return commands.contains(command);
}

// With `perform` false it only tells whether the focused widget would take the command. It says
// yes even when there is nothing to undo or copy, so the command never passes on to a responder
// behind the text.
bool CommandRouter::performTextCommand(QWidget *focus, const QString &command, bool perform)
{
    if (!focus || !isTextCommand(command))
        return false;
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        if (!perform)
            return true;
        if (command == u"delete:")
            line->del();
        else if (command == u"undo:")
            line->undo();
        else if (command == u"redo:")
            line->redo();
        else if (command == u"cut:")
            line->cut();
        else if (command == u"copy:")
            line->copy();
        else if (command == u"paste:")
            line->paste();
        else
            line->selectAll();
        return true;
    }
    // Generic because QPlainTextEdit and QTextEdit have these methods under the same names but no
    // common base that declares them.
    auto edit = [&](auto *text) {
        if (!perform)
            return true;
        // Removes the selection, or the character after the cursor when nothing is selected.
        // textCursor() returns a copy, but its edits change the document itself.
        if (command == u"delete:")
            text->textCursor().hasSelection() ? text->textCursor().removeSelectedText() : text->textCursor().deleteChar();
        else if (command == u"undo:")
            text->undo();
        else if (command == u"redo:")
            text->redo();
        else if (command == u"cut:")
            text->cut();
        else if (command == u"copy:")
            text->copy();
        else if (command == u"paste:")
            text->paste();
        else
            text->selectAll();
        return true;
    };
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return edit(plain);
    if (auto *rich = qobject_cast<QTextEdit *>(focus))
        return edit(rich);
    return false;
}

CommandResponder *CommandRouter::target(const QString &command, QWidget *focus) const
{
    if (!focus)
        focus = QApplication::focusWidget();
    // The nearest responder that knows the command wins, even if it then refuses to validate it;
    // nobody further up is asked instead.
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (auto *responder = dynamic_cast<CommandResponder *>(w); responder && responder->respondsToCommand(command))
            return responder;
    }
    CommandResponder *v = validator();
    return v && v->respondsToCommand(command) ? v : nullptr;
}

bool CommandRouter::send(const QString &command, QObject *sender)
{
    QWidget *focus = QApplication::focusWidget();
    if (performTextCommand(focus, command, true))
        return true;
    // Validated again here, because actions stay enabled between menus and a shortcut can arrive
    // at any time. A refusal returns false, just like a command without a responder.
    CommandResponder *responder = target(command, focus);
    if (!responder || !responder->validateCommand(command, sender))
        return false;
    responder->performCommand(command, sender);
    return true;
}

bool CommandRouter::isEnabled(const QString &command, QObject *sender) const
{
    QWidget *focus = QApplication::focusWidget();
    if (performTextCommand(focus, command, false))
        return true;
    CommandResponder *responder = target(command, focus);
    return responder && responder->validateCommand(command, sender);
}

void CommandRouter::updateActions()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        for (const QPointer<QAction> &a : it.value())
            if (a)
                a->setEnabled(isEnabled(it.key(), a));
}

} // namespace varnolt

namespace varnolt {

// A disabled action would not fire its shortcut, so the states set for an open menu must not
// outlast it.
void CommandRouter::enableAllActions()
{
    for (const QList<QPointer<QAction>> &list : std::as_const(m_actions))
        for (const QPointer<QAction> &a : list)
            if (a)
                a->setEnabled(true);
}

void CommandRouter::watch(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, this, &CommandRouter::updateActions);
    connect(menu, &QMenu::aboutToHide, this, &CommandRouter::enableAllActions);
}

} // namespace varnolt
