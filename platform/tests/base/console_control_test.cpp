// Console control requests: the signals reach the tool's routine on a
// thread of its own, where it may set events and post messages.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include "win.h"

namespace {

HANDLE delivered = nullptr;
std::atomic<DWORD> routineThread{0};
std::atomic<DWORD> requestType{0xFFFF};

BOOL onControl(DWORD type) {
  routineThread = GetCurrentThreadId();
  requestType = type;
  SetEvent(delivered);
  return TRUE;
}

TEST(ConsoleControl, SignalsReachTheRoutineOnItsOwnThread) {
  delivered = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(delivered, nullptr);
  ASSERT_TRUE(SetConsoleCtrlHandler(onControl, TRUE));
  const struct {
    int signal;
    DWORD type;
  } cases[] = {{SIGINT, CTRL_C_EVENT}, {SIGTERM, CTRL_CLOSE_EVENT}, {SIGHUP, CTRL_CLOSE_EVENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    requestType = 0xFFFF;
    ASSERT_EQ(raise(c.signal), 0);
    // The bound only ends a run whose routine never comes.
    ASSERT_EQ(WaitForSingleObject(delivered, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(requestType.load(), c.type);
    EXPECT_NE(routineThread.load(), GetCurrentThreadId());
  }
  SetConsoleCtrlHandler(nullptr, FALSE);
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  CloseHandle(delivered);
}

}  // namespace
