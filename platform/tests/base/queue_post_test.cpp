// Posting and reading messages: order, filters, WM_QUIT, posts from other
// threads, the posting limit and the display hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../../src/base/queue.h"
#include "../../src/base/queue_hooks.h"
#include "queue_test_support.h"
#include "win.h"

namespace {

// Exercises one thread's message queue by posting from the test body or a helper thread and
// reading back with PeekMessage, GetMessage, WaitMessage or MsgWaitForMultipleObjects. The fixture
// gives each test two windows of one class and an empty queue. The class's procedure adds
// application messages to a shared list, so a test can tell a dispatched message from one that was
// merely taken off the queue. Tests that wait for another thread hold a TimeLimit, so a lost
// wake-up ends the program instead of hanging it.
std::vector<UINT> handled;

// Lists ids from WM_USER up and passes everything on. Creation, destruction and timer messages
// have lower ids, so the list stays empty until an application message is dispatched.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_USER) handled.push_back(msg);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class QueuePost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "QueuePostClass";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  static void TearDownTestSuite() { UnregisterClass("QueuePostClass", nullptr); }

  // The queue belongs to the thread, not to the fixture, so whatever an earlier test left is
  // drained before the new windows exist.
  void SetUp() override {
    handled.clear();
    drain();
    a = make();
    b = make();
  }
  // Drains after the windows are gone because thread messages have no window and would otherwise
  // stay for the next test.
  void TearDown() override {
    DestroyWindow(a);
    DestroyWindow(b);
    drain();
  }
  static HWND make() {
    return CreateWindowEx(0, "QueuePostClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                          nullptr);
  }
  // A null window and a 0, 0 range match everything. Posted messages are dropped without
  // DispatchMessage, so they do not reach the handled list.
  static void drain() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Messages taken with PeekMessage(PM_REMOVE) and this filter, as ids.
  static std::vector<UINT> takeAll(HWND filter, UINT first, UINT last) {
    // The ids keep the order in which the queue gave them out; messages the filter rejects stay
    // queued for a later read.
    std::vector<UINT> taken;
    MSG msg;
    while (PeekMessage(&msg, filter, first, last, PM_REMOVE)) taken.push_back(msg.message);
    return taken;
  }
  HWND a = nullptr;
  HWND b = nullptr;
};

TEST_F(QueuePost, PostedMessagesComeInOrderWithTheirValues) {
  ASSERT_TRUE(PostMessage(a, WM_USER + 1, 11, 12));
  ASSERT_TRUE(PostMessage(b, WM_USER + 2, 21, 22));
  MSG msg;
  // PM_NOREMOVE leaves the message in place, so the next peek must return the same one.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_EQ(msg.wParam, 11u);
  EXPECT_EQ(msg.lParam, 12);
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.hwnd, b);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  // GetMessageTime speaks of the message GetMessage returned last, so it must agree with that
  // message's own time field.
  EXPECT_EQ(GetMessageTime(), msg.time);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Checks window and id filters alone and together. The window value -1 selects messages posted to
// the thread, which have no window. For window b with the range u to u+3, all four ids are in
// range but just u+1 was posted to b.
TEST_F(QueuePost, PeekFilters) {
  struct Case {
    const char* label;
    HWND filter;
    UINT first, last;
    std::vector<UINT> expected;
  };
  const UINT u = WM_USER;
  // Posted: a:u, b:u+1, thread:u+2, a:u+3.
  const std::vector<Case> cases = {
      {"everything", nullptr, 0, 0, {u, u + 1, u + 2, u + 3}},
      {"window a", a, 0, 0, {u, u + 3}},
      {"thread messages", reinterpret_cast<HWND>(-1), 0, 0, {u + 2}},
      {"range", nullptr, u + 1, u + 2, {u + 1, u + 2}},
      {"window b and range", b, u, u + 3, {u + 1}},
      {"empty range", nullptr, WM_TIMER, WM_TIMER, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A case can leave messages behind: "window a" takes u and u+3 but leaves u+1 and u+2, which
    // the next case would count.
    drain();
    PostMessage(a, u, 0, 0);
    PostMessage(b, u + 1, 0, 0);
    PostThreadMessage(GetCurrentThreadId(), u + 2, 0, 0);
    PostMessage(a, u + 3, 0, 0);
    EXPECT_EQ(takeAll(c.filter, c.first, c.last), c.expected);
  }
}

TEST_F(QueuePost, FilterOnParentTakesChildMessages) {
  HWND child =
      CreateWindowEx(0, "QueuePostClass", "", WS_CHILD, 0, 0, 1, 1, a, nullptr, nullptr, nullptr);
  PostMessage(child, WM_USER, 0, 0);
  PostMessage(b, WM_USER + 1, 0, 0);
  EXPECT_EQ(takeAll(a, 0, 0), std::vector<UINT>{WM_USER});
}

TEST_F(QueuePost, QuitComesAfterPostedMessages) {
  // The quit request is made first on purpose: it must still wait until the posted WM_USER has
  // been read.
  PostQuitMessage(7);
  PostMessage(a, WM_USER, 0, 0);
  MSG msg;
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  // GetMessage returns FALSE for WM_QUIT, which is what ends a normal loop; the exit code 7
  // travels in wParam.
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // taken once
}

TEST_F(QueuePost, DispatchCallsTheWindowProcedure) {
  PostMessage(a, WM_USER + 5, 0, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 6, 0, 0);
  MSG msg;
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  DispatchMessage(&msg);
  EXPECT_EQ(handled, std::vector<UINT>{WM_USER + 5});
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(DispatchMessage(&msg), 0);  // a thread message has no procedure
}

TEST_F(QueuePost, PostFromAnotherThreadWakesGetMessage) {
  // Taken here because inside the lambda GetCurrentThreadId would name the poster instead of the
  // reader.
  DWORD self = GetCurrentThreadId();
  HWND target = a;
  std::thread poster([self, target] {
    // Gives this thread time to block in GetMessage, so that the post has to wake it. The result
    // is the same if the post wins.
    Sleep(20);
    PostMessage(target, WM_USER + 1, 0, 0);
    PostThreadMessage(self, WM_USER + 2, 0, 0);
  });
  MSG msg;
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  poster.join();
}

TEST_F(QueuePost, WaitMessageReturnsForAPostFromAnotherThread) {
  HWND target = a;
  std::thread poster([target] {
    Sleep(20);
    PostMessage(target, WM_USER, 0, 0);
  });
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  EXPECT_TRUE(WaitMessage());
  // WaitMessage only reports that something came; the message must still be in the queue
  // afterwards.
  EXPECT_EQ(takeAll(nullptr, 0, 0), std::vector<UINT>{WM_USER});
  poster.join();
}

// Stores each id through the pointer it was given, and ends on WM_QUIT or on an error. The wParam
// of WM_QUIT becomes the thread's exit code.
DWORD CALLBACK loopThread(LPVOID parameter) {
  auto* seen = static_cast<std::vector<UINT>*>(parameter);
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) seen->push_back(msg.message);
  return static_cast<DWORD>(msg.wParam);
}

TEST_F(QueuePost, PostThreadMessageReachesAnotherThreadsLoop) {
  std::vector<UINT> seen;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, loopThread, &seen, 0, &id);
  ASSERT_NE(thread, nullptr);
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  // The thread's queue exists once it first reads it: retry until then.
  while (!PostThreadMessage(id, WM_USER, 0, 0)) Sleep(1);
  ASSERT_TRUE(PostThreadMessage(id, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostThreadMessage(id, WM_QUIT, 3, 0));
  // Waiting for the thread to end comes before reading seen, which the loop thread fills without a
  // lock.
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  CloseHandle(thread);
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0));  // the thread has ended
}

TEST_F(QueuePost, PostingStopsAtTheQueueLimit) {
  size_t accepted = 0;
  // The first condition stops the loop one past the limit. With a limit of N, post N+1 must be
  // refused and leave accepted at N; a queue without a limit would reach N+1 and fail the check
  // instead of filling memory.
  while (accepted <= qor::platform::kPostedMessageLimit && PostMessage(a, WM_USER, 0, 0)) {
    ++accepted;
  }
  EXPECT_EQ(accepted, qor::platform::kPostedMessageLimit);
  drain();
  EXPECT_TRUE(PostMessage(a, WM_USER, 0, 0));
}

// Leaves a mark if it is ever called as a timer callback.
void CALLBACK planted(HWND, UINT, UINT_PTR, DWORD) { handled.push_back(0xDEAD); }

TEST_F(QueuePost, PostedTimerMessageCannotCallAnArbitraryProcedure) {
  // A WM_TIMER's lParam can carry a callback address, but no SetTimer registered this one. It is
  // tried without a window and then with one. The window's procedure does not list WM_TIMER, so an
  // entry in handled could only come from planted.
  MSG msg{nullptr, WM_TIMER, 1, reinterpret_cast<LPARAM>(planted), 0, {0, 0}};
  DispatchMessage(&msg);
  msg.hwnd = a;
  DispatchMessage(&msg);
  EXPECT_TRUE(handled.empty());
}

TEST_F(QueuePost, MsgWaitReportsInputObjectsAndTimeOut) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  PostMessage(a, WM_USER, 0, 0);
  // A waiting message is reported as the index after the last handle: one handle, so WAIT_OBJECT_0
  // + 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  // The post is still queued, but the mask asks for timers alone, so the wait times out.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_TIMER), WAIT_TIMEOUT);
  drain();
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // taken by the wait
  HWND target = a;
  std::thread poster([target] {
    Sleep(20);
    PostMessage(target, WM_USER, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_POSTMESSAGE),
            WAIT_OBJECT_0 + 1);
  // With no handles the message index is 0. The poster's message is still queued, since the waits
  // do not remove it.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  poster.join();
  CloseHandle(event);
}

TEST_F(QueuePost, QueueStatusNamesWhatWaits) {
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
  PostMessage(a, WM_USER, 0, 0);
  // The high word tells what is in the queue now; the low word tells what was added since the last
  // check.
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)), QS_POSTMESSAGE);
  EXPECT_EQ(GetQueueStatus(QS_KEY), 0u);
}

std::atomic<int> wakes{0};
std::atomic<int> waits{0};
void countWake(DWORD) { ++wakes; }
// Stands in for the queue's own poll call: counts the wait, wakes the poster blocked on the
// counter, then really polls so that the reader still sleeps and wakes as usual.
int countingPoll(pollfd* fds, nfds_t count, int timeoutMs) {
  ++waits;
  waits.notify_all();
  return ::poll(fds, count, timeoutMs);
}

TEST_F(QueuePost, DisplayHooksSeeWakesAndWaits) {
  wakes = 0;
  waits = 0;
  qor::platform::setQueueWakeHook(countWake);
  qor::platform::setQueueWaitHook(countingPoll);
  HWND target = a;
  std::thread poster([target] {
    // Returns at once if the count has already left 0, so a reader that started waiting earlier is
    // not missed.
    waits.wait(0);  // the reader waits first
    PostMessage(target, WM_USER, 0, 0);
  });
  MSG msg;
  {
    qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
    EXPECT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  }
  poster.join();
  // Cleared after the join, so the poster is done with them, and before the next test, whose reads
  // would otherwise be counted too.
  qor::platform::setQueueWakeHook(nullptr);
  qor::platform::setQueueWaitHook(nullptr);
  EXPECT_GE(wakes.load(), 1);
  EXPECT_GE(waits.load(), 1);
}

}  // namespace
