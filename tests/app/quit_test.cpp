// A quit is one pass, whatever starts it: each question a save holds is asked in one box (the
// box already up, or the quit's), its answer written; Qt closing the window on the way ends no
// second pass; the waits run from the event loop, so the window answers and shows what it
// waits for, and a disk that does not answer is named with a choice.
#include "shellfixture.h"

#include "core/usersettings.h"
#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "support/testfiles.h"
#include "text/uitext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

using namespace varnolt;
using namespace varnolt::test;

namespace {

const QString kDe = QStringLiteral("/App/de.lproj/Localizable.strings");

// Another program replaces the file with one whose German "checkout" is its own.
void changeCheckoutOutside(const QString &path, const QByteArray &theirs)
{
    QByteArray bytes = readFileBytes(path);
    ASSERT_TRUE(bytes.contains("\"checkout\" = \"Zur Kasse\";"));
    bytes.replace("\"checkout\" = \"Zur Kasse\";", "\"checkout\" = \"" + theirs + "\";");
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

// The shell with the fixture's strings group shown in the table.
struct QuitWindow {
    ShellFixture shell;
    MainWindowController *window = nullptr;
    LocalizeContentViewController *table = nullptr;
    FileGroupPtr group;

    /// `adjust` changes the recording hooks before the delegate takes them.
    explicit QuitWindow(int saveDelayMs, const std::function<void(AppHooks &)> &adjust = {}) : shell(true, saveDelayMs)
    {
        AppHooks hooks = shell.hooks();
        if (adjust)
            adjust(hooks);
        shell.delegate = std::make_unique<AppDelegate>(hooks);
        shell.delegate->applicationDidFinishLaunching();
        window = shell.delegate->windowController();
        window->resize(1200, 700);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        group = shell.editor.open();
        table = window->findChild<LocalizeContentViewController *>();
        EXPECT_TRUE(table && group);
        EXPECT_TRUE(runUntil(
            [&] { return table->tableModel() && table->tableModel()->group() == group
                         && table->tableModel()->rowCount() == group->valueSets.size(); },
            20000));
    }

    QString de() const { return shell.editor.root() + kDe; }

    // Types `text` into the cell of `key` in `language`'s column, as a user does.
    void type(const QString &key, const QString &text, const QString &language = QStringLiteral("de"))
    {
        EditorTableModel &model = *table->tableModel();
        int row = -1;
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.rowAt(r) && model.rowAt(r)->key == key)
                row = r;
        ASSERT_GE(row, 0);
        QTableView *view = table->tableView();
        const QRect rect = view->visualRect(model.index(row, model.columnOf(language)));
        const QPoint at = rect.center() - QPoint(rect.width() / 4, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // Ctrl+Q in the window.
    void pressQuit()
    {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            ADD_FAILURE() << "the window did not become active";
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    }
};

// Every message box shown from now on, looked at from a timer (a box may run its own loop).
struct BoxWatch {
    QStringList seen;
    std::function<void(QMessageBox &)> onNew;
    QTimer timer;

    BoxWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible() || box->property("watched").toBool())
                    continue;
                box->setProperty("watched", true);
                seen.append(box->objectName());
                if (onNew)
                    onNew(*box);
            }
        });
        timer.start(20);
    }
    static bool anyOpen()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(widget) && widget->isVisible())
                return true;
        return false;
    }
};

// Runs `letGo` on a thread of its own after a while, unless stopped first: what a test holds
// is let go, so that a wait without end fails the test instead of hanging it.
class LetGoLater {
public:
    explicit LetGoLater(std::function<void()> letGo)
        : m_thread([this, letGo = std::move(letGo)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(8), [this] { return m_stopped; }))
                  letGo();
          })
    {
    }
    ~LetGoLater() { stop(); }
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stopped = false;
    std::thread m_thread;
};

void click(QMessageBox &box, const QString &button)
{
    auto *target = box.findChild<QPushButton *>(button);
    ASSERT_TRUE(target) << button.toStdString() << " in " << box.objectName().toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
}

// Counts the commits of a settings file: each one replaces the file (QSettings writes a new file
// and renames it over the old one).
class SettingsCommits {
public:
    explicit SettingsCommits(const QString &file) : m_name(QFileInfo(file).fileName().toLocal8Bit())
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                            IN_MOVED_TO);
    }
    ~SettingsCommits() { ::close(m_fd); }
    int count()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && m_name == event->name)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};

} // namespace

// A quit that meets a held question asks it once: in the box the save put up, whether the quit
// came before that box (Ctrl+Q right after the edit) or while it was up (the tray's Quit), and
// the one answer is what reaches the file. The file changed or deleted by another program.
TEST(QuitTest, EachHeldQuestionIsAskedInOneBoxAndItsAnswerIsWritten)
{
    struct Case {
        const char *name;
        bool deleted;
        bool whileBoxUp;
        bool first; ///< Keep Mine / Write Again, else Use the File's / Drop Its Edits
    };
    const Case cases[] = {
        {"conflict-quit-after-edit-keep-mine", false, false, true},
        {"conflict-quit-after-edit-take-file", false, false, false},
        {"conflict-quit-while-box-up-keep-mine", false, true, true},
        {"conflict-quit-while-box-up-take-file", false, true, false},
        {"deleted-quit-after-edit-write-again", true, false, true},
        {"deleted-quit-after-edit-drop-edits", true, false, false},
        {"deleted-quit-while-box-up-write-again", true, true, true},
        {"deleted-quit-while-box-up-drop-edits", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Right after the edit: the edit still waits for its delay when Ctrl+Q comes.
        QuitWindow w(c.whileBoxUp ? 50 : 60000);
        if (c.deleted)
            ASSERT_TRUE(QFile::remove(w.de()));
        else
            changeCheckoutOutside(w.de(), "THEIRS");
        w.type(QStringLiteral("checkout"), QStringLiteral("MINE2"));

        const QString first = c.deleted ? QStringLiteral("writeAgain") : QStringLiteral("keepMine");
        const QString second = c.deleted ? QStringLiteral("dropEdits") : QStringLiteral("takeFile");
        bool quitAsked = false;
        BoxWatch boxes;
        boxes.onNew = [&](QMessageBox &box) {
            if (c.whileBoxUp && !quitAsked) {
                quitAsked = true;
                w.shell.delegate->terminate(); // the tray's Quit
            }
            saveScreenshot(&box, QStringLiteral("quit-one-box-%1").arg(QLatin1String(c.name)));
            // The first box takes the case's answer; a second one the other answer, which must
            // never be asked for.
            const bool firstBox = boxes.seen.size() == 1;
            click(box, (c.first == firstBox) ? first : second);
        };
        if (!c.whileBoxUp)
            w.pressQuit();
        ASSERT_TRUE(runUntil([&] { return w.shell.quits >= 1 && !BoxWatch::anyOpen(); }, 20000))
            << "quits: " << w.shell.quits << ", boxes: " << boxes.seen.join(u' ').toStdString();
        runFor(100); // a box that still comes would be seen

        EXPECT_EQ(boxes.seen.size(), 1) << boxes.seen.join(u' ').toStdString();
        EXPECT_EQ(w.shell.quits, 1);
        EXPECT_FALSE(w.shell.editor.viewModel->hasHeldSaves());
        const QByteArray bytes = readFileBytes(w.de());
        if (c.deleted && c.first)
            EXPECT_TRUE(bytes.contains("\"checkout\" = \"MINE2\";")) << bytes.toStdString();
        else if (c.deleted)
            EXPECT_FALSE(QFile::exists(w.de())) << "dropped edits wrote the file again";
        else if (c.first)
            EXPECT_TRUE(bytes.contains("\"checkout\" = \"MINE2\";")) << bytes.toStdString();
        else
            EXPECT_TRUE(bytes.contains("\"checkout\" = \"THEIRS\";")) << bytes.toStdString();
    }
}

// Qt's quit closes the main window on its way out, and without a tray a closed window quits:
// the quit that closed it is the only one. A file that cannot be written is named once, and the
// window's state is committed to the settings once.
TEST(QuitTest, QtClosingTheWindowOnTheWayOutStartsNoSecondQuit)
{
    int quits = 0;
    QuitWindow w(60000, [&](AppHooks &hooks) {
        // What Qt 6's QCoreApplication::quit() does: close every visible window first.
        hooks.quit = [&] {
            ++quits;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->isWindow())
                    widget->close();
        };
        hooks.hasStatusItem = [] { return false; };
    });
    const QString settingsFile = makeUserDefaults()->fileName();
    SettingsCommits commits(settingsFile);
    w.shell.editor.writer().setFailing(w.de(), true);
    w.type(QStringLiteral("checkout"), QStringLiteral("Nicht schreibbar"));

    QStringList texts;
    BoxWatch boxes;
    boxes.onNew = [&](QMessageBox &box) {
        texts.append(box.text());
        saveScreenshot(&box, QStringLiteral("quit-not-saved-once"));
        box.accept();
    };
    testing::internal::CaptureStderr();
    w.pressQuit();
    const bool ended = runUntil([&] { return quits >= 1 && !BoxWatch::anyOpen(); }, 20000);
    runFor(200);
    const QString console = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(ended);

    EXPECT_EQ(quits, 1);
    EXPECT_EQ(boxes.seen.join(u' '), QStringLiteral("unsavedFilesAlert"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().contains(QDir::toNativeSeparators(w.de()))) << texts.first().toStdString();
    EXPECT_EQ(console.count(QStringLiteral("These files could not be saved")), 1) << console.toStdString();
    EXPECT_EQ(commits.count(), 1) << "the settings file was committed more than once";
    EXPECT_FALSE(w.window->isVisible());
}

// A write the disk holds: the quit waits from the event loop, so the window goes on answering
// and says what it waits for; at the bound a box names the file, and Wait waits on until the
// write lands, then the program ends with the edit on disk.
TEST(QuitTest, AWriteTheDiskHoldsLeavesTheWindowAnsweringAndIsNamedAtTheBound)
{
    int quits = 0;
    QuitWindow w(60000, [&](AppHooks &hooks) {
        hooks.quit = [&] { ++quits; };
        hooks.quitTimes = {100, 600};
    });
    RecordingWriter &writer = w.shell.editor.writer();
    writer.hold(w.de());
    // Should the quit block the window's thread, the write is let go after a while, so that the
    // test ends and says so instead of hanging.
    LetGoLater watchdog([&] { writer.release(w.de()); });

    w.type(QStringLiteral("checkout"), QStringLiteral("Langsam"));
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(10);

    QString slowText;
    BoxWatch boxes;
    boxes.onNew = [&](QMessageBox &box) {
        slowText = box.text() + u'\n' + box.informativeText();
        saveScreenshot(w.window, QStringLiteral("quit-slow-disk-window"));
        saveScreenshot(&box, QStringLiteral("quit-slow-disk-box"));
        click(box, QStringLiteral("wait"));
    };
    w.pressQuit();
    const int ticksAtQuit = ticks;

    // The window answers and names what it waits for.
    QStatusBar *bar = nullptr;
    const bool hinted = runUntil([&] {
        bar = w.window->findChild<QStatusBar *>();
        return bar && bar->currentMessage().contains(QStringLiteral("de.lproj/Localizable.strings"));
    }, 5000);
    if (hinted)
        saveScreenshot(w.window, QStringLiteral("quit-writing-hint"));
    EXPECT_TRUE(hinted) << "nothing said what the quit waits for";
    EXPECT_GT(ticks, ticksAtQuit + 5) << "the window's thread did not answer while the quit waited";
    // At the bound the file is named, the user waits on; the write is held still.
    const bool named = runUntil([&] { return !slowText.isEmpty() && !BoxWatch::anyOpen(); }, 5000);
    EXPECT_TRUE(named) << "no box named the file the disk holds";
    EXPECT_TRUE(slowText.contains(QDir::toNativeSeparators(w.de()))) << slowText.toStdString();
    EXPECT_EQ(quits, 0) << "the quit ended before the write did";

    writer.release(w.de());
    EXPECT_TRUE(runUntil([&] { return quits == 1; }, 10000));
    watchdog.stop();
    EXPECT_TRUE(readFileBytes(w.de()).contains("\"checkout\" = \"Langsam\";"));
    EXPECT_FALSE(w.shell.delegate->leftWritesRunning());
}

// Quit Without Them ends at once with the held write left to itself, and says so.
TEST(QuitTest, QuitWithoutThemEndsWithTheWriteStillHeld)
{
    int quits = 0;
    QuitWindow w(60000, [&](AppHooks &hooks) {
        hooks.quit = [&] { ++quits; };
        hooks.quitTimes = {100, 300};
    });
    RecordingWriter &writer = w.shell.editor.writer();
    writer.hold(w.de());
    w.type(QStringLiteral("checkout"), QStringLiteral("Langsam"));

    BoxWatch boxes;
    boxes.onNew = [&](QMessageBox &box) { click(box, QStringLiteral("quitWithout")); };
    testing::internal::CaptureStderr();
    w.pressQuit();
    const bool ended = runUntil([&] { return quits == 1; }, 10000);
    const QString console = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(ended);
    EXPECT_EQ(boxes.seen.join(u' '), QStringLiteral("quitSlowDiskAlert"));
    EXPECT_TRUE(w.shell.delegate->leftWritesRunning());
    EXPECT_TRUE(console.contains(QDir::toNativeSeparators(w.de()))) << console.toStdString();
    EXPECT_FALSE(readFileBytes(w.de()).contains("Langsam"));
    writer.release(w.de());
}

// The desktop session ends while a quit asks about a conflict: the session's quit joins it and
// asks nothing. The box goes without an answer, the edit that needed none is on disk before the
// session is let go on, and the held file keeps the other program's value and is named.
TEST(QuitTest, TheSessionsEndJoinsTheQuitAsksNothingAndNamesWhatIsHeld)
{
    QuitWindow w(60000);
    const QString en = w.shell.editor.root() + QStringLiteral("/App/en.lproj/Localizable.strings");
    changeCheckoutOutside(w.de(), "THEIRS");
    w.type(QStringLiteral("checkout"), QStringLiteral("MINE2"));
    w.type(QStringLiteral("checkout"), QStringLiteral("Pay now"), QStringLiteral("en"));

    bool sessionEnded = false;
    QString console;
    BoxWatch boxes;
    boxes.onNew = [&](QMessageBox &box) {
        saveScreenshot(&box, QStringLiteral("quit-session-ends-over-box"));
        testing::internal::CaptureStderr();
        w.shell.delegate->sessionEnding();
        console = QString::fromStdString(testing::internal::GetCapturedStderr());
        sessionEnded = true;
    };
    w.pressQuit();
    ASSERT_TRUE(runUntil([&] { return sessionEnded; }, 20000)) << "no question came up";

    EXPECT_EQ(w.shell.quits, 1);
    EXPECT_FALSE(BoxWatch::anyOpen()) << "the question stayed up";
    EXPECT_EQ(boxes.seen.size(), 1) << boxes.seen.join(u' ').toStdString();
    EXPECT_TRUE(readFileBytes(en).contains("\"checkout\" = \"Pay now\";"));
    EXPECT_TRUE(readFileBytes(w.de()).contains("\"checkout\" = \"THEIRS\";"));
    EXPECT_TRUE(w.shell.editor.viewModel->hasHeldSaves()) << "the session's end answered the question";
    EXPECT_TRUE(console.contains(QDir::toNativeSeparators(w.de()))) << console.toStdString();
    EXPECT_FALSE(console.contains(QDir::toNativeSeparators(en))) << console.toStdString();
}

// A language change held at its writer (a slow disk, a large Xcode project) when a quit comes
// through the event loop, a second change waiting its turn: the quit says within a second what
// it waits for, names the change at the bound, and ends: by the user's Quit Without Them, by a
// second signal of a quit that asks nothing (which names the change it did not start), or by the
// session's end, which is bounded.
TEST(QuitTest, AQuitDuringALanguageChangeHeldAtItsWriterIsShownNamedAndEnds)
{
    enum class Way { ctrlQ, twoSignals, sessionEnd };
    const std::pair<Way, const char *> ways[] = {
        {Way::ctrlQ, "ctrl-q"}, {Way::twoSignals, "two-signals"}, {Way::sessionEnd, "session-end"}};
    const QuitPass::Times times{100, 1500};
    for (const auto &[way, name] : ways) {
        SCOPED_TRACE(name);
        int quits = 0;
        QuitWindow w(60000, [&](AppHooks &hooks) {
            hooks.quit = [&] { ++quits; };
            hooks.quitTimes = times;
        });
        RecordingWriter &writer = w.shell.editor.writer();
        LocalizeViewModel &vm = *w.shell.editor.viewModel;
        writer.holdLanguageChanges();
        // Should the quit wait without end, the change is let go after a while, so that the test
        // ends and says so instead of hanging.
        LetGoLater watchdog([&] { writer.releaseLanguageChanges(); });
        vm.addLanguage(Language::french());
        vm.addLanguage(Language::italian());
        ASSERT_TRUE(runUntil([&] { return writer.languageChangesWaiting() == 1; }, 5000));

        const QString french = Language::french().localizedName();
        const QString italian = Language::italian().localizedName();
        QString boxText;
        BoxWatch boxes;
        boxes.onNew = [&](QMessageBox &box) {
            boxText = box.text();
            saveScreenshot(&box, QStringLiteral("quit-language-change-box"));
            click(box, QStringLiteral("quitWithout"));
        };
        QElapsedTimer clock;
        clock.start();
        testing::internal::CaptureStderr();
        switch (way) {
        case Way::ctrlQ: {
            w.pressQuit();
            QStatusBar *bar = nullptr;
            const bool hinted = runUntil([&] {
                bar = w.window->findChild<QStatusBar *>();
                return bar && bar->currentMessage().contains(french);
            }, 1000);
            if (hinted)
                saveScreenshot(w.window, QStringLiteral("quit-language-change-hint"));
            EXPECT_TRUE(hinted) << "nothing said within a second that the quit waits for the change";
            EXPECT_TRUE(runUntil([&] { return quits == 1; }, 5000)) << "the bound's box did not end the quit";
            EXPECT_EQ(boxes.seen.join(u' '), QStringLiteral("quitSlowDiskAlert"));
            EXPECT_TRUE(boxText.contains(french)) << boxText.toStdString();
            break;
        }
        case Way::twoSignals:
            w.shell.delegate->terminateWithoutQuestions();
            runFor(times.boundMs + 300);
            EXPECT_EQ(quits, 0) << "the running change was not waited for";
            w.shell.delegate->terminateWithoutQuestions();
            EXPECT_TRUE(runUntil([&] { return quits == 1; }, 1000)) << "the second signal did not end the quit";
            break;
        case Way::sessionEnd:
            w.shell.delegate->sessionEnding();
            EXPECT_LT(clock.elapsed(), times.boundMs + times.hintMs + 2000) << "the session's end waited on";
            EXPECT_EQ(quits, 1);
            break;
        }
        const QString console = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(w.shell.delegate->leftWritesRunning());
        EXPECT_TRUE(console.contains(french)) << console.toStdString();
        if (way != Way::ctrlQ)
            EXPECT_TRUE(console.contains(UIText::format(u"quit_language_changes_not_started",
                                                        UIText::format(u"language_change_adding", italian))))
                << console.toStdString();
        EXPECT_TRUE(boxes.seen.isEmpty() || way == Way::ctrlQ) << boxes.seen.join(u' ').toStdString();

        watchdog.stop();
        writer.releaseLanguageChanges();
        EXPECT_TRUE(runUntil([&] { return !vm.isChangingLanguage() && !vm.isLoadingValueSets.value(); }, 10000));
    }
}
