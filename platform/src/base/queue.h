// The per-thread message queue (internal).
//
// Every thread that touches messages gets a queue on first use; it goes
// when the thread ends, answering any send still waiting with 0.  Other
// threads find a queue by thread id (PostThreadMessage) or through a
// window.  A queue's eventfd is readable while something new arrived.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "win.h"

namespace qor::platform {

class ThreadQueue;

// A SendMessage from another thread, waiting to be handled.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  std::atomic<bool> done{false};
  std::shared_ptr<ThreadQueue> sender;  // woken when done
  // Stores the result and wakes the sender; later calls are ignored.
  void complete(LRESULT value);
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;  // monotonic milliseconds
};

// Posted messages a queue holds at most; further posts fail.
constexpr size_t kPostedMessageLimit = 10000;

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD threadId);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  const DWORD threadId;
  int wakeDescriptor() const { return wakeFd_; }
  // Marks that something arrived (any thread).
  void wake();
  // Clears the mark (the owning thread, before it looks at the queue).
  void drainWake();
  // The thread ended: later posts and sends fail; waiting sends get 0.
  void shutdown();

  std::mutex mutex;  // guards everything below
  bool alive = true;
  std::deque<MSG> posted;
  // The window system's keys and mouse, read after the posted messages: a
  // message posted while one key is handled comes before the next key.
  std::deque<MSG> input;
  // Posted messages held back while the thread gives the window system
  // its turn (message_loop.cpp); they come back before those posted since.
  std::deque<MSG> held;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 1;
  bool quitPosted = false;
  int quitCode = 0;

  // The owning thread's alone (no lock): a run of posted messages read one
  // after another, since when (monotonic milliseconds), and the turn that
  // holds them back, since when.
  bool inRun = false;
  uint64_t runStart = 0;
  bool inTurn = false;
  uint64_t turnStart = 0;

 private:
  int wakeFd_;
};

// The calling thread's queue (made on first use).
std::shared_ptr<ThreadQueue> currentQueue();
// Ends the calling thread's queue now (the thread is ending): its windows
// are dropped, waiting sends answered with 0, later posts refused.
void endCurrentQueue();
// The queue of a living thread, or null.
std::shared_ptr<ThreadQueue> findQueue(DWORD threadId);

// Appends a posted message (or, with `input`, a message of the window
// system's input); false when the queue is gone or full.
bool postToQueue(ThreadQueue& queue, const MSG& msg, bool input = false);
// Queues a key or mouse message of the window system for `hwnd`'s thread,
// stamped `time` (0: now); false when the window or its queue is gone.
bool postInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD time = 0);
// Handles the sends waiting for the calling thread; true if there were any.
bool processSentMessages(ThreadQueue& queue);
// The cross-thread send the calling thread is handling, or null.
SentMessage* currentSentMessage();
// Blocks until the queue's wake mark is set or timeoutMs passes (-1: no
// limit), through the thread's wait hook.
void waitForQueue(ThreadQueue& queue, int timeoutMs);
// The calling thread's wait hook (null: poll()).
int (*currentWaitHook())(pollfd*, nfds_t, int);
// The calling thread's pending hook (null: none).
void (*currentPendingHook())();
// Drops the window's posted messages, input and timers (it is being
// destroyed).
void purgeWindow(ThreadQueue& queue, HWND hwnd);

// Timers (timer.cpp).  Milliseconds until the next timer of the queue
// that passes the filter is due (-1: none); the caller holds queue.mutex.
int nextTimerTimeout(const ThreadQueue& queue, uint64_t now, HWND filter = nullptr, UINT first = 0,
                     UINT last = 0);
// Fills `msg` with a WM_TIMER of a due timer that passes the filter; with
// `remove` the timer is rearmed from now.  The caller holds queue.mutex.
bool takeDueTimer(ThreadQueue& queue, MSG* msg, HWND filter, UINT first, UINT last, bool remove,
                  uint64_t now);
// Whether the calling thread has a live timer (hwnd, id) with `proc`.
bool isLiveTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);

// Whether a message for `hwnd` passes a PeekMessage window filter.
bool passesWindowFilter(HWND messageWindow, HWND filter);
bool passesRange(UINT message, UINT first, UINT last);

}  // namespace qor::platform
