#include "uikit/toast/bezeltoastmessage.h"

#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "uikit/colorasset.h"
#include "uikit/imageassets.h"
#include "uikit/toast/bezeltoastwindow.h"
#include "uikit/windowfade.h"

#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

namespace varnolt {

namespace {

/// One shown bezel's hide step: it runs at most once.
struct HideState {
    bool shouldFadeOut = true;
    QPointer<ToastWindow> bezelWindow;
    std::function<void()> afterHideCallback;
};

QHash<ToastWindow *, std::shared_ptr<HideState>> &openStates()
{
    static QHash<ToastWindow *, std::shared_ptr<HideState>> states;
    return states;
}

int milliseconds(double seconds)
{
    return int(std::lround(std::max(0.0, seconds) * 1000));
}

void runHideStep(const std::shared_ptr<HideState> &state)
{
    if (!state->shouldFadeOut || !state->bezelWindow)
        return;
    state->shouldFadeOut = false;
    ToastWindow *window = state->bezelWindow;
    fadeOut(window, milliseconds(window->parameters().fadeOutAnimationDuration), defaultTimingFunction(),
            CloseAction::close, true, [window, state] {
                openStates().remove(window);
                if (state->afterHideCallback)
                    state->afterHideCallback();
            });
}

bool placesOwnWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The window the user is looking at, which a bezel shows over: the active one, else the first
// visible window of the program that is not a bezel; at start, before any shows, the main
// window about to show (the largest one made).
QWidget *anchorWindow()
{
    if (QWidget *active = QApplication::activeWindow(); active && !qobject_cast<ToastWindow *>(active))
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *candidate : windows)
        if (candidate->isVisible() && !qobject_cast<ToastWindow *>(candidate))
            return candidate;
    QWidget *largest = nullptr;
    for (QWidget *candidate : windows) {
        const QSize size = candidate->size();
        if (qobject_cast<QMainWindow *>(candidate)
            && (!largest || qint64(size.width()) * size.height() > qint64(largest->width()) * largest->height()))
            largest = candidate;
    }
    return largest;
}

// The widest a bezel may be: no wider than the window it shows over (a long message wider than
// the program's own window looks like a stray window), nor than the screen.
int bezelWidthLimit(const QWidget *anchor, const QScreen *screen)
{
    int limit = unlimitedBezelWidth;
    if (anchor)
        limit = std::min(limit, anchor->frameGeometry().width());
    if (screen)
        limit = std::min(limit, screen->availableGeometry().width());
    return limit;
}

// Bezels still standing when another comes keep their place; the new one goes above them, so
// that none hides another. Where that would take it past the top of `bounds` (the screen, or
// the window it shows over where the system places bezels), the stack moves down as far as
// `bounds` has room below it; what still does not fit lies over the others at the top of
// `bounds`, never cut off.
QRect clearOfOpenBezels(QRect frame, const ToastWindow *window, const QRect &bounds)
{
    constexpr int gap = 8;
    QList<ToastWindow *> stacked;
    for (bool moved = true; moved;) {
        moved = false;
        for (auto it = openStates().cbegin(); it != openStates().cend(); ++it) {
            ToastWindow *other = it.key();
            // One fading out keeps no place: the new one takes it.
            if (other == window || !other->isVisible() || !it.value()->shouldFadeOut)
                continue;
            const QRect taken = other->geometry().adjusted(0, -gap, 0, gap);
            if (taken.intersects(frame)) {
                frame.moveBottom(taken.top() - 1);
                if (!stacked.contains(other))
                    stacked.append(other);
                moved = true;
            }
        }
    }
    if (!bounds.isValid() || frame.top() >= bounds.top())
        return frame;
    int lowest = frame.bottom();
    for (const ToastWindow *other : std::as_const(stacked))
        lowest = std::max(lowest, other->geometry().bottom());
    const int down = std::min(bounds.top() - frame.top(), std::max(0, bounds.bottom() - lowest));
    for (ToastWindow *other : std::as_const(stacked))
        other->move(other->pos() + QPoint(0, down));
    frame.translate(0, down);
    if (frame.top() < bounds.top())
        frame.moveTop(bounds.top());
    return frame;
}

void place(ToastWindow *window, QWidget *anchor)
{
    const ToastParameters &parameters = window->parameters();
    if (placesOwnWindows()) {
        QScreen *screen = bezelScreen();
        QRect frame = bezelFrame(parameters, screen, bezelWidthLimit(anchor, screen));
        // Centred on the screen as every bezel is, but moved over the window when it would jut
        // out at its side; never off the screen.
        if (anchor) {
            const QRect over = anchor->frameGeometry();
            if (frame.left() < over.left())
                frame.moveLeft(std::min(over.left(), over.right() + 1 - frame.width()));
            else if (frame.right() > over.right())
                frame.moveLeft(std::max(over.left(), over.right() + 1 - frame.width()));
        }
        if (screen) {
            const QRect area = screen->geometry();
            frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())));
        }
        window->setGeometry(clearOfOpenBezels(frame, window, screen ? screen->availableGeometry() : QRect()));
        return;
    }
    // Wayland lets no program place a window on the screen, only beside one of its own: the
    // bezel goes to the bottom centre of the active window, as a window of that window.
    window->winId();
    if (anchor && anchor->windowHandle() && window->windowHandle())
        window->windowHandle()->setTransientParent(anchor->windowHandle());
    window->setGeometry(clearOfOpenBezels(
        anchor ? bezelFrame(parameters, anchor->frameGeometry()) : bezelFrame(parameters, bezelScreen()), window,
        anchor ? anchor->frameGeometry() : QRect()));
}

void showOnMainThread(const ToastParameters &parameters, std::function<void()> afterHide);

bool onScreen(QWidget *window)
{
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

// Holds a bezel until the window it is about has come on screen: before that the window has no
// place of its own yet (at start it is still where it was made, not where it was left), and a
// bezel placed by it would stand apart from the window that then shows.
class WaitForWindow final : public QObject {
public:
    WaitForWindow(QWidget *window, ToastParameters parameters, std::function<void()> afterHide)
        : QObject(window), m_window(window), m_parameters(std::move(parameters)), m_afterHide(std::move(afterHide))
    {
        window->installEventFilter(this);
        watchHandle();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            watchHandle();
        else if (watched == m_handle && event->type() == QEvent::Expose)
            // After the window has handled its exposure, so that its place is the one shown.
            QMetaObject::invokeMethod(this, &WaitForWindow::showWhenOnScreen, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void watchHandle()
    {
        QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
        if (!handle || handle == m_handle)
            return;
        m_handle = handle;
        handle->installEventFilter(this);
    }

    void showWhenOnScreen()
    {
        if (m_shown || !m_window || !onScreen(m_window))
            return;
        m_shown = true;
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_window->removeEventFilter(this);
        showOnMainThread(m_parameters, std::move(m_afterHide));
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    ToastParameters m_parameters;
    std::function<void()> m_afterHide;
    bool m_shown = false;
};

void showOnMainThread(const ToastParameters &parameters, std::function<void()> afterHide)
{
    QWidget *anchor = anchorWindow();
    if (anchor && !onScreen(anchor)) {
        new WaitForWindow(anchor, parameters, std::move(afterHide));
        return;
    }
    auto *window = new ToastWindow(parameters, bezelWidthLimit(anchor, bezelScreen()));
    auto state = std::make_shared<HideState>();
    state->bezelWindow = window;
    state->afterHideCallback = std::move(afterHide);
    openStates().insert(window, state);
    // A window closed by anyone else (the application quitting) leaves the set too.
    QObject::connect(window, &QObject::destroyed, qApp, [window] { openStates().remove(window); });

    place(window, anchor);
    window->setWindowOpacity(0);
    window->show();
    window->raise();
    animateAlpha(window, defaultTimingFunction(), milliseconds(parameters.fadeInAnimationDuration), 1.0);

    if (parameters.timeToLive.isForever())
        return;
    QTimer::singleShot(milliseconds(parameters.timeToLive.seconds()), window, [state] { runHideStep(state); });
}

ToastParameters bezelParameters(const QString &text, QStringView iconName, const ColorAsset &color)
{
    ToastParameters parameters;
    parameters.messageText = text;
    parameters.icon = tinted(imageAsset(iconName), color.color());
    parameters.location = ToastLocation::normal;
    parameters.size = ToastSize::auto_(text, ToastDefaults::messageFont());
    parameters.timeToLive = ToastTimeToLive::long_();
    parameters.fadeInAnimationDuration = 0;
    parameters.fadeOutAnimationDuration = 0.25;
    parameters.cornerRadius = ToastDefaults::cornerRadius;
    QColor tint = ToastDefaults::backgroundTint();
    tint.setAlphaF(0.15f);
    parameters.backgroundTint = tint;
    parameters.messageLabelBaselineOffsetFromBottomOfBezel = ToastDefaults::messageLabelBaselineOffsetFromBottomOfBezel;
    parameters.messageLabelFont = ToastDefaults::messageFont();
    parameters.messageLabelColor = ToastDefaults::messageColor();
    return parameters;
}

} // namespace

void ToastMessage::show(const ToastParameters &parameters, std::function<void()> afterHide)
{
    if (isMainThread()) {
        showOnMainThread(parameters, std::move(afterHide));
        return;
    }
    mainQueue().post([parameters, afterHide = std::move(afterHide)]() mutable {
        showOnMainThread(parameters, std::move(afterHide));
    });
}

ToastParameters ToastMessage::errorParameters(const QString &text)
{
    return bezelParameters(text, ImageName::error, ColorName::error);
}

ToastParameters ToastMessage::warningParameters(const QString &text)
{
    return bezelParameters(text, ImageName::warn, ColorName::warn);
}

void ToastMessage::error(const QString &text)
{
    // Icons and fonts are made on the main thread only.
    if (!isMainThread()) {
        mainQueue().post([text] { error(text); });
        return;
    }
    show(errorParameters(text));
}

void ToastMessage::warning(const QString &text)
{
    warning(text, QString());
}

void ToastMessage::warning(const QString &text, const QString &subject)
{
    if (!isMainThread()) {
        mainQueue().post([text, subject] { warning(text, subject); });
        return;
    }
    ToastParameters parameters = warningParameters(text);
    parameters.subject = subject;
    show(parameters);
}

std::optional<QString> ToastMessage::errorText(const Error &error)
{
    if (!error)
        return UIText::text(u"request_fail");
    switch (error->toastWording()) {
    case ToastWording::none: return std::nullopt;
    case ToastWording::ownMessage: return error->message();
    case ToastWording::generic: break;
    }
    return UIText::text(u"request_fail");
}

void ToastMessage::show(const Error &error)
{
    if (const std::optional<QString> text = errorText(error))
        ToastMessage::error(*text);
}

void ToastMessage::hide(ToastWindow *window)
{
    if (const std::shared_ptr<HideState> state = openStates().value(window))
        runHideStep(state);
}

void ToastMessage::hideAllNotAbout(const QString &subject)
{
    // A copy: a bezel whose fade-out takes no time leaves the set as it is hidden.
    const auto states = openStates();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        const QString &about = it.key()->parameters().subject;
        if (about.isEmpty() || about == subject)
            continue;
        // Off the screen at once: a fade would need the main loop, which reading the project
        // now shown may hold for seconds, and the warning would stand over that project.
        it.key()->hide();
        runHideStep(it.value());
    }
}

QList<ToastWindow *> ToastMessage::openWindows()
{
    return openStates().keys();
}

} // namespace varnolt
