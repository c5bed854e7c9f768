// GetTickCount and Sleep on the monotonic clock.
#include <errno.h>
#include <sched.h>
#include <time.h>

#include "wait_internal.h"

// Milliseconds since an arbitrary start; wraps after 49.7 days as classic.
DWORD GetTickCount() { return static_cast<DWORD>(qor::platform::monotonicMilliseconds()); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) {
      timespec day{86400, 0};
      nanosleep(&day, nullptr);
    }
  }
  timespec request{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &request) == EINTR) {
  }
}
