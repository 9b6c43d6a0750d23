#pragma once

#include <functional>

namespace varnolt::test {

/// Runs the main event loop until `condition` holds or `timeoutMs` passes; returns whether it held.
bool runUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
/// Runs the main event loop for `ms` milliseconds (to show that something does not happen).
void runFor(int ms);
/// Runs the main event loop until every job posted to the main queue before the call has run;
/// false when they have not within `timeoutMs`.
bool drainMainQueue(int timeoutMs = 5000);

} // namespace varnolt::test
