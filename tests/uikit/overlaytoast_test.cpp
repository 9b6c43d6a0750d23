/*
 * Checks toasts from the call that shows them to the removal of their layers, mostly by polling
 * the event loop, since they animate and close on timers. A Toast holds a view model with the
 * configuration and a shown flag, plus a list of layers; the helpers find the layer still attached
 * to a window and, through its modifier, the view that draws the card. Most tests wait for that
 * view to come to rest before they measure, click or grab it, because geometry and pixels change
 * while it moves. Others look at views, the spinner and the drawn marks on their own, without a
 * Toast. The last test saves screenshots in a light and a dark window.
 */
#include "gallery.h"
#include "screenshots.h"
#include "support/eventloop.h"
#include "uikit/toast/activityindicator.h"
#include "uikit/toast/animatedmarks.h"
#include "uikit/toast/overlaytoastmodifier.h"
#include "uikit/toast/toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace varnolt {
namespace {

using AlertType = OverlayToast::AlertType;

// A window with a button in its lower left corner, where no toast ever goes.
struct Host {
    // The window owns the button through Qt's parent link, so nothing deletes `button` by hand.
    QWidget window;
    QPushButton *button;
    Host()
    {
        window.resize(480, 320);
        window.setAutoFillBackground(true);
        button = new QPushButton(QStringLiteral("Under"), &window);
        // Covers x 10 to 109 and y 130 to 159, so its centre is (59, 144), the point
        // ClicksBesideTheToastReachTheWindowsControls clicks through to.
        button->setGeometry(10, 130, 100, 30);
        window.show();
    }
};

// The live layer's modifier and its toast view.
OverlayToastModifier *liveModifier(Toast &toast)
{
    // The list can hold layers that are already deleted (null) or taken out of their window (no
    // parent), as happens to a replaced toast; the first one still attached is the live one.
    for (const QPointer<ToastWrapper> &view : toast.toastViews()) {
        if (view && view->parentWidget())
            return view->modifier();
    }
    return nullptr;
}

// Returns null when no layer is attached, so callers that dereference the result wait for the
// toast first.
OverlayToastView *shownView(Toast &toast)
{
    OverlayToastModifier *modifier = liveModifier(toast);
    return modifier ? modifier->toastView() : nullptr;
}

// Waits until the toast has come in and rests where it belongs.
bool waitUntilResting(Toast &toast)
{
    // The modifier is fetched anew on every poll because a layer can be replaced or deleted
    // meanwhile. Being settled is not enough by itself: the view must also be visible and sit
    // exactly at its resting geometry.
    return test::runUntil([&] {
        OverlayToastModifier *modifier = liveModifier(toast);
        return modifier && modifier->isSettled() && modifier->toastView()->geometry() == modifier->restingGeometry()
            && modifier->toastView()->isVisible();
    });
}

// Clicks through the window, so that Qt picks the widget under the point as for a user.
void clickWindowAt(QWidget &window, QPoint position)
{
    // windowHandle() is null until the native window exists, so the window must have been shown
    // before this is called.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, position);
}

// Aims at the middle of the card rather than of the view, and returns window coordinates for
// clickWindowAt(). The toast must be showing, since the view is not checked for null.
QPoint toastCentre(Toast &toast, QWidget &window)
{
    OverlayToastView *view = shownView(toast);
    return view->mapTo(&window, view->cardRect().center());
}

TEST(OverlayToastTest, WithoutHostOrActiveWindowOnlyTheConfigurationChanges)
{
    // With an active window a null host would not mean "nowhere":
    // ToastsSitWhereTheirLayoutPutsThem relies on that fallback. The precondition is therefore
    // asserted first.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    Toast toast;
    toast.show(ToastKind::warning, nullptr, QStringLiteral("Nothing to show on"), {}, 0.2);
    EXPECT_EQ(toast.viewModel().configuration.title, QStringLiteral("Nothing to show on"));
    EXPECT_EQ(toast.viewModel().configuration.alertType.color, StandardColor::orange());
    EXPECT_TRUE(toast.toastViews().isEmpty());
    // Gives a toast that would appear with a delay the time to do so before the flag is read.
    test::runFor(50);
    EXPECT_FALSE(toast.viewModel().showToast());
}

TEST(OverlayToastTest, ShowGivesAHudInTheKindsSymbolAndColour)
{
    const struct {
        ToastKind kind;
        const char *symbol;
        QColor color;
    } cases[] = {{ToastKind::success, "bell.badge.fill", StandardColor::green()},
                 {ToastKind::error, "bell.badge.fill", StandardColor::red()},
                 {ToastKind::info, "bell.badge.fill", StandardColor::blue()},
                 {ToastKind::warning, "exclamationmark.triangle.fill", StandardColor::orange()}};
    Host host;
    // Declared after the host and so destroyed before it, while the window its layers sit in still
    // exists.
    Toast toast;
    for (const auto &c : cases) {
        // One Toast serves all four kinds, so each show() replaces the one before. Ten seconds is
        // long enough for the close timer to be still pending when hasPendingClose() is checked
        // below.
        toast.show(c.kind, &host.window, QStringLiteral("Saved"), {}, 10);
        const ToastConfiguration &configuration = toast.viewModel().configuration;
        EXPECT_EQ(configuration.displayMode, OverlayToast::DisplayMode::hud());
        EXPECT_EQ(configuration.dismissMode, OverlayToast::DismissMode::automatic);
        EXPECT_EQ(configuration.alertType, AlertType::systemImage(QString::fromLatin1(c.symbol), c.color));
        EXPECT_EQ(configuration.alertStyle, ToastConfiguration::defaultConfiguration().alertStyle);
        EXPECT_EQ(configuration.offsetY, 15);
        ASSERT_TRUE(waitUntilResting(toast));
        EXPECT_TRUE(liveModifier(toast)->hasPendingClose());
    }
    // The warning (the last one) has its icon drawn in orange.
    OverlayToastView *view = shownView(toast);
    const QImage image = view->grab().toImage();
    int orange = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Accepts red above 230, green from 125 to 173 (0x95 is 149, give or take 24) and blue
            // below 40, which leaves room for smoothed edges.
            if (pixel.red() > 230 && std::abs(pixel.green() - 0x95) < 25 && pixel.blue() < 40)
                ++orange;
        }
    }
    // Asks for a fair number of matching pixels, so that a few stray ones on an edge do not pass
    // for an icon.
    EXPECT_GT(orange, 40);
    toast.dismiss();
}

TEST(OverlayToastTest, AHudClosesByItselfAndItsCompletionRemovesTheLayers)
{
    Host host;
    Toast toast;
    toast.show(ToastKind::success, &host.window, QStringLiteral("Done"), {}, 0.2);
    ASSERT_EQ(toast.toastViews().size(), 1);
    QPointer<ToastWrapper> layer = toast.toastViews().first();
    // The flag starts out false, so it must be seen to turn true first; otherwise the next wait
    // would succeed before the toast had appeared.
    ASSERT_TRUE(test::runUntil([&] { return toast.viewModel().showToast(); }));
    ASSERT_TRUE(test::runUntil([&] { return !toast.viewModel().showToast(); }, 2000));
    ASSERT_TRUE(test::runUntil([&] { return toast.toastViews().isEmpty(); }, 2000));
    // The list can be empty before the layer object itself is deleted, so the deletion gets a wait
    // of its own.
    EXPECT_TRUE(test::runUntil([&] { return layer.isNull(); }));
}

TEST(OverlayToastTest, ASecondToastReplacesTheFirstAndLastsItsOwnDuration)
{
    // Durations long enough that a loaded machine's slow animation frames cannot outlast them.
    Host host;
    Toast toast;
    // One clock covers both toasts. The first would end about 2000 ms after it starts; the second
    // starts at 1000 ms or later and so ends at about 3000 ms or later. Looking at 2200 ms tells
    // whether the first toast's timer wrongly closes the second.
    QElapsedTimer clock;
    clock.start();
    toast.show(ToastKind::info, &host.window, QStringLiteral("First"), {}, 2.0);
    ASSERT_TRUE(waitUntilResting(toast));
    test::runUntil([&] { return clock.elapsed() >= 1000; });
    QPointer<ToastWrapper> first = toast.toastViews().first();
    const qint64 secondStart = clock.elapsed();
    toast.show(ToastKind::success, &host.window, QStringLiteral("Second"), {}, 2.0);
    // The first layer leaves the window at once.
    ASSERT_TRUE(first);
    // The replaced layer still exists at this point, but it has lost its parent and is hidden,
    // which is why liveModifier() passes over it.
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_FALSE(first->isVisible());
    // Past the first toast's own end the second is still there...
    test::runUntil([&] { return clock.elapsed() >= 2200; });
    // If a slow machine gets here 1900 ms or more after the second start, the second toast may
    // rightly be closing, and its absence would prove nothing.
    ASSERT_LT(clock.elapsed(), secondStart + 1900) << "the machine is too slow for this timing";
    EXPECT_TRUE(toast.viewModel().showToast());
    ASSERT_NE(shownView(toast), nullptr);
    EXPECT_EQ(shownView(toast)->toast().title, QStringLiteral("Second"));
    // ...and it goes after its own duration, removing the layers.
    EXPECT_TRUE(test::runUntil([&] { return !toast.viewModel().showToast(); }, 4000));
    // Allows 100 ms below the nominal 2000 ms, so small timer differences do not fail the test,
    // while a close on the first toast's schedule would.
    EXPECT_GE(clock.elapsed(), secondStart + 1900);
    EXPECT_TRUE(test::runUntil([&] { return toast.toastViews().isEmpty(); }, 4000));
}

TEST(OverlayToastTest, ABannerWithoutAutoDismissStaysUntilClicked)
{
    Host host;
    Toast toast;
    // The final false turns automatic dismissal off, so the 0.15 s duration must have no effect.
    toast.showBanner(ToastKind::warning, &host.window, QStringLiteral("Keep this"), QStringLiteral("until clicked"), 0.15,
                     false);
    EXPECT_EQ(toast.viewModel().configuration.dismissMode, OverlayToast::DismissMode::button);
    EXPECT_EQ(toast.viewModel().configuration.offsetY, 0);
    ASSERT_TRUE(waitUntilResting(toast));
    // Twice the banner's duration: a close timer, had one been started, would have fired by now.
    test::runFor(300);
    ASSERT_TRUE(toast.viewModel().showToast());
    ASSERT_NE(shownView(toast), nullptr);
    clickWindowAt(host.window, toastCentre(toast, host.window));
    // The flag falls during the click itself, while the layers go later, once the view has left.
    EXPECT_FALSE(toast.viewModel().showToast());
    EXPECT_TRUE(test::runUntil([&] { return toast.toastViews().isEmpty(); }, 2000));
}

TEST(OverlayToastTest, TheLoadingBoxIgnoresTimeAndClicksAndGoesWithDismiss)
{
    Host host;
    Toast toast;
    // Fills in the configuration by hand and calls present(), the path for a toast that show() and
    // showBanner() do not build.
    toast.viewModel().configuration = ToastConfiguration::loading();
    // A short duration is set on purpose so that the check below means something: the modifier
    // must report 0 in its place.
    toast.viewModel().configuration.duration = 0.1;
    toast.present(&host.window);
    ASSERT_TRUE(waitUntilResting(toast));
    test::runFor(250);
    clickWindowAt(host.window, toastCentre(toast, host.window));
    test::runFor(50);
    EXPECT_TRUE(toast.viewModel().showToast());
    EXPECT_FALSE(liveModifier(toast)->tapToDismiss());
    EXPECT_EQ(liveModifier(toast)->duration(), 0);
    // A guarded pointer, because dismiss() may delete the view; the last check passes whether the
    // view is gone or merely hidden.
    QPointer<OverlayToastView> view = shownView(toast);
    toast.dismiss();
    EXPECT_FALSE(toast.viewModel().showToast());
    // dismiss() empties the list before it returns, so there is no wait here, unlike after a click
    // or a timed close.
    EXPECT_TRUE(toast.toastViews().isEmpty());
    EXPECT_FALSE(view && view->isVisible());
}

TEST(OverlayToastTest, DismissWithNothingShownOnlyClearsTheFlag)
{
    Toast toast;
    // The signal is expected once even though no toast was up, and its first argument carries the
    // new value of the flag.
    QSignalSpy changes(&toast.viewModel(), &ToastViewModel::showToastChanged);
    toast.dismiss();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes.first().first().toBool());
    EXPECT_TRUE(toast.toastViews().isEmpty());
}

// The program's one toast outlives every window: a layer it still lists when the program ends
// goes with it, before the application takes widgets down.
TEST(OverlayToastTest, AProgramEndsCleanlyWhileTheSharedToastStillHasLayers)
{
    // What happens while a process shuts down can only be seen from outside, so a separate program
    // does it and its exit is examined.
    QProcess program;
    program.start(QStringLiteral(TOAST_AT_QUIT), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    // A crash during shutdown gives CrashExit instead of NormalExit; the program's error output is
    // added to the message to help find the cause.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(OverlayToastTest, ADurationOfZeroStays)
{
    Host host;
    Toast toast;
    toast.show(ToastKind::success, &host.window, QStringLiteral("Stays"), {}, 0);
    ASSERT_TRUE(waitUntilResting(toast));
    // Zero means no close is scheduled at all, rather than one that fires immediately.
    EXPECT_FALSE(liveModifier(toast)->hasPendingClose());
    test::runFor(300);
    EXPECT_TRUE(toast.viewModel().showToast());
    // A click on the toast closes it.
    clickWindowAt(host.window, toastCentre(toast, host.window));
    EXPECT_FALSE(toast.viewModel().showToast());
}

TEST(OverlayToastTest, ClicksBesideTheToastReachTheWindowsControls)
{
    Host host;
    Toast toast;
    // The second pass presents the loading box while the HUD is still up, so it also replaces it.
    for (bool loading : {false, true}) {
        if (loading) {
            toast.viewModel().configuration = ToastConfiguration::loading();
            toast.present(&host.window);
        } else {
            toast.show(ToastKind::info, &host.window, QStringLiteral("Over the window"), {}, 0);
        }
        ASSERT_TRUE(waitUntilResting(toast));
        // Made anew in each pass, so the expected count is one click both times.
        QSignalSpy clicks(host.button, &QPushButton::clicked);
        clickWindowAt(host.window, host.button->geometry().center());
        EXPECT_EQ(clicks.size(), 1) << (loading ? "loading box" : "HUD");
        // A click beside the card must not count as a click on it and close the toast.
        EXPECT_TRUE(toast.viewModel().showToast());
    }
    toast.dismiss();
}

TEST(OverlayToastTest, ToastsSitWhereTheirLayoutPutsThem)
{
    QMainWindow window;
    auto *central = new QWidget;
    central->setAutoFillBackground(true);
    window.setCentralWidget(central);
    window.resize(520, 360);
    window.show();
    window.activateWindow();
    // The toasts below name no host and so depend on this window being active, which the window
    // system may grant only after a while.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Toast toast;

    // No host given: the active main window's central widget.
    toast.show(ToastKind::success, nullptr, QStringLiteral("Top"), {}, 0);
    ASSERT_TRUE(waitUntilResting(toast));
    OverlayToastView *hud = shownView(toast);
    EXPECT_EQ(hud->window(), &window);
    // cardRect() is in the view's own coordinates; mapping its corner to the central widget makes
    // it comparable with that widget's size.
    const QRect hudCard(hud->mapTo(central, hud->cardRect().topLeft()), hud->cardRect().size());
    // 15 is the HUD's offsetY, so the card's top edge lies that far below the top of the central
    // widget.
    EXPECT_EQ(hudCard.top(), 15);
    // One pixel of slack, since whole-number centres are rounded when a width is odd or even.
    EXPECT_NEAR(hudCard.center().x(), central->width() / 2, 1);
    EXPECT_GE(hudCard.height(), 50);

    toast.showBanner(ToastKind::info, nullptr, QStringLiteral("Bottom"), {}, 0);
    ASSERT_TRUE(waitUntilResting(toast));
    OverlayToastView *banner = shownView(toast);
    const QRect bannerCard(banner->mapTo(central, banner->cardRect().topLeft()), banner->cardRect().size());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so 1 is added to get
    // the edge that is compared.
    EXPECT_EQ(bannerCard.bottom() + 1, central->height() - OverlayToastView::padding);

    toast.viewModel().configuration = ToastConfiguration::loading();
    // Without an offset the box must sit in the exact middle, which the two checks below compare
    // against.
    toast.viewModel().configuration.offsetY = 0;
    toast.present();
    ASSERT_TRUE(waitUntilResting(toast));
    OverlayToastView *box = shownView(toast);
    const QRect boxCard(box->mapTo(central, box->cardRect().topLeft()), box->cardRect().size());
    EXPECT_NEAR(boxCard.center().x(), central->width() / 2, 1);
    EXPECT_NEAR(boxCard.center().y(), central->height() / 2, 1);
    toast.dismiss();
}

TEST(OverlayToastTest, TheHostLooksBareAgainOnceTheToastHasGone)
{
    Host host;
    // Taken before any toast exists, as the reference for the comparisons below.
    const QImage bare = host.window.grab().toImage();
    Toast toast;
    toast.show(ToastKind::error, &host.window, QStringLiteral("Failed"), {}, 0.8);
    ASSERT_TRUE(waitUntilResting(toast));
    EXPECT_NE(host.window.grab().toImage(), bare);
    ASSERT_TRUE(test::runUntil([&] { return toast.toastViews().isEmpty(); }, 2000));
    test::runFor(20); // let the deferred deletions run
    // Demands equality pixel by pixel, so a leftover layer or effect on the window would be
    // noticed.
    EXPECT_EQ(host.window.grab().toImage(), bare);
}

TEST(OverlayToastTest, EmptyTitlesAreLaidOutByHudAndBannerButNotByTheAlertBox)
{
    // Builds a view for one mode and title and returns its whole card size for a 600 × 400 area,
    // without showing it. The title is optional because "no title" and "an empty title" are
    // different cases.
    auto width = [](OverlayToast::DisplayMode mode, std::optional<QString> title) {
        OverlayToast toast;
        toast.displayMode = mode;
        toast.type = AlertType::systemImage(QStringLiteral("checkmark"), StandardColor::green());
        toast.title = title;
        OverlayToastView view(toast);
        return view.cardSize(QSize(600, 400));
    };
    const QSize hudNone = width(OverlayToast::DisplayMode::hud(), std::nullopt);
    const QSize hudEmpty = width(OverlayToast::DisplayMode::hud(), QString());
    // An empty string still takes a place in the HUD's row and makes it 16 wider than no title at
    // all; in the two modes checked next the sizes are equal.
    EXPECT_EQ(hudEmpty.width(), hudNone.width() + 16) << "the empty title's column and its spacing";
    EXPECT_EQ(width(OverlayToast::DisplayMode::alert(), QString()), width(OverlayToast::DisplayMode::alert(), std::nullopt));
    const auto banner = OverlayToast::DisplayMode::banner(OverlayToast::BannerAnimation::slide);
    EXPECT_EQ(width(banner, QString()), width(banner, std::nullopt));
    EXPECT_GT(width(banner, std::nullopt).height(), 26 + 2 * OverlayToastView::padding - 1);
    // An icon type's alert box is held to 175 × 175; a loading box is not framed.
    EXPECT_EQ(width(OverlayToast::DisplayMode::alert(), QStringLiteral("Saved")), QSize(175, 175));
}

TEST(OverlayToastTest, ANamedImageKeepsItsColoursInTheAlertBoxAndIsTintedElsewhere)
{
    // Renders a view in the given mode with blue as the image's colour and counts the nearly pure
    // blue pixels. A tinted image yields many; one drawn in its own colours yields none.
    auto bluePixels = [](OverlayToast::DisplayMode mode) {
        OverlayToast toast;
        toast.displayMode = mode;
        toast.type = AlertType::image(QStringLiteral("icon-error"), QColor(0, 0, 255));
        toast.style = ToastConfiguration::defaultConfiguration().alertStyle;
        OverlayToastView view(toast);
        // The view has no host to lay it out here, so it is told the space it may use before it is
        // grabbed.
        view.setAvailableSize(QSize(400, 300));
        const QImage image = view.grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The comparison is a bool and adds 1 or 0.
                count += pixel.blue() > 200 && pixel.red() < 60 && pixel.green() < 60;
            }
        }
        return count;
    };
    EXPECT_EQ(bluePixels(OverlayToast::DisplayMode::alert()), 0);
    EXPECT_GT(bluePixels(OverlayToast::DisplayMode::hud()), 20);
    EXPECT_GT(bluePixels(OverlayToast::DisplayMode::banner(OverlayToast::BannerAnimation::pop)), 20);
}

TEST(ActivityIndicatorTest, DotsRestAtTheTopCentreOfTheLargestSquare)
{
    ActivityIndicator spinner;
    const struct {
        QSize frame;
        QPointF centre;
    } cases[] = {{QSize(30, 30), QPointF(15, 15)}, {QSize(90, 30), QPointF(45, 15)}};
    for (const auto &c : cases) {
        spinner.resize(c.frame);
        const QList<ActivityIndicator::Dot> dots = spinner.dots();
        ASSERT_EQ(dots.size(), 5);
        for (int i = 0; i < 5; ++i) {
            // Gives 6, 4.8, 3.6, 2.4 and 1.2 for the five dots.
            EXPECT_NEAR(dots[i].diameter, 6 * (1 - i / 5.0), 1e-9) << i;
            EXPECT_NEAR(dots[i].centre.x(), c.centre.x(), 1e-9) << i;
            // The dots rest 12 above the middle. With the middle at 15, the first dot, of radius
            // 3, just touches the top edge: 15 - 12 - 3 = 0.
            EXPECT_NEAR(dots[i].centre.y(), c.centre.y() - 12, 1e-9) << i;
        }
    }
    EXPECT_FALSE(spinner.isAnimating());
    // Shown, the dots turn on radius 12, each on its own curve, back at the top after a turn.
    spinner.resize(30, 30);
    spinner.show();
    ASSERT_TRUE(spinner.isAnimating());
    // Halfway through a turn the dots have spread out because their curves differ, yet their
    // distance from the middle must still be 12.
    const QList<ActivityIndicator::Dot> half = spinner.dots(0.75);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(QLineF(half[i].centre, QPointF(15, 15)).length(), 12, 1e-6);
    EXPECT_NE(half[0].centre, half[4].centre);
    EXPECT_NEAR(ActivityIndicator::curve(2, 0), 0, 1e-6);
    EXPECT_NEAR(ActivityIndicator::curve(2, 1), 1, 1e-6);
    const QList<ActivityIndicator::Dot> end = spinner.dots(1.4999);
    // Just before the turn ends the sizes have changed places: dot 4 has grown from 1.2 to 6 and
    // dot 0 has shrunk from 6 to 1.2.
    EXPECT_NEAR(end[4].diameter, 6, 0.05);
    EXPECT_NEAR(end[0].diameter, 1.2, 0.05);
}

// The stroke's width across a diagonal of the cross, measured on a grab.
double strokeWidth(int size)
{
    AnimatedXmark mark(Qt::black, size);
    // Sets the cross to fully drawn at once, so no animation has to run.
    mark.setPercentage(1);
    mark.setAttribute(Qt::WA_TranslucentBackground);
    QImage image(mark.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren leaves out the window background, which would otherwise fill the transparent
    // image and make every sample opaque.
    mark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int m = AnimatedMark::capMargin(size);
    // A quarter of the way down the diagonal, away from the middle where the two strokes cross.
    // For size 50 that is 12.5 in from the margin on both axes.
    const QPointF onLine(m + size * 0.25, m + size * 0.25);
    // A vector of length 1 at right angles to the diagonal. It runs parallel to the other stroke,
    // so the samples do not cross that one.
    const QPointF across(M_SQRT1_2, -M_SQRT1_2);
    double covered = 0;
    for (double t = -size / 4.0; t <= size / 4.0; t += 0.05) {
        const QPointF p = onLine + across * t;
        // Each step of 0.05 adds its length times the opacity found there, so a solid stretch 6
        // wide sums to about 6. For size 50, t runs from -12.5 to 12.5.
        covered += image.pixelColor(p.toPoint()).alphaF() * 0.05;
    }
    return covered;
}

TEST(AnimatedMarkTest, LineWidthIsAnEighthOfTheSizeInWholePoints)
{
    // 50 / 8 is 6.25 and 20 / 8 is 2.5; both are cut down to the whole number.
    EXPECT_EQ(AnimatedMark::lineWidth(50), 6);
    EXPECT_EQ(AnimatedMark::lineWidth(20), 2);
    // The tolerance covers the soft edges of the stroke and the rounding of each sample to a whole
    // pixel.
    EXPECT_NEAR(strokeWidth(50), 6, 1.0);
    EXPECT_NEAR(strokeWidth(20), 2, 1.0);
    // Undrawn at first, drawn on once shown.
    AnimatedCheckmark check(Qt::black, 50);
    EXPECT_EQ(check.percentage(), 0);
    check.show();
    EXPECT_TRUE(test::runUntil([&] { return check.percentage() == 1; }, 3000));
}

TEST(OverlayToastTest, ScreenshotsInLightAndDark)
{
    // Light and dark side by side, so that both animate at once.
    Host hosts[2];
    // Declared after the hosts, so the toasts are destroyed while their windows still exist.
    Toast toasts[2];
    hosts[1].window.setPalette(gallery::darkPalette());
    for (Host &host : hosts) // like the editor table, so that the blurred loading box shows
        host.window.setBackgroundRole(QPalette::Base);
    const QStringList texts = gallery::sampleTexts();
    // Presents the same toast in both windows and saves one picture of each once they are still.
    // An ASSERT that fails in here leaves the lambda only, so the test goes on with the next
    // toast.
    auto shoot = [&](const std::function<void(Toast &, QWidget *)> &present, const QString &name) {
        for (int i = 0; i < 2; ++i)
            present(toasts[i], &hosts[i].window);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(waitUntilResting(toasts[i]));
            // The cast gives null when the icon is not an animated mark. For one that is, resting
            // is not enough: its stroke may still be drawing and would be saved half finished.
            if (auto *mark = qobject_cast<AnimatedMark *>(shownView(toasts[i])->iconWidget())) {
                ASSERT_TRUE(test::runUntil([&] { return mark->percentage() == 1; }, 3000));
            }
        }
        for (int i = 0; i < 2; ++i)
            test::saveScreenshot(&hosts[i].window, name + (i ? QStringLiteral("-dark") : QStringLiteral("-light")));
    };
    const ToastKind kinds[] = {ToastKind::success, ToastKind::warning, ToastKind::error, ToastKind::info};
    for (int k = 0; k < 4; ++k) {
        // The remainder keeps the index in range should there be fewer than four sample texts.
        // Duration 0 keeps the toasts up until the pictures are taken.
        shoot([&](Toast &toast, QWidget *host) { toast.show(kinds[k], host, texts[k % texts.size()], {}, 0); },
              QStringLiteral("overlaytoast-hud%1").arg(k));
    }
    shoot([&](Toast &toast, QWidget *host) { toast.showBanner(ToastKind::info, host, texts[1], texts[2], 0, false); },
          QStringLiteral("overlaytoast-banner"));
    shoot(
        [&](Toast &toast, QWidget *host) {
            ToastConfiguration &c = toast.viewModel().configuration;
            // Starts again from the defaults, because the configuration still holds what the
            // banner set.
            c = ToastConfiguration::defaultConfiguration();
            c.displayMode = OverlayToast::DisplayMode::alert();
            c.alertType = AlertType::complete(StandardColor::green());
            c.title = texts[0].left(12);
            c.duration = 0;
            toast.present(host);
        },
        QStringLiteral("overlaytoast-alert"));
    shoot(
        [&](Toast &toast, QWidget *host) {
            toast.viewModel().configuration = ToastConfiguration::loading();
            toast.present(host);
        },
        QStringLiteral("overlaytoast-loading"));
    for (Toast &toast : toasts)
        toast.dismiss();
    // The toasts' own fonts draw every sample text.
    const ToastFonts fonts = ToastFonts::forFont(QApplication::font());
    // The list of texts that a font cannot draw in full must be empty for all four fonts.
    for (const QFont &font : {fonts.body, fonts.footnote, fonts.headline, fonts.subheadline})
        EXPECT_EQ(gallery::textsWithMissingGlyphs(gallery::sampleTexts(), font), QStringList());
}

} // namespace
} // namespace varnolt
