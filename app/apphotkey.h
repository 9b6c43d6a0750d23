#pragma once

#include "platform/desktop/hotkey.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace varnolt {

/// A global hot key with observers of its key-down, key-up and long press. While the key is
/// held, long-press steps run `longPressStartingInterval` after key-down, then at intervals
/// divided by `longPressAcceleration` each time, never shorter than `longPressMinInterval`,
/// until key-up. Main thread only; observers are never removed.
class AppHotKey final : public QObject {
    Q_OBJECT

public:
    using Observer = std::function<void()>;

    /// Takes over the key's handlers.
    explicit AppHotKey(std::unique_ptr<HotKey> hotKey, QObject *parent = nullptr);
    ~AppHotKey() override;

    const bool isPaused;
    const double longPressStartingInterval = 0.4;
    const double longPressMinInterval = 0.1;
    const double longPressAcceleration = 2.0;

    HotKey &hotKey() const { return *m_hotKey; }

    std::vector<Observer> keyDownObservers;
    std::vector<Observer> keyUpObservers;
    std::vector<Observer> longPressObservers;

    /// Whether a long-press step is waiting.
    bool isLongPressPending() const { return m_longPressTimer.isActive(); }

private:
    void keyDown();
    void keyUp();
    void scheduleLongPress(double interval);
    void longPressStep();

    std::unique_ptr<HotKey> m_hotKey;
    QTimer m_longPressTimer;
    double m_interval = 0;
};

/// The program's hot key, Ctrl+Alt+K (Command+Option+K on a Mac), registered on first use and
/// kept for the run.
AppHotKey &appHotKey();

} // namespace varnolt
