#pragma once

#include "platform/runtime/debouncer.h"

#include <QVariant>

#include <functional>

namespace varnolt::ui {

/// Runs `callback` once, `delay` seconds after the last of a burst of calls, with that call's
/// value, on the main thread (the platform debouncer on the main queue). Destroying it drops a
/// pending call.
class Debouncer {
public:
    Debouncer(double delay, std::function<void(const QVariant &)> callback);

    /// Starts or restarts the quiet period; `value` may be null.
    void call(const QVariant &value = {});
    /// Drops the pending call and runs the callback now with `value`.
    void fireImmediately(const QVariant &value = {});
    double delay() const { return m_delay; }

private:
    double m_delay;
    std::function<void(const QVariant &)> m_callback;
    varnolt::Debouncer m_debouncer;
};

} // namespace varnolt::ui
