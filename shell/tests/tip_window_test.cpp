// The tooltip: opened below the mouse cursor, sized to its text in the
// system font, painted yellow with a blue frame and black text; it never
// takes the activation or the focus; without its class name (no resource
// library) it is not opened.
#include "shell/tip_window.h"

#include <string>

#include "shell_test_support.h"
#include "win/testing.h"

namespace {

int classRegistered = 0;

class ShellTipWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    unbindResourceLibrary();
    owner_.x = 10, owner_.y = 10, owner_.width = 200, owner_.height = 100;
    ASSERT_NE(owner_.create(&classRegistered, "ShellTipTestOwner", nullptr, nullptr, "owner",
                            WS_POPUP | WS_VISIBLE, 0, nullptr, 0),
              nullptr);
    SetFocus(owner_.window());
  }
  void TearDown() override {
    DestroyWindow(owner_.window());
    unbindResourceLibrary();
    resourceInstance = nullptr;
    if (library_ != nullptr) FreeLibrary(library_);
  }
  bool bindJapaneseLibrary() {
    library_ = LoadLibrary(QOR_SHELL_RESJP);
    if (library_ == nullptr || bindResourceLibrary(library_) != 1) return false;
    resourceInstance = library_;
    return true;
  }
  VQLWindow owner_;
  HMODULE library_ = nullptr;
};

SIZE systemFontExtent(const char* text) {
  SIZE extent{};
  HDC dc = GetDC(GetDesktopWindow());
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  GetTextExtentPoint32(dc, text, lstrlen(text), &extent);
  SelectObject(dc, old);
  ReleaseDC(GetDesktopWindow(), dc);
  return extent;
}

TEST_F(ShellTipWindow, OpensBelowTheMouseWithoutTakingActivationOrFocus) {
  if (!bindJapaneseLibrary()) GTEST_SKIP() << "!!! the Japanese resource library is not built";
  SetCursorPos(120, 90);
  auto* tip = new TipWindow;
  ASSERT_EQ(tip->create("送信 Send"), 1);
  HWND hwnd = tip->window();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetActiveWindow(), owner_.window());
  EXPECT_EQ(GetFocus(), owner_.window());
  char className[64] = "";
  GetClassName(hwnd, className, sizeof className);
  EXPECT_STREQ(className, "QORTipWindow");
  SIZE extent = systemFontExtent("送信 Send");
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  POINT mouse{};
  GetCursorPos(&mouse);
  EXPECT_EQ(rect.left, mouse.x);
  EXPECT_EQ(rect.top, mouse.y + GetSystemMetrics(SM_CYCURSOR));
  EXPECT_EQ(rect.right - rect.left, extent.cx + 8);
  EXPECT_EQ(rect.bottom - rect.top, extent.cy + 8);

  // Yellow face, blue frame, black text.
  UpdateWindow(hwnd);
  HDC dc = GetDC(hwnd);
  int width = rect.right - rect.left;
  EXPECT_EQ(GetPixel(dc, width / 2, 0), 0xFF0000u);
  EXPECT_EQ(GetPixel(dc, 2, 2), 0x00FFFFu);
  int black = 0;
  for (int y = 4; y < rect.bottom - rect.top - 4; ++y)
    for (int x = 4; x < width - 4; ++x) black += GetPixel(dc, x, y) == 0 ? 1 : 0;
  ReleaseDC(hwnd, dc);
  EXPECT_GT(black, 0);

  // The mouse moving over it leaves the activation where it was.
  SimulateMouse(hwnd, 0, 0, 2, 2, 0);
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(GetActiveWindow(), owner_.window());
  EXPECT_EQ(GetFocus(), owner_.window());
  DestroyWindow(hwnd);
  EXPECT_EQ(GetFocus(), owner_.window());
}

TEST_F(ShellTipWindow, TextIsCutToSixtyThreeBytesOfWholeCharacters) {
  if (!bindJapaneseLibrary()) GTEST_SKIP() << "!!! the Japanese resource library is not built";
  std::string text = "xy" + std::string(40, ' ');
  for (int i = 0; i < 20; ++i) text += "漢";
  auto* tip = new TipWindow;
  ASSERT_EQ(tip->create(text.c_str()), 1);
  EXPECT_EQ(std::string(tip->text),
            text.substr(0, 62));  // 42 + 10 whole characters, not half of one more
  DestroyWindow(tip->window());
}

TEST_F(ShellTipWindow, WithoutItsClassNameNoTipOpens) {
  auto* tip = new TipWindow;
  EXPECT_EQ(tip->create("text"), 0);  // the object is gone
  EXPECT_EQ(GetFocus(), owner_.window());
}

}  // namespace
