// Helpers shared by the window, queue, timer and thread tests.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "win.h"

namespace qor::test {

// Ends the test program when a loop runs longer than it may: a test that
// waits for messages fails instead of hanging.
class TimeLimit {
 public:
  explicit TimeLimit(int milliseconds)
      : watchdog_([this, milliseconds] {
          std::unique_lock lock(mutex_);
          if (!done_changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                      [this] { return done_; })) {
            std::fprintf(stderr, "FAILED: time limit of %d ms exceeded\n", milliseconds);
            std::_Exit(2);
          }
        }) {}
  ~TimeLimit() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    watchdog_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread watchdog_;
};

// Generous bound for one test's loop; real runs take a few milliseconds.
constexpr int kLoopLimitMs = 10000;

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
