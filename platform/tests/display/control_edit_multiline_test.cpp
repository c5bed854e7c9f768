// The multi-line EDIT class: lines ended by CR LF, the EM_ messages on
// text with double-byte characters, typing and keys through the display's
// input path (Shift extending the selection), wrapping or horizontal
// scrolling as styled, scrolling the caret into view, and painting.
#include <QtCore/qnamespace.h>

#include <cstring>

#include "control_test_fixture.h"
#include "win/clipboard.h"

namespace {

using qor::test::pumpPending;

// "一行目" CR LF "abc" CR LF CR LF "日本語テキスト": lines start at 0, 8, 13, 15.
std::string sample() { return Utf8ToCp932("一行目\r\nabc\r\n\r\n日本語テキスト"); }

class ControlEditMulti : public qor::test::ControlTest {
 protected:
  // Adds one letter per notification, so a test can compare the order of events as a short string;
  // other codes are ignored.
  void onParentMessage(UINT msg, WPARAM wParam, LPARAM) override {
    if (msg != WM_COMMAND) return;
    switch (HIWORD(wParam)) {
      case EN_UPDATE:
        notes += "U";
        break;
      case EN_CHANGE:
        notes += "C";
        break;
      case EN_MAXTEXT:
        notes += "M";
        break;
      case EN_SETFOCUS:
        notes += "F";
        break;
      case EN_KILLFOCUS:
        notes += "K";
        break;
      default:
        break;
    }
  }
  // Without ES_AUTOHSCROLL in the style the field wraps its lines at the given width; with it
  // lines run on and scroll.
  HWND make(DWORD style, int width = 240, int height = 120) {
    HWND hwnd =
        CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | style, 10, 10, width,
                       height, parent, reinterpret_cast<HMENU>(266), nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
  }
  // The base class must run first, as make() needs the parent window. The notes are cleared last,
  // after the focus has been set and the queue emptied, so each test starts without the "F" of
  // this step.
  void SetUp() override {
    ControlTest::SetUp();
    edit = make(ES_WANTRETURN | ES_AUTOHSCROLL | ES_AUTOVSCROLL);
    ShowWindow(parent, SW_SHOW);
    SetFocus(edit);
    pumpPending();
    notes.clear();
  }
  LRESULT send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessage(edit, msg, wParam, lParam);
  }
  // The buffer has one byte more than the text for the closing zero, which WM_GETTEXT writes but
  // does not count; the second resize cuts it off.
  std::string text() {
    std::string buffer(static_cast<size_t>(send(WM_GETTEXTLENGTH)) + 1, '\0');
    buffer.resize(static_cast<size_t>(
        send(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()))));
    return buffer;
  }
  std::pair<DWORD, DWORD> selection() {
    DWORD from = 0, to = 0;
    send(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
  }
  // EM_GETLINE reads the buffer's size from its first two bytes and adds no closing zero, so the
  // string is built from the returned length. A line that does not exist returns 0 and gives "".
  std::string line(int index) {
    char buffer[64] = {};
    WORD room = sizeof buffer - 1;
    std::memcpy(buffer, &room, sizeof room);
    LRESULT n = send(EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return std::string(buffer, static_cast<size_t>(n));
  }
  // A key pressed and released through the display, as the user types it.
  void press(int key, unsigned modifiers = 0, const std::string& utf8 = "") {
    // The text goes with the press only; the release carries none, so a character is entered once.
    ASSERT_TRUE(SimulateKey(parent, key, modifiers, utf8, true));
    ASSERT_TRUE(SimulateKey(parent, key, modifiers, "", false));
    pumpPending();
  }
  // Sends one WM_CHAR per CP932 byte, so a double-byte character takes two messages, lead byte
  // first. The cast keeps a byte such as 0x93 from being sign-extended into a huge WPARAM.
  void typeUtf8(const std::string& utf8) {
    for (char c : Utf8ToCp932(utf8)) send(WM_CHAR, static_cast<unsigned char>(c), 1);
  }

  HWND edit = nullptr;
  std::string notes;
};

TEST_F(ControlEditMulti, LineMessagesOnJapaneseText) {
  SetWindowText(edit, sample().c_str());
  EXPECT_EQ(send(EM_GETLINECOUNT), 4);
  struct Case {
    int line;
    LRESULT index;
    LRESULT length;
    std::string utf8;
  };
  const Case lines[] = {
      {0, 0, 6, "一行目"}, {1, 8, 3, "abc"}, {2, 13, 0, ""}, {3, 15, 14, "日本語テキスト"}};
  for (const Case& c : lines) {
    EXPECT_EQ(send(EM_LINEINDEX, c.line), c.index) << "line " << c.line;
    // EM_LINELENGTH takes a character offset, not a line number, hence c.index.
    EXPECT_EQ(send(EM_LINELENGTH, static_cast<WPARAM>(c.index)), c.length) << "line " << c.line;
    EXPECT_EQ(line(c.line), Utf8ToCp932(c.utf8)) << "line " << c.line;
    EXPECT_EQ(send(EM_LINEFROMCHAR, static_cast<WPARAM>(c.index)), c.line) << "line " << c.line;
  }
  EXPECT_EQ(send(EM_LINEINDEX, 4), -1) << "no such line";
  EXPECT_EQ(line(4), "");
  struct AtCase {
    WPARAM offset;
    LRESULT line;
  };
  const AtCase at[] = {{5, 0}, {6, 0}, {7, 0}, {11, 1}, {14, 2}, {29, 3}, {500, 3}};
  for (const AtCase& c : at)
    EXPECT_EQ(send(EM_LINEFROMCHAR, c.offset), c.line) << "offset " << c.offset;

  // The caret's line, as the line editor reads it.
  send(EM_SETSEL, 19, 19);
  EXPECT_EQ(send(EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 3);
  EXPECT_EQ(send(EM_LINEINDEX, static_cast<WPARAM>(-1)), 15);
  // Where WPARAM has 64 bits, the cast of -1 above sets them all while this constant sets only the
  // lower 32; both must mean the caret's line.
  EXPECT_EQ(send(EM_LINEINDEX, 0xFFFFFFFFu), 15) << "a 32-bit -1 as well";
  EXPECT_EQ(send(EM_LINELENGTH, static_cast<WPARAM>(-1)), 14) << "no selection: the whole line";
  send(EM_SETSEL, 17, 21);
  EXPECT_EQ(send(EM_LINELENGTH, static_cast<WPARAM>(-1)), 10) << "the line less the selected bytes";
  send(EM_SETSEL, 4, 10);
  EXPECT_EQ(send(EM_LINELENGTH, static_cast<WPARAM>(-1)), 4 + 1) << "unselected ends of two lines";
  send(EM_SETSEL, 7, 16);
  EXPECT_EQ(selection(), std::make_pair(DWORD{6}, DWORD{15})) << "never inside CR LF or a pair";
}

TEST_F(ControlEditMulti, TypingEnterAndEditingAcrossLines) {
  // Seven bytes are sent but there are five changes, since each Japanese character waits for its
  // second byte and Enter puts in CR and LF at once.
  typeUtf8("ab\r日本");
  EXPECT_EQ(text(), Utf8ToCp932("ab\r\n日本"));
  EXPECT_EQ(notes, "UCUCUCUCUC") << "update before change, a pair is one change";
  send(WM_KEYDOWN, VK_HOME);
  send(WM_CHAR, 0x08);
  EXPECT_EQ(text(), Utf8ToCp932("ab日本")) << "backspace at a line start joins the lines";
  send(WM_CHAR, '\n');
  send(WM_CHAR, '\t');
  EXPECT_EQ(text(), Utf8ToCp932("ab\r\n\t日本"));
  // The caret is after the tab at 5. The first Left goes to 4, the second steps over the whole CR
  // LF to 2, so Delete then finds the line break in front of it.
  send(WM_KEYDOWN, VK_LEFT);
  send(WM_KEYDOWN, VK_LEFT);
  send(WM_KEYDOWN, VK_DELETE);
  EXPECT_EQ(text(), Utf8ToCp932("ab\t日本")) << "delete before CR LF takes the whole break";
  SetWindowText(edit, "a\nb\rc");
  EXPECT_EQ(text(), "a\r\nb\r\nc") << "lone line ends become CR LF";
  // Setting the text from the program leaves the field unmodified, while the EM_REPLACESEL below
  // marks it as modified.
  EXPECT_EQ(send(EM_GETMODIFY), FALSE);
  // 0 to -1 selects the whole text, so the replacement is all that remains.
  send(EM_SETSEL, 0, -1);
  send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("x\ny"));
  EXPECT_EQ(text(), "x\r\ny");
  EXPECT_EQ(send(EM_GETMODIFY), TRUE);
}

TEST_F(ControlEditMulti, ArrowsAndShiftSelectionThroughTheKeyboard) {
  SetWindowText(edit, sample().c_str());
  pumpPending();
  press(Qt::Key_Down);
  press(Qt::Key_End);
  EXPECT_EQ(selection(), std::make_pair(DWORD{11}, DWORD{11})) << "end of line 1";
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  EXPECT_EQ(send(EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 3);
  DWORD onLast = selection().first;
  // How far along the line the caret lands depends on the font's widths, so only its parity is
  // checked: an odd distance from 15 would split a character.
  EXPECT_EQ((onLast - 15) % 2, 0u) << "the caret lands between pairs";
  press(Qt::Key_Home);
  // Shift is held down by an event of its own, so the key state has it as well as the modifiers
  // given with each arrow.
  ASSERT_TRUE(SimulateKey(parent, Qt::Key_Shift, Qt::ShiftModifier, "", true));
  press(Qt::Key_Right, Qt::ShiftModifier);
  press(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(selection(), std::make_pair(DWORD{15}, DWORD{19})) << "two characters, four bytes";
  // The anchor stays at 15 while the moving end goes up to 13, behind it. EM_GETSEL gives the
  // smaller offset first.
  press(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(selection(), std::make_pair(DWORD{13}, DWORD{15})) << "up to the empty line";
  ASSERT_TRUE(SimulateKey(parent, Qt::Key_Shift, 0, "", false));
  // Without Shift the arrow only drops the selection and puts the caret at its end, 15; it does
  // not also move one character on.
  press(Qt::Key_Right);
  EXPECT_EQ(selection(), std::make_pair(DWORD{15}, DWORD{15}))
      << "right ends a selection at its end";
  press(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(selection().first, 29u);
  press(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(selection().first, 0u);
  press(Qt::Key_A, 0, "a");
  ASSERT_TRUE(SimulateComposedText(parent, "漢字"));
  pumpPending();
  // 7 bytes: one for the letter and two each for the three characters that follow.
  EXPECT_EQ(text().substr(0, 7), Utf8ToCp932("a漢字一")) << "typed and composed text go in";
}

TEST_F(ControlEditMulti, CutCopyAndPasteThroughTheClipboard) {
  SetWindowText(edit, sample().c_str());
  // From the second character to the end of "abc": 4 + 2 + 3 = 9 bytes, across a line break.
  send(EM_SETSEL, 2, 11);
  send(WM_COPY);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE block = GetClipboardData(CF_TEXT);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(block))), Utf8ToCp932("行目\r\nabc"));
  GlobalUnlock(block);
  CloseClipboard();
  send(WM_CHAR, 0x18);  // Ctrl+X
  EXPECT_EQ(text(), Utf8ToCp932("一\r\n\r\n日本語テキスト"));
  // Back to the place of the cut; the caret then ends at 2 + 9 = 11.
  send(EM_SETSEL, 2, 2);
  send(WM_CHAR, 0x16);  // Ctrl+V
  EXPECT_EQ(text(), sample()) << "cut and pasted back";
  EXPECT_EQ(selection(), std::make_pair(DWORD{11}, DWORD{11})) << "the caret after the pasted text";
  // WM_CLEAR deletes without touching the clipboard, so the paste into the single-line field below
  // still gets the text cut before.
  send(EM_SETSEL, 0, 2);
  send(WM_CLEAR);
  EXPECT_EQ(text(), sample().substr(2));

  // Has no ES_MULTILINE, so pasting stops at the first line end.
  HWND single = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 140, 200, 20, parent,
                               nullptr, nullptr, nullptr);
  SendMessage(single, WM_PASTE, 0, 0);
  char pasted[32] = {};
  GetWindowText(single, pasted, sizeof pasted);
  EXPECT_EQ(std::string(pasted), Utf8ToCp932("行目")) << "one line into a single-line field";

  SendMessage(edit, EM_SETREADONLY, TRUE, 0);
  send(EM_SETSEL, 0, 4);
  // Drops the beeps recorded so far, so the count below is just the refused cut and the refused
  // paste, one each.
  TakeBeepRecords();
  send(WM_CUT);
  send(WM_PASTE);
  EXPECT_EQ(text(), sample().substr(2)) << "a read-only field is not changed";
  EXPECT_EQ(TakeBeepRecords().size(), 2u);
  // Ctrl+C. The clipboard still held the longer text with "abc", so finding only these two
  // characters proves a new copy was made.
  send(WM_CHAR, 0x03);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)))),
            Utf8ToCp932("行目"))
      << "but it can be copied";
  GlobalUnlock(GetClipboardData(CF_TEXT));
  CloseClipboard();
}

TEST_F(ControlEditMulti, ShiftDeleteCutsASelectionAndOtherwiseDeletes) {
  SetWindowText(edit, sample().c_str());
  // WM_KEYDOWN does not say whether Shift is down; the field has to ask the key state. That state
  // changes only when the key message is read, hence the pump before the Delete.
  ASSERT_TRUE(SimulateKey(parent, Qt::Key_Shift, Qt::ShiftModifier, "", true));
  pumpPending();
  send(WM_KEYDOWN, VK_DELETE);  // as a program hands it over while Shift is held
  EXPECT_EQ(text(), sample().substr(2)) << "one character deleted";
  // The first character is gone, so 0 to 4 are the next two. With a selection Shift+Delete cuts,
  // and these 4 bytes go to the clipboard for the Shift+Insert at the end.
  send(EM_SETSEL, 0, 4);
  send(WM_KEYDOWN, VK_DELETE);
  EXPECT_EQ(text(), sample().substr(6)) << "the selection cut";
  ASSERT_TRUE(SimulateKey(parent, Qt::Key_Shift, 0, "", false));
  pumpPending();
  send(WM_KEYDOWN, VK_INSERT);  // no modifier: nothing
  EXPECT_EQ(text(), sample().substr(6));
  ASSERT_TRUE(SimulateKey(parent, Qt::Key_Shift, Qt::ShiftModifier, "", true));
  pumpPending();  // the key state is that of the key messages read
  send(WM_KEYDOWN, VK_INSERT);
  ASSERT_TRUE(SimulateKey(parent, Qt::Key_Shift, 0, "", false));
  pumpPending();
  // The 4 bytes cut before come back at the caret, in front of the rest.
  EXPECT_EQ(text(), sample().substr(2, 4) + sample().substr(6)) << "Shift+Insert pastes";
}

// Overwrite typing as a program that subclasses the field does it: read
// the caret's line, delete under the caret through the class procedure,
// then let the class insert the typed character.
WNDPROC classProcedure = nullptr;
// Control characters and the full stop (0x2E) skip the overwriting and go on to the class as they
// are, so a full stop is inserted and Enter and Backspace work as usual.
LRESULT CALLBACK overwriting(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR && wParam >= 0x20 && wParam != 0x2E) {
    LRESULT line = SendMessage(hwnd, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
    LRESULT start = SendMessage(hwnd, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    LRESULT length = SendMessage(hwnd, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    char buffer[256] = {};
    // The buffer's first two bytes tell EM_GETLINE how much room there is.
    WORD room = sizeof buffer;
    std::memcpy(buffer, &room, sizeof room);
    LRESULT n =
        SendMessage(hwnd, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(n, length);
    bool wide = n > 0 && IsDBCSLeadByte(static_cast<BYTE>(buffer[0]));
    // Deletion and input go to the class procedure directly. Sending WM_CHAR to the window would
    // come back here and never end.
    CallWindowProc(classProcedure, hwnd, WM_KEYDOWN, VK_DELETE, 0);
    CallWindowProc(classProcedure, hwnd, WM_CHAR, wParam, lParam);
    // The deleted character took two bytes; the blank makes up for the second, so the text after
    // it keeps its column.
    if (wide) CallWindowProc(classProcedure, hwnd, WM_CHAR, ' ', lParam);
    return 0;
  }
  return CallWindowProc(classProcedure, hwnd, msg, wParam, lParam);
}

TEST_F(ControlEditMulti, ASubclassReadsTheCaretLineAndOverwrites) {
  // The call returns the procedure that was in place, which overwriting() needs for everything it
  // passes on. No message comes between the change and this assignment in the test.
  classProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(overwriting)));
  ASSERT_NE(classProcedure, nullptr);
  SetWindowText(edit, Utf8ToCp932("first\r\nabc").c_str());
  // "first" and CR LF take 7 bytes, so 8 is between "a" and "b", and the "b" is replaced.
  send(EM_SETSEL, 8, 8);
  send(WM_CHAR, 'x');
  EXPECT_EQ(text(), Utf8ToCp932("first\r\naxc"));
  SetWindowText(edit, Utf8ToCp932("日本").c_str());
  send(WM_CHAR, 'y');
  EXPECT_EQ(text(), Utf8ToCp932("y 本"))
      << "a double-byte character replaced by a character and a blank";
  // The caret is at 2, after the letter and its blank, and what follows is kept.
  send(WM_CHAR, '.');
  EXPECT_EQ(text(), Utf8ToCp932("y .本")) << "a full stop is inserted";
  // Puts the class procedure back before the fixture takes the window down.
  SetWindowLongPtr(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(classProcedure));
}

TEST_F(ControlEditMulti, WrappingOrScrollingAsStyled) {
  std::string longLine =
      Utf8ToCp932("これは とても 長い 行で、 折り返される はずの 文章 です。 まだ 続きます。");
  // Style 0 means no ES_AUTOHSCROLL, and at 120 pixels the text has to break.
  HWND wrapping = make(0, 120, 200);
  SetWindowText(wrapping, longLine.c_str());
  LRESULT count = SendMessage(wrapping, EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(count, 2) << "a narrow field wraps";
  for (LRESULT i = 1; i < count; ++i) {
    LRESULT start = SendMessage(wrapping, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    EXPECT_EQ(longLine[static_cast<size_t>(start) - 1], ' ')
        << "line " << i << " wraps after a blank";
  }
  std::string kanji;
  for (int i = 0; i < 40; ++i) kanji += Utf8ToCp932("漢");
  SetWindowText(wrapping, kanji.c_str());
  count = SendMessage(wrapping, EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(count, 2) << "text without blanks wraps between characters";
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT start = SendMessage(wrapping, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    // All characters here take two bytes, so an odd start would mean that one was split over two
    // lines.
    EXPECT_EQ(start % 2, 0) << "line " << i << " starts on a whole character";
    EXPECT_GT(SendMessage(wrapping, EM_LINELENGTH, static_cast<WPARAM>(start), 0), 0)
        << "line " << i;
  }
  SetWindowText(edit, longLine.c_str());
  EXPECT_EQ(send(EM_GETLINECOUNT), 1) << "ES_AUTOHSCROLL scrolls instead";
  send(WM_KEYDOWN, VK_END);
  POINT caret{};
  GetCaretPos(&caret);
  EXPECT_LT(caret.x, 240) << "the caret is scrolled into view";

  std::string many;
  for (int i = 0; i < 30; ++i) many += "line " + std::to_string(i) + "\r\n";
  SetWindowText(edit, many.c_str());
  EXPECT_EQ(send(EM_GETFIRSTVISIBLELINE), 0);
  send(EM_SETSEL, static_cast<WPARAM>(send(EM_LINEINDEX, 25)),
       static_cast<LPARAM>(send(EM_LINEINDEX, 25)));
  send(EM_SCROLLCARET);
  LRESULT first = send(EM_GETFIRSTVISIBLELINE);
  EXPECT_GT(first, 15);
  EXPECT_LE(first, 25);
  send(EM_LINESCROLL, 0, -100);
  EXPECT_EQ(send(EM_GETFIRSTVISIBLELINE), 0);
}

TEST_F(ControlEditMulti, LimitFocusAndDialogCodes) {
  // The limit counts bytes, and a line break takes two: "abc" and CR LF fill all 5.
  send(EM_LIMITTEXT, 5);
  typeUtf8("abc\r");
  EXPECT_EQ(text(), "abc\r\n");
  notes.clear();
  typeUtf8("d");
  EXPECT_EQ(text(), "abc\r\n") << "full";
  // The refused character gives only the limit notice, with no update or change.
  EXPECT_EQ(notes, "M");
  // wParam carries the key in question. Enter is claimed because it makes a new line here, while
  // Esc is left to the dialog.
  EXPECT_EQ(send(WM_GETDLGCODE, VK_RETURN) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS) << "ES_WANTRETURN";
  EXPECT_EQ(send(WM_GETDLGCODE, VK_ESCAPE) & DLGC_WANTALLKEYS, 0);
  EXPECT_NE(send(WM_GETDLGCODE, VK_TAB) & DLGC_WANTTAB, 0);
  notes.clear();
  SetFocus(parent);
  SetFocus(edit);
  EXPECT_EQ(notes, "KF");
}

TEST_F(ControlEditMulti, PaintsItsLinesAndTheSelection) {
  // Selects the first 4 bytes of the second line, two characters.
  SetWindowText(edit, Utf8ToCp932("日本語の行\r\n二行目のテキスト\r\n三行目").c_str());
  send(EM_SETSEL, static_cast<WPARAM>(send(EM_LINEINDEX, 1)),
       static_cast<LPARAM>(send(EM_LINEINDEX, 1) + 4));
  pumpPending();
  qor::test::saveImageIfAsked(parent);
  HDC hdc = GetDC(edit);
  // The field was never given a font, so the line height is measured with the default one it is
  // expected to draw with.
  SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  ReleaseDC(edit, hdc);
  int lh = tm.tmHeight;
  int top = 10 + 1;  // the field's place in the parent and its top margin
  EXPECT_GT(darkIn(12, top, 100, top + lh), 20) << "first line";
  EXPECT_GT(darkIn(12, top + 2 * lh, 100, top + 3 * lh), 20) << "third line";
  // The area starts 2 pixels under the third line and ends at 125, still inside the field, whose
  // lower edge is at 130.
  EXPECT_EQ(darkIn(12, top + 3 * lh + 2, 240, 125), 0) << "nothing below the text";
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  int highlighted = 0;
  // Counts highlight pixels along the middle of the second line. The same scan half a line below
  // the top must find none, so the highlight does not spill onto the first line.
  for (int x = 12; x < 120; ++x) {
    if (WindowImagePixel(parent, x, top + lh + lh / 2) == highlight) ++highlighted;
  }
  EXPECT_GT(highlighted, 10) << "the selection on the second line";
  int highlightedFirst = 0;
  for (int x = 12; x < 120; ++x) {
    if (WindowImagePixel(parent, x, top + lh / 2) == highlight) ++highlightedFirst;
  }
  EXPECT_EQ(highlightedFirst, 0);
}

}  // namespace
