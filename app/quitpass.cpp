/*
 * Carries one quit from its request to the point where the program may end, as a state machine:
 * writing, asking, telling, ended. writeWaiting() flushes the pending saves, written() either puts
 * up the questions for held saves or goes on to finish(), and a full set of answers leads back to
 * writeWaiting() for another round. finish() names on standard error what stays unwritten, and
 * end() emits the signal. Handlers check the state first, since timers, boxes and write reports
 * can arrive after the pass has moved on.
 */
#include "app/quitpass.h"

#include "editor/filesaves.h"
#include "editor/localizeviewmodel.h"
#include "editorui/savequestions.h"
#include "text/uitext.h"
#include "uikit/toast/bezeltoastmessage.h"
#include "uikit/toast/bezeltoastwindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>

#include <cstdio>

namespace varnolt {

namespace {

// What the wait's bezel is about, to take away only it.
const QString kWaitSubject = QStringLiteral("quit.writing");

QString nativeList(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QDir::toNativeSeparators(path));
    return names.join(u'\n');
}

void printLine(const QString &text)
{
    // The text is an argument, not the format, so a percent sign in a path prints as it is. It is
    // flushed because the process may end soon after.
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// The files of the loaded groups with edits not on disk that wait for no answer: their writes
// failed or were refused.
QStringList unwrittenFiles(LocalizeViewModel &viewModel, const QSet<QString> &held)
{
    // Edits are matched by uuid but listed by path, so two entries sharing a path are named once.
    // Held files are left out because finish() names them in a line of their own.
    const QStringList dirty = viewModel.dirtyFilesUUids();
    QStringList paths;
    for (const LocalizeProjectPtr &project : viewModel.projects.value())
        for (const FileGroupPtr &group : project->fileGroups())
            for (const FilePtr &file : group->files)
                if (dirty.contains(file->uuid) && !held.contains(file->uuid) && !paths.contains(file->path))
                    paths.append(file->path);
    return paths;
}

// What the quit still waits for: the files whose writes have not reported (by their full paths,
// or by folder and name), then the language changes running or waiting their turn.
QStringList stillUnderWay(const LocalizeViewModel &viewModel, bool shortNames)
{
    QStringList names;
    for (const QString &path : viewModel.pathsBeingWritten())
        names.append(QDir::toNativeSeparators(shortNames ? shownFileName(path) : path));
    return names + viewModel.languageChangesUnderWay();
}

// A quit that asks nothing lets the running language change end, not those waiting their turn.
void dropWaitingLanguageChanges(LocalizeViewModel &viewModel)
{
    const QStringList dropped = viewModel.dropWaitingLanguageChanges();
    if (!dropped.isEmpty())
        printLine(UIText::format(u"quit_language_changes_not_started", dropped.join(u'\n')));
}

std::unique_ptr<QMessageBox> slowDiskBox(const QStringList &names, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Varnolt"),
                                             UIText::format(u"quit_still_writing", names.join(u'\n')),
                                             QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("quitSlowDiskAlert"));
    box->setInformativeText(UIText::text(u"quit_still_writing_detail"));
    // No escape button: the box goes only with a choice, or when the writes end.
    QPushButton *wait = box->addButton(UIText::text(u"quit_wait"), QMessageBox::ActionRole);
    wait->setObjectName(QStringLiteral("wait"));
    QPushButton *leave = box->addButton(UIText::text(u"quit_without_them"), QMessageBox::ActionRole);
    // boundReached() tells the choice by this object name; changed here alone, both buttons would
    // mean waiting on.
    leave->setObjectName(QStringLiteral("quitWithout"));
    box->setDefaultButton(wait);
    return box;
}

void closeBox(QPointer<QMessageBox> &box)
{
    if (QMessageBox *open = box) {
        // Disconnected before it is hidden, so that the box's finished handler cannot run and
        // restart the timer or end the pass. The caller decides what comes next.
        open->disconnect();
        open->hide();
        open->deleteLater();
    }
    box = nullptr;
}

} // namespace

QuitPass::QuitPass(LocalizeViewModel *viewModel, QMainWindow *window, Mode mode, Times times, QObject *parent)
    : QObject(parent), m_viewModel(viewModel), m_window(window), m_mode(mode), m_times(times)
{
    m_hintTimer.setSingleShot(true);
    m_hintTimer.setInterval(m_times.hintMs);
    connect(&m_hintTimer, &QTimer::timeout, this, &QuitPass::showWaitHint);
    m_boundTimer.setSingleShot(true);
    m_boundTimer.setInterval(m_times.boundMs);
    connect(&m_boundTimer, &QTimer::timeout, this, &QuitPass::boundReached);
}

QuitPass::~QuitPass()
{
    // The boxes belong to the window or to nothing, not to this object, so they would stay on the
    // screen without it.
    hideWaitHint();
    closeBox(m_slowBox);
    closeBox(m_unsavedBox);
}

void QuitPass::start()
{
    // Only an idle pass starts, so the boxClosed connection below is made once.
    if (m_state != State::idle)
        return;
    // Without a view model, ended() is emitted before start() returns, so the owner must have
    // connected by then.
    if (!m_viewModel)
        return finish();
    SaveQuestions &questions = SaveQuestions::of(*m_viewModel);
    if (m_mode == Mode::silent) {
        questions.stopAsking();
        dropWaitingLanguageChanges(*m_viewModel);
    }
    connect(&questions, &SaveQuestions::boxClosed, this, &QuitPass::questionsChanged);
    writeWaiting();
}

void QuitPass::runBlocking()
{
    // Set before start(), which reads it through writeWaiting(). A silent pass then runs to its
    // end, the ended() signal included, inside this call.
    m_blocking = true;
    start();
}

void QuitPass::join(Mode mode)
{
    // A request that may ask adds nothing to a running pass. For a pass that asks, the first
    // silent request only changes the mode, even after the bound; it takes another to leave the
    // writes behind.
    if (m_state == State::ended || mode == Mode::ask)
        return;
    if (m_mode == Mode::ask)
        return becomeSilent();
    // Asked twice to end without questions, once told which files the disk holds up: the files
    // are left as they are on disk.
    if (m_state == State::writing && m_boundPassed) {
        m_leftWrites = true;
        finish();
    }
}

void QuitPass::becomeSilent()
{
    // The mode changes first: questionsChanged() ignores a silent pass, so a boxClosed arriving
    // while the questions are withdrawn starts no new round.
    m_mode = Mode::silent;
    if (m_viewModel) {
        SaveQuestions::of(*m_viewModel).stopAsking();
        dropWaitingLanguageChanges(*m_viewModel);
    }
    closeBox(m_slowBox);
    switch (m_state) {
    // No answer will come now, so finish() names the saves still held.
    case State::asking:
        finish();
        break;
    case State::telling:
        // Closing the box cuts off its handler, which would have called end(), so that is done
        // here.
        closeBox(m_unsavedBox);
        end();
        break;
    // A pass still writing goes on: written() sees the silent mode and asks nothing.
    default:
        break;
    }
}

void QuitPass::writeWaiting()
{
    m_state = State::writing;
    const int round = ++m_round;
    if (m_blocking) {
        m_viewModel->flushPendingSavesBlocking();
        return written();
    }
    m_hintTimer.start();
    // Told once on standard error; a user is asked again at each bound.
    if (m_mode == Mode::ask || !m_boundPassed)
        m_boundTimer.start();
    QPointer<QuitPass> self(this);
    // The report may come after this object is gone, after finish() gave up on the writes, or
    // during a later round. The pointer, the state and the round number each rule out one of
    // these: a report of round 1 is dropped once m_round is 2.
    m_viewModel->flushPendingSavesInEventLoop([self, round] {
        if (self && self->m_round == round && self->m_state == State::writing)
            self->written();
    });
}

void QuitPass::written()
{
    m_hintTimer.stop();
    m_boundTimer.stop();
    hideWaitHint();
    closeBox(m_slowBox);
    if (!m_viewModel || m_mode == Mode::silent || m_viewModel->heldSaves().isEmpty())
        return finish();
    // Each held question once: the boxes up are theirs, the quit's boxes ask the rest.
    m_state = State::asking;
    SaveQuestions &questions = SaveQuestions::of(*m_viewModel);
    // With a box already up, the pass just waits for its boxClosed signal.
    if (!questions.isAsking()) {
        QWidget *over = m_window && m_window->isVisible() ? m_window.data() : nullptr;
        questions.askAtQuit(over);
    }
    // Nothing was put up, so no boxClosed would come to move the pass on.
    if (!questions.isAsking())
        finish();
}

void QuitPass::questionsChanged()
{
    // Every box answered: the answers are written, and whatever they found asked in turn.
    if (m_state == State::asking && m_mode == Mode::ask && m_viewModel
        && !SaveQuestions::of(*m_viewModel).isAsking())
        writeWaiting();
}

void QuitPass::finish()
{
    // Leaving the writing state first makes a late write report or timer do nothing.
    m_state = State::telling;
    m_hintTimer.stop();
    m_boundTimer.stop();
    hideWaitHint();
    closeBox(m_slowBox);
    if (!m_viewModel)
        return end();
    // Kept by uuid to leave these files out of the failed list, and by path for printing. With
    // a.strings held and b.strings failed, each is named in one list only.
    QSet<QString> heldUuids;
    QStringList heldPaths;
    for (const HeldSave &held : m_viewModel->heldSaves()) {
        heldUuids.insert(held.fileUuid);
        if (!heldPaths.contains(held.path))
            heldPaths.append(held.path);
    }
    if (!heldPaths.isEmpty())
        printLine(UIText::format(u"quit_held_not_written", nativeList(heldPaths)));
    if (m_leftWrites) {
        const QStringList out = stillUnderWay(*m_viewModel, false);
        if (!out.isEmpty())
            printLine(UIText::format(u"quit_still_writing", out.join(u'\n')));
    }
    const QStringList failed = unwrittenFiles(*m_viewModel, heldUuids);
    if (failed.isEmpty())
        return end();
    const QString text = UIText::format(u"files_not_saved", nativeList(failed));
    printLine(text);
    if (m_mode == Mode::silent || m_blocking)
        return end();
    QWidget *over = m_window && m_window->isVisible() ? m_window.data() : nullptr;
    // Shown without a nested event loop: this method returns and the state stays telling until the
    // box is closed or becomeSilent() takes it away.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Varnolt"), text, QMessageBox::Ok, over);
    box->setObjectName(QStringLiteral("unsavedFilesAlert"));
    box->setWindowModality(Qt::ApplicationModal);
    m_unsavedBox = box;
    connect(box, &QDialog::finished, this, [this, box] {
        box->deleteLater();
        m_unsavedBox = nullptr;
        end();
    });
    box->show();
}

void QuitPass::end()
{
    if (m_state == State::ended)
        return;
    // Set before the signal, so hasEnded() is already true for whoever receives it.
    m_state = State::ended;
    m_hintTimer.stop();
    m_boundTimer.stop();
    hideWaitHint();
    emit ended();
}

void QuitPass::showWaitHint()
{
    if (m_state != State::writing || !m_viewModel)
        return;
    const QStringList names = stillUnderWay(*m_viewModel, true);
    if (names.isEmpty())
        return;
    const QString text = UIText::format(u"quit_writing", names.join(QStringLiteral(", ")));
    m_hintShown = true;
    if (m_window && m_window->isVisible()) {
        m_window->statusBar()->showMessage(text);
        return;
    }
    // No window to show it in (closed to the tray): a bezel on the screen.
    ToastParameters parameters = ToastMessage::warningParameters(text);
    parameters.timeToLive = ToastTimeToLive::forever_();
    parameters.subject = kWaitSubject;
    ToastMessage::show(parameters);
}

void QuitPass::hideWaitHint()
{
    if (!m_hintShown)
        return;
    m_hintShown = false;
    // Both places are cleared, since the window may have been shown or hidden after the hint
    // appeared. The bar is looked up with findChild because statusBar() would create one where
    // none exists.
    if (m_window)
        if (QStatusBar *bar = m_window->findChild<QStatusBar *>())
            bar->clearMessage();
    for (ToastWindow *window : ToastMessage::openWindows())
        if (window->parameters().subject == kWaitSubject)
            ToastMessage::hide(window);
}

void QuitPass::boundReached()
{
    if (m_state != State::writing || !m_viewModel)
        return;
    const QStringList out = stillUnderWay(*m_viewModel, false);
    if (out.isEmpty())
        return;
    // From here on, a further silent request to an already silent pass makes join() end it without
    // the writes.
    m_boundPassed = true;
    if (m_mode == Mode::silent) {
        printLine(UIText::format(u"quit_still_writing", out.join(u'\n')));
        return;
    }
    QWidget *over = m_window && m_window->isVisible() ? m_window.data() : nullptr;
    QMessageBox *box = slowDiskBox(out, over).release();
    box->setWindowModality(Qt::ApplicationModal);
    m_slowBox = box;
    connect(box, &QDialog::finished, this, [this, box] {
        const bool leave = box->clickedButton() && box->clickedButton()->objectName() == u"quitWithout";
        box->deleteLater();
        m_slowBox = nullptr;
        // The round may have ended while the box was up; its choice then no longer counts.
        if (m_state != State::writing)
            return;
        if (leave) {
            m_leftWrites = true;
            return finish();
        }
        // Waiting on buys another full bound: with the default 10000 ms, the box returns ten
        // seconds after this choice if writes are still out.
        m_boundTimer.start();
    });
    box->show();
}

} // namespace varnolt
