#include "uikit/debouncer.h"

#include "platform/runtime/queue.h"

#include <cmath>

namespace varnolt::ui {

Debouncer::Debouncer(double delay, std::function<void(const QVariant &)> callback)
    : m_delay(delay), m_callback(std::move(callback)), m_debouncer(int(std::lround(delay * 1000)), mainQueue())
{
}

void Debouncer::call(const QVariant &value)
{
    // The platform debouncer drops pending work when it is destroyed with this object.
    m_debouncer.call([this, value] { m_callback(value); });
}

void Debouncer::fireImmediately(const QVariant &value)
{
    m_debouncer.cancel();
    m_callback(value);
}

} // namespace varnolt::ui
