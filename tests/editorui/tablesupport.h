/*
 * Puts the localization table into a real, active window together with a command router, so that a
 * test can drive it by keys and mouse and read back what is shown and what is written.
 * Construction installs the view model first, then builds the table and the actions, and waits for
 * activation. A test normally calls open() next, which selects a group and turns the event loop
 * until the table has its columns; the text readers then query the table model by row and column.
 * Saves are delayed, so waitForSaves() belongs between an edit and a look at file().
 */
#pragma once

// An editor table in a window over a temporary copy of the Shop fixture, with the window's
// commands wired as the main window wires them.

#include "editor/editorfixture.h"

#include "editor/localizeviewmodel.h"
#include "editorui/editortablemodel.h"
#include "editorui/fsearchview.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizededitorcell.h"
#include "editorui/localizededitorheaderview.h"
#include "platform/ui/commandrouter.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "uikit/toast/toast.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace varnolt::test {

class TableWindow {
public:
    explicit TableWindow(const QString &fixture = QStringLiteral("editor/Shop"), QSize size = {1000, 520},
                         int saveDelayMs = 50)
        : fx(fixture)
    {
        fx.installViewModel(saveDelayMs);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        table = new LocalizeContentViewController(window.get());
        layout->addWidget(table);
        router = new CommandRouter(window.get());
        router->setValidator(table);
        auto add = [&](const QString &command, const QKeySequence &keys) {
            QAction *action = router->addAction(command, command, keys);
            // Qt fires a window shortcut only while the window of a widget holding the action is
            // active, so the action is also added to the window itself.
            action->setShortcutContext(Qt::WindowShortcut);
            window->addAction(action);
            return action;
        };
        deleteAction = add(QStringLiteral("delete:"), QKeySequence(Qt::Key_Delete));
        undoAction = add(QStringLiteral("undo:"), QKeySequence(Qt::CTRL | Qt::Key_Z));
        redoAction = add(QStringLiteral("redo:"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        findAction = add(QStringLiteral("performFindPanelAction:"), QKeySequence(Qt::CTRL | Qt::Key_F));
        findNextAction = add(QStringLiteral("performFindPanelAction:"), QKeySequence(Qt::CTRL | Qt::Key_G));
        findPreviousAction =
            add(QStringLiteral("performFindPanelAction:"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        window->resize(size);
        window->show();
        // Activation arrives through the event loop, hence the wait. Its result is dropped, so a
        // timeout does not stop the test here.
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
    }
    ~TableWindow()
    {
        // Destroying the window by hand leaves fx alive while the event loop runs once more, so
        // events still queued meet a living view model.
        window.reset();
        runFor(20);
    }

    LocalizeViewModel &vm() { return *fx.viewModel; }
    EditorTableModel &model() { return *table->tableModel(); }
    QTableView &view() { return *table->tableView(); }
    QUndoStack &undo() { return *table->undoStack(); }

    /// Opens a group and waits until the table shows its columns.
    FileGroupPtr open(const QString &name = QStringLiteral("Localizable.strings"))
    {
        FileGroupPtr group = fx.open(name);
        // A null group is handed back at once, without a wait.
        if (group)
            waitForTable(group);
        return group;
    }
    /// Selects `group` (not yet loaded) and waits for its table.
    void waitForTable(const FileGroupPtr &group)
    {
        // The group alone is not enough: the model may hold it before it has columns, and cells
        // looked up by column name need those.
        runUntil([&] { return table->tableModel()->group() == group && table->tableModel()->columnCount() > 0; });
    }

    FileValueSetPtr row(const QString &key) const { return EditorFixture::row(fx.viewModel->selectGroup(), key); }

    /// The keys of the shown rows, in table order.
    QString keys()
    {
        QStringList out;
        for (int r = 0; r < model().rowCount(); ++r)
            out.append(model().data(model().index(r, model().columnOf(QStringLiteral("key")))).toString());
        // Joined with bare commas: rows a and b give "a,b", so a text with a comma in it reads
        // like two.
        return out.join(u',');
    }
    /// A column's shown texts, in table order.
    QString column(const QString &identifier)
    {
        QStringList out;
        const int c = model().columnOf(identifier);
        for (int r = 0; r < model().rowCount(); ++r)
            out.append(model().data(model().index(r, c)).toString());
        return out.join(u',');
    }
    /// The shown text of `key`'s cell in `column`.
    QString cell(const QString &key, const QString &column)
    {
        const FileValueSetPtr r = row(key);
        // The marker keeps a missing row apart from a cell that is shown empty.
        if (!r)
            return QStringLiteral("<no row>");
        return model().data(model().index(model().rowOf(r->uuid), model().columnOf(column))).toString();
    }
    QRect cellRect(const QString &key, const QString &column)
    {
        // The key must exist in the selected group, as the row is used unchecked. The rectangle is
        // in viewport coordinates, the same that hover() takes.
        const FileValueSetPtr r = row(key);
        return view().visualRect(model().index(model().rowOf(r->uuid), model().columnOf(column)));
    }
    void hover(const QPoint &pos) { QTest::mouseMove(view().viewport(), pos); }

    /// A screenshot of the window once the loading box has gone.
    void screenshot(const QString &name)
    {
        runUntil([] { return !Toast::shared().viewModel().showToast(); }, 2000);
        saveScreenshot(window.get(), name);
    }

    /// Waits for every edited file to be written.
    bool waitForSaves()
    {
        return runUntil([&] { return !vm().hasPendingSaves(); }, 5000);
    }
    QString file(const QString &relative) const
    {
        // A file that cannot be opened compares equal to an empty one.
        QFile f(fx.root() + u'/' + relative);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Declared before the window, so it is destroyed after it.
    EditorFixture fx;
    std::unique_ptr<QWidget> window;
    LocalizeContentViewController *table = nullptr;
    CommandRouter *router = nullptr;
    QAction *deleteAction = nullptr;
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QAction *findAction = nullptr;
    QAction *findNextAction = nullptr;
    QAction *findPreviousAction = nullptr;
};

} // namespace varnolt::test
