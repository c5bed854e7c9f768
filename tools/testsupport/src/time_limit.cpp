/*
 * Ends the whole process with status 2 when a TimeLimit object outlives its milliseconds: a
 * watchdog thread sleeps on a condition variable until the destructor sets done or the time runs
 * out.
 */
#include "testsupport/time_limit.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qor::testing {

struct TimeLimit::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::thread watchdog;
};

TimeLimit::TimeLimit(int milliseconds) : state_(new State) {
  State* s = state_;
  s->watchdog = std::thread([s, milliseconds] {
    std::unique_lock lock(s->mutex);
    if (!s->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [s] { return s->done; })) {
      std::fprintf(stderr, "FAILED: time limit of %d ms exceeded\n", milliseconds);
      std::fflush(stderr);
      std::_Exit(2);
    }
  });
}

TimeLimit::~TimeLimit() {
  {
    std::lock_guard lock(state_->mutex);
    state_->done = true;
  }
  state_->changed.notify_all();
  // Joined before the delete, because the watchdog still uses the mutex and done inside State.
  state_->watchdog.join();
  delete state_;
}

}  // namespace qor::testing
