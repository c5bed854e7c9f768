// Byte streams over inherited descriptors, with time limits.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "win.h"
#include "win/stream_wait.h"

namespace {

// Descriptors already made non-blocking (low numbers only; others are
// checked on every call).
std::atomic<bool> prepared[256];

void prepare(int descriptor) {
  // The static initialiser runs once per process. With SIGPIPE ignored, writing to a pipe whose
  // reader has gone fails with EPIPE instead of killing the process.
  static const bool pipeSignalOff = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)pipeSignalOff;
  if (descriptor < 256 && prepared[descriptor].load(std::memory_order_relaxed)) return;
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
  if (descriptor < 256) prepared[descriptor].store(true, std::memory_order_relaxed);
}

// 1 ready, 0 time-out, -1 error or hang-up without data.
int waitFor(int descriptor, short events, DWORD timeoutMs) {
  pollfd entry{descriptor, events, 0};
  for (;;) {
    // poll takes a signed int, so limits above 0x7FFFFFFF, such as 0xFFFFFFFF, become -1 and wait
    // without end.
    const int result = poll(&entry, 1, timeoutMs > 0x7FFFFFFF ? -1 : static_cast<int>(timeoutMs));
    if (result < 0 && errno == EINTR) return 0;
    if (result < 0) return -1;
    if (result == 0) return 0;
    // The wanted event is tested before hang-up, so data still queued when the other end closes
    // counts as ready.
    if (entry.revents & events) return 1;
    return -1;  // POLLHUP or POLLERR without the event
  }
}

}  // namespace

// Returns the number of bytes read, 0 when nothing came in time, or -1 for an error or the end of
// the stream. The read is tried before waiting, so data already there costs no poll.
int QorStreamRead(int descriptor, void* buffer, int size, DWORD timeoutMs) {
  if (descriptor < 0 || size <= 0) return -1;
  prepare(descriptor);
  for (;;) {
    const ssize_t got = read(descriptor, buffer, static_cast<size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return -1;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (timeoutMs == 0) return 0;
    const int ready = waitFor(descriptor, POLLIN, timeoutMs);
    if (ready < 0) {
      // A hang-up may still leave bytes to read.
      const ssize_t last = read(descriptor, buffer, static_cast<size_t>(size));
      return last > 0 ? static_cast<int>(last) : -1;
    }
    if (ready == 0) return 0;
    // After one wait the loop tries once more without a limit left: if another reader took the
    // data, the call returns 0 rather than waiting a second full period.
    timeoutMs = 0;
  }
}

// May write less than size; the return value is the part accepted, and the caller has to send the
// rest. 0 means there was no room in time, or size was 0.
int QorStreamWrite(int descriptor, const void* buffer, int size, DWORD timeoutMs) {
  if (descriptor < 0 || size < 0) return -1;
  if (size == 0) return 0;
  prepare(descriptor);
  for (;;) {
    const ssize_t put = write(descriptor, buffer, static_cast<size_t>(size));
    if (put >= 0) return static_cast<int>(put);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (timeoutMs == 0) return 0;
    const int ready = waitFor(descriptor, POLLOUT, timeoutMs);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    timeoutMs = 0;
  }
}

// Gives 0 only when the wait ran out. Data, hang-up and errors all give 1, so the caller goes on
// to a read that tells them apart.
int QorStreamWait(int descriptor, DWORD timeoutMs) {
  if (descriptor < 0) return 1;  // the read that follows reports the error
  return waitFor(descriptor, POLLIN, timeoutMs) == 0 ? 0 : 1;
}
