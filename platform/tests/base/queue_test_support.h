// Helpers shared by the window, queue, timer and thread tests.
#pragma once

#include "testsupport/time_limit.h"
#include "win.h"

namespace qor::test {

// Ends the test program when a loop runs longer than it may: a test that
// waits for messages fails instead of hanging.
using qor::testing::TimeLimit;

// Generous bound for one test's loop; real runs take a few milliseconds.
constexpr int kLoopLimitMs = 60000;

// Handles messages (posted and sent) until `done` holds; `done` is also
// checked every few milliseconds, for conditions other threads change.
template <class Done>
void pumpUntil(Done done) {
  TimeLimit limit(kLoopLimitMs);
  MSG msg;
  while (!done()) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (done()) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

}  // namespace qor::test
