// The EDIT and STATIC classes: typing CP932 text with double-byte
// characters kept whole, caret keys, selection, replacement, the length
// limit, notifications, read-only and password fields, and painting.
#include "control_test_fixture.h"
#include "win/clipboard.h"

namespace {

using qor::test::pumpPending;

// Drives one EDIT child through window messages and reads its state back through the same
// interface, so the tests see only what a program would. Notifications travel the other way: the
// control sends them to the parent, and onParentMessage counts them in changes and full. SetUp has
// to run first, because type, text and selection all work on the window it creates.
class ControlEdit : public qor::test::ControlTest {
 protected:
  ControlEdit() : ControlTest(100) {}
  void onParentMessage(UINT msg, WPARAM wParam, LPARAM) override {
    // WM_COMMAND carries the notification code in the high word of wParam and the control's id in
    // the low word.
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) ++changes;
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_MAXTEXT) ++full;
  }
  void SetUp() override {
    ControlTest::SetUp();
    edit = CreateWindowEx(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10,
                          10, 200, 24, parent, reinterpret_cast<HMENU>(8213), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    ShowWindow(parent, SW_SHOW);
    SetFocus(edit);
    // Drops whatever creation, showing and focusing may have notified, so a test counts only its
    // own edits.
    changes = 0;
  }
  // Sends one WM_CHAR per byte, so a double-byte character arrives as two messages, lead byte
  // first. The cast matters where char is signed: 日 starts with 0x93, which would otherwise
  // sign-extend into a huge wParam.
  void type(const std::string& cp932) {
    for (char c : cp932) SendMessage(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  std::string text() {
    char buffer[256];
    GetWindowText(edit, buffer, sizeof buffer);
    return buffer;
  }
  // Offsets are bytes, not characters, and equal values mean a bare caret.
  std::pair<DWORD, DWORD> selection() {
    DWORD from = 0, to = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
  }
  HWND edit = nullptr;
  int changes = 0;
  int full = 0;
};

TEST_F(ControlEdit, TypingKeepsDoubleByteCharactersWhole) {
  std::string nichi = Utf8ToCp932("日");
  type("ab" + nichi + "c");
  EXPECT_EQ(text(), "ab" + nichi + "c");
  EXPECT_EQ(changes, 4) << "a pair is one change";
  // The caret starts at 5, behind the c; the first step goes to 4 and the second crosses the pair
  // to 2.
  SendMessage(edit, WM_KEYDOWN, VK_LEFT, 0);
  SendMessage(edit, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(selection(), std::make_pair(DWORD{2}, DWORD{2})) << "one step over the pair";
  SendMessage(edit, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(text(), "abc");
  type("\x08");
  EXPECT_EQ(text(), "ac");
  // The backspace left the caret at 1, between a and c, so it must go to the end before the pair
  // is typed.
  SendMessage(edit, WM_KEYDOWN, VK_END, 0);
  type(nichi);
  type("\x08");
  EXPECT_EQ(text(), "ac") << "backspace takes both bytes";
  type("\r\t\x1b");
  EXPECT_EQ(text(), "ac") << "control characters stay out";
}

TEST_F(ControlEdit, SelectionReplacementAndSetSel) {
  SetWindowText(edit, Utf8ToCp932("東京都").c_str());
  EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 6);
  // Offset 3 is the trail byte of the second character, which occupies bytes 2 and 3; -1 stands
  // for the end of the text, here 6.
  SendMessage(edit, EM_SETSEL, 3, -1);
  EXPECT_EQ(selection(), std::make_pair(DWORD{2}, DWORD{6})) << "a split pair snaps to its start";
  SendMessage(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("x"));
  EXPECT_EQ(text(), Utf8ToCp932("東") + "x");
  EXPECT_TRUE(SendMessage(edit, EM_GETMODIFY, 0, 0));
  SendMessage(edit, EM_SETSEL, 0, -1);
  type("z");
  EXPECT_EQ(text(), "z");
  char small[4];
  SetWindowText(edit, Utf8ToCp932("あいう").c_str());
  // Four bytes leave room for three plus the terminator, but the third would be half of い, so two
  // are copied.
  EXPECT_EQ(GetWindowText(edit, small, sizeof small), 2) << "no half character at the end";
}

TEST_F(ControlEdit, LimitRefusesWhatDoesNotFit) {
  SendMessage(edit, EM_LIMITTEXT, 3, 0);
  type("ab");
  // Two bytes are in and the limit is three, so the pair would make four; it is refused whole and
  // notified once, not once per byte.
  type(Utf8ToCp932("日"));
  EXPECT_EQ(text(), "ab");
  EXPECT_EQ(full, 1);
  type("c");
  type("d");
  EXPECT_EQ(text(), "abc");
  // Selecting everything frees all three bytes, since the selected text does not count against the
  // limit when it is replaced.
  SendMessage(edit, EM_SETSEL, 0, -1);
  SendMessage(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("12345"));
  EXPECT_EQ(text(), "123") << "a replacement is cut to the limit";
}

TEST_F(ControlEdit, ReadOnlyNumberAndPasswordFields) {
  SendMessage(edit, EM_SETREADONLY, TRUE, 0);
  type("a");
  EXPECT_EQ(text(), "");
  SendMessage(edit, EM_SETREADONLY, FALSE, 0);
  // The style is added to a living window, so the control must honour a change made after its
  // creation.
  SetWindowLong(edit, GWL_STYLE, GetWindowLong(edit, GWL_STYLE) | ES_NUMBER);
  type("1a2");
  EXPECT_EQ(text(), "12");
  SetWindowLong(edit, GWL_STYLE, (GetWindowLong(edit, GWL_STYLE) & ~ES_NUMBER) | ES_PASSWORD);
  InvalidateRect(edit, nullptr, TRUE);
  pumpPending();
  EXPECT_EQ(text(), "12") << "the text itself is kept";
  EXPECT_EQ(SendMessage(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
}

TEST_F(ControlEdit, MouseSetsTheCaretAndTheFocusShowsIt) {
  SetWindowText(edit, "abcdef");
  // The x position is 20, assuming characters about 6 pixels wide; the checks accept offsets 2 to
  // 4 because the real widths depend on the font.
  SendMessage(edit, WM_LBUTTONDOWN, MK_LBUTTON,
              MAKELPARAM(2 + 3 * 6, 5));  // near the 4th character
  SendMessage(edit, WM_LBUTTONUP, 0, MAKELPARAM(2 + 3 * 6, 5));
  auto [from, to] = selection();
  EXPECT_EQ(from, to);
  EXPECT_GE(from, 2u);
  EXPECT_LE(from, 4u);
  EXPECT_EQ(GetFocus(), edit);
  POINT caret;
  EXPECT_TRUE(GetCaretPos(&caret));
  // The text is a single word, so selecting the word under the mouse covers all six bytes.
  SendMessage(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(selection(), std::make_pair(DWORD{0}, DWORD{6}));
  EXPECT_EQ(SendMessage(edit, WM_GETDLGCODE, 0, 0),
            DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST_F(ControlEdit, ClipboardKeysAndMessages) {
  SetWindowText(edit, Utf8ToCp932("名前と住所").c_str());
  SendMessage(edit, EM_SETSEL, 2, 6);
  type("\x03");  // Ctrl+C
  // An empty selection at the end makes the paste insert there instead of replacing the copied
  // range.
  SendMessage(edit, EM_SETSEL, 10, 10);
  SendMessage(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(text(), Utf8ToCp932("名前と住所前と"));
  SendMessage(edit, EM_SETSEL, 0, 2);
  // Leaves 名 on the clipboard, which both the Ctrl+V below and the final password check rely on.
  SendMessage(edit, WM_CUT, 0, 0);
  EXPECT_EQ(text(), Utf8ToCp932("前と住所前と"));
  SendMessage(edit, EM_SETSEL, 0, -1);
  type("\x16");  // Ctrl+V
  EXPECT_EQ(text(), Utf8ToCp932("名")) << "the cut text replaces the selection";

  SetWindowLong(edit, GWL_STYLE, GetWindowLong(edit, GWL_STYLE) | ES_PASSWORD);
  SetWindowText(edit, "secret");
  SendMessage(edit, EM_SETSEL, 0, -1);
  SendMessage(edit, WM_COPY, 0, 0);
  SendMessage(edit, WM_CUT, 0, 0);
  EXPECT_EQ(text(), "secret");
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard keeps ownership of this block, so it is locked and unlocked here but not freed.
  HANDLE block = GetClipboardData(CF_TEXT);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(block))), Utf8ToCp932("名"))
      << "a password field gives nothing to the clipboard";
  GlobalUnlock(block);
  CloseClipboard();
}

TEST_F(ControlEdit, FieldAndLabelPaintTheirText) {
  HWND label =
      CreateWindowEx(0, "STATIC", Utf8ToCp932("名前(&N)").c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
                     10, 50, 100, 20, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  SetWindowText(edit, Utf8ToCp932("テキスト").c_str());
  pumpPending();
  qor::test::saveImageIfAsked(parent);
  // The field spans x 10 to 210, so this point lies well right of the short text.
  EXPECT_EQ(WindowImagePixel(parent, 200, 20), GetSysColor(COLOR_WINDOW))
      << "the field's background";
  EXPECT_GT(darkIn(14, 13, 60, 31), 20) << "the field's text";
  EXPECT_GT(darkIn(10, 50, 60, 66), 20) << "the label's text";
  // The label ends at x 110; dark pixels from 120 on would mean its text spilled over.
  EXPECT_EQ(darkIn(120, 50, 200, 70), 0);
}

}  // namespace
