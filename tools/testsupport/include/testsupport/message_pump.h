// The message loop of a test: this thread's messages handled one by one
// until a condition holds, waiting for the next message (or a few
// milliseconds, for conditions other threads change) in between.
#pragma once

#include <functional>

namespace qor::testing {

// Handles messages until done() holds (checked before each message) or
// limitMs pass; false on the limit.  WM_QUIT is taken off the queue and
// dropped.
bool pumpUntil(const std::function<bool()>& done, int limitMs);

}  // namespace qor::testing
