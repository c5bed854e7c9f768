// The base on its own: no toolkit in the process, and windows, menus and
// message boxes as they are without a display.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../src/base/window.h"
#include "../../src/base/window_hooks.h"
#include "win.h"
#include "win/testing.h"

namespace {

// Reads the process's own memory map to see which libraries are loaded, then checks that the
// window hooks are empty, that a window without a display gets its full size as client area, and
// that a message box is answered with nobody to show it. In the window test, sizeProc leaves what
// it saw in firstSize and sizeMessages, and the test body compares them once CreateWindowEx has
// returned. These two globals are not reset, so the test counts on running once per process.
std::vector<std::string> loadedLibraries() {
  std::vector<std::string> found;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The path comes last on a map line, so the first slash starts it. Anonymous memory and
    // entries such as [heap] have no slash and are skipped.
    size_t slash = line.find('/');
    if (slash != std::string::npos) found.push_back(line.substr(slash));
  }
  return found;
}

TEST(BaseLayer, ProcessLoadsNoToolkitAndNoDisplay) {
  std::vector<std::string> libraries = loadedLibraries();
  // An empty list would let the checks for absent libraries pass without having looked at
  // anything.
  ASSERT_FALSE(libraries.empty());
  bool base = false;
  for (const std::string& path : libraries) {
    EXPECT_EQ(path.find("libQt6"), std::string::npos) << path;
    EXPECT_EQ(path.find("libqordisplay"), std::string::npos) << path;
    if (path.find("libqorplatform.so") != std::string::npos) base = true;
  }
  EXPECT_TRUE(base);
  qor::platform::WindowHooks hooks = qor::platform::windowHooks();
  EXPECT_EQ(hooks.created, nullptr);
  EXPECT_EQ(hooks.defWindowProc, nullptr);
  EXPECT_EQ(hooks.clientRect, nullptr);
  EXPECT_EQ(hooks.loadMenu, nullptr);
  EXPECT_EQ(hooks.messageBox, nullptr);
}

SIZE firstSize;
int sizeMessages = 0;

LRESULT CALLBACK sizeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The count rises with each WM_SIZE, but only the first one's width (low word) and height (high
  // word) are kept.
  if (msg == WM_SIZE && sizeMessages++ == 0) firstSize = {LOWORD(lParam), HIWORD(lParam)};
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Without a display a window has no bands: its first WM_SIZE is the whole
// window, and a menu its class names is not loaded.
TEST(BaseLayer, WindowWithoutDisplayIsAllClientAndHasNoClassMenu) {
  WNDCLASS wc{};
  wc.lpfnWndProc = sizeProc;
  wc.lpszClassName = "BaseLayerTestClass";
  wc.lpszMenuName = "MAINMENU";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND hwnd = CreateWindowEx(0, "BaseLayerTestClass", "base", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(sizeMessages, 1);
  EXPECT_EQ(firstSize.cx, 300);
  EXPECT_EQ(firstSize.cy, 200);
  auto window = qor::platform::lookupWindow(hwnd);
  ASSERT_NE(window, nullptr);
  {
    // The lock covers just this read and is released before DestroyWindow sends its messages.
    std::lock_guard lock(qor::platform::windowMutex());
    EXPECT_EQ(window->menu, nullptr);
  }
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_TRUE(UnregisterClass("BaseLayerTestClass", nullptr));
}

TEST(BaseLayer, MessageBoxWithoutPresenterIsRecorded) {
  MessageBoxPresenter previous = SetMessageBoxPresenter(nullptr);
  // Drops records left by earlier boxes, so that the count of 1 below is this box alone.
  TakeMessageBoxRecords();
  EXPECT_EQ(MessageBox(nullptr, "text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
  std::vector<MessageBoxRecord> records = TakeMessageBoxRecords();
  SetMessageBoxPresenter(previous);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "text");
  EXPECT_EQ(records[0].answer, IDNO);
}

}  // namespace
