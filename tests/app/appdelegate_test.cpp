// The application delegate: start-up order, the URL scheme, reopen and close, quitting with
// edits waiting, and the help menu's addresses.
#include "shellfixture.h"

#include "app/appsettings.h"
#include "core/usersettings.h"
#include "platform/runtime/notificationcenter.h"
#include "screenshots.h"
#include "text/uitext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

using namespace varnolt;
using namespace varnolt::test;

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file. A later contains()
// check on it then fails as an ordinary expectation.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AppDelegateTest, StartsUpInOrderWithTheEditorStateMadeByTheWindow)
{
    // The delegate is built here from changed hooks instead of by shell.start(), because the
    // startAnalytics hook has to be replaced before the constructor runs.
    ShellFixture shell;
    ModuleLocalPtr stateAtAnalytics;
    AppHooks hooks = shell.hooks();
    // This hook takes the place of the fixture's own, so it has to append its entry to the call
    // list itself. It also keeps the store's state as it is at that moment, which shows later
    // whether the window had already made it.
    hooks.startAnalytics = [&] {
        shell.calls.append(QStringLiteral("startAnalytics"));
        stateAtAnalytics = appStore().state().moduleLocalState;
    };
    shell.delegate = std::make_unique<AppDelegate>(hooks);

    // The whole list is compared, so a missing, additional or moved call fails. The state can be
    // there at startAnalytics only because mainWindow comes before it.
    EXPECT_EQ(shell.calls, (QStringList{u"statusItem"_qs, u"takeStatusItem"_qs, u"mainWindow"_qs, u"analytics"_qs,
                                        u"startAnalytics"_qs, u"appearance"_qs, u"database"_qs, u"openDatabase"_qs}));
    MainWindowController *window = shell.delegate->windowController();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Asserted, since the next line reads through the pointer. A null here would mean analytics
    // started before the editor state existed.
    ASSERT_TRUE(stateAtAnalytics);
    EXPECT_EQ(stateAtAnalytics->publisher, shell.editor.viewModel);
    EXPECT_EQ(window->stateViewModel(), stateAtAnalytics);
    EXPECT_TRUE(AppAppearance::shared().isObserving());
    EXPECT_EQ(AppDelegate::shared(), shell.delegate.get());
}

TEST(AppDelegateTest, HandlesOnlyOAuthUrlsOfItsOwnScheme)
{
    ShellFixture shell;
    shell.start();
    // The callback below writes to this list by reference, so the list is declared first and is
    // destroyed after the observer.
    QList<QUrl> posted;
    Cancellable observer = NotificationCenter::defaultCenter().addObserver(
        AppDelegate::oauthCallBackNotification(), [&](const Notification &n) {
            // The pointer form of any_cast gives null for another type instead of throwing. A
            // notification that carries something other than a QUrl is therefore not counted, and
            // the size check below fails.
            if (const auto *url = std::any_cast<QUrl>(&n.object))
                posted.append(*url);
        });

    // The URL is optional so that no URL at all and an empty string can be told apart as inputs.
    // Both must give the same console line, while a foreign or malformed URL is turned down
    // silently.
    struct Case {
        std::optional<QString> url;
        bool handled;
        QString console;
    };
    // The %2F in the code and the fragment after # must come through unchanged, which is why the
    // posted URL is compared in its fully encoded form.
    const QString withQuery = QStringLiteral("varnolt://oauth?code=a1%2Fb&state=xyz#access_token=t");
    // Each refused URL misses in a different way: a wrong host, a wrong scheme, a scheme that only
    // begins like the right one, and varnolt:oauth, where oauth is the path and the host is empty.
    const Case cases[] = {
        {withQuery, true, {}},
        {QStringLiteral("varnolt://login?code=1"), false, {}},
        {QStringLiteral("other://oauth?code=1"), false, {}},
        {QStringLiteral("VARNOLTX://oauth"), false, {}},
        {QStringLiteral("varnolt:oauth"), false, {}},
        {QStringLiteral("not a url at all %%"), false, {}},
        {std::nullopt, false, QStringLiteral("No valid URL to handle\n")},
        {QString(), false, QStringLiteral("No valid URL to handle\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.value_or(QStringLiteral("<none>")).toStdString());
        // Both lists live outside the loop, so they are emptied for each case. Otherwise the
        // handled first case would make the refused ones after it fail.
        posted.clear();
        shell.settingsPanes.clear();
        // The capture surrounds just the one call, so only its output is compared. Reading the
        // captured text also ends the capture, which has to happen before the next round starts
        // another.
        testing::internal::CaptureStderr();
        shell.delegate->handleURLEvent(c.url);
        const QString console = QString::fromStdString(testing::internal::GetCapturedStderr());
        // The console never shows the URL, which may carry a sign-in code.
        EXPECT_EQ(console, c.console);
        // A handled URL does two things, posting the notification once and opening the account
        // pane. A refused one must do neither.
        if (c.handled) {
            ASSERT_EQ(posted.size(), 1);
            EXPECT_EQ(posted.first().toString(QUrl::FullyEncoded), withQuery);
            EXPECT_EQ(shell.settingsPanes, QStringList{u"account"_qs});
        } else {
            EXPECT_TRUE(posted.isEmpty());
            EXPECT_TRUE(shell.settingsPanes.isEmpty());
        }
    }

    // A later launch's message takes the same road.
    posted.clear();
    // The message is the word url, a space and then the address. The address holds characters such
    // as & and #, and everything after the first space belongs to it.
    shell.delegate->handleInstanceMessage(QStringLiteral("url ") + withQuery);
    EXPECT_EQ(posted.size(), 1);
}

TEST(AppDelegateTest, ClosingHidesTheWindowWhileATrayIconExistsAndReopenShowsTheSameOne)
{
    ShellFixture shell;
    // This flag decides between hiding and quitting. It is switched off further down while the
    // same delegate runs, so the delegate has to ask for it at each close and not remember the
    // answer from start-up.
    shell.statusItem = true;
    MainWindowController &window = shell.start();
    // A QPointer turns null when its object is deleted, so it can tell a window that was only
    // hidden from one that was destroyed and built anew.
    QPointer<MainWindowController> first(&window);

    window.close();
    // Work that the close has queued gets its turn here, so the zero quits below are not just a
    // quit that has yet to arrive.
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(shell.quits, 0);

    shell.delegate->handleInstanceMessage(QStringLiteral("reopen"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(shell.delegate->windowController(), first.data());
    // Showing the window again must neither lose toolbar items nor add them a second time.
    EXPECT_EQ(first->toolbarItems().size(), 10);

    first->close();
    // The direct call is tried as well as the reopen message above, and both must bring back the
    // same window.
    shell.delegate->reOpenWindow();
    EXPECT_TRUE(first->isVisible());

    // Without a tray nothing could bring the window back: closing quits.
    shell.statusItem = false;
    first->close();
    // The quit's end (the window's state) runs on a thread of its own first.
    EXPECT_TRUE(runUntil([&] { return shell.quits == 1; }, 10000));
}

TEST(AppDelegateTest, QuittingWritesEditsStillWaitingForTheirDelay)
{
    // With this long delay the edit does not get written by itself during the test, so the text
    // found in the file at the end comes from the quit.
    ShellFixture shell(true, 60000);
    shell.start();
    FileGroupPtr group = shell.editor.open();
    ASSERT_TRUE(group);
    FileValueSetPtr row = EditorFixture::row(group, QStringLiteral("checkout"));
    ASSERT_TRUE(row);
    const QString dePath = shell.editor.root() + QStringLiteral("/App/de.lproj/Localizable.strings");
    // The bytes from before the edit are kept to show that setValue changes the editor's value
    // without touching the file yet.
    const QByteArray before = readFile(dePath);
    ASSERT_TRUE(shell.editor.viewModel->setValue(QStringLiteral("Zur Kasse jetzt"), row, QStringLiteral("de")).isApplied());
    EXPECT_EQ(readFile(dePath), before); // still waiting for its delay

    // The quit waits for the write from the event loop.
    shell.delegate->terminate();
    EXPECT_TRUE(runUntil([&] { return shell.quits == 1; }));
    EXPECT_TRUE(readFile(dePath).contains("Zur Kasse jetzt"));
    EXPECT_FALSE(shell.editor.viewModel->hasPendingSaves());
}

TEST(AppDelegateTest, QuittingWhenAFileCannotBeWrittenNamesItBeforeTheProgramEnds)
{
    ShellFixture shell(true, 60000);
    shell.start();
    FileGroupPtr group = shell.editor.open();
    ASSERT_TRUE(group);
    FileValueSetPtr row = EditorFixture::row(group, QStringLiteral("checkout"));
    ASSERT_TRUE(row);
    // The language folder goes away while the edit waits: its file cannot be written.
    const QString deFolder = shell.editor.root() + QStringLiteral("/App/de.lproj");
    // The folder is already gone when the value is set, and setValue still reports the edit as
    // applied. The failure comes up only when the quit tries to write.
    ASSERT_TRUE(QDir(deFolder).removeRecursively());
    ASSERT_TRUE(shell.editor.viewModel->setValue(QStringLiteral("Zur Kasse jetzt"), row, QStringLiteral("de")).isApplied());

    QString shownText;
    // A modal box runs its own event loop, so code after terminate() may not run until the box is
    // closed. The timer is started before the quit and fires inside that loop to press the button.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // The text is copied while the box is open, because the checks run after it has been
            // closed.
            shownText = box->text();
            saveScreenshot(box, QStringLiteral("app-unsaved-files-at-quit"));
            if (auto *leave = box->findChild<QPushButton *>(QStringLiteral("quitWithout")))
                QTest::mouseClick(leave, Qt::LeftButton);
        }
    });
    poll.start(20);
    // What the failed write prints is caught and dropped, to keep the test's output readable.
    testing::internal::CaptureStderr();
    shell.delegate->terminate();
    // The result is not checked here. The quit count is tested at the end, so a missing box text
    // is reported too.
    runUntil([&] { return shell.quits == 1; }, 10000);
    testing::internal::GetCapturedStderr();
    poll.stop();

    EXPECT_TRUE(shownText.contains(QDir::toNativeSeparators(deFolder + QStringLiteral("/Localizable.strings"))))
        << shownText.toStdString();
    EXPECT_EQ(shell.quits, 1);
}

// A quit from the tray while the question of a save is open: the quit waits for that box's
// answer, which is done as given, and the program then ends; a later quit with a new question
// asks it again.
TEST(AppDelegateTest, AQuitWhileAQuestionIsOpenWaitsForItsAnswerAndALaterQuitAsksAgain)
{
    ShellFixture shell(true, 50);
    shell.start();
    FileGroupPtr group = shell.editor.open();
    ASSERT_TRUE(group);
    const QString dePath = shell.editor.root() + QStringLiteral("/App/de.lproj/Localizable.strings");
    // Plays another program editing the file behind the editor's back. The old text must be
    // present first, since a replacement that matched nothing would cause no conflict.
    auto changeOutside = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray bytes = readFile(dePath);
        ASSERT_TRUE(bytes.contains(from));
        bytes.replace(from, to);
        QFile file(dePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    changeOutside("\"checkout\" = \"Zur Kasse\";", "\"checkout\" = \"THEIRS\";");
    // The file now says THEIRS while the editor had read Zur Kasse, so saving MINE has to ask
    // which one to keep.
    ASSERT_TRUE(shell.editor.viewModel
                    ->setValue(QStringLiteral("MINE"), EditorFixture::row(group, QStringLiteral("checkout")),
                               QStringLiteral("de"))
                    .isApplied());

    // The boxes run their own loops: looked at from a timer inside them. The first box asked is
    // the save's question; the tray's Quit comes while it is open.
    QStringList boxes;
    bool quitAsked = false;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A property that was never set reads as false, so a box counts as new until it is marked.
        // The mark keeps later ticks from answering the same box twice while it closes.
        if (!box || box->property("seen").toBool())
            return;
        // The first tick asks for the quit and returns without marking the box. The next tick
        // finds the same box with quitAsked set, passes this branch and answers it, so the quit
        // always comes before the answer. The flag is set before terminate() in case that call
        // runs events.
        if (box->objectName() == u"saveConflictAlert" && !quitAsked) {
            boxes.append(box->objectName());
            quitAsked = true;
            shell.delegate->terminate();
            return;
        }
        box->setProperty("seen", true);
        // Any other box is recorded and answered, so an unexpected question shows up in the list
        // comparison below and does not leave the test hanging.
        if (box->objectName() != u"saveConflictAlert") {
            boxes.append(box->objectName());
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("keepMine")), Qt::LeftButton);
            return;
        }
        saveScreenshot(box, QStringLiteral("app-quit-while-question-open"));
        answered = true;
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("takeFile")), Qt::LeftButton);
    });
    poll.start(20);
    // The flag is set just before the click, so the wait also requires that no modal box is left.
    ASSERT_TRUE(runUntil([&] { return answered && !QApplication::activeModalWidget(); }, 20000));
    ASSERT_TRUE(runUntil([&] { return shell.quits == 1; }, 5000));
    poll.stop();

    EXPECT_EQ(boxes, QStringList{QStringLiteral("saveConflictAlert")}) << "the quit asked no question of its own";
    EXPECT_TRUE(readFile(dePath).contains("\"checkout\" = \"THEIRS\";")) << "the box's answer was done";
    EXPECT_FALSE(shell.editor.viewModel->hasHeldSaves());

    // The program did not end (the hook only counts): a new conflict and a new quit ask again.
    changeOutside("\"checkout\" = \"THEIRS\";", "\"checkout\" = \"THEIRS 2\";");
    ASSERT_TRUE(shell.editor.viewModel
                    ->setValue(QStringLiteral("MINE2"), EditorFixture::row(group, QStringLiteral("checkout")),
                               QStringLiteral("de"))
                    .isApplied());
    // Emptied so that only the questions of the second quit are counted.
    boxes.clear();
    QTimer answerQuit;
    QObject::connect(&answerQuit, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        // This timer answers each box once with keepMine, whatever its name, so the file must end
        // with MINE2 in place of THEIRS 2.
        boxes.append(box->objectName());
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("keepMine")), Qt::LeftButton);
    });
    answerQuit.start(20);
    shell.delegate->terminate();
    // The question its write finds is answered, and the quit then ends.
    runUntil([&] { return shell.quits == 2 && !QApplication::activeModalWidget(); }, 10000);
    answerQuit.stop();
    EXPECT_EQ(shell.quits, 2);
    EXPECT_TRUE(readFile(dePath).contains("\"checkout\" = \"MINE2\";")) << readFile(dePath).toStdString();
    EXPECT_FALSE(boxes.isEmpty()) << "the second quit asked nothing";
}

TEST(AppDelegateTest, HelpAndFeedbackShowOnlyWithTheirAddressesAndTheMailIsEncodedPartByPart)
{
    {
        // Each of the three set-ups has its own shell, and the addresses are stored before start()
        // so that its window comes up with them in place.
        ShellFixture shell;
        MainWindowController &window = shell.start();
        for (const char *name : {"actionHelp", "actionFeedback", "actionCheckForUpdates"})
            EXPECT_FALSE(window.menuAction(QString::fromLatin1(name))->isVisible()) << name;
        // No empty Help menu in the menu bar.
        auto *help = window.findChild<QMenu *>(QStringLiteral("menuHelp"));
        ASSERT_TRUE(help);
        // A menu stands in the menu bar through its menuAction, so hiding that action hides the
        // whole menu.
        EXPECT_FALSE(help->menuAction()->isVisible());
    }
    {
        ShellFixture shell;
        AppSettings::supportMailAddress().set(QStringLiteral("help@varnolt.example"));
        MainWindowController &window = shell.start();
        // The mail address alone is enough to show the menu, while the help entry in it stays
        // hidden because it opens the website.
        EXPECT_TRUE(window.findChild<QMenu *>(QStringLiteral("menuHelp"))->menuAction()->isVisible());
        EXPECT_FALSE(window.menuAction(QStringLiteral("actionHelp"))->isVisible());
        AppSettings::supportMailAddress().set(QString());
    }
    ShellFixture shell;
    UserSettings::productWebsite().set(QStringLiteral("https://varnolt.example/"));
    AppSettings::supportMailAddress().set(QStringLiteral("help+app@varnolt.example"));
    MainWindowController &window = shell.start();
    for (const char *name : {"actionHelp", "actionFeedback", "actionCheckForUpdates"})
        EXPECT_TRUE(window.menuAction(QString::fromLatin1(name))->isVisible()) << name;

    window.menuAction(QStringLiteral("actionHelp"))->trigger();
    window.menuAction(QStringLiteral("actionFeedback"))->trigger();
    // The order of the triggers gives the positions: the website first, then the mail. The size is
    // asserted because both entries are read by index.
    ASSERT_EQ(shell.openedUrls.size(), 2);
    EXPECT_EQ(shell.openedUrls[0], QUrl(QStringLiteral("https://varnolt.example/")));
    const QUrl mail = shell.openedUrls[1];
    EXPECT_EQ(mail.scheme(), u"mailto");
    EXPECT_EQ(mail.path(), u"help+app@varnolt.example");
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), u"Varnolt Feedback");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), UIText::text(u"feedback_body"));
    // Spaces must be written as %20, because a mailto address does not read + as a space. The
    // subject holds one, so there is always something to find.
    EXPECT_TRUE(mail.toString(QUrl::FullyEncoded).contains(u"%20"));

    // A body holding the query's own separators stays one body.
    const QUrl tricky = AppDelegate::feedbackMailUrl(QStringLiteral("a@b.example"), QStringLiteral("x&subject=y?z #1"));
    EXPECT_EQ(QUrlQuery(tricky).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), u"x&subject=y?z #1");
    EXPECT_EQ(QUrlQuery(tricky).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), u"Varnolt Feedback");
    EXPECT_TRUE(AppDelegate::feedbackMailUrl(QString(), QStringLiteral("x")).isEmpty());

    // The settings are set back to empty by hand, so the addresses are not left for tests that run
    // later in the same process.
    UserSettings::productWebsite().set(QString());
    AppSettings::supportMailAddress().set(QString());
}
