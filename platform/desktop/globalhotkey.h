#pragma once

#include "platform/desktop/hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

namespace varnolt {

/// A system-wide key on X11: the key is grabbed on the root window with the given modifiers,
/// also while CapsLock or NumLock is on, and its events are taken out of Qt's event stream.
/// Auto-repeat never counts as a new press, whether the server sends repeated presses or
/// release-press pairs. Without X11 (Wayland, offscreen) nothing is registered and one console
/// line says so; a combination already taken by another program is reported once and the
/// program runs on without it.
class GlobalHotKey final : public QObject, public HotKey, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    /// Modifier bits as X11 names them.
    enum Modifier : std::uint16_t { shift = 1 << 0, control = 1 << 2, alt = 1 << 3, super = 1 << 6 };

    /// `keysym` is the X keysym of the key (XK_k is 0x6b).
    GlobalHotKey(std::uint32_t keysym, std::uint16_t modifiers, QString description, QObject *parent = nullptr);
    ~GlobalHotKey() override;

    /// Whether the key is grabbed and listened to.
    bool isRegistered() const { return m_registered; }
    bool isPaused() const override { return !m_registered; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    /// How long a release waits for the press that would make it an auto-repeat.
    static constexpr int repeatWindowMs = 40;

private:
    void grab();
    void ungrab();
    void release();

    std::uint32_t m_keysym;
    std::uint16_t m_modifiers;
    QString m_description;
    std::uint8_t m_keycode = 0;
    std::uint32_t m_root = 0;
    std::vector<std::uint16_t> m_grabbedMasks;
    bool m_registered = false;
    bool m_down = false;
    QTimer m_pendingRelease;
};

} // namespace varnolt
