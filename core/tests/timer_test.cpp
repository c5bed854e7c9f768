// The timer service: slots, intervals, one-shot callbacks, and the real
// 100 ms timer's periods (bounded, not exact).
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace qor::coretest {
namespace {

constexpr int kSlots = 100;

HWND fakeWindow(int i) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7000 + i)); }

// Posted notices for the window since the last call.
int takeTicks(HWND hwnd) {
  int n = 0;
  MSG msg;
  while (PeekMessage(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);
    ++n;
  }
  return n;
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core_.loaded());
    ASSERT_TRUE(core_.InitTimer());
  }
  void TearDown() override { core_.EndTimer(); }
  void tick(int times = 1) {
    for (int i = 0; i < times; ++i) core_.TimerProc(nullptr, WM_TIMER, 1, 0);
  }
  CoreLibrary core_{"QORCORE32"};
};

TEST_F(TimerTest, HundredSlotsThenRefusalThenTheFreedSlot) {
  for (int i = 0; i < kSlots; ++i) ASSERT_TRUE(core_.SetTimerWnd(fakeWindow(i), 1)) << i;
  EXPECT_FALSE(core_.SetTimerWnd(fakeWindow(kSlots), 1));
  EXPECT_FALSE(core_.SetTimerProc([](ULONG_PTR) {}, 1, 0));
  EXPECT_TRUE(core_.ResetTimerWnd(fakeWindow(42)));
  EXPECT_TRUE(core_.SetTimerWnd(fakeWindow(kSlots), 1));
  EXPECT_FALSE(core_.SetTimerWnd(fakeWindow(kSlots + 1), 1));
}

TEST_F(TimerTest, WindowsAreNotifiedEveryIntervalFromRegistration) {
  struct Case {
    UINT interval;
    const char* expected;  // '1' where a tick posts a notice
  } cases[] = {
      {0, "1111111111"}, {1, "1111111111"}, {3, "0010010010"}, {10, "00000000010000000001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    RecordingWindow window;
    ASSERT_TRUE(core_.SetTimerWnd(window.hwnd(), c.interval));
    std::string seen;
    for (size_t i = 0; c.expected[i]; ++i) {
      tick();
      seen += takeTicks(window.hwnd()) ? '1' : '0';
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_TRUE(core_.ResetTimerWnd(window.hwnd()));
  }
}

ULONG_PTR gCalledWith = 0;
int gCalls = 0;
CoreLibrary* gCore = nullptr;
bool gReRegistered = false;

void oneShot(ULONG_PTR arg) {
  ++gCalls;
  gCalledWith = arg;
  // Its slot is already free: with every other slot taken, this fits.
  gReRegistered = gCore->SetTimerWnd(fakeWindow(999), 1);
}

TEST_F(TimerTest, CallbackRunsOnceOnItsTickWithItsSlotFree) {
  gCore = &core_;
  gCalls = 0;
  ASSERT_TRUE(core_.SetTimerProc(oneShot, 3, 0x1234));
  for (int i = 0; i < kSlots - 1; ++i) ASSERT_TRUE(core_.SetTimerWnd(fakeWindow(i), 1000));
  tick(2);
  EXPECT_EQ(gCalls, 0);
  tick();
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gCalledWith, 0x1234u);
  EXPECT_TRUE(gReRegistered);
  tick(10);
  EXPECT_EQ(gCalls, 1);
  EXPECT_FALSE(core_.ResetTimerProc(oneShot));
}

TEST_F(TimerTest, ResetsFindOnlyTheirOwnKind) {
  RecordingWindow window;
  EXPECT_FALSE(core_.ResetTimerWnd(window.hwnd()));
  EXPECT_FALSE(core_.SetTimerWnd(nullptr, 1));
  EXPECT_FALSE(core_.SetTimerProc(nullptr, 1, 0));
  EXPECT_FALSE(core_.ResetTimerProc(nullptr));
  ASSERT_TRUE(core_.SetTimerWnd(window.hwnd(), 1));
  // A procedure reset never frees a window slot.
  EXPECT_FALSE(core_.ResetTimerProc(oneShot));
  tick();
  EXPECT_EQ(takeTicks(window.hwnd()), 1);
  // A window registered twice keeps its second slot after one reset.
  ASSERT_TRUE(core_.SetTimerWnd(window.hwnd(), 1));
  EXPECT_TRUE(core_.ResetTimerWnd(window.hwnd()));
  tick();
  EXPECT_EQ(takeTicks(window.hwnd()), 1);
  EXPECT_TRUE(core_.ResetTimerWnd(window.hwnd()));
  EXPECT_FALSE(core_.ResetTimerWnd(window.hwnd()));
}

TEST_F(TimerTest, TheRunningTimerTicksAboutEveryHundredMilliseconds) {
  RecordingWindow every, tenth;
  ASSERT_TRUE(core_.SetTimerWnd(every.hwnd(), 1));
  ASSERT_TRUE(core_.SetTimerWnd(tenth.hwnd(), 10));
  // Ticks come no faster than one a hundred milliseconds; a loaded machine
  // may drop some, never add.
  const DWORD start = GetTickCount();
  ASSERT_TRUE(pumpUntil([&] { return every.count(WM_TIMER, 0) >= 15; }, 120000));
  const DWORD elapsed = GetTickCount() - start;
  const size_t ticks = every.count(WM_TIMER, 0);
  EXPECT_EQ(ticks, 15u);
  EXPECT_GE(elapsed + 20, (ticks - 1) * 100) << elapsed << " ms";
  EXPECT_LE(tenth.count(WM_TIMER, 0), 1u + ticks / 10);
  EXPECT_GE(tenth.count(WM_TIMER, 0), ticks / 10);
}

}  // namespace
}  // namespace qor::coretest
