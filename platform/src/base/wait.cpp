// WaitForSingleObject and WaitForMultipleObjects: poll() over the objects'
// wait descriptors.
#include <errno.h>
#include <time.h>

#include <algorithm>

#include "wait_internal.h"

namespace qor::platform {
namespace {

// The classic limit on handles in one wait.
constexpr DWORD kMaximumWaitObjects = 64;

// An error or hang-up counts as readable: poll() reports these without being asked, so a wait that
// ignored them would wake at once again and again without getting anywhere.
bool readable(const pollfd& p) { return (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0; }

// Polls, retrying on EINTR with the same time-out.
int pollRetrying(PollFunction pollFunction, pollfd* fds, nfds_t count, int timeoutMs) {
  for (;;) {
    int r = pollFunction(fds, count, timeoutMs);
    // Zero, the time-out, is a result like any other; errno means something only after a negative
    // return.
    if (r >= 0 || errno != EINTR) return r;
  }
}

WaitRound waitAny(const std::vector<std::shared_ptr<KernelObject>>& objects, int timeoutMs,
                  int extraFd, PollFunction pollFunction) {
  std::vector<pollfd> fds;
  fds.reserve(objects.size() + 1);
  // Descriptor i belongs to object i, and the extra one goes last; the index reported and the use
  // of fds.back() below both rest on this order.
  for (const auto& object : objects) fds.push_back({object->waitDescriptor(), POLLIN, 0});
  if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
  int r = pollRetrying(pollFunction, fds.data(), fds.size(), timeoutMs);
  if (r < 0) return {WaitRound::kFailed, 0};
  for (size_t i = 0; i < objects.size(); ++i) {
    // Readable is only a hint, since another waiter may take the object first; acquire() decides,
    // and a failure moves on to the next one. The lowest index wins: with objects 1 and 3 ready, 1
    // is taken and 3 is left alone.
    if (readable(fds[i]) && objects[i]->acquire()) return {WaitRound::kObject, i};
  }
  if (extraFd >= 0 && readable(fds.back())) return {WaitRound::kExtra, 0};
  return {WaitRound::kTimedOut, 0};
}

WaitRound waitAll(const std::vector<std::shared_ptr<KernelObject>>& objects, int timeoutMs,
                  int extraFd, PollFunction pollFunction) {
  // Which objects are signalled now?
  std::vector<pollfd> now;
  for (const auto& object : objects) now.push_back({object->waitDescriptor(), POLLIN, 0});
  // A zero time-out makes this a snapshot that does not block, so it uses the plain poll() and not
  // the caller's function.
  if (pollRetrying(::poll, now.data(), now.size(), 0) < 0) return {WaitRound::kFailed, 0};
  if (std::all_of(now.begin(), now.end(), readable)) {
    bool all = true;
    for (const auto& object : objects) all = object->acquire() && all;
    if (all) return {WaitRound::kObject, 0};
    return {WaitRound::kTimedOut, 0};  // another waiter took one: go round again
  }
  // Wait for the ones not yet signalled (and the extra descriptor).
  std::vector<pollfd> fds;
  for (const pollfd& p : now) {
    // An object already signalled is left out, as it would end the poll at once and turn the wait
    // into a busy loop. With A ready out of A, B and C, only B and C are watched.
    if (!readable(p)) fds.push_back({p.fd, POLLIN, 0});
  }
  if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
  int r = pollRetrying(pollFunction, fds.data(), fds.size(), timeoutMs);
  if (r < 0) return {WaitRound::kFailed, 0};
  if (extraFd >= 0 && readable(fds.back())) return {WaitRound::kExtra, 0};
  // Also the result when an object has just become readable: nothing is taken here, and the
  // caller's next round looks at all of them afresh.
  return {WaitRound::kTimedOut, 0};
}

DWORD waitObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds) {
  if (count == 0 || count > kMaximumWaitObjects || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  if (!resolveWaitables(count, handles, objects)) return WAIT_FAILED;
  Deadline deadline(milliseconds);
  for (;;) {
    // The time left is worked out anew for each round, so early wakes do not stretch the wait: of
    // 100 ms, a wake after 30 leaves about 70.
    WaitRound round = waitRound(objects, all != FALSE, deadline.remaining(), -1, ::poll);
    if (round.kind == WaitRound::kObject) return WAIT_OBJECT_0 + static_cast<DWORD>(round.index);
    if (round.kind == WaitRound::kFailed) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Tested after the round, so a time-out of 0 still tries the objects once. An infinite
    // deadline gives -1 and never ends here.
    if (deadline.remaining() == 0) return WAIT_TIMEOUT;
  }
}

}  // namespace

uint64_t monotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 12 s and 345678901 ns give 12345; the fraction of a millisecond is dropped.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

Deadline::Deadline(DWORD milliseconds)
    : infinite_(milliseconds == INFINITE), end_(monotonicMilliseconds() + milliseconds) {}

int Deadline::remaining() const {
  if (infinite_) return -1;
  uint64_t now = monotonicMilliseconds();
  // Comparing first keeps the unsigned subtraction from wrapping. The cap fits poll()'s int; a
  // longer wait simply takes another round.
  return now >= end_ ? 0 : static_cast<int>(std::min<uint64_t>(end_ - now, INT32_MAX));
}

int Deadline::remainingOr(int other) const {
  int own = remaining();
  if (own < 0) return other;
  if (other < 0) return own;
  return std::min(own, other);
}

bool resolveWaitables(DWORD count, const HANDLE* handles,
                      std::vector<std::shared_ptr<KernelObject>>& objects) {
  objects.clear();
  for (DWORD i = 0; i < count; ++i) {
    auto object = findObject(handles[i]);
    if (!object || object->waitDescriptor() < 0) {
      objects.clear();
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // The shared pointers keep the objects alive for the whole wait, whatever happens to the
    // handles meanwhile.
    objects.push_back(std::move(object));
  }
  return true;
}

WaitRound waitRound(const std::vector<std::shared_ptr<KernelObject>>& objects, bool all,
                    int timeoutMs, int extraFd, PollFunction pollFunction) {
  // An empty list must not reach waitAll, where "all are readable" holds for no objects and would
  // report success at once. waitAny waits for the extra descriptor or the time-out instead.
  if (objects.empty() || !all) return waitAny(objects, timeoutMs, extraFd, pollFunction);
  return waitAll(objects, timeoutMs, extraFd, pollFunction);
}

}  // namespace qor::platform

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return qor::platform::waitObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  return qor::platform::waitObjects(count, objects, waitAll, milliseconds);
}
