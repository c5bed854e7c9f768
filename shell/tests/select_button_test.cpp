// The select button by messages: a click on an available button takes the
// focus, tells the parent and posts the id; an unavailable one does
// neither and shows its caption grey; the focus moving to another button
// of the same popup keeps the popup, to any other window posts the Esc
// key's id; typed characters and commands go on to the parent.
#include "shell/select_button.h"

#include <utility>
#include <vector>

#include "shell/command_ids.h"
#include "shell_test_support.h"

namespace {

constexpr int kKeyEscape = 0x3012;
int classRegistered = 0;

// The popup: answers CMD_QUERY_ACTIVITY with `available` and records every
// other command with its lParam.
class Popup : public VQLWindow {
 public:
  LRESULT onCommand(WPARAM, WPARAM id, UINT, HWND control) override {
    // The number sent as lParam arrives typed as a window handle, so it is turned back. For an
    // activity query it is the id of the asking button.
    auto lParam = reinterpret_cast<LPARAM>(control);
    if (LOWORD(id) == CMD_QUERY_ACTIVITY) {
      queried.push_back(static_cast<int>(lParam));
      return available ? 1 : 0;
    }
    commands.emplace_back(static_cast<int>(LOWORD(id)), lParam);
    return 0;
  }
  bool available = true;
  std::vector<int> queried;
  std::vector<std::pair<int, LPARAM>> commands;
};

void pumpAll() {
  MSG msg;
  // The limit ends the loop even if a window keeps producing messages, as one does that never
  // validates its paint area.
  for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Pixels of the button's client area of exactly this colour.
int countPixels(HWND hwnd, COLORREF colour) {
  RECT client{};
  GetClientRect(hwnd, &client);
  HDC dc = GetDC(hwnd);
  int count = 0;
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) count += GetPixel(dc, x, y) == colour ? 1 : 0;
  ReleaseDC(hwnd, dc);
  return count;
}

class ShellSelectButton : public ::testing::Test {
 protected:
  void SetUp() override {
    popup_.x = 20, popup_.y = 20, popup_.width = 200, popup_.height = 80;
    ASSERT_NE(popup_.create(&classRegistered, "ShellSelectTestPopup", nullptr,
                            static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), "popup",
                            WS_POPUP | WS_VISIBLE, 0, nullptr, 0),
              nullptr);
    // The last two numbers act as width and height, not as right and bottom: the second button
    // starts at 100 and extends 90 to 190, inside the popup's 200.
    RECT first = {4, 4, 90, 24}, second = {100, 4, 90, 24};
    first_ = (new SelectButton)->create(popup_.window(), &first, "Macro", CMD_SELECT_FIRST);
    second_ = (new SelectButton)->create(popup_.window(), &second, "Dial", CMD_SELECT_FIRST + 1);
    ASSERT_NE(first_, nullptr);
    ASSERT_NE(second_, nullptr);
    // Creating and showing the windows causes queries and commands of its own. They are run and
    // then dropped, so a test sees only what it causes.
    pumpAll();
    popup_.queried.clear();
    popup_.commands.clear();
  }
  void TearDown() override {
    if (IsWindow(popup_.window())) DestroyWindow(popup_.window());
    pumpAll();
  }
  Popup popup_;
  SelectButton* first_ = nullptr;
  SelectButton* second_ = nullptr;
};

TEST_F(ShellSelectButton, ClickTakesTheFocusAndSendsTheIdOnlyWhileAvailable) {
  struct Case {
    bool available;
    bool focused;
    std::vector<std::pair<int, LPARAM>> commands;
  };
  const int id = CMD_SELECT_FIRST + 1;
  // The pressed command carries the id in lParam and comes first, since it is sent; the id itself
  // is posted and arrives with the pump.
  for (const Case& c : std::vector<Case>{
           {true, true, {{CMD_SELECT_PRESSED, id}, {id, 0}}},
           {false, false, {}},
       }) {
    // The focus returns to the first button before each case, so only the click can move it to the
    // second. The pump must come before the clearing, or commands from this focus change would be
    // counted.
    SetFocus(first_->window());
    pumpAll();
    popup_.commands.clear();
    popup_.queried.clear();
    popup_.available = c.available;
    HWND hwnd = second_->window();
    // The position is relative to the button, and (5, 5) lies within its 90 by 24 area.
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    pumpAll();
    EXPECT_EQ(GetFocus() == hwnd, c.focused) << "available " << c.available;
    EXPECT_EQ(popup_.commands, c.commands) << "available " << c.available;
    // Availability is asked with the button's own id.
    ASSERT_FALSE(popup_.queried.empty());
    EXPECT_EQ(popup_.queried.front(), id);
  }
}

TEST_F(ShellSelectButton, CaptionIsWhiteWhenAvailableGreyWhenNot) {
  struct Case {
    bool available;
    COLORREF shown, absent;
  };
  // Each case also demands that the other colour is wholly absent, so a caption drawn over an
  // earlier one in the wrong shade is caught.
  for (const Case& c : std::vector<Case>{{true, 0xFFFFFF, 0x787878}, {false, 0x787878, 0xFFFFFF}}) {
    popup_.available = c.available;
    HWND hwnd = second_->window();
    // Changing the popup's flag does not repaint the button, so it is made to draw, and ask for
    // its availability, again.
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    EXPECT_GT(countPixels(hwnd, c.shown), 0) << "available " << c.available;
    EXPECT_EQ(countPixels(hwnd, c.absent), 0) << "available " << c.available;
  }
}

TEST_F(ShellSelectButton, FocusedButtonHasAYellowFrame) {
  SetFocus(first_->window());
  pumpAll();
  HWND hwnd = first_->window();
  UpdateWindow(hwnd);
  HDC dc = GetDC(hwnd);
  // A COLORREF keeps red in its low byte, so 0x00FFFF is red plus green, which is yellow. The
  // point lies on the top edge, away from the caption.
  EXPECT_EQ(GetPixel(dc, 40, 0), 0x00FFFFu);
  ReleaseDC(hwnd, dc);
  UpdateWindow(second_->window());
  EXPECT_EQ(countPixels(second_->window(), 0x00FFFF), 0);
}

TEST_F(ShellSelectButton, FocusToAnotherButtonKeepsThePopupElsewhereClosesIt) {
  // This window has a class of its own, so it needs its own registration variable and not the
  // popup's.
  int otherClass = 0;
  VQLWindow other;
  other.x = 300, other.y = 20, other.width = 50, other.height = 50;
  ASSERT_NE(other.create(&otherClass, "ShellSelectTestOther", nullptr, nullptr, "other",
                         WS_POPUP | WS_VISIBLE, 0, nullptr, 0),
            nullptr);
  SetFocus(first_->window());
  pumpAll();
  popup_.commands.clear();
  SetFocus(second_->window());
  pumpAll();
  // While the focus moves between the two buttons the popup hears nothing; only leaving for a
  // foreign window brings the Esc id.
  EXPECT_TRUE(popup_.commands.empty());
  SetFocus(other.window());
  pumpAll();
  EXPECT_EQ(popup_.commands, (std::vector<std::pair<int, LPARAM>>{{kKeyEscape, 0}}));
  // The object is a local variable, so its window has to go before the function ends.
  DestroyWindow(other.window());
}

TEST_F(ShellSelectButton, CharactersAndCommandsGoOnToTheParent) {
  HWND hwnd = first_->window();
  SendMessage(hwnd, WM_CHAR, 'm', 0);
  SendMessage(hwnd, WM_CHAR, 0x1282, 0);  // only the low byte counts
  // A command sent to the button reaches the popup with the same id, so the button does not keep
  // it for itself.
  SendMessage(hwnd, WM_COMMAND, kKeyEscape, 0);
  pumpAll();
  EXPECT_EQ(popup_.commands,
            (std::vector<std::pair<int, LPARAM>>{
                {CMD_SELECT_CHAR, 'm'}, {CMD_SELECT_CHAR, 0x82}, {kKeyEscape, 0}}));
}

}  // namespace
