// Commands without a target: the focus chain first, then the window's validator; text widgets
// answer the editing commands themselves.

#include "platform/ui/commandrouter.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace varnolt;
using namespace Qt::StringLiterals;

namespace {

// Checks how commands find their receiver, using a focusable widget that records what it is told
// to perform and refuses whatever is listed as disabled. One test sends commands by name while
// focus moves between a nested widget and a text field. The other drives the same routing through
// actions, whose enabled state is refreshed by the show and hide signals of a watched menu.
class Responder : public QWidget, public CommandResponder {
public:
    Responder(QStringList commands, QWidget *parent = nullptr) : QWidget(parent), m_commands(std::move(commands))
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    bool respondsToCommand(const QString &command) const override { return m_commands.contains(command); }
    // Records even a disabled command, so a refused one stays out of this list only if the router
    // asks validateCommand first.
    void performCommand(const QString &command, QObject *) override { performed.append(command); }
    bool validateCommand(const QString &command, QObject *) const override { return !disabled.contains(command); }

    QStringList performed;
    QStringList disabled;

private:
    QStringList m_commands;
};

} // namespace

TEST(CommandRouter, FocusChainThenValidator)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *outer = new Responder({u"delete:"_s, u"copyKey:"_s});
    // Not a responder itself, so with focus here the router has to climb to the parent to reach
    // `outer`.
    auto *inner = new QWidget(outer);
    inner->setFocusPolicy(Qt::StrongFocus);
    auto *field = new QLineEdit(u"value"_s);
    layout->addWidget(outer);
    layout->addWidget(field);
    // Also answers "delete:", which makes precedence visible: its list must hold "find:" alone to
    // the end of the test.
    Responder validator({u"delete:"_s, u"find:"_s});
    CommandRouter router;
    router.setValidator(&validator);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    inner->setFocus();
    EXPECT_TRUE(router.send(u"delete:"_s));
    EXPECT_EQ(outer->performed, QStringList{u"delete:"_s}) << "the nearest responder of the focus chain";
    EXPECT_TRUE(router.send(u"find:"_s));
    EXPECT_EQ(validator.performed, QStringList{u"find:"_s}) << "what the chain does not answer";
    EXPECT_FALSE(router.send(u"unknown:"_s));

    // The validator would still accept "delete:", so a false result shows that a refusal by the
    // nearest responder is final and does not fall through.
    outer->disabled = {u"delete:"_s};
    EXPECT_FALSE(router.isEnabled(u"delete:"_s));
    EXPECT_FALSE(router.send(u"delete:"_s)) << "a disabled command does nothing";
    EXPECT_EQ(outer->performed.size(), 1);

    // In a text field the editing commands edit its text.
    field->setFocus();
    // With the cursor at 0 and nothing selected, deleting forward takes the "v" and leaves "alue".
    field->setCursorPosition(0);
    EXPECT_TRUE(router.send(u"delete:"_s));
    EXPECT_EQ(field->text(), u"alue"_s);
    EXPECT_TRUE(router.send(u"undo:"_s));
    EXPECT_EQ(field->text(), u"value"_s);
    EXPECT_EQ(validator.performed, QStringList{u"find:"_s});
}

TEST(CommandRouter, ActionsFollowTheirResponderWhileAMenuIsOpen)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *editor = new QPlainTextEdit(u"abc"_s);
    layout->addWidget(editor);
    Responder validator({u"delete:"_s, u"find:"_s});
    validator.disabled = {u"find:"_s};
    CommandRouter router;
    router.setValidator(&validator);
    QAction *find = router.addAction(u"find:"_s, u"Find"_s, QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction *del = router.addAction(u"delete:"_s, u"Delete"_s, QKeySequence(Qt::Key_Delete));
    QMenu menu;
    menu.addAction(find);
    menu.addAction(del);
    router.watch(&menu);
    // Gives the window the Ctrl+F shortcut pressed below; `del` is not added and is fired with
    // trigger() instead.
    window.addAction(find);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(router.commandOf(find), u"find:"_s);
    EXPECT_TRUE(find->isEnabled()) << "between menus a key sequence always reaches the router";

    // Emitted by hand, so the menu's state is refreshed without opening a popup.
    Q_EMIT menu.aboutToShow();
    EXPECT_FALSE(find->isEnabled());
    EXPECT_TRUE(del->isEnabled());
    // Hiding enables the action again although the validator still refuses it, because a disabled
    // QAction would ignore its shortcut.
    Q_EMIT menu.aboutToHide();
    EXPECT_TRUE(find->isEnabled());

    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(validator.performed.isEmpty()) << "the validator said no";

    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    // Position 1 lies between "a" and "b", so the deletion removes "b".
    cursor.setPosition(1);
    editor->setTextCursor(cursor);
    del->trigger();
    EXPECT_EQ(editor->toPlainText(), u"ac"_s);

    // A validator that is gone is forgotten.
    {
        // The inner scope destroys this responder while it is the current validator; the earlier
        // one, though still alive, does not come back.
        Responder shortLived({u"find:"_s});
        router.setValidator(&shortLived);
        EXPECT_EQ(router.validator(), &shortLived);
    }
    EXPECT_EQ(router.validator(), nullptr);
}
