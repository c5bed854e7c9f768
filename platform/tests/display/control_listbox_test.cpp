// The LISTBOX class: adding, sorting, finding and deleting rows, single,
// multiple and extended selection by messages and by the mouse and keys
// through the display, notifications, owner-drawn rows, painting.
#include <QtCore/qnamespace.h>

#include <algorithm>

#include "control_test_fixture.h"

namespace {

using qor::test::pumpPending;

// One step of the user on a list: a click on a row or a key, with the
// modifiers held, and the selection and caret after it.
struct UserStep {
  const char* what;
  int row;  // a click on this row; -1 for the key
  int key;
  unsigned modifiers;
  std::vector<int> selected;
  int caret;
  bool notified;  // LBN_SELCHANGE
};

class ControlListBox : public qor::test::ControlTest {
 protected:
  void onParentMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) notices.push_back(HIWORD(wParam));
    if (msg == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK) {
      selectedAtDoubleClick = selection(reinterpret_cast<HWND>(lParam));
    }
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
  // The selected rows: of a multiple or extended list, or a single
  // list's one row.
  static std::vector<int> selection(HWND l) {
    if (!(GetWindowLong(l, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) {
      auto row = static_cast<int>(SendMessage(l, LB_GETCURSEL, 0, 0));
      return row == LB_ERR ? std::vector<int>{} : std::vector<int>{row};
    }
    std::vector<int> rows(64);
    auto n = SendMessage(l, LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data()));
    rows.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return rows;
  }
  // A shown list of the rows a to f.
  HWND shownList(DWORD style) {
    HWND l = list(style);
    for (const char* s : {"a", "b", "c", "d", "e", "f"})
      SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    ShowWindow(parent, SW_SHOW);
    pumpPending();
    return l;
  }
  // The middle of a row in the parent's window, where the display's mouse
  // is placed.
  static POINT middleOf(HWND l, int row) {
    RECT r{};
    EXPECT_NE(SendMessage(l, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r)), LB_ERR);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    MapWindowPoints(l, GetParent(l), &p, 1);
    return p;
  }
  // A click on a row through the display, with the toolkit's modifiers
  // held; the second of two makes a double click.
  void click(HWND l, int row, unsigned modifiers = 0, bool twice = false) {
    POINT p = middleOf(l, row);
    time += 1000;
    for (int n = 0; n < (twice ? 2 : 1); ++n) {
      ASSERT_TRUE(SimulateMouse(parent, 1, 1, p.x, p.y, time += 10, modifiers));
      ASSERT_TRUE(SimulateMouse(parent, 2, 1, p.x, p.y, time += 10, modifiers));
    }
    pumpPending();
  }
  // A key pressed and released through the display.
  void press(int key, unsigned modifiers = 0, const std::string& text = "") {
    ASSERT_TRUE(SimulateKey(parent, key, modifiers, text, true));
    ASSERT_TRUE(SimulateKey(parent, key, modifiers, "", false));
    pumpPending();
  }
  // The steps of a table, each checked after it.
  void runSteps(HWND l, const std::vector<UserStep>& steps) {
    for (const UserStep& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.row >= 0) {
        click(l, step.row, step.modifiers);
      } else {
        press(step.key, step.modifiers, step.key == Qt::Key_Space ? " " : "");
      }
      EXPECT_EQ(selection(l), step.selected);
      EXPECT_EQ(SendMessage(l, LB_GETCARETINDEX, 0, 0), step.caret);
      EXPECT_EQ(takeSelectionChanges(), step.notified ? 1 : 0);
    }
  }
  // How many selection changes were notified; the notices are emptied.
  int takeSelectionChanges() {
    auto n = std::count(notices.begin(), notices.end(), LBN_SELCHANGE);
    notices.clear();
    return static_cast<int>(n);
  }

  std::vector<WORD> notices;
  std::vector<ULONG_PTR> drawn;
  std::vector<int> selectedAtDoubleClick;
  unsigned long time = 0;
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

constexpr unsigned kShift = Qt::ShiftModifier;
constexpr unsigned kControl = Qt::ControlModifier;

// Extended selection as a person knows it, by the mouse through the
// display: a click selects one row, Shift+click the rows from the anchor
// (the last row clicked alone or with Ctrl), Ctrl+click toggles a row,
// Ctrl+Shift+click adds the anchor's range.  With LBS_MULTIPLESEL as well
// (as the directory window has it) the extended way wins.
TEST_F(ControlListBox, ExtendedSelectionFollowsTheMouse) {
  const std::vector<UserStep> steps = {
      {"click", 1, 0, 0, {1}, 1, true},
      {"another click", 3, 0, 0, {3}, 3, true},
      {"the same row again", 3, 0, 0, {3}, 3, false},
      {"shift+click below", 5, 0, kShift, {3, 4, 5}, 5, true},
      {"shift+click above the anchor", 2, 0, kShift, {2, 3}, 2, true},
      {"ctrl+click adds", 5, 0, kControl, {2, 3, 5}, 5, true},
      {"ctrl+click takes away", 3, 0, kControl, {2, 5}, 3, true},
      {"ctrl+shift+click adds the range", 0, 0, kShift | kControl, {0, 1, 2, 3, 5}, 0, true},
      {"a click again selects one row", 4, 0, 0, {4}, 4, true},
  };
  for (DWORD style : {DWORD{LBS_EXTENDEDSEL}, DWORD{LBS_EXTENDEDSEL | LBS_MULTIPLESEL}}) {
    SCOPED_TRACE(style);
    HWND l = shownList(LBS_NOTIFY | style);
    // The selection a program gave it: the first click replaces it.
    SendMessage(l, LB_SETSEL, TRUE, 0);
    notices.clear();
    runSteps(l, steps);
    qor::test::saveImageIfAsked(parent);
    DestroyWindow(l);
  }
}

// The arrows move an extended list's selection; with Shift they extend it
// from the anchor, with Ctrl they move the caret alone and Space then
// selects (Ctrl+Space toggles) the caret's row.
TEST_F(ControlListBox, ExtendedSelectionFollowsTheKeys) {
  const std::vector<UserStep> steps = {
      {"down", -1, Qt::Key_Down, 0, {2}, 2, true},
      {"down", -1, Qt::Key_Down, 0, {3}, 3, true},
      {"shift+down", -1, Qt::Key_Down, kShift, {3, 4}, 4, true},
      {"shift+down", -1, Qt::Key_Down, kShift, {3, 4, 5}, 5, true},
      {"shift+down at the end", -1, Qt::Key_Down, kShift, {3, 4, 5}, 5, false},
      {"shift+up", -1, Qt::Key_Up, kShift, {3, 4}, 4, true},
      {"up", -1, Qt::Key_Up, 0, {3}, 3, true},
      {"ctrl+up", -1, Qt::Key_Up, kControl, {3}, 2, false},
      {"ctrl+up", -1, Qt::Key_Up, kControl, {3}, 1, false},
      {"ctrl+space", -1, Qt::Key_Space, kControl, {1, 3}, 1, true},
      {"shift+end", -1, Qt::Key_End, kShift, {1, 2, 3, 4, 5}, 5, true},
      {"home", -1, Qt::Key_Home, 0, {0}, 0, true},
      {"ctrl+down", -1, Qt::Key_Down, kControl, {0}, 1, false},
      {"space", -1, Qt::Key_Space, 0, {1}, 1, true},
  };
  HWND l = shownList(LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_MULTIPLESEL);
  click(l, 1);
  ASSERT_EQ(selection(l), std::vector<int>{1});
  notices.clear();
  runSteps(l, steps);
}

// A double click on a row of an extended list that had another row
// selected: when the parent hears of it, that row alone is selected.
TEST_F(ControlListBox, DoubleClickNotifiesWithItsRowSelected) {
  for (DWORD style : {DWORD{0}, DWORD{LBS_EXTENDEDSEL}, DWORD{LBS_EXTENDEDSEL | LBS_MULTIPLESEL}}) {
    SCOPED_TRACE(style);
    HWND l = shownList(LBS_NOTIFY | style);
    if (style) {
      SendMessage(l, LB_SETSEL, TRUE, 0);
    } else {
      SendMessage(l, LB_SETCURSEL, 0, 0);
    }
    notices.clear();
    selectedAtDoubleClick.clear();
    click(l, 2, 0, true);
    EXPECT_EQ(selectedAtDoubleClick, std::vector<int>{2});
    EXPECT_EQ(notices, (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK}));
    DestroyWindow(l);
  }
}

// Classic multiple selection keeps its way through the display: a click
// toggles a row whatever the modifiers, the arrows move the caret alone,
// Space toggles the caret's row.  A single list follows the arrows.
TEST_F(ControlListBox, MultipleAndSingleSelectionThroughTheDisplay) {
  {
    HWND l = shownList(LBS_NOTIFY | LBS_MULTIPLESEL);
    const std::vector<UserStep> steps = {
        {"click", 1, 0, 0, {1}, 1, true},
        {"click", 3, 0, 0, {1, 3}, 3, true},
        {"shift+click", 5, 0, kShift, {1, 3, 5}, 5, true},
        {"click again", 3, 0, 0, {1, 5}, 3, true},
        {"down", -1, Qt::Key_Down, 0, {1, 5}, 4, false},
        {"space", -1, Qt::Key_Space, 0, {1, 4, 5}, 4, true},
    };
    runSteps(l, steps);
    DestroyWindow(l);
  }
  HWND l = shownList(LBS_NOTIFY);
  const std::vector<UserStep> steps = {
      {"click", 1, 0, 0, {1}, 1, true},
      {"shift+click", 4, 0, kShift, {4}, 4, true},
      {"down", -1, Qt::Key_Down, 0, {5}, 5, true},
      {"home", -1, Qt::Key_Home, 0, {0}, 0, true},
  };
  runSteps(l, steps);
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
