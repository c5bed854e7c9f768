// The BUTTON class: clicks by mouse, keyboard and BM_CLICK, check boxes
// and radio groups, notifications to the parent, and what it paints.
#include "control_test_fixture.h"

namespace {

using qor::test::pumpPending;

class ControlButton : public qor::test::ControlTest {
 protected:
  // Each WM_COMMAND becomes one string, the control id and the notification code, so BN_CLICKED
  // (0) from IDOK (1) reads "1/0". If lParam is not the window the parent knows by that id, "
  // wrong window" is appended, so one string comparison checks id, code and sender together.
  void onParentMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) {
      commands.push_back(std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam)) +
                         (reinterpret_cast<HWND>(lParam) == GetDlgItem(parent, LOWORD(wParam))
                              ? ""
                              : " wrong window"));
    }
  }
  HWND button(const char* text, DWORD style, int id, int y) {
    HWND b =
        CreateWindowEx(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | style, 10, y, 120, 24, parent,
                       reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    EXPECT_NE(b, nullptr);
    return b;
  }
  // Sends both messages straight to the control in its own client coordinates, so no hit test is
  // made. The button is 120 wide and 24 high: y 5 lies inside it, and upX alone decides whether
  // the release falls outside.
  static void clickAt(HWND hwnd, int downX, int upX) {
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(downX, 5));
    SendMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(upX, 5));
  }
  std::vector<std::string> commands;
};

TEST_F(ControlButton, PushButtonClicksOnlyWhenReleasedInside) {
  HWND ok = button("OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 10);
  clickAt(ok, 5, 6);
  EXPECT_EQ(commands, (std::vector<std::string>{"1/0"}));
  EXPECT_EQ(GetFocus(), ok) << "a press takes the focus";
  EXPECT_EQ(GetCapture(), nullptr);
  // x 500 is past the 120 pixel width, so the press counts as abandoned and the list of commands
  // keeps its single entry.
  clickAt(ok, 5, 500);
  EXPECT_EQ(commands.size(), 1u) << "released outside";
  // Space works like the mouse: key down only shows the pushed state, key up makes the click. With
  // the first mouse click and BM_CLICK that gives the three entries compared below.
  SendMessage(ok, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(SendMessage(ok, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  SendMessage(ok, WM_KEYUP, VK_SPACE, 0);
  SendMessage(ok, BM_CLICK, 0, 0);
  EXPECT_EQ(commands, (std::vector<std::string>{"1/0", "1/0", "1/0"}));
  EnableWindow(ok, FALSE);
  SendMessage(ok, BM_CLICK, 0, 0);
  EXPECT_EQ(commands.size(), 3u);
  EXPECT_EQ(SendMessage(ok, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
}

TEST_F(ControlButton, CheckBoxesToggleAndThreeStatesCycle) {
  HWND box = button("box", BS_AUTOCHECKBOX, 8283, 10);
  HWND three = button("three", BS_AUTO3STATE, 8284, 40);
  HWND manual = button("manual", BS_CHECKBOX, 8285, 70);
  clickAt(box, 5, 5);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  clickAt(box, 5, 5);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  std::vector<LRESULT> states;
  // Starting unchecked, three clicks must pass through checked and indeterminate and come back to
  // unchecked.
  for (int i = 0; i < 3; ++i) {
    clickAt(three, 5, 5);
    states.push_back(SendMessage(three, BM_GETCHECK, 0, 0));
  }
  EXPECT_EQ(states, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
  clickAt(manual, 5, 5);
  EXPECT_EQ(SendMessage(manual, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "the owner checks it";
  SendMessage(manual, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessage(manual, BM_GETCHECK, 0, 0), BST_CHECKED) << "two states only";
  // Two clicks on the first box, three on the second and one on the manual one. The BM_SETCHECK
  // sent above adds no entry, since only clicks notify.
  EXPECT_EQ(commands,
            (std::vector<std::string>{"8283/0", "8283/0", "8284/0", "8284/0", "8284/0", "8285/0"}));
}

TEST_F(ControlButton, AutomaticRadioButtonsCheckOneOfTheirGroup) {
  // WS_GROUP starts a group that runs on in creation order to the next control with that style, so
  // 8193 to 8195 are one group and 8196 begins another.
  HWND a = button("a", BS_AUTORADIOBUTTON | WS_GROUP, 8193, 10);
  HWND b = button("b", BS_AUTORADIOBUTTON, 8194, 40);
  HWND c = button("c", BS_AUTORADIOBUTTON, 8195, 70);
  HWND other = button("x", BS_AUTORADIOBUTTON | WS_GROUP, 8196, 100);
  SendMessage(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(other, BM_SETCHECK, BST_CHECKED, 0);
  clickAt(b, 5, 5);
  EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group";
  // The tab stop moves with the check mark, so Tab enters a group at its checked button.
  EXPECT_TRUE(GetWindowLong(b, GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLong(a, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ControlButton, PaintsFaceCaptionAndCheckMark) {
  button("OK", BS_PUSHBUTTON, IDOK, 10);
  HWND box = button("box", BS_AUTOCHECKBOX, 8283, 50);
  SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
  button("group", BS_GROUPBOX, 50, 90);
  ShowWindow(parent, SW_SHOW);
  pumpPending();
  qor::test::saveImageIfAsked(parent);
  // The button starts at 10,10, so this point is 5 pixels inside it, clear of the centred caption.
  EXPECT_EQ(WindowImagePixel(parent, 15, 15), GetSysColor(COLOR_BTNFACE))
      << "the push button's face";
  EXPECT_GT(darkIn(50, 14, 90, 30), 10) << "the caption in the middle";
  // The check box control spans y 50 to 74, so rows 59 to 66 lie around its middle, where the mark
  // is drawn; the caption is looked for further right.
  EXPECT_GT(darkIn(13, 59, 20, 66), 4) << "the check mark inside the box";
  EXPECT_GT(darkIn(27, 52, 60, 72), 10) << "the box's caption";
}

}  // namespace
