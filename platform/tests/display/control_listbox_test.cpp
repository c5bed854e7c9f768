// The LISTBOX class: adding, sorting, finding and deleting rows, single
// and multiple selection by messages, mouse and keys, notifications,
// owner-drawn rows, painting.
#include "control_test_fixture.h"

namespace {

using qor::test::pumpPending;

class ControlListBox : public qor::test::ControlTest {
 protected:
  void onParentMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) notices.push_back(HIWORD(wParam));
    if (msg == WM_MEASUREITEM) reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 20;
    if (msg == WM_DRAWITEM) drawn.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->itemData);
  }
  HWND list(DWORD style) {
    HWND l = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, 10,
                            150, 100, parent, reinterpret_cast<HMENU>(8303), nullptr, nullptr);
    EXPECT_NE(l, nullptr);
    return l;
  }
  static std::string textOf(HWND l, int row) {
    char buffer[128];
    LRESULT n = SendMessage(l, LB_GETTEXT, row, reinterpret_cast<LPARAM>(buffer));
    return n == LB_ERR ? "<err>" : std::string(buffer);
  }
  std::vector<WORD> notices;
  std::vector<ULONG_PTR> drawn;
};

TEST_F(ControlListBox, SortedRowsFindAndDelete) {
  HWND l = list(LBS_SORT | LBS_NOTIFY);
  for (const char* s : {"pear", "Apple", "banana", "apricot"})
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  ASSERT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(textOf(l, 0), "Apple");
  EXPECT_EQ(textOf(l, 1), "apricot");
  EXPECT_EQ(textOf(l, 3), "pear");
  EXPECT_EQ(SendMessage(l, LB_GETTEXTLEN, 2, 0), 6);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, -1, reinterpret_cast<LPARAM>("AP")), 0);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>("ap")), 1)
      << "searches after the start";
  EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("PEAR")), 3);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("pea")), LB_ERR);
  SendMessage(l, LB_SETITEMDATA, 2, 42);
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 2, 0), 42);
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 3, 0), 3);
  EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2) << "the selection follows its row";
  EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 7, 0), LB_ERR);
  EXPECT_EQ(textOf(l, 9), "<err>");
  EXPECT_TRUE(notices.empty()) << "messages change nothing the user did";
  SendMessage(l, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ControlListBox, UserSelectionNotifies) {
  HWND l = list(LBS_NOTIFY);
  for (const char* s : {"a", "b", "c", "d"})
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  int h = static_cast<int>(SendMessage(l, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(h, 0);
  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, h + 1));
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, h + 2));  // the same row again
  SendMessage(l, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  SendMessage(l, WM_KEYDOWN, VK_END, 0);
  SendMessage(l, WM_KEYDOWN, VK_DOWN, 0);  // already at the end
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  SendMessage(l, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 1));
  EXPECT_EQ(notices, (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE,
                                        LBN_DBLCLK}));
}

TEST_F(ControlListBox, MultipleSelectionTogglesRows) {
  HWND l = list(LBS_MULTIPLESEL);
  for (const char* s : {"a", "b", "c"})
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  int h = static_cast<int>(SendMessage(l, LB_GETITEMHEIGHT, 0, 0));
  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 1));
  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2 * h + 1));
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 2);
  int rows[4] = {};
  EXPECT_EQ(SendMessage(l, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(rows)), 2);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 2);
  SendMessage(l, WM_KEYDOWN, VK_SPACE, 0);  // the caret row (2) again
  EXPECT_EQ(SendMessage(l, LB_GETSEL, 2, 0), 0);
  SendMessage(l, LB_SETSEL, TRUE, -1);
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ControlListBox, OwnerDrawnRowsAskTheParent) {
  HWND l = list(LBS_OWNERDRAWFIXED);
  SendMessage(l, LB_ADDSTRING, 0, 1001);
  SendMessage(l, LB_ADDSTRING, 0, 1002);
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 1, 0), 1002) << "the added value is the row's data";
  EXPECT_EQ(SendMessage(l, LB_GETITEMHEIGHT, 0, 0), 20);
  ShowWindow(parent, SW_SHOW);
  pumpPending();
  EXPECT_EQ(drawn, (std::vector<ULONG_PTR>{1001, 1002}));
}

TEST_F(ControlListBox, PaintsRowsAndTheSelection) {
  HWND l = list(0);
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToCp932("東京").c_str()));
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Osaka"));
  SendMessage(l, LB_SETCURSEL, 1, 0);
  ShowWindow(parent, SW_SHOW);
  pumpPending();
  qor::test::saveImageIfAsked(parent);
  int h = static_cast<int>(SendMessage(l, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(WindowImagePixel(parent, 140, 11 + h + h / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(WindowImagePixel(parent, 140, 11 + h / 2), GetSysColor(COLOR_WINDOW));
  int dark = darkIn(11, 11, 60, 11 + h);
  EXPECT_GT(dark, 20) << "the first row's text";
}

// A full list that drops its first row for each new one (a trace window's
// list): the newest rows stay, and the indexes, data and selections follow
// their rows.
TEST_F(ControlListBox, FullListDroppingItsFirstRowsKeepsTheNewest) {
  constexpr int kFull = 32767;
  constexpr int kMore = 20000;
  for (DWORD style : {DWORD{WS_VSCROLL}, DWORD{WS_VSCROLL | LBS_EXTENDEDSEL}}) {
    SCOPED_TRACE(style);
    const bool extended = (style & LBS_EXTENDEDSEL) != 0;
    HWND l = list(style);
    for (int i = 0; i < kFull; ++i) {
      ASSERT_EQ(
          SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(i).c_str())), i);
    }
    EXPECT_EQ(SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")), LB_ERRSPACE);
    SendMessage(l, LB_SETITEMDATA, 25000, 4242);
    if (extended) {
      SendMessage(l, LB_SETSEL, TRUE, 25000);
      SendMessage(l, LB_SETSEL, TRUE, 3);
    } else {
      SendMessage(l, LB_SETCURSEL, 25000, 0);
    }
    for (int i = 0; i < kMore; ++i) {
      ASSERT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), kFull - 1);
      const std::string line = "new " + std::to_string(i);
      ASSERT_EQ(SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())), kFull - 1);
    }
    ASSERT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), kFull);
    EXPECT_EQ(textOf(l, 0), std::to_string(kMore));
    EXPECT_EQ(textOf(l, kFull - kMore - 1), std::to_string(kFull - 1));
    EXPECT_EQ(textOf(l, kFull - kMore), "new 0");
    EXPECT_EQ(textOf(l, kFull - 1), "new " + std::to_string(kMore - 1));
    EXPECT_EQ(SendMessage(l, LB_GETTEXTLEN, kFull - 1, 0), 9);
    EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("new 0")),
              kFull - kMore);
    EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("19999")), LB_ERR)
        << "dropped";
    EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 25000 - kMore, 0), 4242) << "the data moved along";
    EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, kFull - 1, 0), 0);
    if (extended) {
      EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 1) << "row 3 went with its selection";
      int rows[2] = {};
      EXPECT_EQ(SendMessage(l, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(rows)), 1);
      EXPECT_EQ(rows[0], 25000 - kMore);
    } else {
      EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 25000 - kMore) << "the selection moved along";
    }
    // Rows inserted and deleted elsewhere still land where they are asked.
    EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 100, 0), kFull - 1);
    EXPECT_EQ(SendMessage(l, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("one")), 1);
    EXPECT_EQ(textOf(l, 0), std::to_string(kMore));
    EXPECT_EQ(textOf(l, 1), "one");
    EXPECT_EQ(textOf(l, 2), std::to_string(kMore + 1));
    EXPECT_EQ(textOf(l, 100), std::to_string(kMore + 99));
    EXPECT_EQ(textOf(l, 101), std::to_string(kMore + 101)) << "row 100 was the one deleted";
    DestroyWindow(l);
  }
}

}  // namespace
