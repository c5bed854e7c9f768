// The COMBOBOX class: rows by CB_ messages, the dropped list by mouse and
// keys with its notifications, the edit field of a drop-down combo, and a
// combo box in a dialog from a template.
#include <cstring>

#include "control_test_fixture.h"

namespace {

using qor::test::pumpPending;

class ControlCombo : public qor::test::ControlTest {
 protected:
  // The code is kept as a signed SHORT because CBN_ codes can be negative, as CBN_ERRSPACE is.
  void onParentMessage(UINT msg, WPARAM wParam, LPARAM) override {
    if (msg == WM_COMMAND && LOWORD(wParam) == 8263)
      notices.push_back(static_cast<SHORT>(HIWORD(wParam)));
  }
  // The height of 100 covers the field and the dropped list together, not the field alone. Rows go
  // in by CB_ADDSTRING, so CBS_SORT puts them in order whatever order they are given in.
  HWND combo(DWORD style, const std::vector<const char*>& rows = {}) {
    HWND c =
        CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | style,
                       10, 10, 120, 100, parent, reinterpret_cast<HMENU>(8263), nullptr, nullptr);
    EXPECT_NE(c, nullptr);
    for (const char* r : rows) SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
    return c;
  }
  // A drop-down list of rows "row 0" to "row n-1".
  HWND comboOfRows(int n) {
    // Each row's text lives only for one turn of the loop, so the tests built on this also rely on
    // the control keeping its own copy.
    HWND c = combo(CBS_DROPDOWNLIST);
    for (int i = 0; i < n; ++i) {
      std::string row = "row " + std::to_string(i);
      SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    return c;
  }
  // CB_GETLBTEXT takes no buffer size, so a row must stay under 64 bytes with its end mark. On
  // CB_ERR the buffer may be unset, so the result is tested before it is read.
  static std::string rowText(HWND c, int row) {
    char buffer[64];
    LRESULT n = SendMessage(c, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(buffer));
    return n == CB_ERR ? "<err>" : std::string(buffer);
  }
  static std::string text(HWND c) {
    char buffer[64];
    GetWindowText(c, buffer, sizeof buffer);
    return buffer;
  }
  void show() {
    ShowWindow(parent, SW_SHOW);
    pumpPending();
  }
  // Takes the parent's client coordinates. The clock runs on by 1000 before each press and by 10
  // before the release, so two calls in a row stay far apart and do not pair up as a double click.
  // A failed ASSERT leaves only this helper, not the test that called it.
  void click(int x, int y) {
    ASSERT_TRUE(SimulateMouse(parent, 1, 1, x, y, time += 1000));
    ASSERT_TRUE(SimulateMouse(parent, 2, 1, x, y, time += 10));
    pumpPending();
  }
  // Row 0 chosen, the parent shown and active, the list dropped by a click
  // on the field: the list's own window, or null.
  HWND dropByClick(HWND c) {
    // The selection comes before the click because the list opens at the selected row; with row 0
    // chosen it opens unscrolled. The point 60,15 is in the field, which starts at 10,10 and is
    // 120 wide.
    SendMessage(c, CB_SETCURSEL, 0, 0);
    show();
    SetActiveWindow(parent);
    click(60, 15);
    EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
    return FindWindow("ComboLBox", nullptr);
  }
  // The centre of a row of the dropped list, in the parent's coordinates.
  POINT rowPoint(HWND c, int row) {
    // The list has a one pixel border, then rows of equal height: with a height of 16, the centre
    // of row 2 is 1 + 32 + 8 = 41 below the list's top. The row is counted from the top of what is
    // in view, so it equals the index only while the list is not scrolled. The rectangle comes in
    // screen coordinates and is converted at the end.
    RECT list{};
    SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
    int h = static_cast<int>(SendMessage(c, CB_GETITEMHEIGHT, 0, 0));
    POINT p{list.left + 20, list.top + 1 + h * row + h / 2};
    ScreenToClient(parent, &p);
    return p;
  }
  std::vector<SHORT> notices;
  unsigned long time = 50000;
};

TEST_F(ControlCombo, RowsByMessages) {
  HWND c = combo(CBS_DROPDOWNLIST | CBS_SORT, {"pear", "Apple", "banana", "apricot"});
  ASSERT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 4);
  // Sorting ignores case: Apple, apricot, banana, pear.
  EXPECT_EQ(rowText(c, 0), "Apple");
  EXPECT_EQ(rowText(c, 1), "apricot");
  EXPECT_EQ(rowText(c, 3), "pear");
  EXPECT_EQ(rowText(c, 4), "<err>");
  EXPECT_EQ(SendMessage(c, CB_GETLBTEXTLEN, 2, 0), 6);
  EXPECT_EQ(SendMessage(c, CB_GETLBTEXTLEN, 9, 0), CB_ERR);
  // A start of -1 searches from the first row, and a prefix in any case matches. With start 0 the
  // search begins at row 1, so the same prefix then finds "apricot" instead of "Apple".
  EXPECT_EQ(SendMessage(c, CB_FINDSTRING, -1, reinterpret_cast<LPARAM>("AP")), 0);
  EXPECT_EQ(SendMessage(c, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>("ap")), 1)
      << "searches after the start";
  EXPECT_EQ(SendMessage(c, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("PEAR")), 3);
  EXPECT_EQ(SendMessage(c, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("pea")), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(text(c), "banana") << "the field shows the selection";
  // CB_INSERTSTRING honours the given index even in a sorted combo. Everything below moves down by
  // one, which takes the selected "banana" from 2 to 3.
  EXPECT_EQ(SendMessage(c, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zzz")), 0)
      << "inserted, not sorted";
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 3) << "the selection follows its row";
  SendMessage(c, CB_SETITEMDATA, 3, 4242);
  EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 3, 0), 4242);
  EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 7, 0), CB_ERR);
  // The result is the number of rows left, 5 - 1 = 4, and the selection moves back from 3 to 2
  // with its row.
  EXPECT_EQ(SendMessage(c, CB_DELETESTRING, 0, 0), 4);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
  // Matches by prefix like CB_FINDSTRING, but also selects the row and puts its text in the field.
  EXPECT_EQ(SendMessage(c, CB_SELECTSTRING, -1, reinterpret_cast<LPARAM>("PE")), 3);
  EXPECT_EQ(text(c), "pear");
  EXPECT_EQ(SendMessage(c, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR) << "an invalid row clears the selection";
  EXPECT_EQ(text(c), "");
  SendMessage(c, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(notices.empty()) << "messages notify nothing";
  RECT r{};
  GetClientRect(c, &r);
  // An index of -1 asks for the height of the field instead of that of a list row.
  EXPECT_EQ(r.bottom, SendMessage(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0))
      << "the field keeps its own height";
  EXPECT_LT(r.bottom, 100);
  RECT w{};
  GetWindowRect(c, &w);
  EXPECT_EQ(r.right, w.right - w.left) << "WS_VSCROLL is for the dropped list";
}

TEST_F(ControlCombo, MouseDropsTheListAndChoosesARow) {
  HWND c = combo(CBS_DROPDOWNLIST, {"one", "two", "three", "four"});
  SendMessage(c, CB_SETCURSEL, 0, 0);
  show();
  // The press opens the list and the release lands on the field, which must not count as a pick or
  // as a click elsewhere.
  click(60, 15);
  EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0)) << "the release on the field keeps it open";
  // While the list is open the combo holds the capture, so presses outside the field, on a row or
  // far away, still reach it.
  EXPECT_EQ(GetCapture(), c);
  EXPECT_EQ(GetFocus(), c);
  POINT p = rowPoint(c, 2);
  SimulateMouse(parent, 0, 0, p.x, p.y, time += 10);
  pumpPending();
  click(p.x, p.y);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(text(c), "three");
  // CBN_SELCHANGE comes last, after the list has closed, so a handler that reads the selection
  // finds the new row and a closed list. The focus notice appears only here because later clicks
  // find the focus already there.
  EXPECT_EQ(notices, (std::vector<SHORT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP,
                                         CBN_SELCHANGE}));
  // A click away from the list closes it without a choice.
  notices.clear();
  click(60, 15);
  // This point is right of the field's edge at 130 and below 110, the lowest the list can reach,
  // so it hits neither.
  click(250, 150);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(notices, (std::vector<SHORT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  // Choosing the selected row again changes nothing.
  notices.clear();
  click(60, 15);
  p = rowPoint(c, 2);
  click(p.x, p.y);
  // The pick is still confirmed by CBN_SELENDOK, but without CBN_SELCHANGE, because row 2 was
  // selected before.
  EXPECT_EQ(notices, (std::vector<SHORT>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(ControlCombo, PressDragAndReleaseOnARow) {
  HWND c = combo(CBS_DROPDOWNLIST, {"one", "two", "three"});
  show();
  // Only the press is sent here. The button stays down over the move, and the release on the row
  // makes the choice, in contrast to the release on the field, which leaves the list open.
  ASSERT_TRUE(SimulateMouse(parent, 1, 1, 60, 15, time += 1000));
  pumpPending();
  ASSERT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  POINT p = rowPoint(c, 1);
  SimulateMouse(parent, 0, 0, p.x, p.y, time += 10);
  SimulateMouse(parent, 2, 1, p.x, p.y, time += 10);
  pumpPending();
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
  // With no row selected beforehand, picking row 1 is a change, so the notices match those of the
  // two-click way.
  EXPECT_EQ(notices, (std::vector<SHORT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP,
                                         CBN_SELCHANGE}));
}

// The dropped list is a window of its own on the screen: the window
// system may activate it (as a window manager does when it maps or a
// person presses it), and the pick is a press and release on its own
// surface.  Neither activation takes the activation or the focus from the
// field, so the list stays until the pick, and the row is chosen.
TEST_F(ControlCombo, ListActivatedByTheWindowSystemAndPickedOnItsOwnSurface) {
  HWND c = combo(CBS_DROPDOWNLIST, {"one", "two", "three", "four"});
  HWND list = dropByClick(c);
  ASSERT_NE(list, nullptr);
  // This style is what marks the list as a window that must not become active, even when the
  // window system says it has been.
  ASSERT_TRUE(GetWindowLong(list, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  ASSERT_TRUE(SimulateActivation(list));
  pumpPending();
  EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0)) << "the activation closed the list";
  EXPECT_EQ(GetActiveWindow(), parent);
  EXPECT_EQ(GetFocus(), c);
  ASSERT_TRUE(IsWindow(list));
  int h = static_cast<int>(SendMessage(c, CB_GETITEMHEIGHT, 0, 0));
  // The same sum as in rowPoint, but in the list's own client coordinates, since the mouse events
  // below go to the list and not to the parent.
  const int y = 1 + h * 2 + h / 2;
  ASSERT_TRUE(SimulateMouse(list, 0, 0, 20, y, time += 10));
  ASSERT_TRUE(SimulateMouse(list, 1, 1, 20, y, time += 10));
  pumpPending();
  // The press may already have made the choice and destroyed the list, so an undelivered release
  // is accepted only if the window is gone.
  ASSERT_TRUE(SimulateMouse(list, 2, 1, 20, y, time += 10) || !IsWindow(list));
  pumpPending();
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(text(c), "three");
  EXPECT_EQ(GetActiveWindow(), parent);
  EXPECT_EQ(GetFocus(), c);
}

TEST_F(ControlCombo, KeysStepOpenChooseAndCancel) {
  HWND c = combo(CBS_DROPDOWNLIST, {"a", "b", "c", "d"});
  SendMessage(c, CB_SETCURSEL, 0, 0);
  // One key and the state expected right after it: the committed selection as CB_GETCURSEL gives
  // it, and whether the list is open.
  struct Step {
    WPARAM key;
    bool alt;
    int selected;
    bool dropped;
  };
  // With the list closed each key selects at once: 0, 1, 0, 0, 3. F4 then opens it, and the two Up
  // keys move only the highlight, 3 to 2 to 1, while the selection stays 3 until Enter commits 1.
  // After Alt+Down, Down moves the highlight again and Esc throws it away, leaving 1.
  for (Step s :
       {Step{VK_DOWN, false, 1, false}, Step{VK_UP, false, 0, false}, Step{VK_UP, false, 0, false},
        Step{VK_END, false, 3, false}, Step{VK_F4, false, 3, true}, Step{VK_UP, false, 3, true},
        Step{VK_UP, false, 3, true}, Step{VK_RETURN, false, 1, false}, Step{VK_DOWN, true, 1, true},
        Step{VK_DOWN, false, 1, true}, Step{VK_ESCAPE, false, 1, false}}) {
    // Windows reports a key pressed with Alt as WM_SYSKEYDOWN, so Alt+Down has to arrive that way.
    SendMessage(c, s.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), s.selected) << "key " << s.key;
    EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0) != 0, s.dropped) << "key " << s.key;
  }
  // Down, the first Up and End give one CBN_SELCHANGE each; the Up at row 0 changes nothing and
  // gives none. The moves inside the open list are silent too.
  EXPECT_EQ(notices, (std::vector<SHORT>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE, CBN_DROPDOWN,
                                         CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE, CBN_DROPDOWN,
                                         CBN_SELENDCANCEL, CBN_CLOSEUP}));
  notices.clear();
  SendMessage(c, WM_CHAR, 'c', 0);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2) << "a typed letter finds its row";
  EXPECT_EQ(notices, (std::vector<SHORT>{CBN_SELCHANGE}));
}

TEST_F(ControlCombo, ManyRowsScrollInTheDroppedList) {
  HWND c = comboOfRows(40);
  SendMessage(c, CB_SETCURSEL, 0, 0);
  show();
  SendMessage(c, WM_KEYDOWN, VK_F4, 0);
  RECT list{};
  SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
  RECT field{};
  GetWindowRect(c, &field);
  // The list hangs directly below the field and is cut to whole rows. With a field 20 high and
  // rows of 16, 80 pixels remain; less the 2 border pixels four rows fit, so the list ends at 20 +
  // 66 = 86, within one row of 100.
  EXPECT_EQ(list.top, field.bottom);
  int h = static_cast<int>(SendMessage(c, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_LE(list.bottom, field.top + 100) << "the creation height holds the field and the list";
  EXPECT_GT(list.bottom, field.top + 100 - h);
  // End only moves the highlight in the open list; Enter makes it the selection, row 39.
  SendMessage(c, WM_KEYDOWN, VK_END, 0);
  SendMessage(c, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 39);
  SendMessage(c, WM_KEYDOWN, VK_F4, 0);
  pumpPending();
  // Row 1 here means the second row in view, since the list has opened scrolled to its end.
  POINT p = rowPoint(c, 1);
  click(p.x, p.y);  // the list opened with the last rows in view
  char chosen[32];
  SendMessage(c, CB_GETLBTEXT, SendMessage(c, CB_GETCURSEL, 0, 0),
              reinterpret_cast<LPARAM>(chosen));
  // Takes off the two border pixels. If four rows are visible they are 36 to 39, and the second of
  // them is 40 - 4 + 1 = 37. The rectangle is from the first opening, so this relies on the second
  // one having the same height.
  int visible = static_cast<int>((list.bottom - list.top - 2) / h);
  EXPECT_EQ(std::string(chosen), "row " + std::to_string(40 - visible + 1));
}

// The wheel turned over the dropped list (a window of its own on the
// screen, not the focus window) scrolls its rows; turned back, it returns.
TEST_F(ControlCombo, WheelOverTheDroppedListScrollsIt) {
  HWND c = comboOfRows(40);
  HWND list = dropByClick(c);
  ASSERT_NE(list, nullptr);
  // Needed as a known start: row 0 is selected, so the list must open at the top.
  ASSERT_EQ(GetScrollPos(list, SB_VERT), 0);
  // 120 is one wheel notch, negative toward the user; the point is in the list's own coordinates.
  ASSERT_TRUE(SimulateWheel(list, 20, 20, -120));
  pumpPending();
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 3) << "a notch toward the user: three rows down";
  ASSERT_TRUE(SimulateWheel(list, 20, 20, 120));
  pumpPending();
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 0);
  EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0)) << "the list stays dropped";
  EXPECT_EQ(GetFocus(), c);
}

TEST_F(ControlCombo, DropDownHasAnEditField) {
  HWND c = combo(CBS_DROPDOWN | CBS_AUTOHSCROLL, {"9600", "19200", "38400"});
  // The text matches no row, and the field keeps it without selecting anything.
  SetWindowText(c, "4800");
  EXPECT_EQ(text(c), "4800");
  EXPECT_EQ(GetWindowTextLength(c), 4);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
  HWND edit = GetWindow(c, GW_CHILD);
  ASSERT_NE(edit, nullptr);
  // The focus is set on the combo but lands on its child, so from here on the keys go to the edit
  // field, which must pass the list keys on to the combo.
  SetFocus(c);
  EXPECT_EQ(GetFocus(), edit) << "the focus goes to the edit field";
  // With nothing selected, Down starts at the first row.
  SendMessage(edit, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(text(c), "9600") << "the chosen row's text";
  SendMessage(c, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(text(c), "38400");
  notices.clear();
  SendMessage(edit, WM_CHAR, '1', 0);
  // Looks for the one notice instead of comparing the whole list, so others that accompany typing
  // do not matter.
  EXPECT_NE(std::find(notices.begin(), notices.end(), CBN_EDITCHANGE), notices.end());
  EXPECT_EQ(text(c), "1") << "typing replaces the selected text";
  SendMessage(edit, WM_KEYDOWN, VK_F4, 0);
  EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  // Without this answer the dialog manager would take Enter and Esc for its default and Cancel
  // buttons while the list is open.
  EXPECT_TRUE(SendMessage(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS)
      << "Enter and Esc go to the list";
  SendMessage(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  // Emptying the list also clears the edit field, not just the rows.
  SendMessage(c, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(text(c), "");
}

TEST_F(ControlCombo, PaintsTheSelectionAndTheButton) {
  HWND c = combo(CBS_DROPDOWNLIST, {"MMMM"});
  SendMessage(c, CB_SETCURSEL, 0, 0);
  show();
  RECT r{};
  GetClientRect(c, &r);
  // The combo sits at 10,10 and is 120 wide, so its right edge is at 130 and the arrow is sought
  // in the last 18 pixels. The lower bound follows the field's real height, not the creation
  // height of 100.
  EXPECT_GT(darkIn(13, 13, 60, 10 + r.bottom - 3), 10) << "the text";
  EXPECT_GT(darkIn(130 - 18, 13, 128, 10 + r.bottom - 3), 5) << "the button's arrow";
  qor::test::saveImageIfAsked(parent);
}

// ---- In a dialog ---------------------------------------------------------------------

std::vector<uint8_t> comboDialogTemplate() {
  // Lays out the bytes in the order they are read: style, extended style, item count, position and
  // size, menu, class, title, font size and face, then the items. Texts are single-byte strings
  // here, so an empty menu or class is one zero byte.
  std::vector<uint8_t> b;
  auto put16 = [&](WORD v) {
    b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](DWORD v) { put16(static_cast<WORD>(v)), put16(static_cast<WORD>(v >> 16)); };
  auto text = [&](const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); };
  // Every item starts on a multiple of 4 from the beginning of the template: after 42 bytes, two
  // zeros are added first.
  auto item = [&](DWORD style, short y, short cy, WORD id, WORD cls, const char* title) {
    while (b.size() % 4) b.push_back(0);
    put32(style | WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    put32(0);
    put16(10), put16(static_cast<WORD>(y)), put16(80), put16(static_cast<WORD>(cy)), put16(id);
    // 0xFF 0xFF says that a class number follows in place of a name: 0x80 is a button, 0x85 a
    // combo box. The final zero word below means no creation data.
    b.push_back(0xFF), b.push_back(0xFF), put16(cls);
    text(title);
    put16(0);
  };
  // DS_SETFONT announces the font size and face written after the title. The style and those
  // fields must go together, or the items would be read from the wrong place.
  put32(WS_POPUP | WS_CAPTION | DS_SETFONT);
  put32(0);
  // The item count, which has to equal the number of item() calls below.
  put16(2);
  put16(0), put16(0), put16(120), put16(80);
  b.push_back(0);
  b.push_back(0);
  text("Port");
  put16(9);
  text("FixedSys");
  item(CBS_DROPDOWNLIST | WS_VSCROLL, 5, 60, 8263, 0x85, "");
  item(BS_DEFPUSHBUTTON, 50, 14, IDOK, 0x80, "OK");
  return b;
}

// Where comboDialogProc puts its notices. It is used there without a null check, so it must point
// at a live vector for as long as the dialog runs.
std::vector<SHORT>* dialogNotices = nullptr;

INT_PTR CALLBACK comboDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    HWND c = GetDlgItem(dialog, 8263);
    for (const char* r : {"COM1", "COM2", "COM3"})
      SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
    // Row 0 has to be selected before the keys run, so that Down leads to row 1. This happens
    // before any key is taken, as they are only posted.
    SendMessage(c, CB_SETCURSEL, 0, 0);
    // The user: F4, Down, Enter (taken by the open list), Enter (OK).
    for (WPARAM key : {VK_F4, VK_DOWN, VK_RETURN, VK_RETURN}) PostMessage(c, WM_KEYDOWN, key, 0);
    // The posted keys are read by the modal loop after this returns, so they pass through the
    // dialog's own key handling. TRUE lets the manager focus the first tab stop, the combo.
    return TRUE;
  }
  auto code = static_cast<SHORT>(HIWORD(wParam));
  // Focus notices are left out, so that the list holds only what the choice itself causes.
  if (msg == WM_COMMAND && LOWORD(wParam) == 8263 && code != CBN_SETFOCUS &&
      code != CBN_KILLFOCUS) {
    dialogNotices->push_back(code);
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
    // Adding 100 keeps the result apart from the failure values: row 1 gives 101, no selection
    // (CB_ERR) 99, while a dialog that could not be made gives -1.
    EndDialog(dialog, SendDlgItemMessage(dialog, 8263, CB_GETCURSEL, 0, 0) + 100);
    return TRUE;
  }
  return FALSE;
}

TEST_F(ControlCombo, InADialogFromATemplate) {
  std::vector<SHORT> seen;
  // The proc reaches the vector through this global, which is set just before the modal call and
  // cleared right after, before the vector goes out of scope.
  dialogNotices = &seen;
  std::vector<uint8_t> bytes = comboDialogTemplate();
  INT_PTR result = DialogBoxIndirectParam(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()),
                                          parent, comboDialogProc, 0);
  dialogNotices = nullptr;
  EXPECT_EQ(result, 101) << "the second port was chosen, then OK";
  EXPECT_EQ(seen, (std::vector<SHORT>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
}

}  // namespace
