#pragma once

#include "core/error.h"
#include "platform/runtime/published.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace varnolt {

/// Subscribes to the present values of a published optional; empty values are dropped.
template <typename T>
[[nodiscard]] Cancellable unwrap(Published<std::optional<T>> &published, std::function<void(const T &)> handler,
                                 Queue *queue = nullptr)
{
    return published.subscribe(
        [handler = std::move(handler)](const std::optional<T> &value) {
            if (value)
                handler(*value);
        },
        queue);
}

/// The same, but an empty value fails the stream: `onFailure` gets the error `orThrow` makes,
/// once, and no value is delivered after it.
template <typename T>
[[nodiscard]] Cancellable unwrap(Published<std::optional<T>> &published, std::function<Error()> orThrow,
                                 std::function<void(const T &)> handler, std::function<void(const Error &)> onFailure,
                                 Queue *queue = nullptr)
{
    auto failed = std::make_shared<std::atomic_bool>(false);
    return published.subscribe(
        [failed, orThrow = std::move(orThrow), handler = std::move(handler),
         onFailure = std::move(onFailure)](const std::optional<T> &value) {
            if (failed->load())
                return;
            if (value) {
                handler(*value);
                return;
            }
            if (!failed->exchange(true))
                onFailure(orThrow());
        },
        queue);
}

/// Writes each value into `member` of `object`, held weakly: values arriving after the object
/// is gone are dropped.
template <typename T, typename Object>
[[nodiscard]] Cancellable weakAssign(Published<T> &published, T Object::*member, std::weak_ptr<Object> object,
                                     Queue *queue = nullptr)
{
    return published.subscribe(
        [member, object = std::move(object)](const T &value) {
            if (const std::shared_ptr<Object> target = object.lock())
                (*target).*member = value;
        },
        queue);
}

/// The same for a Qt object, held by a guarded pointer.
template <typename T, typename Object>
[[nodiscard]] Cancellable weakAssign(Published<T> &published, T Object::*member, QPointer<Object> object,
                                     Queue *queue = nullptr)
{
    return published.subscribe(
        [member, object = std::move(object)](const T &value) {
            if (object)
                (*object).*member = value;
        },
        queue);
}

} // namespace varnolt
