/*
 * Tests the bezel toasts from their size and place through showing, stacking, fading and hiding to
 * the wording of errors. A test asks `ToastMessage` for a toast and then inspects the real windows
 * listed by `openWindows()`. That list is shared by the whole process, so the fixture deletes what
 * is left after each test, and tests that loop over cases call `TearDown` themselves between them.
 * Fades, timers and calls posted from other threads need the event loop, which is why the checks
 * on them wait with `runUntil` or `runFor`. The fixed coordinates rest on the offscreen platform's
 * 800 x 800 screen.
 */
#include "core/errors.h"
#include "core/uikitservices.h"
#include "editor/localizeviewmodel.h"
#include "formats/json/jsonfilereadeerror.h"
#include "formats/json/jsonflatten.h"
#include "formats/xml/xmlfilereadeerror.h"
#include "platform/runtime/queue.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "uikit/kitservices.h"
#include "uikit/toast/bezeltoastmessage.h"
#include "uikit/toast/bezeltoastwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace varnolt {
namespace {

class BezelToastTest : public ::testing::Test {
protected:
    // Also called by hand in the middle of tests, so it must be fit to run more than once and
    // leave no bezel behind.
    void TearDown() override
    {
        // Bezels a test left open (forever ones) go away so that the next starts from none.
        for (ToastWindow *window : ToastMessage::openWindows())
            delete window;
        // Checked without a pass of the event loop: deleting a window has to take it off the list
        // at once.
        ASSERT_TRUE(ToastMessage::openWindows().isEmpty());
    }

    // An ordinary error toast with a chosen life in seconds and a fade-out of 0.1 s, so that tests
    // can wait for its end.
    static ToastParameters quick(const QString &text, double seconds)
    {
        ToastParameters parameters = ToastMessage::errorParameters(text);
        parameters.timeToLive = ToastTimeToLive::exactly(seconds);
        parameters.fadeOutAnimationDuration = 0.1;
        return parameters;
    }
};

TEST_F(BezelToastTest, FrameFromSizeAndScreen)
{
    const QFont &font = ToastDefaults::messageFont();
    const QString longText = QStringLiteral("The file Localizable.strings could not be read: it is damaged");
    // The text's width rounded up plus 30 for the margins: a text 400.2 wide gives 431. The
    // assertion below makes sure that, whatever font is found, the result is well above the
    // minimum of 200; otherwise the long case would test nothing new.
    const int longWidth = int(std::ceil(QFontMetricsF(font).horizontalAdvance(longText))) + 30;
    ASSERT_GT(longWidth, 230);

    // 200 x 200 is the least size, and a longer text widens the bezel without making it taller.
    const struct {
        const char *name;
        ToastSize size;
        QSize expected;
    } sizes[] = {
        {"normal", ToastSize::normal(), {200, 200}},
        {"short text", ToastSize::auto_(QStringLiteral("Saved"), font), {200, 200}},
        {"empty text", ToastSize::auto_(QString(), font), {200, 200}},
        {"long text", ToastSize::auto_(longText, font), {longWidth, 200}},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bezelSize(c.size), c.expected);
    }

    ToastParameters parameters;
    parameters.size = ToastSize::normal();
    QScreen *screen = bezelScreen();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->geometry(), QRect(0, 0, 800, 800)) << "the offscreen platform's screen";
    // x is (800 - 200) / 2 = 300 and y is 800 - 140 - 200 = 460.
    EXPECT_EQ(bezelFrame(parameters, screen), QRect(300, 460, 200, 200)) << "140 above the bottom edge";
    // With no screen to measure, the bezel falls back to a fixed corner position.
    EXPECT_EQ(bezelFrame(parameters, static_cast<const QScreen *>(nullptr)), QRect(48, 48, 200, 200));
    // The same rule inside a rectangle that does not start at the origin: x is 100 + (600 - 200) /
    // 2 = 300, y is 50 + 500 - 140 - 200 = 210.
    EXPECT_EQ(bezelFrame(parameters, QRect(100, 50, 600, 500)), QRect(300, 210, 200, 200));
    parameters.size = ToastSize::auto_(longText, font);
    // The wider bezel stays centred on x = 400, and the whole-number division drops half a pixel:
    // a width of 431 starts at 400 - 215 = 185.
    EXPECT_EQ(bezelFrame(parameters, screen), QRect(400 - longWidth / 2, 460, longWidth, 200));
}

TEST_F(BezelToastTest, ALongMessageWrapsWithinTheWindowItShowsOver)
{
    // The program's window, narrower than the messages and centred on the 800-wide screen.
    QWidget main;
    // 170 + 460 / 2 = 400, the middle of the screen, so centring on the window and on the screen
    // give the same place here.
    main.setGeometry(170, 100, 460, 500);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect screen = bezelScreen()->geometry();

    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"sentence", QStringLiteral("The folder values-b+sr+Latn holds no strings.xml and no other resource file, so "
                                    "its language is left out of every group of this project until it has one")},
        {"path without spaces", QStringLiteral("/home/someone/src/thunderbird-android/legacy/ui/legacy/src/main/res/"
                                               "values-zh-rTW/strings_with_a_rather_long_name.xml")},
        {"Chinese", QString(QStringLiteral("本地化文件无法读取，请检查文件的编码和格式是否正确")).repeated(2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the case itself: on one line the text must be wider than the window, or no
        // wrapping would be needed.
        ASSERT_GT(bezelSize(ToastSize::auto_(c.text, ToastDefaults::messageFont())).width(), main.width()) << "the text fits";
        ToastMessage::error(c.text);
        ASSERT_EQ(ToastMessage::openWindows().size(), 1);
        ToastWindow *bezel = ToastMessage::openWindows().first();
        const QRect frame = bezel->geometry();
        EXPECT_LE(frame.width(), main.frameGeometry().width());
        EXPECT_GE(frame.width(), 200);
        // `QRect::center` rounds to whole pixels, so an odd and an even width can differ by one.
        EXPECT_LE(std::abs(frame.center().x() - main.frameGeometry().center().x()), 1) << "centred on the window";
        EXPECT_TRUE(screen.contains(frame));
        // `QRect::bottom` is top + height - 1, so the screen's 799 gives 659, the same as 460 +
        // 200 - 1 for a normal bezel. A taller bezel therefore grows upwards.
        EXPECT_EQ(frame.bottom(), screen.bottom() - 140) << "its bottom edge stays where every bezel's is";

        // Every character is there, in lines the label holds side to side and top to bottom.
        QLabel *message = bezel->bezelContentView()->messageLabel();
        const QString shown = message->text();
        // The line breaks are written into the label's text, which is what lets the checks below
        // measure line by line.
        EXPECT_GT(shown.count(u'\n'), 0);
        // A break may stand in for a space or fall inside a long path, so spaces and breaks are
        // dropped on both sides before comparing.
        EXPECT_EQ(QString(shown).remove(u'\n').remove(u' '), QString(c.text).remove(u' '));
        const QFontMetricsF metrics(message->font());
        for (const QString &line : shown.split(u'\n'))
            EXPECT_LE(metrics.horizontalAdvance(line), message->contentsRect().width()) << line.toStdString();
        // A label lower than its size hint would cut lines off at the top or bottom.
        EXPECT_GE(message->height(), message->sizeHint().height());
        EXPECT_TRUE(bezel->rect().contains(QRect(message->mapTo(bezel, QPoint(0, 0)), message->size())));

        // `c` is a reference into the array, so the pointer difference is the index of the case;
        // it would be meaningless if the loop copied the element.
        const QString path = test::saveScreenshot(bezel, QStringLiteral("bezel-long-message-%1").arg(&c - cases));
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        // Text drawn in the label's first and last line alike.
        const QRect label(message->mapTo(bezel, QPoint(0, 0)), message->size());
        const int line = int(metrics.lineSpacing());
        // The first line starts as many line heights above the label's bottom as there are lines:
        // two breaks make three lines, so with a line height of 20 it starts 60 above. The ink
        // count shows that glyphs were drawn there, not just that the text was set.
        EXPECT_GT(test::inkPixels(image, QRect(label.left(), label.bottom() - int(shown.count(u'\n') + 1) * line, label.width(), line)), 40);
        EXPECT_GT(test::inkPixels(image, QRect(label.left(), label.bottom() - line, label.width(), line)), 40);
        // The next case expects exactly one open window.
        TearDown();
    }

    // A window off the screen's centre: bezels long and short lie over it rather than jut out
    // at its side; one that lies over it already keeps the screen's centre.
    for (const QRect &place : {QRect(10, 100, 460, 500), QRect(330, 100, 460, 500), QRect(100, 100, 600, 500)}) {
        // A 200-wide bezel centred on the screen covers x 300 to 499. The first window ends near
        // 470 and the second starts near 330, so the bezel has to move left or right. The third
        // runs from 100 to about 700 and already holds it.
        main.setGeometry(place);
        // The new geometry may reach the window through the event loop, and a bezel placed before
        // that would be measured against the old one.
        ASSERT_TRUE(test::runUntil([&] { return main.geometry() == place; }, 1000));
        const QRect over = main.frameGeometry();
        for (const QString &text : {cases[0].text, QStringLiteral("Saved")}) {
            SCOPED_TRACE(text.toStdString());
            ToastMessage::error(text);
            ASSERT_EQ(ToastMessage::openWindows().size(), 1);
            const QRect frame = ToastMessage::openWindows().first()->geometry();
            EXPECT_GE(frame.left(), over.left());
            EXPECT_LE(frame.right(), over.right());
            // This is the only window of the three that contains the screen-centred place, so only
            // here is an exact x expected: (800 - 200) / 2.
            if (text == u"Saved" && place.width() == 600) {
                EXPECT_EQ(frame.left(), 300);
            }
            TearDown();
        }
    }
}

TEST_F(BezelToastTest, AWarningMadeBeforeTheMainWindowIsOnScreenShowsOverItOnceItIs)
{
    // At start the program's window is made where new windows are (the screen's corner), reads
    // the projects, which may warn, and only then goes to where it was left and shows.
    QMainWindow main;
    main.resize(460, 620);
    ASSERT_FALSE(main.isVisible());
    ToastMessage::warning(QStringLiteral("Language folders that name no language: values-nb-rNO, values-tr-rTR"));
    // Gives a toast that was merely posted the chance to appear, so that the empty list below
    // shows it is held back for the hidden window.
    QApplication::processEvents();
    EXPECT_TRUE(ToastMessage::openWindows().isEmpty()) << "nothing is shown apart from the window";

    // The move comes after the warning, so a position worked out when the warning was made would
    // miss the window.
    main.move(320, 90);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(test::runUntil([] { return ToastMessage::openWindows().size() == 1; }, 2000));
    ToastWindow *bezel = ToastMessage::openWindows().first();
    ASSERT_TRUE(bezel->isVisible());
    const QRect over = main.frameGeometry();
    const QRect frame = bezel->geometry();
    EXPECT_GE(frame.left(), over.left()) << frame.left() << " vs " << over.left();
    EXPECT_LE(frame.right(), over.right());

    // What the screen shows: the window, and the bezel over it.
    QImage screen(bezelScreen()->geometry().size(), QImage::Format_RGB32);
    screen.fill(Qt::darkGray);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&screen);
        painter.drawPixmap(over, main.grab());
        painter.drawPixmap(frame, bezel->grab());
    }
    screen.save(test::screenshotFolder() + QStringLiteral("/bezel-over-the-window-at-start.png"));
    TearDown();

    // A window already on screen takes its bezel at once.
    ToastMessage::warning(QStringLiteral("Saved"));
    // Checked straight after the call, without running the event loop.
    EXPECT_EQ(ToastMessage::openWindows().size(), 1);
}

TEST_F(BezelToastTest, WindowIsFixedClickThroughAndShowsItsIcon)
{
    // Built directly and not shown, so these checks depend on no timer or fade, and the window
    // goes away with the test.
    ToastWindow window(ToastMessage::warningParameters(QStringLiteral("Folder is missing")));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window.minimumSize(), QSize(200, 200));
    EXPECT_EQ(window.maximumSize(), QSize(200, 200));
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0))) << "corners are clipped";
    EXPECT_TRUE(window.mask().contains(QPoint(100, 100)));
    EXPECT_EQ(window.bezelContentView()->messageLabel()->text(), QStringLiteral("Folder is missing"));
    // `isHidden` is asked instead of `isVisible`, because a child of a window that was not shown
    // is invisible in either case.
    EXPECT_FALSE(window.bezelContentView()->imageView()->isHidden());

    ToastParameters plain = window.parameters();
    // A null icon hides the image view altogether, rather than leaving an empty one in the layout.
    plain.icon = QIcon();
    ToastWindow noIcon(plain);
    EXPECT_TRUE(noIcon.bezelContentView()->imageView()->isHidden());
}

TEST_F(BezelToastTest, ShowsFadesOutClosesAndCallsBackOnce)
{
    int callbacks = 0;
    ToastMessage::show(quick(QStringLiteral("Short"), 0.3), [&] { ++callbacks; });
    ASSERT_EQ(ToastMessage::openWindows().size(), 1);
    // The QPointer turns null when the window is deleted, which is how the wait below notices that
    // the bezel has closed.
    QPointer<ToastWindow> window = ToastMessage::openWindows().first();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QApplication::activeWindow() == window) << "a bezel never takes activation";
    // Full opacity is awaited first, so that a low value seen afterwards belongs to the fade-out
    // and not to the start.
    ASSERT_TRUE(test::runUntil([&] { return window->windowOpacity() == 1.0; }, 1000));

    bool faded = false;
    ASSERT_TRUE(test::runUntil([&] {
        // Sampled at each turn of the wait, since half opacity lasts only a moment. The window is
        // tested first because it may have been deleted since the turn before.
        faded = faded || (window && window->windowOpacity() < 0.5);
        return !window;
    }, 3000));
    EXPECT_TRUE(faded);
    EXPECT_TRUE(ToastMessage::openWindows().isEmpty());
    // Leaves time for a second callback to arrive before the count is read.
    test::runFor(100);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(BezelToastTest, HideRunsOnceAndForeverStays)
{
    int callbacks = 0;
    // With a life of 60 s, a bezel gone within 2 s can only have been closed by `hide`.
    ToastParameters parameters = quick(QStringLiteral("Twice"), 60);
    ToastMessage::show(parameters, [&] { ++callbacks; });
    ToastWindow *window = ToastMessage::openWindows().first();
    ToastMessage::hide(window);
    // The window still exists here, as the first call only starts the fade. The second must not
    // start another, or the callback would run twice.
    ToastMessage::hide(window);
    ASSERT_TRUE(test::runUntil([&] { return ToastMessage::openWindows().isEmpty(); }, 2000));
    test::runFor(50);
    EXPECT_EQ(callbacks, 1);

    parameters.timeToLive = ToastTimeToLive::forever_();
    ToastMessage::show(parameters, [&] { ++callbacks; });
    // Longer than the fade-out of these parameters, so an end wrongly started at showing would be
    // seen as a missing window or a lower opacity.
    test::runFor(600);
    ASSERT_EQ(ToastMessage::openWindows().size(), 1);
    EXPECT_TRUE(ToastMessage::openWindows().first()->isVisible());
    EXPECT_EQ(ToastMessage::openWindows().first()->windowOpacity(), 1.0);
}

TEST_F(BezelToastTest, TwoBezelsKeepTheirOwnTimers)
{
    QList<QString> hidden;
    ToastMessage::show(quick(QStringLiteral("first"), 0.2), [&] { hidden.append(QStringLiteral("first")); });
    test::runFor(100);
    // The first bezel is due at about 0.2 s and this one at about 0.7 s, both counted from the
    // start. Between the two the first must be gone while the second is still fully there, and the
    // order in `hidden` shows whose timer fired.
    ToastMessage::show(quick(QStringLiteral("second"), 0.6), [&] { hidden.append(QStringLiteral("second")); });
    EXPECT_EQ(ToastMessage::openWindows().size(), 2);
    ASSERT_TRUE(test::runUntil([&] { return hidden.size() == 1; }, 2000));
    EXPECT_EQ(hidden, QList<QString>{QStringLiteral("first")});
    ASSERT_EQ(ToastMessage::openWindows().size(), 1);
    EXPECT_TRUE(ToastMessage::openWindows().first()->isVisible());
    ASSERT_TRUE(test::runUntil([&] { return hidden.size() == 2; }, 2000));
    EXPECT_TRUE(ToastMessage::openWindows().isEmpty());
}

// The warnings of every project read at start come one after the other: each stays readable,
// none over another, all over the window.
TEST_F(BezelToastTest, BezelsShownTogetherDoNotHideEachOther)
{
    QMainWindow main;
    main.resize(900, 700);
    main.move(100, 60);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QStringList texts{QStringLiteral("NewPipe: Language folders that name no language: values-ace"),
                            QStringLiteral("Web: Language folders that repeat a language: pt_BR left out, pt-BR is read"),
                            QStringLiteral("Shop: Language folders that name no language: ua")};
    for (const QString &text : texts)
        ToastMessage::warning(text);
    QApplication::processEvents();
    const QList<ToastWindow *> shown = ToastMessage::openWindows();
    ASSERT_EQ(shown.size(), texts.size());
    // Compares each pair of bezels once.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i]->isVisible());
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << shown[i]->bezelContentView()->messageLabel()->text().toStdString() << " and "
                << shown[j]->bezelContentView()->messageLabel()->text().toStdString();
    }
    // One that comes once the others have gone takes the usual place again.
    QRect first;
    // Found by its text, because the order of `openWindows()` is not relied on. The beginning is
    // enough and still matches when the label's text has been broken into lines.
    for (ToastWindow *window : shown)
        if (window->bezelContentView()->messageLabel()->text().startsWith(u"NewPipe"))
            first = window->geometry();
    for (ToastWindow *window : shown)
        delete window;
    ToastMessage::warning(texts.first());
    ASSERT_EQ(ToastMessage::openWindows().size(), 1);
    // The same text gives the same size, so the whole rectangle can be compared and not only its
    // position.
    EXPECT_EQ(ToastMessage::openWindows().first()->geometry(), first);
}

// More bezels at once than the screen-filling window has room for above each other: the stack
// moves down into the room below it, and what still does not fit lies over the others at the
// top rather than above the edge, cut off.
TEST_F(BezelToastTest, BezelsShownTogetherStayInsideTheWindow)
{
    QMainWindow main;
    // The available area is 800 high at most and each bezel at least 200, so five of them cannot
    // all stand apart: they would need 1000.
    main.setGeometry(bezelScreen()->availableGeometry());
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    for (int i = 0; i < 5; ++i)
        ToastMessage::warning(QStringLiteral("Project %1: Language folders that name no language: ua").arg(i));
    QApplication::processEvents();
    ASSERT_EQ(ToastMessage::openWindows().size(), 5);
    int overlapping = 0;
    // Comparing the pointers counts each pair once and leaves out a window paired with itself.
    // Five windows make 10 pairs; two bezels that both lie over a third, for example, make 3
    // overlapping ones, the most allowed below.
    for (ToastWindow *a : ToastMessage::openWindows())
        for (ToastWindow *b : ToastMessage::openWindows())
            overlapping += a < b && a->geometry().intersects(b->geometry());
    EXPECT_LE(overlapping, 3) << "the first ones still apart";
    for (ToastWindow *window : ToastMessage::openWindows())
        EXPECT_TRUE(main.frameGeometry().contains(window->geometry()))
            << window->bezelContentView()->messageLabel()->text().toStdString() << " at y " << window->geometry().top();
}

// Bezels about a subject go when another one is shown, those about none stay; one fading out
// keeps no place, so the next takes the usual one.
TEST_F(BezelToastTest, BezelsAboutAnotherSubjectGoAndLeaveTheirPlace)
{
    QMainWindow main;
    main.setGeometry(bezelScreen()->availableGeometry());
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Sorted, so that the comparison does not depend on the order of the windows. Capitals sort
    // before small letters, which puts "Tusky" ahead of "disk" in the expected lists.
    auto open = [] {
        QStringList texts;
        for (ToastWindow *window : ToastMessage::openWindows())
            texts.append(window->parameters().messageText);
        texts.sort();
        return texts;
    };
    ToastMessage::warning(QStringLiteral("disk"));
    ToastMessage::warning(QStringLiteral("Tusky"), QStringLiteral("tusky-id"));
    ToastMessage::warning(QStringLiteral("outline"), QStringLiteral("outline-id"));
    ASSERT_EQ(open(), (QStringList{u"Tusky"_qs, u"disk"_qs, u"outline"_qs}));

    struct Step {
        const char *shown;
        QStringList left;
    };
    // The first step removes the outline bezel. Repeating the same subject changes nothing, and
    // the empty subject removes the Tusky one too, since that is about something else. "disk" was
    // shown without a subject and stays throughout.
    const Step steps[] = {
        {"tusky-id", {u"Tusky"_qs, u"disk"_qs}},
        {"tusky-id", {u"Tusky"_qs, u"disk"_qs}},
        {"", {u"disk"_qs}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.shown);
        ToastMessage::hideAllNotAbout(QString::fromLatin1(step.shown));
        // Hiding takes a fade, so the list is awaited instead of being read at once.
        EXPECT_TRUE(test::runUntil([&] { return open() == step.left; }, 2000)) << open().join(u',').toStdString();
    }

    // The usual height on the screen, where a bezel fades out.
    const int usual = ToastMessage::openWindows().first()->geometry().top();
    // Clears the usual place, so that the Tusky bezel shown next takes it.
    delete ToastMessage::openWindows().first();
    ToastMessage::warning(QStringLiteral("Tusky"), QStringLiteral("tusky-id"));
    // No events run between this call and the next warning, so the Tusky bezel is still on its way
    // out when the new one is placed.
    ToastMessage::hideAllNotAbout(QStringLiteral("outline-id"));
    ToastMessage::warning(QStringLiteral("outline"), QStringLiteral("outline-id"));
    QApplication::processEvents();
    const QList<ToastWindow *> shown = ToastMessage::openWindows();
    // The fading bezel may still be in the list, so the new one is picked by its subject instead
    // of by position.
    const auto outline = std::find_if(shown.begin(), shown.end(), [](ToastWindow *window) {
        return window->parameters().subject == u"outline-id"_qs;
    });
    ASSERT_NE(outline, shown.end());
    // Had the fading bezel kept its place, the new one would have been stacked away from it, at
    // another height.
    EXPECT_EQ((*outline)->geometry().top(), usual);
}

TEST_F(BezelToastTest, WorkersPostAndNeverWaitForTheMainThread)
{
    // The call returns before the main loop has run; the bezel appears afterwards.
    std::thread worker([] { ToastMessage::error(QStringLiteral("From a worker")); });
    // The main thread blocks here and handles no events. If the worker's call waited for the main
    // thread, neither would go on and the test would hang.
    worker.join();
    EXPECT_TRUE(ToastMessage::openWindows().isEmpty());
    ASSERT_TRUE(test::runUntil([] { return ToastMessage::openWindows().size() == 1; }, 2000));
    EXPECT_EQ(ToastMessage::openWindows().first()->parameters().messageText, QStringLiteral("From a worker"));

    // A worker the main thread waits for (a flush at quit) finishes.
    std::atomic<bool> done = false;
    std::thread flusher([&] {
        ToastMessage::show(makeError<SystemError>(QStringLiteral("disk full")));
        done = true;
    });
    // The same wait for the call that takes an `Error`; `done` is set only after that call has
    // returned.
    flusher.join();
    EXPECT_TRUE(done);
    // Two, because the bezel of the first worker is still open.
    ASSERT_TRUE(test::runUntil([] { return ToastMessage::openWindows().size() == 2; }, 2000));
}

/// A file of a project that could not be read, as the readers report it: its message names
/// the file, which helps the user more than a network text.
class UnreadableFileError final : public AppError {
public:
    QString message() const override { return QStringLiteral("strings.xml: not valid XML at line 3"); }
    // This choice lets the error's own text reach the user. The plain system error in the table
    // below is shown with the general request text instead.
    ToastWording toastWording() const override { return ToastWording::ownMessage; }
};

TEST_F(BezelToastTest, ErrorsAreWordedByTheirKind)
{
    const QString requestFail = QStringLiteral("Request failed, please try again later");
    const BookErrorCode duplicate(BookErrorCode::Case::localizeFolderDuplicate, QStringLiteral("/p/fr.lproj"));
    // An empty `text` means that no bezel may appear at all, which is not the same as an unknown
    // error: the null one still gets the general text. A save failure shows the last two parts of
    // its path and the cause, so "/p/en.lproj/Localizable.strings" becomes
    // "en.lproj/Localizable.strings: disk full", although the same kind of cause on its own would
    // be replaced by the general text.
    const struct {
        const char *name;
        Error error;
        std::optional<QString> text;
    } cases[] = {
        {"cancel shows nothing", makeError<BookError>(BookError::cancel()), std::nullopt},
        {"business error", makeError<BookError>(BookError::business(duplicate)), duplicate.message()},
        {"timeout", makeError<BookError>(BookError::timeout()), BookError::timeout().message()},
        {"system error", makeError<SystemError>(QStringLiteral("ENOSPC")), requestFail},
        {"save failure names the file", makeError<FileSaveError>(QStringLiteral("/p/en.lproj/Localizable.strings"), makeError<SystemError>(QStringLiteral("disk full"))),
         QStringLiteral("en.lproj/Localizable.strings: disk full")},
        {"unreadable file", makeError<UnreadableFileError>(), QStringLiteral("strings.xml: not valid XML at line 3")},
        {"Android reader", makeError<XMLFileReadeError>(XMLFileReadeError::Case::langFolderEmpty),
         XMLFileReadeError(XMLFileReadeError::Case::langFolderEmpty).message()},
        {"JSON syntax", makeError<JSONSyntaxError>(ParseError{QStringLiteral("unexpected end"), 3, 7}),
         JSONSyntaxError(ParseError{QStringLiteral("unexpected end"), 3, 7}).message()},
        {"JSON top level", makeError<JSONFileReadeError>(JSONFileReadeError::Case::notValidJSONObject),
         JSONFileReadeError(JSONFileReadeError::Case::notValidJSONObject).message()},
        {"null", Error(), requestFail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Tests the wording by itself first; what follows checks that the shown label carries the
        // same text.
        EXPECT_EQ(ToastMessage::errorText(c.error), c.text);
        ToastMessage::show(c.error);
        if (c.text) {
            ASSERT_EQ(ToastMessage::openWindows().size(), 1);
            EXPECT_EQ(ToastMessage::openWindows().first()->bezelContentView()->messageLabel()->text(), *c.text);
        } else {
            EXPECT_TRUE(ToastMessage::openWindows().isEmpty());
        }
        // Keeps the count of one window true for the next case.
        TearDown();
    }
}

TEST_F(BezelToastTest, KitServicesShowTheModelsErrorsAndFindAssets)
{
    // Puts the real services behind `uiKitServices()`, through which the model code shows its
    // errors and finds its images.
    KitServices::install();
    ASSERT_TRUE(dynamic_cast<KitServices *>(uiKitServices().get()));
    showErrorToast(makeError<SystemError>(QStringLiteral("scan failed")));
    ASSERT_EQ(ToastMessage::openWindows().size(), 1);
    EXPECT_EQ(ToastMessage::openWindows().first()->parameters().messageText, QStringLiteral("Request failed, please try again later"));
    EXPECT_EQ(imageAsset(QStringLiteral("icon-error")).path, QStringLiteral(":/assets/icon-error.svg"));
    // Here an unknown name gives an empty result, so the caller can decide what to do about it.
    EXPECT_FALSE(uiKitServices()->findImageAsset(QStringLiteral("no-such-asset")));
    // The services are shared by the process; taking them out again keeps later tests from getting
    // them.
    setUiKitServices(nullptr);
}

TEST_F(BezelToastTest, Screenshots)
{
    // Latin, Chinese and Japanese text and emoji, which one font rarely covers, so drawing them
    // also relies on fallback fonts.
    const QStringList texts = {QStringLiteral("Localizable.strings: disk full"), QStringLiteral("本地化文件无法读取 · 翻訳"),
                               QStringLiteral("Saved 🎉 Warning ⚠️ 🌍")};
    int index = 0;
    for (const QString &text : texts) {
        for (bool warning : {false, true}) {
            ToastWindow window(warning ? ToastMessage::warningParameters(text) : ToastMessage::errorParameters(text));
            // The kind and the index together keep the file names apart; the index moves on once
            // per text, after both kinds are saved.
            const QString path = test::saveScreenshot(&window, QStringLiteral("bezel-%1-%2").arg(warning ? u"warning" : u"error").arg(index));
            const QImage image(path);
            ASSERT_FALSE(image.isNull());
            // The message is drawn whole inside the bezel, and so is the icon.
            QLabel *message = window.bezelContentView()->messageLabel();
            EXPECT_EQ(message->text(), text);
            EXPECT_TRUE(window.rect().contains(QRect(message->mapTo(&window, QPoint(0, 0)), message->size())));
            // A label may be narrower than its hint only when the bezel leaves no more room. In a
            // window 200 wide, a hint of 150 asks for 150 and a hint of 260 for 180.
            EXPECT_GE(message->width(), std::min(message->sizeHint().width(), window.width() - 20)) << text.toStdString();
            // Geometry alone would also pass for a label that paints nothing, so drawn pixels are
            // counted for the text and then for the icon.
            EXPECT_GT(test::inkPixels(image, &window, message), 60) << "no text drawn: " << text.toStdString();
            EXPECT_GT(test::inkPixels(image, &window, window.bezelContentView()->imageView()), 30);
        }
        ++index;
    }
}

} // namespace
} // namespace varnolt
