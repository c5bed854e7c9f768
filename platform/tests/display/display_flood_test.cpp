// A program that keeps posting to itself on the display, and one that
// waits for messages only a few milliseconds at a time: the toolkit still
// runs between its runs of posted messages and in its short waits, so its
// windows are painted and the request to end the program (SIGTERM) ends
// its loop.
#include <signal.h>

#include <string>
#include <vector>

#include "display_test_support.h"

namespace {

using qor::test::makeWindow;
using qor::test::Recorder;

constexpr UINT kAgain = WM_APP + 1;  // each one posts the next, for ever

TEST(DisplayFlood, AWindowPostingToItselfIsStillPaintedAndEndedBySignal) {
  qor::test::TimeLimit limit(qor::test::kDisplayTimeLimitMs);
  Recorder& recorder = Recorder::instance();
  recorder.reset();
  HWND top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);
  struct sigaction taken {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &taken), 0);
  if (taken.sa_handler == SIG_DFL) {
    DestroyWindow(top);
    GTEST_SKIP() << "SIGTERM was not the program's own to take";
  }
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  recorder.log.clear();
  std::vector<std::string> ending;
  int posted = 0;
  bool painted = false;
  recorder.handler = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    switch (message) {
      case kAgain:
        PostMessage(hwnd, kAgain, 0, 0);
        if (++posted == 1) InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case WM_PAINT:
        // Painted meanwhile: now the request to end.
        if (!painted) raise(SIGTERM);
        painted = true;
        return false;
      case WM_QUERYENDSESSION:
        ending.push_back("asked");
        *result = TRUE;
        return true;
      case WM_ENDSESSION:
        ending.push_back(wParam ? "told" : "not ended");
        return true;
      default:
        return false;
    }
  };
  PostMessage(top, kAgain, 0, 0);
  BOOL got;
  while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0) DispatchMessage(&msg);
  EXPECT_EQ(got, FALSE);
  EXPECT_EQ(ending, (std::vector<std::string>{"asked", "told"}));
  EXPECT_TRUE(painted);
  EXPECT_GT(posted, 1);
  recorder.handler = nullptr;
  DestroyWindow(top);
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// As a transfer waiting for its line: waits of a few milliseconds, each
// followed by what the queue holds, never a wait for a message alone.
TEST(DisplayFlood, AThreadWaitingInShortSlicesIsStillPaintedAndEndedBySignal) {
  qor::test::TimeLimit limit(qor::test::kDisplayTimeLimitMs);
  Recorder& recorder = Recorder::instance();
  recorder.reset();
  HWND top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);
  struct sigaction taken {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &taken), 0);
  if (taken.sa_handler == SIG_DFL) {
    DestroyWindow(top);
    GTEST_SKIP() << "SIGTERM was not the program's own to take";
  }
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  std::vector<std::string> ending;
  bool painted = false;
  recorder.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    switch (message) {
      case WM_PAINT:
        if (!painted) raise(SIGTERM);
        painted = true;
        return false;
      case WM_QUERYENDSESSION:
        ending.push_back("asked");
        *result = TRUE;
        return true;
      case WM_ENDSESSION:
        ending.push_back(wParam ? "told" : "not ended");
        return true;
      default:
        return false;
    }
  };
  InvalidateRect(top, nullptr, TRUE);
  for (DWORD slice : {1u, 5u, 10u}) {
    SCOPED_TRACE(slice);
    bool quit = false;
    while (!quit) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
      while (!quit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        quit = msg.message == WM_QUIT;
        if (!quit) DispatchMessage(&msg);
      }
    }
    EXPECT_EQ(ending, (std::vector<std::string>{"asked", "told"}));
    EXPECT_TRUE(painted);
    ending.clear();
    painted = false;
    InvalidateRect(top, nullptr, TRUE);
  }
  recorder.handler = nullptr;
  DestroyWindow(top);
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

}  // namespace
