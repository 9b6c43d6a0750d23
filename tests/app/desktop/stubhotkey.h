#pragma once

#include "platform/desktop/hotkey.h"

namespace varnolt::test {

/// A hot key pressed and released by the test.
class StubHotKey final : public HotKey {
public:
    void press() { keyDown(); }
    void release() { keyUp(); }
};

} // namespace varnolt::test
