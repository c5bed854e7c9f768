// The last-write time of an OpenFile handle.
#include <sys/stat.h>

#include <cerrno>

#include "win.h"

// Converts 100 ns ticks since 1601 to seconds and nanoseconds since 1970 and sets them as the
// descriptor's write time, while UTIME_OMIT keeps its access time.
BOOL SetFileTimeOfHFILE(HFILE file, const FILETIME* write) {
  if (file == HFILE_ERROR || write == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t ticks = (static_cast<int64_t>(write->dwHighDateTime) << 32) | write->dwLowDateTime;
  const int64_t kEpochTicks = 116444736000000000LL;  // 1601 to 1970 in 100 ns units
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  const int64_t since1970 = ticks - kEpochTicks;
  int64_t seconds = since1970 / 10000000;
  int64_t rest = since1970 % 10000000;
  // Division truncates toward zero, but tv_nsec must not be negative: one tick before 1970 gives 0
  // and -1, corrected to -1 and 9999999.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(rest * 100);
  if (futimens(file, times) != 0) {
    SetLastError(errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}
