// Multi-column list boxes (rows down the columns, scrolling by columns)
// and lists that hand their keys and characters to their owner.
#include "control_test_fixture.h"

namespace {

constexpr int kRowHeight = 20;

class ControlListColumns : public qor::test::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    qor::test::Recorder::instance().handler = [this](HWND, UINT msg, WPARAM wParam, LPARAM,
                                                     LRESULT* result) {
      if (msg == WM_MEASUREITEM) return false;
      if (msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM) {
        asked.push_back({msg, LOWORD(wParam), HIWORD(wParam)});
        *result = answer;
        return true;
      }
      return false;
    };
  }
  void onParentMessage(UINT, WPARAM, LPARAM) override {}
  // Fifteen owner-drawn rows, five to a column of 60 pixels, two columns
  // in view.
  HWND list(DWORD style) {
    HWND l = CreateWindowEx(
        0, "LISTBOX", "",
        WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | LBS_MULTIPLESEL | style,
        0, 0, 150, 5 * kRowHeight, parent, reinterpret_cast<HMENU>(8303), nullptr, nullptr);
    EXPECT_NE(l, nullptr);
    SendMessage(l, LB_SETITEMHEIGHT, 0, kRowHeight);
    SendMessage(l, LB_SETCOLUMNWIDTH, 60, 0);
    for (int i = 0; i < 15; ++i) SendMessage(l, LB_ADDSTRING, 0, i);
    return l;
  }
  static RECT rectOf(HWND l, int row) {
    RECT r{-1, -1, -1, -1};
    SendMessage(l, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  struct Asked {
    UINT message;
    WORD key;
    WORD caret;
    bool operator==(const Asked&) const = default;
  };
  std::vector<Asked> asked;
  LRESULT answer = -1;
};

TEST_F(ControlListColumns, RowsRunDownTheColumnsAndScrollByColumns) {
  HWND l = list(LBS_MULTICOLUMN);
  const struct {
    int row;
    RECT expected;
  } before[] = {{0, {0, 0, 60, 20}}, {4, {0, 80, 60, 100}}, {7, {60, 40, 120, 60}}};
  for (const auto& c : before) {
    RECT r = rectOf(l, c.row);
    EXPECT_EQ(r.left, c.expected.left) << c.row;
    EXPECT_EQ(r.top, c.expected.top) << c.row;
    EXPECT_EQ(r.right, c.expected.right) << c.row;
  }
  // A click in the second column picks the row under it.
  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(65, 45));
  EXPECT_EQ(SendMessage(l, LB_GETSEL, 7, 0), 1);
  EXPECT_EQ(SendMessage(l, LB_GETCARETINDEX, 0, 0), 7);
  // One column to the right: row 5 on top, row 7 in the first column.
  SendMessage(l, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 5);
  EXPECT_EQ(rectOf(l, 7).left, 0);
  // No further: the two remaining columns are in view.
  SendMessage(l, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 5);
  SendMessage(l, WM_HSCROLL, SB_LEFT, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
  // A top index inside a column starts that column.
  SendMessage(l, LB_SETTOPINDEX, 8, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 5);
  // Left and right move the caret by a column.
  SendMessage(l, LB_SETCARETINDEX, 2, 0);
  SendMessage(l, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(SendMessage(l, LB_GETCARETINDEX, 0, 0), 7);
  SendMessage(l, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(SendMessage(l, LB_GETCARETINDEX, 0, 0), 2);
}

TEST_F(ControlListColumns, TheOwnerAnswersKeysAndCharacters) {
  HWND l = list(LBS_WANTKEYBOARDINPUT);
  const struct {
    UINT message;
    WPARAM key;
    LRESULT answer;
    int caretBefore, caretAfter;
  } cases[] = {
      {WM_KEYDOWN, VK_DOWN, -1, 3, 4},  // the list moves on
      {WM_KEYDOWN, VK_DOWN, -2, 3, 3},  // the owner took it
      {WM_KEYDOWN, VK_DOWN, 6, 3, 7},   // from the owner's row
      {WM_CHAR, 'h', -2, 3, 3},         // the owner took the character
      {WM_CHAR, 'h', 8, 3, 8},          // the owner's row
  };
  for (const auto& c : cases) {
    SendMessage(l, LB_SETCARETINDEX, c.caretBefore, 0);
    asked.clear();
    answer = c.answer;
    SendMessage(l, c.message, c.key, 0);
    const UINT expected = c.message == WM_KEYDOWN ? WM_VKEYTOITEM : WM_CHARTOITEM;
    EXPECT_EQ(asked, (std::vector<Asked>{
                         {expected, static_cast<WORD>(c.key), static_cast<WORD>(c.caretBefore)}}))
        << c.key << " " << c.answer;
    EXPECT_EQ(SendMessage(l, LB_GETCARETINDEX, 0, 0), c.caretAfter) << c.key << " " << c.answer;
  }
}

}  // namespace
