// The text button by messages: pressed and released (inside or outside its
// area) it posts its id to its parent; a release in the non-client area
// cancels; the capture follows the press; the caption can change; painting
// both faces runs.
#include "shell/text_button.h"

#include <string>
#include <vector>

#include "shell_test_support.h"

namespace {

// The test windows' own class (registered on first use).
int classRegistered = 0;

class CommandParent : public VQLWindow {
 public:
  LRESULT onCommand(WPARAM, WPARAM id, UINT, HWND) override {
    commands.push_back(static_cast<int>(LOWORD(id)));
    return 0;
  }
  std::vector<int> commands;
};

// Handles what is queued (bounded, so a message that keeps coming cannot
// hold the test).
void pumpAll() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

class ShellTextButton : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.width = 200, parent_.height = 100;
    ASSERT_NE(parent_.create(&classRegistered, "ShellButtonTestWindow", nullptr, nullptr, "p",
                             WS_POPUP | WS_VISIBLE, 0, nullptr, 0),
              nullptr);
    RECT at = {10, 10, 80, 24};
    button_ = (new TextButton)->create(parent_.window(), &at, "Browse", 4321);
    ASSERT_NE(button_, nullptr);
  }
  void TearDown() override { DestroyWindow(parent_.window()); }
  CommandParent parent_;
  TextButton* button_ = nullptr;
};

TEST_F(ShellTextButton, ReleaseSendsTheIdWhereverTheMouseIsNonClientReleaseCancels) {
  struct Case {
    UINT release;
    LPARAM where;
    std::vector<int> commands;
  };
  for (const Case& c : std::vector<Case>{{WM_LBUTTONUP, MAKELPARAM(5, 5), {4321}},
                                         {WM_LBUTTONUP, MAKELPARAM(500, 400), {4321}},
                                         {WM_NCLBUTTONUP, MAKELPARAM(500, 400), {}}}) {
    parent_.commands.clear();
    HWND hwnd = button_->window();
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(button_->pressed, 1);
    EXPECT_EQ(GetCapture(), hwnd);
    SendMessage(hwnd, c.release, 0, c.where);
    EXPECT_EQ(button_->pressed, 0);
    EXPECT_NE(GetCapture(), hwnd);
    pumpAll();
    EXPECT_EQ(parent_.commands, c.commands) << "release " << c.release;
  }
}

TEST_F(ShellTextButton, ReleaseWithoutPressSendsNothing) {
  SendMessage(button_->window(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  pumpAll();
  EXPECT_TRUE(parent_.commands.empty());
}

TEST_F(ShellTextButton, CaptionChangesAndBothFacesPaint) {
  HWND hwnd = button_->window();
  EXPECT_EQ(SendMessage(hwnd, WM_ERASEBKGND, 0, 0), 1);
  SetWindowText(hwnd, "Other caption");
  char text[80] = "";
  GetWindowText(hwnd, text, sizeof text);
  EXPECT_STREQ(text, "Other caption");
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  // Raised: black frame, white inner edge at the top left.
  HDC dc = GetDC(hwnd);
  EXPECT_EQ(GetPixel(dc, 0, 0), 0x000000u);
  EXPECT_EQ(GetPixel(dc, 1, 1), 0xFFFFFFu);
  ReleaseDC(hwnd, dc);
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));  // paints the pressed face
  dc = GetDC(hwnd);
  EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_BTNFACE));
  ReleaseDC(hwnd, dc);
  SendMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  pumpAll();
  EXPECT_EQ(parent_.commands, std::vector<int>{4321});
}

}  // namespace
