// A thread that keeps posting to itself: between runs of its posted
// messages it still reads its input, timers and WM_QUIT, and what a key's
// handling posts still comes before the keys typed after that key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../src/base/queue.h"
#include "queue_test_support.h"
#include "win.h"

namespace {

constexpr UINT kAgain = WM_APP + 1;     // each one posts the next, for ever
constexpr UINT kFollowUp = WM_APP + 2;  // posted while the key A is handled

// What came, a run of kAgain written once.
std::vector<std::string> seen;
int ticks = 0;

void note(const std::string& what) {
  if (what != "again" || seen.empty() || seen.back() != "again") seen.push_back(what);
}

LRESULT CALLBACK postingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kAgain:
      note("again");
      PostMessage(hwnd, kAgain, 0, 0);
      return 0;
    case WM_KEYDOWN:
      note(std::string("key ") + char(wParam));
      if (wParam == 'A') PostMessage(hwnd, kFollowUp, 0, 0);
      return 0;
    case kFollowUp:
      note("follow-up");
      return 0;
    case WM_TIMER:
      note("tick");
      if (++ticks == 2) PostQuitMessage(7);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

TEST(QueueFairness, AThreadPostingToItselfStillReadsInputTimersAndQuit) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  WNDCLASS wc{};
  wc.lpfnWndProc = postingProc;
  wc.lpszClassName = "QueueFairnessClass";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND hwnd =
      CreateWindow("QueueFairnessClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(PostMessage(hwnd, kAgain, 0, 0));
  // Two keys typed ahead of the program, and a timer shorter than a run.
  ASSERT_TRUE(qor::platform::postInputMessage(hwnd, WM_KEYDOWN, 'A', 0));
  ASSERT_TRUE(qor::platform::postInputMessage(hwnd, WM_KEYDOWN, 'B', 0));
  ASSERT_NE(SetTimer(hwnd, 1, 10, nullptr), 0u);
  MSG msg;
  BOOL got;
  while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0) DispatchMessage(&msg);
  EXPECT_EQ(got, FALSE);
  EXPECT_EQ(msg.wParam, 7u);
  // The posted messages first; then, in turns, the keys (the key's
  // follow-up before the next key) and the timer's ticks, the second of
  // which ended the loop (WM_QUIT comes before timers, so no third tick).
  // How the turns fell depends on the machine's pace.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "again");
  auto at = [](const char* what) { return std::find(seen.begin(), seen.end(), what); };
  EXPECT_LT(at("key A"), at("follow-up"));
  EXPECT_LT(at("follow-up"), at("key B"));
  EXPECT_NE(at("key B"), seen.end());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "tick"), 2);
  // The held messages came back: one is still queued.
  EXPECT_TRUE(PeekMessage(&msg, hwnd, kAgain, kAgain, PM_REMOVE));
  KillTimer(hwnd, 1);
  DestroyWindow(hwnd);
}

}  // namespace
