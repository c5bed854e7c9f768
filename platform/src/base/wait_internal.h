// Waiting on kernel objects: the poll() loop behind WaitForSingleObject,
// WaitForMultipleObjects and MsgWaitForMultipleObjects.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "handles.h"

namespace qor::platform {

// Same contract as poll(2); the GUI thread may substitute its own (see
// queue_hooks.h).
using PollFunction = int (*)(pollfd* fds, nfds_t count, int timeoutMs);

// Milliseconds of a monotonic clock (GetTickCount without the wrap).
uint64_t monotonicMilliseconds();

// A deadline from a time-out in milliseconds; INFINITE never expires.
class Deadline {
 public:
  explicit Deadline(DWORD milliseconds);
  bool infinite() const { return infinite_; }
  // Milliseconds left for poll(): -1 when infinite, 0 once expired.
  int remaining() const;
  // The smaller of remaining() and `other` (-1 meaning none).
  int remainingOr(int other) const;

 private:
  bool infinite_;
  uint64_t end_;
};

// Looks up every handle; fails (empty result, ERROR_INVALID_HANDLE) when
// one is unknown or not waitable.
bool resolveWaitables(DWORD count, const HANDLE* handles,
                      std::vector<std::shared_ptr<KernelObject>>& objects);

// Result of one round of waiting.
struct WaitRound {
  enum Kind { kTimedOut, kObject, kExtra, kFailed } kind = kTimedOut;
  size_t index = 0;  // kObject: the object taken (0 when all were taken)
};

// One round: returns at once if the objects are signalled (one of them,
// or all with waitAll; they are taken), else waits up to timeoutMs (-1
// forever) for a change and reports kTimedOut when nothing could be taken
// yet (the caller loops until its deadline).  extraFd >= 0 is watched
// too and reported as kExtra when readable.
WaitRound waitRound(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                    int timeoutMs, int extraFd, PollFunction pollFunction);

}  // namespace qor::platform
