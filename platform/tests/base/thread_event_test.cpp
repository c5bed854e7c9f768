// Events, waits with time-outs, and threads that signal their end.
#include <errno.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "queue_test_support.h"
#include "win.h"

namespace {

// Exercises events, waits on one or several handles, and the life of threads from creation to exit
// code. The event tests fix when a wait takes a signal and when it leaves it in place. The thread
// tests mostly run worker() on a Work object in the test's own frame, with an event or suspended
// creation holding the thread back until the test has looked at its state. Because the thread uses
// that object, a test must see it finish, by waiting on the handle or by polling a flag, before it
// returns.
TEST(Events, InitialStateAndResetKind) {
  struct Case {
    BOOL manual;
    BOOL initial;
    std::vector<DWORD> twoWaits;  // two zero-time waits in a row
  };
  const Case cases[] = {
      {TRUE, TRUE, {WAIT_OBJECT_0, WAIT_OBJECT_0}},
      {TRUE, FALSE, {WAIT_TIMEOUT, WAIT_TIMEOUT}},
      {FALSE, TRUE, {WAIT_OBJECT_0, WAIT_TIMEOUT}},
      {FALSE, FALSE, {WAIT_TIMEOUT, WAIT_TIMEOUT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
    HANDLE event = CreateEvent(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(event, nullptr);
    // The elements of a braced list are evaluated from left to right, so the first entry is the
    // first wait. With automatic reset that wait uses up the signal and the second one times out.
    std::vector<DWORD> seen{WaitForSingleObject(event, 0), WaitForSingleObject(event, 0)};
    EXPECT_EQ(seen, c.twoWaits);
    CloseHandle(event);
  }
}

TEST(Events, SetAndResetAreIdempotent) {
  // With manual reset the waits leave the state alone, so what they see comes only from SetEvent
  // and ResetEvent.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  HANDLE autoEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  SetEvent(autoEvent);
  SetEvent(autoEvent);  // two sets still let one waiter through
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  // A pulse releases only threads already waiting and leaves the event unsignalled.
  EXPECT_TRUE(PulseEvent(autoEvent));
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);  // nobody was waiting
  CloseHandle(event);
  CloseHandle(autoEvent);
}

TEST(Events, WaitTimesOutAndWakesForASetFromAnotherThread) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  DWORD before = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
  // One millisecond of slack, since both readings are cut to whole ticks. The unsigned difference
  // stays right even if the tick count wraps between them.
  EXPECT_GE(GetTickCount() - before, 29u);
  // The delay lets the main thread enter its wait first. Should the set come earlier, the event
  // stays signalled until the wait takes it, so the test still passes.
  std::thread setter([event] {
    Sleep(20);
    SetEvent(event);
  });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  // The handle must stay open until the setter has finished with it.
  setter.join();
  CloseHandle(event);
}

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([event, &released] {
      if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++released;
    });
  }
  // Each round waits for its release before the next set, because sets on an event that is already
  // signalled merge into one and would leave a waiter asleep for good.
  for (int i = 1; i <= 4; ++i) {
    SetEvent(event);
    while (released.load() < i) Sleep(1);
    // Gives a second waiter time to get through by mistake; the count would then be above i.
    Sleep(5);
    EXPECT_EQ(released.load(), i);
  }
  for (auto& t : waiters) t.join();
  CloseHandle(event);
}

TEST(Waits, MultipleObjectsAnyAndAll) {
  HANDLE events[3];
  for (HANDLE& e : events) e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
  // The higher index is set first, so a result of index 1 shows that position decides and not the
  // order of the sets.
  SetEvent(events[2]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);  // lowest first
  // The wait before took only events[1], so events[2] is still signalled.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  SetEvent(events[0]);
  SetEvent(events[1]);
  // A wait for all that times out must take nothing: events 0 and 1 stay signalled, and setting
  // events[2] is enough for the next wait to succeed.
  EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 10), WAIT_TIMEOUT);  // events[2] not set
  SetEvent(events[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);  // all were taken
  EXPECT_EQ(WaitForMultipleObjects(0, events, FALSE, 0), WAIT_FAILED);
  for (HANDLE e : events) CloseHandle(e);
}

// Shared between a test and its worker thread, and owned by the test.
struct Work {
  // Null lets the worker run straight through. There is no default, so a test either writes `Work
  // work{}` to get null or assigns an event before it starts the thread.
  HANDLE go;
  // Atomic because the test reads it while the worker may be writing it.
  std::atomic<bool> ran{false};
  DWORD code = 0;
};

DWORD CALLBACK worker(LPVOID parameter) {
  auto* work = static_cast<Work*>(parameter);
  if (work->go) WaitForSingleObject(work->go, INFINITE);
  DWORD code = work->code;
  work->ran = true;  // the test may end now: `work` is not touched again
  return code;
}

TEST(Threads, HandleSignalsTheEndWithTheExitCode) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  Work work;
  work.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  work.code = 1234;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, worker, &work, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // The worker is still blocked on `go`, so it cannot have ended yet.
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
  SetEvent(work.go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 1234u);
  CloseHandle(thread);
  CloseHandle(work.go);
}

TEST(Threads, SuspendedThreadWaitsForResume) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  // `go` is null here, so nothing but the suspension keeps the worker from running.
  Work work{};
  HANDLE thread = CreateThread(nullptr, 0, worker, &work, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  EXPECT_FALSE(work.ran.load());
  // The result is the suspend count before the call: 1 for a thread created suspended, and 0
  // below, once it has ended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(work.ran.load());
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

TEST(Threads, ClosingTheHandleDoesNotStopTheThread) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  Work work;
  work.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, worker, &work, 0, nullptr);
  // Without the handle the thread can no longer be waited on, so the test polls `ran` instead.
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(work.go);
  while (!work.ran.load()) Sleep(1);
  // Once `ran` is set the worker is past its wait, so the event is no longer in use.
  CloseHandle(work.go);
}

// Raises the flag when it is destroyed, which shows whether the stack holding it was unwound.
struct Sentinel {
  std::atomic<bool>* flag;
  ~Sentinel() { *flag = true; }
};

DWORD CALLBACK exiter(LPVOID parameter) {
  Sentinel sentinel{static_cast<std::atomic<bool>*>(parameter)};
  // Control does not come back from here. The return value below differs from 77, so the exit code
  // tells which way the thread ended.
  ExitThread(77);
  return 1;
}

TEST(Threads, ExitThreadEndsWithItsCodeAndUnwinds) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  std::atomic<bool> unwound{false};
  HANDLE thread = CreateThread(nullptr, 0, exiter, &unwound, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 77u);
  // The destructor must have run by the time the handle is signalled, as nothing else is waited
  // for in between.
  EXPECT_TRUE(unwound.load());
  CloseHandle(thread);
}

TEST(Threads, PrioritiesAreKeptAndNeverStopAThread) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  for (int priority : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_NORMAL,
                       THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL}) {
    SCOPED_TRACE(priority);
    Work work{};
    // Created suspended, so the priority is in place before the worker runs its first line.
    HANDLE thread = CreateThread(nullptr, 0, worker, &work, CREATE_SUSPENDED, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, priority));
    EXPECT_EQ(GetThreadPriority(thread), priority);
    ResumeThread(thread);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(work.ran.load());
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));  // after its end too
    CloseHandle(thread);
  }
}

// The idle priority keeps a thread in the normal class at the lowest
// nice value: in the kernel's idle class a woken thread waits seconds
// for a CPU beside busy threads, longer than a port's close waits for it.
TEST(Threads, IdlePriorityIsTheLowestNiceOfTheNormalClass) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  // The start values lie outside what the calls can report, nice values being -20 to 19, so a
  // thread that never looked is noticed.
  struct Seen {
    HANDLE go;
    std::atomic<int> policy{-1};
    std::atomic<int> nice{-100};
  } seen;
  seen.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  auto look = [](LPVOID parameter) -> DWORD {
    auto* s = static_cast<Seen*>(parameter);
    WaitForSingleObject(s->go, INFINITE);
    s->policy = sched_getscheduler(0);
    errno = 0;
    // Linux keeps a nice value for each thread, and PRIO_PROCESS with a thread id reads that
    // thread's own.
    s->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return 0;
  };
  errno = 0;
  const int processNice = getpriority(PRIO_PROCESS, 0);
  HANDLE thread = CreateThread(nullptr, 0, look, &seen, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The thread is held at `go` meanwhile, so it reads its values only after the change.
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_IDLE));
  SetEvent(seen.go);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(seen.policy.load(), SCHED_OTHER);
  // 19 is the weakest nice value there is. A process at 0 or 5 gives 19, one at -5 gives 14.
  EXPECT_EQ(seen.nice.load(), std::min(processNice + 19, 19));
  CloseHandle(thread);
  CloseHandle(seen.go);
}

TEST(Threads, WaitForAnyOfSeveralThreads) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  Work slow;
  slow.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Work fast{};
  // The slow worker is blocked on its event, so only the thread at index 1 can end first.
  HANDLE threads[2] = {CreateThread(nullptr, 0, worker, &slow, 0, nullptr),
                       CreateThread(nullptr, 0, worker, &fast, 0, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  SetEvent(slow.go);
  // An ended thread stays signalled, so the fast one counts again in this wait for both.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(slow.go);
}

TEST(Threads, IdsAndTicks) {
  DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  // A thread started by the standard library must have an id of its own as well, not just those
  // from CreateThread.
  std::thread t([&other] { other = GetCurrentThreadId(); });
  t.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
  DWORD before = GetTickCount();
  Sleep(20);
  EXPECT_GE(GetTickCount() - before, 19u);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

}  // namespace
