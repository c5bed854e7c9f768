// Timers: window timers post WM_TIMER, thread timers call their procedure;
// both repeat, are coalesced, and stop with KillTimer or the window.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "../../src/base/queue_hooks.h"
#include "queue_test_support.h"
#include "win.h"

namespace {

// Follows timers from SetTimer to their delivery, which takes one of two routes: as WM_TIMER to
// timerWindowProc(), or as a call to tick(). Each route counts in its own map, keyed by timer id,
// so a test can tell which was used and how often. The fixture registers the window class once,
// and gives each test a new window and empty maps. Delivery happens only while the test's thread
// handles its messages, so the tests either pump until a count is reached or sleep and then look
// at what is waiting.
std::map<UINT_PTR, int> windowTicks;
std::map<UINT_PTR, int> callbackTicks;
// Starts as a value that is not null, so the check for a null window cannot pass before tick() has
// stored one.
HWND lastCallbackWindow = reinterpret_cast<HWND>(1);

// For WM_TIMER, wParam holds the timer's id. Returning 0 without DefWindowProc ends its handling
// here.
LRESULT CALLBACK timerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER) {
    ++windowTicks[wParam];
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Leaves windowTicks alone; a timer with a procedure must not show up there.
void CALLBACK tick(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
  EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
  lastCallbackWindow = hwnd;
  ++callbackTicks[id];
}

class Timers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASS wc{};
    wc.lpfnWndProc = timerWindowProc;
    wc.lpszClassName = "TimerTestClass";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  static void TearDownTestSuite() { UnregisterClass("TimerTestClass", nullptr); }

  void SetUp() override {
    windowTicks.clear();
    callbackTicks.clear();
    window =
        CreateWindowEx(0, "TimerTestClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }
  // One test destroys the window itself, so the result of this call is not checked.
  void TearDown() override { DestroyWindow(window); }
  // WM_TIMER messages waiting right now (taken).
  static int takeTimerMessages() {
    int count = 0;
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ++count;
    return count;
  }
  HWND window = nullptr;
};

TEST_F(Timers, WindowTimerRepeats) {
  // A window timer keeps the id it was asked for.
  ASSERT_EQ(SetTimer(window, 5, 10, nullptr), 5u);
  qor::test::pumpUntil([] { return windowTicks[5] >= 3; });
  EXPECT_GE(windowTicks[5], 3);
  EXPECT_TRUE(KillTimer(window, 5));
}

TEST_F(Timers, ThreadTimerCallsItsProcedure) {
  // Without a window the id passed in is only a request, so the returned one must be used for
  // counting and for KillTimer.
  UINT_PTR id = SetTimer(nullptr, 1, 10, tick);
  ASSERT_NE(id, 0u);
  qor::test::pumpUntil([id] { return callbackTicks[id] >= 3; });
  EXPECT_EQ(lastCallbackWindow, nullptr);
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST_F(Timers, WindowTimerWithProcedureCallsTheProcedure) {
  ASSERT_NE(SetTimer(window, 9, 10, tick), 0u);
  qor::test::pumpUntil([] { return callbackTicks[9] >= 2; });
  EXPECT_EQ(lastCallbackWindow, window);
  // The procedure replaces delivery to the window. Reading an id that is not in the map yields 0.
  EXPECT_EQ(windowTicks[9], 0);
}

TEST_F(Timers, DueTimerYieldsOneMessageNotABacklog) {
  ASSERT_NE(SetTimer(window, 1, 100, nullptr), 0u);
  // In 350 ms a 100 ms timer falls due three times, yet a single message is waiting.
  Sleep(350);  // several periods pass unread
  EXPECT_EQ(takeTimerMessages(), 1);
  MSG msg;
  // Passes when the queue is empty or when its next message is something other than a timer.
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) == FALSE || msg.message != WM_TIMER);
}

TEST_F(Timers, PostedMessagesComeBeforeTimers) {
  SetTimer(window, 1, 10, nullptr);
  // The timer is already due when the message is posted, and the message still comes out first.
  Sleep(20);
  PostMessage(window, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.wParam, 1u);
}

TEST_F(Timers, KillTimerStopsIt) {
  SetTimer(window, 2, 10, nullptr);
  // Killed before its first period ends, so the 30 ms that follow, three periods long, must stay
  // silent.
  EXPECT_TRUE(KillTimer(window, 2));
  Sleep(30);
  EXPECT_EQ(takeTimerMessages(), 0);
  // Fails for a timer already killed, and below for an id that was never set.
  EXPECT_FALSE(KillTimer(window, 2));
  EXPECT_FALSE(KillTimer(window, 99));
}

TEST_F(Timers, SettingTheSameIdReplacesTheTimer) {
  SetTimer(window, 3, 100, nullptr);
  // Were the first timer still there, two messages would be waiting after 150 ms and the second
  // KillTimer would succeed.
  SetTimer(window, 3, 100, nullptr);
  Sleep(150);
  EXPECT_EQ(takeTimerMessages(), 1);
  EXPECT_TRUE(KillTimer(window, 3));
  EXPECT_FALSE(KillTimer(window, 3));
}

TEST_F(Timers, ThreadTimerIdsAreChosenAndDistinct) {
  // Asking for id 0 leaves the choice to SetTimer. The long period keeps both timers from falling
  // due during the test.
  UINT_PTR first = SetTimer(nullptr, 0, 1000, tick);
  UINT_PTR second = SetTimer(nullptr, 0, 1000, tick);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(SetTimer(nullptr, first, 1000, tick), first);  // an existing one is reset
  KillTimer(nullptr, first);
  KillTimer(nullptr, second);
}

TEST_F(Timers, DestroyedWindowTakesItsTimers) {
  SetTimer(window, 4, 10, nullptr);
  DestroyWindow(window);
  Sleep(20);
  EXPECT_EQ(takeTimerMessages(), 0);
  // SetTimer returns 0 for the window that no longer exists.
  EXPECT_EQ(SetTimer(window, 4, 10, nullptr), 0u);
}

TEST_F(Timers, TimerOfAnotherThreadsWindowIsRefused) {
  // Starts at 1, so the 0 checked below must have come from SetTimer.
  UINT_PTR result = 1;
  HWND target = window;
  std::thread other([&result, target] { result = SetTimer(target, 1, 10, nullptr); });
  other.join();
  EXPECT_EQ(result, 0u);
}

TEST_F(Timers, GetMessageWakesForATimer) {
  SetTimer(window, 6, 10, nullptr);
  MSG msg;
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  // The test posts nothing, so the timer has to end this wait.
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  KillTimer(window, 6);
}

TEST_F(Timers, FilteredGetMessageSleepsPastATimerItDoesNotWant) {
  SetTimer(window, 7, 10, nullptr);
  Sleep(20);  // the timer is due, but the filter below excludes it
  HWND target = window;
  // The post comes 30 ms later, so GetMessage has to sleep with the unwanted timer already due.
  std::thread poster([target] {
    Sleep(30);
    PostMessage(target, WM_USER, 0, 0);
  });
  std::atomic<int> waits{0};
  // The hook lambda captures nothing, but it can reach a static; this pointer leads it to the
  // local counter.
  static std::atomic<int>* counter;
  counter = &waits;
  // Counts each wait and hands it on to the real poll, so the queue behaves as usual.
  qor::platform::setQueueWaitHook([](pollfd* fds, nfds_t count, int timeoutMs) {
    ++*counter;
    return ::poll(fds, count, timeoutMs);
  });
  MSG msg;
  {
    qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
    ASSERT_TRUE(GetMessage(&msg, nullptr, WM_USER, WM_USER));
  }
  // Removed before `waits` goes out of scope, because the hook writes to it.
  qor::platform::setQueueWaitHook(nullptr);
  poster.join();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  // A loop that kept waking for the due timer would call poll far more often during the 30 ms.
  EXPECT_LE(waits.load(), 3);  // slept until the post, no busy loop
  KillTimer(window, 7);
}

}  // namespace
