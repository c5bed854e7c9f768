// A destroyed window's handle, or one never issued, is safe in every call:
// the call fails or does nothing, and never touches freed memory (the
// address-sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <vector>

#include "win.h"

namespace {

// Checks that calls on window and kernel handles which are dead or were never issued return their
// failure value. One helper runs the same series of window calls on a handle; the tests feed it a
// destroyed parent, that parent's child and some invented numbers. The class procedure bumps a
// shared counter, so a zero after the series shows that no message got through to it. Two further
// tests cover messages still pending at destruction and kernel handles after closing.
int procCalls = 0;

LRESULT CALLBACK countingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ++procCalls;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

BOOL CALLBACK countEnum(HWND, LPARAM lParam) {
  ++*reinterpret_cast<int*>(lParam);
  return TRUE;
}

// Expects a handle that is already dead. The counter is reset first because creating and
// destroying a real window has run the procedure before this point.
void expectEveryCallRefuses(HWND dead) {
  char buffer[16] = "unchanged";
  MSG msg{};
  procCalls = 0;
  EXPECT_FALSE(IsWindow(dead));
  EXPECT_EQ(SendMessage(dead, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(dead, WM_USER, 0, 0));
  EXPECT_FALSE(DestroyWindow(dead));
  EXPECT_EQ(GetWindowLongPtr(dead, GWL_USERDATA), 0);
  EXPECT_EQ(SetWindowLongPtr(dead, GWL_WNDPROC, 0), 0);
  EXPECT_EQ(GetWindowWord(dead, 0), 0);
  EXPECT_EQ(SetWindowWord(dead, 0, 1), 0);
  EXPECT_FALSE(SetWindowText(dead, "x"));
  EXPECT_EQ(GetWindowText(dead, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetWindowTextLength(dead), 0);
  EXPECT_EQ(GetClassName(dead, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetParent(dead), nullptr);
  EXPECT_EQ(SetParent(dead, nullptr), nullptr);
  EXPECT_EQ(GetWindow(dead, GW_CHILD), nullptr);
  EXPECT_EQ(GetDlgItem(dead, 1), nullptr);
  EXPECT_EQ(GetDlgCtrlID(dead), 0);
  EXPECT_FALSE(IsChild(dead, dead));
  EXPECT_FALSE(EnableWindow(dead, TRUE));
  EXPECT_FALSE(IsWindowEnabled(dead));
  EXPECT_FALSE(IsWindowVisible(dead));
  EXPECT_EQ(GetWindowThreadProcessId(dead, nullptr), 0u);
  EXPECT_EQ(SetTimer(dead, 1, 10, nullptr), 0u);
  EXPECT_FALSE(KillTimer(dead, 1));
  int enumerated = 0;
  EnumChildWindows(dead, countEnum, reinterpret_cast<LPARAM>(&enumerated));
  EXPECT_EQ(enumerated, 0);
  // Must give -1 at once: a call that waited for a message here would hang the test.
  EXPECT_EQ(GetMessage(&msg, dead, 0, 0), -1);
  EXPECT_FALSE(PeekMessage(&msg, dead, 0, 0, PM_REMOVE));
  msg = MSG{dead, WM_USER, 0, 0, 0, {0, 0}};
  EXPECT_EQ(DispatchMessage(&msg), 0);
  EXPECT_EQ(CallWindowProc(nullptr, dead, WM_USER, 0, 0), 0);
  // A dead parent has to stop creation before the new window's first message, or the count checked
  // below would not be zero.
  EXPECT_EQ(CreateWindowEx(0, "DeadHandleClass", "c", WS_CHILD, 0, 0, 1, 1, dead, nullptr, nullptr,
                           nullptr),
            nullptr);
  EXPECT_EQ(procCalls, 0);
}

class DeadHandles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASS wc{};
    wc.lpfnWndProc = countingProc;
    // Makes offset 0 a valid word slot on a live window, so the word calls are refused for the
    // handle and not for the index.
    wc.cbWndExtra = 8;
    wc.lpszClassName = "DeadHandleClass";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  static void TearDownTestSuite() { UnregisterClass("DeadHandleClass", nullptr); }
};

TEST_F(DeadHandles, DestroyedWindowIsRefusedEverywhere) {
  HWND w = CreateWindowEx(0, "DeadHandleClass", "doomed", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                          nullptr);
  // Only the parent is destroyed explicitly; the child's handle has to die along with it.
  HWND child = CreateWindowEx(0, "DeadHandleClass", "kid", WS_CHILD, 0, 0, 1, 1, w, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(DestroyWindow(w));
  SCOPED_TRACE("top-level");
  expectEveryCallRefuses(w);
  // The earlier trace is still in scope, so a failure below prints both labels.
  SCOPED_TRACE("child");
  expectEveryCallRefuses(child);
}

TEST_F(DeadHandles, NeverIssuedHandlesAreRefusedEverywhere) {
  // The last value needs more than 32 bits, which catches a lookup that cuts the handle short.
  for (uintptr_t value : {uintptr_t{0x12345678}, uintptr_t{0x20000}, uintptr_t{0xDEADBEEF0}}) {
    SCOPED_TRACE(value);
    expectEveryCallRefuses(reinterpret_cast<HWND>(value));
  }
}

TEST_F(DeadHandles, MessagesPostedBeforeDestructionAreDropped) {
  HWND w = CreateWindowEx(0, "DeadHandleClass", "doomed", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                          nullptr);
  ASSERT_TRUE(PostMessage(w, WM_USER, 1, 2));
  ASSERT_TRUE(SetTimer(w, 3, 10, nullptr));
  DestroyWindow(w);
  // Outlasts the 10 ms timer, so a timer that survived its window would be due by the peek below,
  // which accepts messages for any window of the thread.
  Sleep(20);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(DeadHandles, KernelHandlesOnceClosedAreRefused) {
  // Manual-reset and initially signalled: a wait on the live event would succeed at once, so
  // WAIT_FAILED below can only come from the closed handle.
  HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(event));
  EXPECT_FALSE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(GetThreadPriority(event), 0x7FFFFFFF);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(event, &code));
  EXPECT_EQ(ResumeThread(event), static_cast<DWORD>(-1));
  HANDLE never = reinterpret_cast<HANDLE>(0x12345);
  EXPECT_EQ(WaitForMultipleObjects(1, &never, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
