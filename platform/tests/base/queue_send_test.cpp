// SendMessage: direct and re-entrant on the window's thread; across
// threads it blocks until the window's thread handles it, and a waiting
// sender keeps handling sends to itself.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "queue_test_support.h"
#include "win.h"

namespace {

// Checks SendMessage within one thread and between threads, using a single window procedure that
// answers according to the message id. The fixture's window belongs to the test thread, so a
// helper's send to it completes only while that thread peeks, pumps or waits in a send of its own.
// WindowThread supplies the opposite case, a window whose loop runs elsewhere. Tests with a second
// thread hold a TimeLimit, so a deadlock ends the program.
constexpr UINT kAdd = WM_USER + 1;      // returns wParam + lParam
constexpr UINT kRecurse = WM_USER + 2;  // sends itself kRecurse wParam - 1
constexpr UINT kWhichThread = WM_USER + 3;
constexpr UINT kSendTo = WM_USER + 4;  // sends kAdd(wParam, 1) to window lParam
constexpr UINT kReplyEarly = WM_USER + 5;
constexpr UINT kInSend = WM_USER + 6;
constexpr UINT kThrow = WM_USER + 7;

LRESULT CALLBACK sendProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kAdd:
      return static_cast<LRESULT>(wParam) + lParam;
    case kRecurse:
      // Each level adds 1 to the result of the send below it: wParam 2 gives 1 + (1 + 0) = 2, so
      // the answer equals the depth.
      return wParam == 0 ? 0 : 1 + SendMessage(hwnd, kRecurse, wParam - 1, 0);
    case kWhichThread:
      return GetCurrentThreadId();
    case kSendTo:
      // Sends while a send is being handled; the inner answer, wParam + 1, is passed back as the
      // outer one.
      return SendMessage(reinterpret_cast<HWND>(lParam), kAdd, wParam, 1);
    case kReplyEarly:
      // Releases the sender with 7 straight away; the 9 returned afterwards has no one left to
      // receive it.
      ReplyMessage(7);
      return 9;
    case kInSend:
      return InSendMessage();
    case kThrow:
      throw 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// The window belongs to whichever thread calls this, and that decides where sends to it are
// handled.
HWND makeWindow() {
  return CreateWindowEx(0, "QueueSendClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// A thread with its own window and message loop, ended by WM_QUIT.
class WindowThread {
 public:
  // Returns only after the new thread has made its window, so window() is usable at once. The
  // event must exist before the thread starts, because the thread signals it.
  WindowThread() {
    ready_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, run, this, 0, &id_);
    WaitForSingleObject(ready_, INFINITE);
  }
  ~WindowThread() {
    stop();
    CloseHandle(thread_);
    CloseHandle(ready_);
  }
  // Waits for the thread to end as well as asking it to, since run() uses this object until it
  // returns.
  void stop() {
    PostThreadMessage(id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
  }
  HWND window() const { return window_; }
  DWORD id() const { return id_; }

 private:
  static DWORD CALLBACK run(LPVOID parameter) {
    auto* self = static_cast<WindowThread*>(parameter);
    // Created and destroyed on this thread, because a window can be destroyed only by the thread
    // that owns it.
    self->window_ = makeWindow();
    SetEvent(self->ready_);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    DestroyWindow(self->window_);
    return 0;
  }
  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD id_ = 0;
  // Written before ready_ is signalled and read after the wait on it, so it needs no lock.
  HWND window_ = nullptr;
};

class QueueSend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASS wc{};
    wc.lpfnWndProc = sendProc;
    wc.lpszClassName = "QueueSendClass";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  static void TearDownTestSuite() { UnregisterClass("QueueSendClass", nullptr); }

  void SetUp() override { own = makeWindow(); }
  void TearDown() override { DestroyWindow(own); }
  HWND own = nullptr;
};

TEST_F(QueueSend, SameThreadIsDirectAndReentrant) {
  EXPECT_EQ(SendMessage(own, kAdd, 2, 3), 5);
  EXPECT_EQ(SendMessage(own, kRecurse, 50, 0), 50);
  EXPECT_EQ(SendMessage(own, kWhichThread, 0, 0), static_cast<LRESULT>(GetCurrentThreadId()));
  // InSendMessage is true only for a message sent by another thread; a direct call does not count.
  EXPECT_FALSE(SendMessage(own, kInSend, 0, 0));
}

TEST_F(QueueSend, OtherThreadWindowRunsOnItsOwnThread) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  WindowThread worker;
  EXPECT_EQ(SendMessage(worker.window(), kAdd, 40, 2), 42);
  EXPECT_EQ(SendMessage(worker.window(), kWhichThread, 0, 0), static_cast<LRESULT>(worker.id()));
  EXPECT_TRUE(SendMessage(worker.window(), kInSend, 0, 0));
}

TEST_F(QueueSend, SenderBlocksUntilTheWindowsThreadReadsItsQueue) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  // -1 marks "no answer yet"; the real answer is 1 + 1 = 2.
  std::atomic<LRESULT> result{-1};
  HWND target = own;
  std::thread sender([&result, target] { result = SendMessage(target, kAdd, 1, 1); });
  Sleep(30);
  EXPECT_EQ(result.load(), -1);  // nobody has read this thread's queue yet
  // Must run before the join: the sender cannot finish until this thread handles its message.
  qor::test::pumpUntil([&result] { return result.load() != -1; });
  sender.join();
  EXPECT_EQ(result.load(), 2);
}

TEST_F(QueueSend, SendsHandledWhilePeeking) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  std::atomic<LRESULT> result{-1};
  HWND target = own;
  std::thread sender([&result, target] { result = SendMessage(target, kAdd, 5, 5); });
  MSG msg;
  while (result.load() == -1) {
    // The send is handled inside PeekMessage and is not returned as a message, so even PM_NOREMOVE
    // is enough to answer it.
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    Sleep(1);
  }
  sender.join();
  EXPECT_EQ(result.load(), 10);
}

// The worker's procedure sends kAdd(10, 1) to this thread, which is itself blocked in SendMessage.
// It has to answer 11 from inside that wait, and the worker returns the 11 as its own result.
TEST_F(QueueSend, WaitingSenderHandlesSendsBackToItself) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  WindowThread worker;
  // The worker, inside our send, sends to our window: we handle it while
  // we wait, and both results arrive.
  EXPECT_EQ(SendMessage(worker.window(), kSendTo, 10, reinterpret_cast<LPARAM>(own)), 11);
}

TEST_F(QueueSend, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  WindowThread worker;
  HWND mine = own;
  // Repeated so that the two sends overlap in different ways from round to round.
  for (int round = 0; round < 50; ++round) {
    std::atomic<LRESULT> fromThread{-1};
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // A plain thread asks the worker to send to our window while we send
    // to the worker's window.
    HWND workerWindow = worker.window();
    std::thread helper([&fromThread, go, workerWindow, mine] {
      WaitForSingleObject(go, INFINITE);
      fromThread = SendMessage(workerWindow, kSendTo, 1, reinterpret_cast<LPARAM>(mine));
    });
    // Released just before this thread's own send, so that the helper's request reaches the worker
    // at about the same time.
    SetEvent(go);
    EXPECT_EQ(SendMessage(worker.window(), kSendTo, 2, reinterpret_cast<LPARAM>(mine)), 3);
    // If the helper's request was not finished during the send above, the worker still needs this
    // thread to answer kAdd. Joining without pumping could wait for ever.
    qor::test::pumpUntil([&fromThread] { return fromThread.load() != -1; });
    helper.join();
    EXPECT_EQ(fromThread.load(), 2);
    CloseHandle(go);
  }
}

TEST_F(QueueSend, ReplyMessageAnswersEarly) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  WindowThread worker;
  EXPECT_EQ(SendMessage(worker.window(), kReplyEarly, 0, 0), 7);
  // Replying outside a send from another thread is refused.
  EXPECT_FALSE(ReplyMessage(1));  // not handling a send
}

TEST_F(QueueSend, SenderIsAnsweredWhenTheProcedureThrows) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  HWND mine = own;
  std::atomic<LRESULT> result{-1};
  std::thread sender([&result, mine] { result = SendMessage(mine, kThrow, 0, 0); });
  bool caught = false;
  // The exception leaves through PeekMessage on this thread, while the sender must still be
  // released, with 0. The try sits inside the loop so that polling goes on until that answer is
  // seen.
  while (result.load() == -1) {
    try {
      MSG msg;
      PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    } catch (int) {
      caught = true;
    }
    Sleep(1);
  }
  sender.join();
  EXPECT_TRUE(caught);
  EXPECT_EQ(result.load(), 0);
}

TEST_F(QueueSend, OtherThreadsReadTheTextWithoutWaiting) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  SetWindowText(own, "title");
  int length = 0;
  char buffer[16] = "";
  HWND target = own;
  // This thread does not read its queue meanwhile: the reader must not wait.
  std::thread reader([&length, &buffer, target] {
    length = GetWindowTextLength(target);
    GetWindowText(target, buffer, sizeof buffer);
  });
  // Joins without pumping: a reader that fetched the text by sending a message here would be stuck
  // until the time limit.
  reader.join();
  EXPECT_EQ(length, 5);
  EXPECT_STREQ(buffer, "title");
}

TEST_F(QueueSend, WindowsOfAnEndedThreadAreGone) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  HWND orphan = nullptr;
  std::thread maker([&orphan] { orphan = makeWindow(); });
  maker.join();
  ASSERT_NE(orphan, nullptr);
  EXPECT_FALSE(IsWindow(orphan));  // its windows went with the thread
  // A handled kAdd would give 2; 0 shows that the message reached no procedure.
  EXPECT_EQ(SendMessage(orphan, kAdd, 1, 1), 0);
  EXPECT_FALSE(PostMessage(orphan, kAdd, 1, 1));
}

}  // namespace
