// The display tests run headless: the toolkit draws offscreen whatever the
// environment says (QOR_TEST_PLATFORM=xcb runs them on the X display
// instead, under Xvfb for one), and its own allocations that live until the
// process ends are not reported as leaks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "win.h"

namespace {

struct Headless {
  Headless() {
    const char* wanted = std::getenv("QOR_TEST_PLATFORM");
    setenv("QT_QPA_PLATFORM", wanted ? wanted : "offscreen", 1);
  }
} headless;

TEST(DisplayEnvironment, DesktopHasTheScreenSizeOnceAWindowIsShown) {
  HDC screen = GetDC(nullptr);  // starts the toolkit
  ASSERT_NE(screen, nullptr);
  ReleaseDC(nullptr, screen);
  RECT desktop;
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
  EXPECT_GT(desktop.right - desktop.left, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktop.right - desktop.left);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), desktop.bottom - desktop.top);
}

}  // namespace
