/*
 * Grabs one key combination on the X11 root window and turns its raw press and release events into
 * single key-down and key-up calls. The constructor looks up the keycode, takes the grabs and,
 * once all of them hold, installs the object as a native event filter. From then on the filter and
 * a single-shot timer share the held state: a press sets it, and a release clears it only after
 * the timer has run out. Whatever fails on the way leaves a usable but unregistered object.
 */
#include "platform/desktop/globalhotkey.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace varnolt {

namespace {

constexpr std::uint16_t capsLock = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t numLock = XCB_MOD_MASK_2;

xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The first keycode whose unshifted symbols include `keysym`; 0 when the keyboard has none.
std::uint8_t keycodeOf(xcb_connection_t *connection, std::uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const xcb_get_keyboard_mapping_cookie_t cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, count);
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(connection, cookie, nullptr), &std::free);
    if (!reply)
        return 0;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perCode = reply->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        // Column 0 is the symbol without Shift and column 1 the one with it, and a key matches on
        // either. The limit matters when the server sends one symbol per code: column 1 would then
        // belong to the next key.
        for (int column = 0; column < std::min(perCode, 2); ++column) {
            if (symbols[code * perCode + column] == keysym)
                return std::uint8_t(setup->min_keycode + code);
        }
    }
    return 0;
}

} // namespace

GlobalHotKey::GlobalHotKey(std::uint32_t keysym, std::uint16_t modifiers, QString description, QObject *parent)
    : QObject(parent), m_keysym(keysym), m_modifiers(modifiers), m_description(std::move(description))
{
    m_pendingRelease.setSingleShot(true);
    m_pendingRelease.setInterval(repeatWindowMs);
    connect(&m_pendingRelease, &QTimer::timeout, this, [this] { release(); });
    grab();
}

GlobalHotKey::~GlobalHotKey()
{
    // A key still held at this point gets no key-up call, as the pending timer goes with the
    // object.
    ungrab();
}

void GlobalHotKey::grab()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection) {
        qInfo().noquote() << QStringLiteral("The global hot key %1 needs X11; it is off in this session (%2).")
                                 .arg(m_description, QGuiApplication::platformName());
        return;
    }
    m_keycode = keycodeOf(connection, m_keysym);
    if (m_keycode == 0) {
        qInfo().noquote() << QStringLiteral("The keyboard has no key for the global hot key %1; it is off.").arg(m_description);
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The grab must also match while CapsLock or NumLock is on.
    for (const std::uint16_t extra : {std::uint16_t(0), capsLock, numLock, std::uint16_t(capsLock | numLock)}) {
        // X matches modifiers exactly, so each lock state needs its own grab: control and shift
        // (5) is grabbed as 5, 7, 21 and 23.
        const std::uint16_t mask = m_modifiers | extra;
        // With owner_events at 0 the events are reported on the root window, which the filter
        // relies on. The checked form waits for the server's answer, so a conflict shows here.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 0, m_root, mask, m_keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            std::free(error);
            qWarning().noquote() << QStringLiteral("The global hot key %1 is taken by another program; Varnolt runs without it.")
                                        .arg(m_description);
            // Gives back the masks already taken: if the third is refused, the first two are
            // released.
            ungrab();
            return;
        }
        m_grabbedMasks.push_back(mask);
    }
    m_registered = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

void GlobalHotKey::ungrab()
{
    if (m_registered && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_registered = false;
    // The list of masks decides, not m_registered, because a grab that failed halfway comes here
    // before the key counts as registered.
    xcb_connection_t *connection = m_grabbedMasks.empty() ? nullptr : x11Connection();
    if (connection) {
        for (const std::uint16_t mask : m_grabbedMasks)
            xcb_ungrab_key(connection, m_keycode, m_root, mask);
        xcb_flush(connection);
    }
    m_grabbedMasks.clear();
}

bool GlobalHotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit only marks an event sent by another client.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    // The modifiers are not compared, so the release still counts when they were let go before the
    // key.
    if (key->detail != m_keycode || key->event != m_root)
        return false;
    if (type == XCB_KEY_PRESS) {
        if (m_pendingRelease.isActive()) {
            // A release followed at once by a press: the server's auto-repeat, not a new press.
            m_pendingRelease.stop();
            return true;
        }
        if (m_down)
            return true; // a repeated press while held
        // Set before the handler runs, so a repeat that arrives while the handler spins an event
        // loop is not a new press.
        m_down = true;
        keyDown();
    } else if (m_down) {
        // The key-up waits 40 ms. A press 10 ms after the release stops the timer and neither
        // handler runs; without one, release() follows.
        m_pendingRelease.start();
    }
    return true;
}

void GlobalHotKey::release()
{
    m_down = false;
    keyUp();
}

} // namespace varnolt
