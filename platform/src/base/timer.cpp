// Timers.  They are not threads: a due timer yields one WM_TIMER when its
// thread reads its queue (after the posted messages), and is rearmed from
// the moment it was taken, so a busy thread never finds a backlog of them.
#include <algorithm>
#include <limits>

#include "queue.h"
#include "wait_internal.h"
#include "window.h"

namespace qor::platform {
namespace {

// The classic bounds on a timer's period.
constexpr UINT kMinimumElapse = 10;
constexpr UINT kMaximumElapse = 0x7FFFFFFF;
// Ids the layer chooses for timers without a window.
constexpr UINT_PTR kFirstThreadTimerId = 0x7000;

UINT clampElapse(UINT elapse) { return std::clamp(elapse, kMinimumElapse, kMaximumElapse); }

Timer* findTimer(ThreadQueue& queue, HWND hwnd, UINT_PTR id) {
  for (Timer& t : queue.timers) {
    if (t.hwnd == hwnd && t.id == id) return &t;
  }
  return nullptr;
}

// The queue that holds a window's timers: it must be the calling thread's.
std::shared_ptr<ThreadQueue> timerQueue(HWND hwnd) {
  if (hwnd == nullptr) return currentQueue();
  auto window = lookupWindowOrFail(hwnd);
  if (!window) return nullptr;
  if (window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return window->queue;
}

}  // namespace

int nextTimerTimeout(const ThreadQueue& queue, uint64_t now, HWND filter, UINT first, UINT last) {
  if (!passesRange(WM_TIMER, first, last)) return -1;
  int best = -1;
  for (const Timer& t : queue.timers) {
    if (!passesWindowFilter(t.hwnd, filter)) continue;
    uint64_t wait = t.due > now ? t.due - now : 0;
    int ms = static_cast<int>(std::min<uint64_t>(wait, std::numeric_limits<int>::max()));
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

bool takeDueTimer(ThreadQueue& queue, MSG* msg, HWND filter, UINT first, UINT last, bool remove,
                  uint64_t now) {
  if (!passesRange(WM_TIMER, first, last)) return false;
  Timer* pick = nullptr;
  for (Timer& t : queue.timers) {
    if (t.due > now || !passesWindowFilter(t.hwnd, filter)) continue;
    if (!pick || t.due < pick->due) pick = &t;
  }
  if (!pick) return false;
  *msg = MSG{
      pick->hwnd, WM_TIMER, pick->id, reinterpret_cast<LPARAM>(pick->proc), static_cast<DWORD>(now),
      {0, 0}};
  if (remove) pick->due = now + pick->elapse;
  return true;
}

bool isLiveTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  auto queue = currentQueue();
  std::lock_guard lock(queue->mutex);
  Timer* t = findTimer(*queue, hwnd, id);
  return t && t->proc == proc;
}

}  // namespace qor::platform

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  namespace p = qor::platform;
  auto queue = p::timerQueue(hwnd);
  if (!queue) return 0;
  uint64_t now = p::monotonicMilliseconds();
  elapse = p::clampElapse(elapse);
  std::lock_guard lock(queue->mutex);
  if (!queue->alive) return 0;
  if (p::Timer* existing = (hwnd || id) ? p::findTimer(*queue, hwnd, id) : nullptr) {
    existing->elapse = elapse;
    existing->proc = proc;
    existing->due = now + elapse;
    return hwnd ? (id ? id : 1) : id;
  }
  if (hwnd == nullptr) {
    // The layer chooses the id of a new thread timer.
    do {
      id = p::kFirstThreadTimerId + queue->nextTimerId++;
    } while (p::findTimer(*queue, nullptr, id));
  }
  queue->timers.push_back(p::Timer{hwnd, id, elapse, proc, now + elapse});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  namespace p = qor::platform;
  auto queue = p::timerQueue(hwnd);
  if (!queue) return FALSE;
  std::lock_guard lock(queue->mutex);
  auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                         [&](const p::Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == queue->timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  queue->timers.erase(it);
  return TRUE;
}
