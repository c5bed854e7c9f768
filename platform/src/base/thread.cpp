// Threads: pthreads behind handles that become signalled when the thread
// ends.  Priorities map to nice values, best effort.
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "handles.h"
#include "queue.h"

namespace qor::platform {
namespace {

constexpr int kPriorityErrorReturn = 0x7FFFFFFF;

std::atomic<DWORD> nextThreadId{1};
thread_local DWORD currentThreadId = 0;
thread_local bool exitRequested = false;
thread_local DWORD requestedExitCode = 0;
thread_local bool madeByCreateThread = false;

// Thrown by ExitThread on threads made by CreateThread, caught at the top
// of the thread, so the thread's frames unwind normally.
struct ThreadExitRequest {};

// Thread ids are the layer's own, never reused (0 means "no thread").
DWORD newThreadId() {
  DWORD id = nextThreadId.fetch_add(1);
  if (id == 0) id = nextThreadId.fetch_add(1);
  return id;
}

void adoptThreadId(DWORD id) { currentThreadId = id; }

// The nice value a priority asks for, relative to the process's own.
int niceOffset(int priority) {
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority <= THREAD_PRIORITY_LOWEST) return 10;
  if (priority == THREAD_PRIORITY_BELOW_NORMAL) return 5;
  if (priority == THREAD_PRIORITY_NORMAL) return 0;
  if (priority < THREAD_PRIORITY_TIME_CRITICAL) return -5;
  return -10;
}

const int processNice = [] {
  errno = 0;
  int value = getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? value : 0;
}();

// Applies a priority to the kernel thread `tid`.  Refusals (raising a
// priority needs privileges) are ignored: a thread never fails to run
// because of its priority.  The idle priority is the lowest nice value
// of the normal class, not the kernel's idle class: a thread of that
// class woken by its wait may get no CPU for seconds while busy threads
// fill them, and a thread waiting for it to end or let go of a device
// (closing a port) would give up first.
void applyPriority(pid_t tid, int priority) {
  sched_param param{};
  if (sched_getscheduler(tid) == SCHED_IDLE) sched_setscheduler(tid, SCHED_OTHER, &param);
  int value = processNice + niceOffset(priority);
  if (value > 19) value = 19;
  if (value < -20) value = -20;
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), value);
}

class ThreadObject : public KernelObject {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended)
      : start_(start),
        parameter_(parameter),
        id_(newThreadId()),
        doneFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        suspendCount_(suspended ? 1 : 0) {}
  ~ThreadObject() override {
    if (doneFd_ >= 0) close(doneFd_);
  }

  bool valid() const { return doneFd_ >= 0; }
  DWORD id() const { return id_; }
  int waitDescriptor() const override { return doneFd_; }
  // Taking the lock orders everything the thread did before its end ahead
  // of what the waiter does next.
  bool acquire() override {
    std::lock_guard lock(mutex_);
    return finished_;
  }

  // Body of the new thread.
  void run() {
    adoptThreadId(id_);
    {
      std::unique_lock lock(mutex_);
      tid_ = gettid();
      if (priority_ != THREAD_PRIORITY_NORMAL) applyPriority(tid_, priority_);
      resumed_.wait(lock, [this] { return suspendCount_ == 0; });
    }
    // Signals the end also when the thread leaves through ExitThread.
    struct Finish {
      ThreadObject* self;
      DWORD code = 0;
      ~Finish() {
        // The queue goes first, so whoever sees the thread ended finds its
        // queue and windows gone too.
        endCurrentQueue();
        self->finish(exitRequested ? requestedExitCode : code);
      }
    } finish{this};
    madeByCreateThread = true;
    try {
      finish.code = start_(parameter_);
    } catch (ThreadExitRequest&) {
      // ExitThread: the code is in requestedExitCode.
    } catch (...) {
      std::fputs("qor: a thread ended with an exception\n", stderr);
      finish.code = static_cast<DWORD>(-1);
    }
  }

  DWORD resume() {
    std::lock_guard lock(mutex_);
    DWORD previous = suspendCount_;
    if (suspendCount_ > 0 && --suspendCount_ == 0) resumed_.notify_all();
    return previous;
  }

  void setPriority(int priority) {
    std::lock_guard lock(mutex_);
    priority_ = priority;
    if (tid_ != 0 && !finished_) applyPriority(tid_, priority);
  }
  int priority() {
    std::lock_guard lock(mutex_);
    return priority_;
  }
  DWORD exitCode() {
    std::lock_guard lock(mutex_);
    return finished_ ? exitCode_ : STILL_ACTIVE;
  }

 private:
  // The end is signalled after the lock is let go: a waiter woken by it
  // takes the lock at once, even while this thread (maybe of a low
  // priority) gets no time on a busy machine.
  void finish(DWORD code) {
    {
      std::lock_guard lock(mutex_);
      exitCode_ = code;
      finished_ = true;
    }
    uint64_t one = 1;
    if (write(doneFd_, &one, sizeof one) != sizeof one)
      std::fputs("qor: thread end lost\n", stderr);
  }

  LPTHREAD_START_ROUTINE start_;
  LPVOID parameter_;
  DWORD id_;
  int doneFd_;
  std::mutex mutex_;
  std::condition_variable resumed_;
  DWORD suspendCount_;
  int priority_ = THREAD_PRIORITY_NORMAL;
  pid_t tid_ = 0;
  bool finished_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
};

void* threadEntry(void* argument) {
  auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(argument);
  std::shared_ptr<ThreadObject> self = std::move(*holder);
  delete holder;
  self->run();
  return nullptr;
}

std::shared_ptr<ThreadObject> findThread(HANDLE handle) {
  auto thread = findObjectAs<ThreadObject>(handle);
  if (!thread) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

}  // namespace
}  // namespace qor::platform

using qor::platform::ThreadObject;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<ThreadObject>(start, parameter, (flags & CREATE_SUSPENDED) != 0);
  if (!thread->valid()) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) {
    SIZE_T minimum = static_cast<SIZE_T>(PTHREAD_STACK_MIN);
    SIZE_T size = stackSize < minimum ? minimum : stackSize;
    size = (size + 0xFFFF) & ~static_cast<SIZE_T>(0xFFFF);
    pthread_attr_setstacksize(&attributes, size);
  }
  auto* holder = new std::shared_ptr<ThreadObject>(thread);
  pthread_t pthread;
  int error = pthread_create(&pthread, &attributes, qor::platform::threadEntry, holder);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete holder;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = thread->id();
  return qor::platform::insertObject(std::move(thread));
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
  auto thread = qor::platform::findThread(handle);
  if (!thread) return FALSE;
  thread->setPriority(priority);
  return TRUE;
}

int GetThreadPriority(HANDLE handle) {
  auto thread = qor::platform::findThread(handle);
  if (!thread) return qor::platform::kPriorityErrorReturn;
  return thread->priority();
}

DWORD ResumeThread(HANDLE handle) {
  auto thread = qor::platform::findThread(handle);
  if (!thread) return static_cast<DWORD>(-1);
  return thread->resume();
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  auto thread = qor::platform::findThread(handle);
  if (!thread || exitCode == nullptr) return FALSE;
  *exitCode = thread->exitCode();
  return TRUE;
}

DWORD GetCurrentThreadId() {
  if (qor::platform::currentThreadId == 0) {
    qor::platform::currentThreadId = qor::platform::newThreadId();
  }
  return qor::platform::currentThreadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// Ends the calling thread; destructors of its frames run on the way out.
void ExitThread(DWORD exitCode) {
  qor::platform::exitRequested = true;
  qor::platform::requestedExitCode = exitCode;
  if (qor::platform::madeByCreateThread) throw qor::platform::ThreadExitRequest{};
  pthread_exit(nullptr);
}
