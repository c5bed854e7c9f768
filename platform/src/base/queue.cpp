// Per-thread message queues: the registry, waking and waiting, posting,
// and handling sends from other threads.
#include "queue.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <unordered_map>

#include "queue_hooks.h"
#include "window.h"

namespace qor::platform {
namespace {

// Maps thread ids to queues. The pointers are weak, so being listed does not keep a queue alive
// after its thread has let go of it.
struct QueueRegistry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& registry() {
  // Deliberately not destroyed: a QueueHolder may still lock it while threads end at process exit.
  static QueueRegistry* instance = new QueueRegistry;
  return *instance;
}

// Any thread may wake a queue, so this hook is shared and atomic; the two below belong to the
// thread that set them and need no lock.
std::atomic<QueueWakeHook> wakeHook{nullptr};
thread_local QueueWaitHook waitHook = nullptr;
thread_local QueuePendingHook pendingHook = nullptr;

// Owns the calling thread's queue and shuts it down when the thread ends.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  // The windows are forgotten first, then shutdown answers waiting senders, and only then does the
  // queue leave the registry. A second call finds no queue and does nothing.
  void end() {
    if (!queue) return;
    forgetThreadWindows(queue->threadId);
    queue->shutdown();
    {
      std::lock_guard lock(registry().mutex);
      registry().queues.erase(queue->threadId);
    }
    queue.reset();
  }
  ~QueueHolder() { end(); }
};
thread_local QueueHolder holder;

}  // namespace

void SentMessage::complete(LRESULT value) {
  // The first answer wins; later calls change nothing, which lets cleanup paths answer with 0
  // without checking.
  if (done.load()) return;
  result = value;
  // Stored after result, so a sender that sees done also sees the value.
  done.store(true);
  if (sender) sender->wake();
}

ThreadQueue::ThreadQueue(DWORD id) : threadId(id), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wakeFd_ < 0) std::fputs("qor: no descriptor for a message queue\n", stderr);
}

ThreadQueue::~ThreadQueue() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void ThreadQueue::wake() {
  uint64_t one = 1;
  // EAGAIN means the counter is full, so the descriptor is already readable and no wake is lost.
  if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0 && errno != EAGAIN) {
    std::fputs("qor: queue wake lost\n", stderr);
  }
  if (QueueWakeHook hook = wakeHook.load()) hook(threadId);
}

// One read resets the counter, so many wakes collapse into one. EAGAIN here only means that none
// was pending.
void ThreadQueue::drainWake() {
  uint64_t value = 0;
  if (wakeFd_ >= 0 && read(wakeFd_, &value, sizeof value) < 0 && errno != EAGAIN) {
    std::fputs("qor: queue wake unreadable\n", stderr);
  }
}

void ThreadQueue::shutdown() {
  std::deque<std::shared_ptr<SentMessage>> waiting;
  {
    std::lock_guard lock(mutex);
    alive = false;
    // Taken out under the lock but answered after it, since complete wakes other queues. alive is
    // cleared under the same lock, so postToQueue cannot add anything afterwards.
    waiting.swap(sent);
    posted.clear();
    held.clear();
    input.clear();
    timers.clear();
  }
  for (auto& message : waiting) message->complete(0);
}

// Creates and registers the queue on a thread's first call; later calls return the same one until
// it is ended.
std::shared_ptr<ThreadQueue> currentQueue() {
  if (!holder.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    {
      std::lock_guard lock(registry().mutex);
      registry().queues[queue->threadId] = queue;
    }
    holder.queue = std::move(queue);
  }
  return holder.queue;
}

void endCurrentQueue() { holder.end(); }

// Asking for the calling thread creates its queue if needed; for another thread the result is null
// when it has none or the queue is gone.
std::shared_ptr<ThreadQueue> findQueue(DWORD threadId) {
  if (threadId == GetCurrentThreadId()) return currentQueue();
  std::lock_guard lock(registry().mutex);
  auto it = registry().queues.find(threadId);
  if (it == registry().queues.end()) return nullptr;
  return it->second.lock();
}

bool postToQueue(ThreadQueue& queue, const MSG& msg, bool input) {
  {
    std::lock_guard lock(queue.mutex);
    if (!queue.alive) return false;
    std::deque<MSG>& to = input ? queue.input : queue.posted;
    // Held messages count against the limit for posted ones, while input is counted alone, so a
    // flood of posts does not use up the room for input.
    if (to.size() + (input ? 0 : queue.held.size()) >= kPostedMessageLimit) return false;
    to.push_back(msg);
  }
  // Woken after the lock is released, so the receiver does not wake only to wait for the mutex.
  queue.wake();
  return true;
}

bool postInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD time) {
  auto window = lookupWindow(hwnd);
  if (!window || !window->queue) return false;
  return postToQueue(*window->queue,
                     MSG{hwnd, message, wParam, lParam, time != 0 ? time : GetTickCount(), {0, 0}},
                     true);
}

namespace {
thread_local SentMessage* handlingSent = nullptr;
}

SentMessage* currentSentMessage() { return handlingSent; }

// Handles sent messages until none is left and tells whether there were any. The lock is dropped
// before the window procedure runs, so the procedure may itself send, post or re-enter this
// function.
bool processSentMessages(ThreadQueue& queue) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> message;
    {
      std::lock_guard lock(queue.mutex);
      if (queue.sent.empty()) return any;
      message = std::move(queue.sent.front());
      queue.sent.pop_front();
    }
    any = true;
    // Kept because calls can nest: once the inner message is done, currentSentMessage must name
    // the outer one again.
    SentMessage* outer = handlingSent;
    handlingSent = message.get();
    // The sender is answered (with 0) even if the procedure leaves by an
    // exception.
    struct Restore {
      SentMessage* outer;
      SentMessage* current;
      ~Restore() {
        handlingSent = outer;
        current->complete(0);
      }
    } restore{outer, message.get()};
    LRESULT result =
        sendToOwnWindow(message->hwnd, message->message, message->wParam, message->lParam);
    // Runs before Restore's destructor, whose complete(0) then finds the message already answered.
    message->complete(result);
  }
}

void waitForQueue(ThreadQueue& queue, int timeoutMs) {
  pollfd fd{queue.wakeDescriptor(), POLLIN, 0};
  QueueWaitHook hook = waitHook;
  // The hook takes the place of poll. The wake is not drained here, and an interrupted wait
  // returns quietly, so a return does not prove that a message came.
  int r = hook ? hook(&fd, 1, timeoutMs) : ::poll(&fd, 1, timeoutMs);
  if (r < 0 && errno != EINTR) std::fputs("qor: waiting for messages failed\n", stderr);
}

// Sent messages are left in place, because their senders still need an answer.
void purgeWindow(ThreadQueue& queue, HWND hwnd) {
  std::lock_guard lock(queue.mutex);
  std::erase_if(queue.posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
  std::erase_if(queue.held, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
  std::erase_if(queue.input, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
  std::erase_if(queue.timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

bool passesWindowFilter(HWND messageWindow, HWND filter) {
  if (filter == nullptr) return true;
  // A filter of -1 accepts only messages that belong to no window, such as those from
  // PostThreadMessage.
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return messageWindow == nullptr;
  if (messageWindow == filter) return true;
  return messageWindow != nullptr && IsChild(filter, messageWindow);
}

bool passesRange(UINT message, UINT first, UINT last) {
  // Zero for both bounds means no filter, not message 0 alone; otherwise both bounds are included.
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

QueueWaitHook currentWaitHook() { return waitHook; }
QueuePendingHook currentPendingHook() { return pendingHook; }

void setQueueWakeHook(QueueWakeHook hook) { wakeHook.store(hook); }
void setQueueWaitHook(QueueWaitHook hook) { waitHook = hook; }
void setQueuePendingHook(QueuePendingHook hook) { pendingHook = hook; }
// Creates the thread's queue if there is none. The queue owns the descriptor and closes it, so
// callers must not.
int queueWakeDescriptor() { return currentQueue()->wakeDescriptor(); }

void wakeQueue(DWORD threadId) {
  if (auto queue = findQueue(threadId)) queue->wake();
}

}  // namespace qor::platform
