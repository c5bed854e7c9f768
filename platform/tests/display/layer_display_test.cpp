// The display joins the base when its library loads: every program that
// links it has the hooks before its first window.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../../src/base/window_hooks.h"
#include "win.h"
#include "win/menu.h"

namespace {

bool displayLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/libqordisplay.so") != std::string::npos) return true;
  }
  return false;
}

TEST(DisplayLayer, HooksAreInPlaceWhenTheLibraryLoads) {
  EXPECT_TRUE(displayLoaded());
  qor::platform::WindowHooks hooks = qor::platform::windowHooks();
  EXPECT_NE(hooks.created, nullptr);
  EXPECT_NE(hooks.destroyed, nullptr);
  EXPECT_NE(hooks.defWindowProc, nullptr);
  EXPECT_NE(hooks.clientRect, nullptr);
  EXPECT_NE(hooks.loadMenu, nullptr);
  EXPECT_NE(hooks.messageBox, nullptr);
}

SIZE firstSize;
int sizeMessages = 0;

LRESULT CALLBACK sizeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE && sizeMessages++ == 0) firstSize = {LOWORD(lParam), HIWORD(lParam)};
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The first WM_SIZE of a new window already leaves out its menu bar.
TEST(DisplayLayer, FirstSizeOfANewWindowIsItsClientArea) {
  WNDCLASS wc{};
  wc.lpfnWndProc = sizeProc;
  wc.lpszClassName = "DisplayLayerTestClass";
  ASSERT_NE(RegisterClass(&wc), 0);
  HMENU bar = CreateMenu();
  ASSERT_TRUE(AppendMenu(bar, MF_STRING, 1, "&File"));
  HWND hwnd = CreateWindowEx(0, "DisplayLayerTestClass", "display", WS_OVERLAPPEDWINDOW, 10, 20,
                             300, 200, nullptr, bar, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  RECT client{};
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(sizeMessages, 1);
  EXPECT_EQ(firstSize.cx, client.right);
  EXPECT_EQ(firstSize.cy, client.bottom);
  EXPECT_LT(client.bottom, 200);  // less the menu bar
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_TRUE(UnregisterClass("DisplayLayerTestClass", nullptr));
}

}  // namespace
