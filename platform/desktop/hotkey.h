#pragma once

#include <functional>

namespace varnolt {

/// A key combination registered with the system: its handlers run on the main thread, once per
/// real press and once at the real release.
class HotKey {
public:
    virtual ~HotKey() = default;

    /// Whether the key is registered but not listening.
    virtual bool isPaused() const { return false; }

    void setKeyDownHandler(std::function<void()> handler) { m_keyDown = std::move(handler); }
    void setKeyUpHandler(std::function<void()> handler) { m_keyUp = std::move(handler); }

protected:
    void keyDown()
    {
        if (m_keyDown)
            m_keyDown();
    }
    void keyUp()
    {
        if (m_keyUp)
            m_keyUp();
    }

private:
    std::function<void()> m_keyDown;
    std::function<void()> m_keyUp;
};

} // namespace varnolt
