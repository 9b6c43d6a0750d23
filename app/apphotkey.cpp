#include "app/apphotkey.h"

#include "platform/desktop/globalhotkey.h"

#include <algorithm>
#include <cmath>

namespace varnolt {

namespace {

bool pausedState(const std::unique_ptr<HotKey> &hotKey)
{
    return hotKey && hotKey->isPaused();
}

} // namespace

AppHotKey::AppHotKey(std::unique_ptr<HotKey> hotKey, QObject *parent)
    : QObject(parent), isPaused(pausedState(hotKey)), m_hotKey(std::move(hotKey))
{
    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_longPressTimer, &QTimer::timeout, this, [this] { longPressStep(); });
    m_hotKey->setKeyDownHandler([this] { keyDown(); });
    m_hotKey->setKeyUpHandler([this] { keyUp(); });
}

AppHotKey::~AppHotKey()
{
    m_hotKey->setKeyDownHandler({});
    m_hotKey->setKeyUpHandler({});
}

void AppHotKey::keyDown()
{
    // Copies: an observer may add observers.
    const auto observers = keyDownObservers;
    for (const Observer &observer : observers)
        observer();
    scheduleLongPress(longPressStartingInterval);
}

void AppHotKey::keyUp()
{
    const auto observers = keyUpObservers;
    for (const Observer &observer : observers)
        observer();
    m_longPressTimer.stop();
}

void AppHotKey::scheduleLongPress(double interval)
{
    m_interval = interval;
    m_longPressTimer.start(int(std::lround(interval * 1000)));
}

void AppHotKey::longPressStep()
{
    const auto observers = longPressObservers;
    for (const Observer &observer : observers)
        observer();
    scheduleLongPress(std::max(longPressMinInterval, m_interval / longPressAcceleration));
}

AppHotKey &appHotKey()
{
    // K with Control and Alt: X11's keysym XK_k.
    static AppHotKey *shared =
        new AppHotKey(std::make_unique<GlobalHotKey>(0x6b, GlobalHotKey::control | GlobalHotKey::alt, QStringLiteral("Ctrl+Alt+K")));
    return *shared;
}

} // namespace varnolt
