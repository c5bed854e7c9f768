// Reading the queue: PeekMessage, GetMessage, WaitMessage,
// MsgWaitForMultipleObjects, DispatchMessage and TranslateMessage.
//
// Order of what a read finds: sends from other threads (handled at once),
// posted messages (oldest first), the window system's keys and mouse
// (oldest first), WM_QUIT, messages of the display's source (painting),
// then due timers.  A message posted while a key is handled thus comes
// before the keys typed after it, even when they are already queued.
//
// A thread that keeps posting to itself (a long job going on in slices
// from a message it posts at the end of each) would otherwise never see
// its input, paint, timers or WM_QUIT, nor run the toolkit, which reads
// the window system and the signals only while the thread waits.  So a
// run of posted messages read one after another (no other message read,
// no wait between them) lasts at most kPostedRunMs: the read that finds
// the run that old and a posted message next gives the thread a turn
// instead.  The turn holds the posted messages back, runs the toolkit's
// pending events once (the wait hook, without waiting), then reads in the
// usual order what comes meanwhile (input, WM_QUIT, painting, timers, and
// the messages posted while those are handled, still before the keys
// typed after them), until a read finds none of these or the turn too has
// lasted kPostedRunMs; the held messages then come back before any posted
// since, and a new run begins.  A bound in time rather than a count: a
// slice's length is time, and a key waits at most one run and its own
// turn however few or many messages the run held; a run shorter than the
// bound (a key's few follow-up messages) keeps the plain order.
// GetQueueStatus first reads what the window system has delivered (the
// pending hook), so a job that polls for keys within its slice sees a key
// as soon as it reached the program.
#include <atomic>

#include "queue.h"
#include "queue_hooks.h"
#include "wait_internal.h"
#include "window.h"

namespace qor::platform {
namespace {

// The most handles MsgWaitForMultipleObjects takes (one slot is the queue).
constexpr DWORD kMaximumMessageWaitObjects = 63;

// The longest run of posted messages before the thread takes a turn, and
// the longest turn: as long as a slice of the macro engine, so that each
// slice of a macro that never waits is followed by a turn.
constexpr uint64_t kPostedRunMs = 20;

thread_local QueueMessageSource messageSource = nullptr;
thread_local DWORD lastMessageTime = 0;
std::atomic<TranslateMessageHook> translateHook{nullptr};
std::atomic<MessageRetrievedHook> retrievedHook{nullptr};

bool isKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
         message == WM_SYSKEYUP;
}

UINT statusOfMessage(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
  if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return QS_MOUSEBUTTON;
  if (message == WM_PAINT) return QS_PAINT;
  if (message == WM_TIMER) return QS_TIMER;
  return QS_POSTMESSAGE;
}

// The oldest message of `messages` that passes the filter: 1 taken, 2
// only looked at, 0 none.  The caller holds the queue's mutex.
int takeFrom(std::deque<MSG>& messages, MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  for (auto it = messages.begin(); it != messages.end();) {
    if (it->hwnd != nullptr && !IsWindow(it->hwnd)) {
      it = messages.erase(it);  // its window has gone
      continue;
    }
    if (passesWindowFilter(it->hwnd, filter) && passesRange(it->message, first, last)) {
      *msg = *it;
      if (!remove) return 2;
      messages.erase(it);
      return 1;
    }
    ++it;
  }
  return 0;
}

// The turn: posted messages held back, the toolkit's pending events run.
void beginTurn(ThreadQueue& queue, uint64_t now) {
  {
    std::lock_guard lock(queue.mutex);
    queue.held.insert(queue.held.end(), queue.posted.begin(), queue.posted.end());
    queue.posted.clear();
  }
  queue.inRun = false;
  queue.inTurn = true;
  queue.turnStart = now;
  if (auto hook = currentWaitHook()) {
    pollfd fd{queue.wakeDescriptor(), POLLIN, 0};
    hook(&fd, 1, 0);
  }
}

// The held messages come back before those posted during the turn.
void endTurn(ThreadQueue& queue) {
  std::lock_guard lock(queue.mutex);
  queue.held.insert(queue.held.end(), queue.posted.begin(), queue.posted.end());
  queue.posted.swap(queue.held);
  queue.held.clear();
  queue.inTurn = false;
}

// One look at the queue in the usual order (no turn begun or ended here);
// `fromPosted` tells whether the message found is a posted one.
bool lookOnce(ThreadQueue& queue, MSG* msg, HWND filter, UINT first, UINT last, bool remove,
              bool* fromPosted) {
  int found = 0;
  {
    std::lock_guard lock(queue.mutex);
    found = takeFrom(queue.posted, msg, filter, first, last, remove);
    *fromPosted = found != 0;
    if (found == 0) found = takeFrom(queue.input, msg, filter, first, last, remove);
  }
  if (found == 2) return true;
  if (found == 1) {
    if (auto hook = retrievedHook.load()) hook(msg);
    return true;
  }
  {
    std::lock_guard lock(queue.mutex);
    if (queue.quitPosted && passesRange(WM_QUIT, first, last)) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, GetTickCount(), {0, 0}};
      if (remove) queue.quitPosted = false;
      return true;
    }
  }
  if (messageSource && messageSource(msg, filter, first, last, remove)) return true;
  std::lock_guard lock(queue.mutex);
  return takeDueTimer(queue, msg, filter, first, last, remove, monotonicMilliseconds());
}

bool postedWaiting(ThreadQueue& queue) {
  std::lock_guard lock(queue.mutex);
  return !queue.posted.empty();
}

bool peekOnce(ThreadQueue& queue, MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  processSentMessages(queue);
  const uint64_t now = monotonicMilliseconds();
  if (queue.inTurn && now - queue.turnStart >= kPostedRunMs) {
    endTurn(queue);
  } else if (!queue.inTurn && queue.inRun && now - queue.runStart >= kPostedRunMs &&
             postedWaiting(queue)) {
    beginTurn(queue, now);
  }
  bool fromPosted = false;
  bool found = lookOnce(queue, msg, filter, first, last, remove, &fromPosted);
  if (!found && queue.inTurn) {
    // Nothing more for the turn: the held messages are next.
    endTurn(queue);
    found = lookOnce(queue, msg, filter, first, last, remove, &fromPosted);
  }
  if (!remove || queue.inTurn) return found;
  if (found && fromPosted) {
    if (!queue.inRun) {
      queue.inRun = true;
      queue.runStart = now;
    }
  } else {
    queue.inRun = false;
  }
  return found;
}

// What the queue holds now, as QS_ bits.
UINT queueStatus(ThreadQueue& queue) {
  UINT status = 0;
  {
    std::lock_guard lock(queue.mutex);
    for (const MSG& m : queue.posted) status |= statusOfMessage(m.message);
    for (const MSG& m : queue.held) status |= statusOfMessage(m.message);
    for (const MSG& m : queue.input) status |= statusOfMessage(m.message);
    if (queue.quitPosted) status |= QS_POSTMESSAGE;
    if (!queue.sent.empty()) status |= QS_SENDMESSAGE;
    if (nextTimerTimeout(queue, monotonicMilliseconds()) == 0) status |= QS_TIMER;
  }
  MSG generated;
  if (messageSource && messageSource(&generated, nullptr, 0, 0, false)) {
    status |= statusOfMessage(generated.message);
  }
  return status;
}

// Milliseconds until a timer that passes the filter is due (-1: none).
int timerTimeout(ThreadQueue& queue, HWND filter = nullptr, UINT first = 0, UINT last = 0) {
  std::lock_guard lock(queue.mutex);
  return nextTimerTimeout(queue, monotonicMilliseconds(), filter, first, last);
}

PollFunction waitFunction() {
  PollFunction hook = currentWaitHook();
  return hook ? hook : ::poll;
}

bool validFilter(HWND filter) {
  if (filter == nullptr || filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return true;
  if (IsWindow(filter)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

void setQueueMessageSource(QueueMessageSource source) { messageSource = source; }
void setTranslateMessageHook(TranslateMessageHook hook) { translateHook.store(hook); }
void setMessageRetrievedHook(MessageRetrievedHook hook) { retrievedHook.store(hook); }

}  // namespace qor::platform

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  namespace p = qor::platform;
  if (msg == nullptr || !p::validFilter(hwnd)) return FALSE;
  auto queue = p::currentQueue();
  if (!p::peekOnce(*queue, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) {
    return FALSE;
  }
  if (removeFlags & PM_REMOVE) p::lastMessageTime = msg->time;
  return TRUE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  namespace p = qor::platform;
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!p::validFilter(hwnd)) return -1;
  auto queue = p::currentQueue();
  for (;;) {
    queue->drainWake();
    if (p::peekOnce(*queue, msg, hwnd, filterMin, filterMax, true)) {
      p::lastMessageTime = msg->time;
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    p::waitForQueue(*queue, p::timerTimeout(*queue, hwnd, filterMin, filterMax));
  }
}

// Returns once the queue holds something to read (at once if it already
// does); sends from other threads are handled while waiting.
BOOL WaitMessage() {
  namespace p = qor::platform;
  auto queue = p::currentQueue();
  for (;;) {
    queue->drainWake();
    p::processSentMessages(*queue);
    if (p::queueStatus(*queue) & QS_ALLEVENTS) return TRUE;
    p::waitForQueue(*queue, p::timerTimeout(*queue));
  }
}

// Input already in the queue counts (the call returns at once), so a loop
// that empties the queue with PeekMessage and then waits never stalls.
// With waitAll, the objects count once all are signalled; input still
// ends the wait on its own.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
  namespace p = qor::platform;
  if (count > p::kMaximumMessageWaitObjects || (count > 0 && handles == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<p::KernelObject>> objects;
  if (count > 0 && !p::resolveWaitables(count, handles, objects)) return WAIT_FAILED;
  auto queue = p::currentQueue();
  p::Deadline deadline(milliseconds);
  for (;;) {
    queue->drainWake();
    if (p::queueStatus(*queue) & wakeMask) return WAIT_OBJECT_0 + count;
    int timeout = deadline.remaining();
    if (wakeMask & QS_TIMER) timeout = deadline.remainingOr(p::timerTimeout(*queue));
    p::WaitRound round = p::waitRound(objects, waitAll != FALSE, timeout, queue->wakeDescriptor(),
                                      p::waitFunction());
    if (round.kind == p::WaitRound::kObject) return WAIT_OBJECT_0 + static_cast<DWORD>(round.index);
    if (round.kind == p::WaitRound::kFailed) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (round.kind == p::WaitRound::kTimedOut && deadline.remaining() == 0) {
      if (p::queueStatus(*queue) & wakeMask) return WAIT_OBJECT_0 + count;
      return WAIT_TIMEOUT;
    }
  }
}

// A WM_TIMER carrying a procedure calls it, if that procedure belongs to a
// live timer of this thread (a posted WM_TIMER cannot make the layer call
// an arbitrary address).  Other messages go to their window's procedure;
// a window that has gone, or belongs to another thread, gets nothing.
LRESULT DispatchMessage(const MSG* msg) {
  namespace p = qor::platform;
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    if (p::isLiveTimerProc(msg->hwnd, msg->wParam, proc)) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
      return 0;
    }
  }
  if (msg->hwnd == nullptr) return 0;
  auto window = p::lookupWindowOrFail(msg->hwnd);
  if (!window) return 0;
  if (window->queue && window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return p::callProcedure(window, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  if (auto hook = qor::platform::translateHook.load()) return hook(msg);
  return qor::platform::isKeyMessage(msg->message) ? TRUE : FALSE;
}

DWORD GetMessageTime() { return qor::platform::lastMessageTime; }

// The high word says what the queue holds; so does the low word (the layer
// does not track what is new since the last look).  What the window system
// has delivered counts: the pending hook reads it first.
DWORD GetQueueStatus(UINT flags) {
  if (auto hook = qor::platform::currentPendingHook()) hook();
  auto queue = qor::platform::currentQueue();
  UINT status = qor::platform::queueStatus(*queue) & flags & 0xFFFF;
  return (static_cast<DWORD>(status) << 16) | status;
}
