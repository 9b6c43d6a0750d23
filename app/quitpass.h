#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QMainWindow;
class QMessageBox;

namespace varnolt {

class LocalizeViewModel;

/// One quit, whatever asked for it: writes every edit that waits, asks each held question once
/// (a box already up is its box; the quit's boxes ask only the rest), writes the answers, says
/// what could not be written, and then tells its owner it may end. When a file could not be
/// written, a quit that asks lets the user stay instead: the program, the edit and the file's
/// mark stay, and a later save or quit tries it again. A further request joins it.
/// A quit the desktop session or a signal starts asks nothing: held saves stay unwritten (their
/// files keep what is on disk) and are named on standard error. The waits run from the event
/// loop, so the window answers and paints meanwhile; one longer than `Times::hintMs` shows what
/// it waits for, and at `Times::boundMs` the files the disk has not answered for are named and
/// the user may wait on or quit without them. Main thread.
class QuitPass final : public QObject {
    Q_OBJECT

public:
    enum class Mode {
        ask,    ///< the menu, Ctrl+Q, the tray, the last window closed
        silent, ///< the desktop session's end, SIGTERM, SIGINT, SIGHUP
    };
    struct Times {
        int hintMs = 500;
        int boundMs = 10000;
        /// How long the end (the window's state, the database) is waited for once the files are.
        int endBoundMs = 3000;
    };

    /// `viewModel` null: nothing to write. `window`: where the boxes and the wait are shown.
    QuitPass(LocalizeViewModel *viewModel, QMainWindow *window, Mode mode, Times times, QObject *parent = nullptr);
    ~QuitPass() override;

    void start();
    /// Waits on the main thread instead of the event loop, which has ended: the last resort of a
    /// run that ends without having passed here.
    void runBlocking();
    /// Another request while this pass runs. One that asks nothing makes the pass ask nothing
    /// from now on; a second such request after the bound ends the pass at once.
    void join(Mode mode);

    Mode mode() const { return m_mode; }
    bool hasEnded() const { return m_state == State::ended; }
    /// Ended with writes still on their way, which the process must not wait for.
    bool leftWritesRunning() const { return m_leftWrites; }

Q_SIGNALS:
    /// Everything is written, asked, answered or named: the program may end.
    void ended();
    /// The user chose to stay with files that could not be written: the program runs on.
    void stayed();

private:
    enum class State { idle, writing, asking, telling, ended };

    /// The one wait for what must be on disk before the program ends.
    void writeWaiting();
    void written();
    void questionsChanged();
    void finish();
    void end();
    void stay();
    void becomeSilent();
    void showWaitHint();
    void hideWaitHint();
    void boundReached();

    QPointer<LocalizeViewModel> m_viewModel;
    QPointer<QMainWindow> m_window;
    Mode m_mode;
    Times m_times;
    State m_state = State::idle;
    bool m_blocking = false;
    bool m_boundPassed = false;
    bool m_leftWrites = false;
    /// Counts the rounds of writing, so that a report of an earlier one is not taken for this.
    int m_round = 0;
    QTimer m_hintTimer;
    QTimer m_boundTimer;
    bool m_hintShown = false;
    QPointer<QMessageBox> m_slowBox;
    QPointer<QMessageBox> m_unsavedBox;
};

} // namespace varnolt
