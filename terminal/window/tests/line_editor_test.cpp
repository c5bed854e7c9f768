// The line editor: keys through its accelerator table (typing, insert and
// overwrite, recall, Enter, Shift+Enter, auto indent, the last allowed
// line, keys for the terminal window), docked and floating, and what the
// terminal window sends for it; the history ring.
#include <QtCore/qnamespace.h>

#include <algorithm>
#include <memory>

#include "line_editor_support.h"
#include "shell/font_metrics.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "win/testing.h"

namespace termtest {
namespace {

std::string line(char c, size_t n) { return std::string(n, c); }

// ---- The history ring ----------------------------------------------------------------

TEST(LineHistoryTest, RingKeepsSixtyThreeDistinctLinesAndDropsTheOldest) {
  std::unique_ptr<LineHistory> h(LineHistory::create());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->newest(), -1);
  EXPECT_EQ(h->oldest(), -1);
  for (int i = 0; i < 64; ++i) h->add(("line " + std::to_string(i)).c_str());
  // The 64th line filled slot 63 and dropped line 0.
  EXPECT_EQ(h->newest(), 63);
  EXPECT_EQ(h->oldest(), 1);
  EXPECT_EQ(h->count(), 63);
  EXPECT_STREQ(h->lineAt(h->newest()), "line 63");
  EXPECT_STREQ(h->lineAt(h->oldest()), "line 1");
  // A stored line, wherever it is, is not added again.
  h->add("line 1");
  h->add("line 40");
  EXPECT_EQ(h->count(), 63);
  EXPECT_STREQ(h->lineAt(h->newest()), "line 63");
  // The line that fell out is not present any more: it comes back newest.
  h->add("line 0");
  EXPECT_STREQ(h->lineAt(h->newest()), "line 0");
  EXPECT_STREQ(h->lineAt(h->oldest()), "line 2");
  EXPECT_EQ(h->count(), 63);
}

TEST(LineHistoryTest, LongLinesAreCutAt255BytesBetweenCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string stored;
  };
  const std::string kanji = "\x88\x9F";  // one double-byte character
  const Case cases[] = {
      {"single bytes", line('a', 300), line('a', 255)},
      {"exactly 255", line('b', 255), line('b', 255)},
      {"a character across the cut", line('c', 254) + kanji + "zz", line('c', 254)},
      {"a character before the cut", line('d', 253) + kanji + "zz", line('d', 253) + kanji},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LineHistory> h(LineHistory::create());
    h->add(c.text.c_str());
    EXPECT_EQ(std::string(h->lineAt(h->newest())), c.stored);
    // The same long line again is the stored one.
    h->add(c.text.c_str());
    EXPECT_EQ(h->count(), 1);
  }
}

// ---- Keys -------------------------------------------------------------------------------

constexpr int kInsert = Qt::Key_Insert;
constexpr int kUp = Qt::Key_Up;
constexpr int kDown = Qt::Key_Down;
constexpr int kEnter = Qt::Key_Return;

Keystroke key(int k, const char* expect = nullptr) { return {k, 0, "", expect}; }
Keystroke shiftEnter() { return {kEnter, Qt::ShiftModifier, "", nullptr}; }
Keystroke typed(const std::string& utf8, const char* expect = nullptr) {
  return {0, 0, utf8, expect};
}

struct KeyCase {
  const char* name;
  int maxLines;
  int autoIndent;
  std::string initial;  // CP932
  int caret;            // -1: at the end
  std::vector<Keystroke> keys;
  std::string expected;  // the text after the keys (CP932)
  // What reached the line, Shift+Enter's send last (the session sends
  // a line break as CR).
  std::string sent;
};

class LineEditorKeysTest : public EditorTest {};

TEST_F(LineEditorKeysTest, KeysOfTheDockedEditor) {
  const std::string a = sjis("あ"), i = sjis("い"), ideographic = "\x81\x40";
  ASSERT_EQ(a.size(), 2u) << "iconv (Debian libc-bin) is needed";
  const KeyCase cases[] = {
      {"typing inserts", 1, 1, "", -1, {typed("a"), typed("b"), typed("c")}, "abc", "abc\r"},
      {"typing before text inserts", 1, 1, "abc", 1, {typed("x")}, "axbc", "axbc\r"},
      {"Japanese text", 1, 1, "", -1, {typed("あい")}, a + i, a + i + "\r"},
      {"overwrite replaces a character",
       1,
       1,
       "abc",
       1,
       {key(kInsert), typed("x")},
       "axc",
       "axc\r"},
      {"overwrite on a double-byte line keeps two columns",
       1,
       1,
       a + i,
       0,
       {key(kInsert), typed("x")},
       "x " + i,
       "x " + i + "\r"},
      {"overwrite with a double-byte character replaces two",
       1,
       1,
       "abcd",
       1,
       {key(kInsert), typed("あ")},
       "a" + a + "d",
       "a" + a + "d\r"},
      {"overwrite with a double-byte character on a double-byte line",
       1,
       1,
       a + i,
       0,
       {key(kInsert), typed("い")},
       i + i,
       i + i + "\r"},
      {"overwrite does not replace with a full stop",
       1,
       1,
       "abc",
       1,
       {key(kInsert), typed(".")},
       "a.bc",
       "a.bc\r"},
      {"overwrite at the end appends", 1, 1, "ab", -1, {key(kInsert), typed("c")}, "abc", "abc\r"},
      {"Insert twice is insert again",
       1,
       1,
       "abc",
       1,
       {key(kInsert), key(kInsert), typed("x")},
       "axbc",
       "axbc\r"},
      {"Enter sends and clears", 1, 1, "", -1, {typed("hi"), key(kEnter, "")}, "", "hi\r\r"},
      {"an empty Enter sends CR only", 1, 1, "", -1, {key(kEnter, "")}, "", "\r\r"},
      {"Shift+Enter sends", 1, 1, "", -1, {typed("yo"), shiftEnter()}, "", "yo\r\r"},
      {"Enter breaks the line with the indent",
       3,
       1,
       "  ab",
       -1,
       {key(kEnter)},
       "  ab\r\n  ",
       "  ab\r  \r"},
      {"the indent keeps TAB and the ideographic space",
       3,
       1,
       "\t" + ideographic + "x",
       -1,
       {key(kEnter)},
       "\t" + ideographic + "x\r\n\t" + ideographic,
       "\t" + ideographic + "x\r\t" + ideographic + "\r"},
      {"no indent without auto indent", 3, 0, "  ab", -1, {key(kEnter)}, "  ab\r\n", "  ab\r\r"},
      {"Enter on the last allowed line sends",
       2,
       1,
       "a",
       -1,
       {key(kEnter, "a\r\n"), typed("b"), key(kEnter, "")},
       "",
       "a\rb\r\r"},
      {"overwrite Enter goes to the next line's start",
       3,
       1,
       "ab\r\ncd",
       1,
       {key(kInsert), key(kEnter, "ab\r\ncd"), typed("x")},
       "ab\r\nxd",
       "ab\rxd\r"},
      {"Up and Down move the caret with three lines",
       3,
       1,
       "ab\r\ncd",
       -1,
       {key(kUp), typed("x"), key(kDown), typed("y")},
       "abx\r\ncdy",
       "abx\rcdy\r"},
      // A line count below one is one line.
      {"MaxLine 0 is one line: Enter sends",
       0,
       1,
       "",
       -1,
       {typed("ab"), key(kEnter, "")},
       "",
       "ab\r\r"},
      {"MaxLine -1 is one line: Up recalls",
       -1,
       1,
       "",
       -1,
       {typed("cd"), key(kEnter, ""), key(kUp, "cd")},
       "cd",
       "cd\rcd\r"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings.LineEdit.MaxLine = c.maxLines;
    Settings.LineEdit.AutoIndent = c.autoIndent;
    LineEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    HWND edit = editor->editWindow();
    SetWindowText(edit, c.initial.c_str());
    const int at = c.caret < 0 ? static_cast<int>(c.initial.size()) : c.caret;
    SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(at), at);
    TakeBeepRecords();
    for (const Keystroke& k : c.keys) {
      press(w_->window(), k);
      if (k.expect != nullptr) {
        EXPECT_EQ(text(edit), k.expect);
      }
    }
    EXPECT_EQ(text(edit), c.expected);
    press(w_->window(), shiftEnter());
    EXPECT_EQ(received(c.sent.size()), c.sent);
    SendMessage(w_->window(), WM_COMMAND, CMD_LINE_EDITOR, 0);
    EXPECT_EQ(w_->lineEditorWindow, nullptr);
  }
}

// One-line mode: Up walks back to the oldest line and stops, Down walks
// forward and past the newest empties the editor; lines sent twice are
// kept once.
TEST_F(LineEditorKeysTest, UpAndDownRecallSentLinesInOneLineMode) {
  LineEditorWindow* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  HWND top = w_->window();
  for (const char* sent : {"one", "two", "three", "two"}) {
    press(top, typed(sent));
    press(top, key(kEnter, ""));
  }
  EXPECT_EQ(received(18), "one\rtwo\rthree\rtwo\r");
  ASSERT_NE(w_->lineHistory, nullptr);
  EXPECT_EQ(w_->lineHistory->count(), 3);
  const Keystroke walk[] = {
      key(kDown, ""),    key(kUp, "three"),   key(kUp, "two"), key(kUp, "one"), key(kUp, "one"),
      key(kDown, "two"), key(kDown, "three"), key(kDown, ""),  key(kDown, ""),  key(kUp, "three"),
  };
  for (const Keystroke& k : walk) {
    press(top, k);
    EXPECT_EQ(text(editor->editWindow()), k.expect);
  }
  // The recalled line is sent as it shows.
  press(top, key(kEnter, ""));
  EXPECT_EQ(received(6), "three\r");
}

// Insert switches between insert and overwrite and beeps each time.
TEST_F(LineEditorKeysTest, InsertBeepsEachTime) {
  LineEditorWindow* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  TakeBeepRecords();
  press(w_->window(), key(kInsert));
  EXPECT_EQ(editor->edit->insertMode, 0);
  press(w_->window(), key(kInsert));
  EXPECT_EQ(editor->edit->insertMode, 1);
  EXPECT_EQ(TakeBeepRecords().size(), 2u);
}

// Keys the editor does not take reach the terminal window: F9 (the line
// editor command) closes it, and the docked editor's reserve goes back.
TEST_F(LineEditorKeysTest, OtherKeysReachTheTerminalWindow) {
  const int32_t before = w_->bottomReserve;
  LineEditorWindow* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  const HWND made = editor->window();
  EXPECT_GT(w_->bottomReserve, before);
  EXPECT_EQ(w_->focusChild, made);
  press(w_->window(), key(Qt::Key_F9));
  EXPECT_EQ(w_->lineEditorWindow, nullptr);
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(w_->bottomReserve, before);
  EXPECT_NE(w_->focusChild, made);
}

// The docked editor is MaxLine lines high (a count below one is one),
// directly below the terminal area, which shrinks by its height; closing
// gives the height back.  Its pictures hold Japanese text.
TEST_F(LineEditorKeysTest, DockedEditorSitsBelowTheTerminalArea) {
  struct Case {
    int maxLine;  // the setting
    int lines;    // the editor's height in lines
  };
  for (const Case c : {Case{1, 1}, Case{3, 3}, Case{0, 1}, Case{-2, 1}}) {
    SCOPED_TRACE(c.maxLine);
    const int lines = c.lines;
    Settings.LineEdit.MaxLine = c.maxLine;
    RECT before{};
    SendMessage(w_->window(), WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&before));
    LineEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    RECT area{};
    SendMessage(w_->window(), WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&area));
    RECT r{};
    GetWindowRect(editor->window(), &r);
    MapWindowPoints(nullptr, w_->window(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.top, area.bottom);
    EXPECT_EQ(r.bottom, before.bottom);
    EXPECT_EQ(r.right - r.left, area.right);
    EXPECT_EQ(r.bottom - r.top, lines * lineEditFontMetrics.tmHeight +
                                    2 * GetSystemMetrics(SM_CYBORDER) +
                                    2 * GetSystemMetrics(SM_CYDLGFRAME));
    if (c.maxLine == lines) {
      press(w_->window(), typed("日本語の入力行"));
      std::string expected = sjis("日本語の入力行");
      if (lines > 1) {
        press(w_->window(), key(kEnter));
        press(w_->window(), typed("　二行目です"));
        expected += "\r\n" + sjis("　二行目です");
      }
      EXPECT_EQ(text(editor->editWindow()), expected);
      picture(w_->window(), "line_editor_docked_" + std::to_string(lines));
      // Its dialog frame sets it apart from the screen: three pixels each
      // side round the edit field, raised, in the face colour.
      drain();
      RECT outer{}, client{};
      GetWindowRect(w_->window(), &outer);
      GetWindowRect(editor->window(), &r);
      GetClientRect(editor->window(), &client);
      EXPECT_EQ(client.right, r.right - r.left - 6);
      EXPECT_EQ(client.bottom, r.bottom - r.top - 6);
      const int x = r.left - outer.left;
      const int y = r.top - outer.top;
      const int middle = (r.bottom - r.top) / 2;
      EXPECT_EQ(WindowImagePixel(w_->window(), x, y + middle), GetSysColor(COLOR_3DLIGHT));
      EXPECT_EQ(WindowImagePixel(w_->window(), x + 1, y + middle), GetSysColor(COLOR_BTNHIGHLIGHT));
      EXPECT_EQ(WindowImagePixel(w_->window(), x + 2, y + middle), GetSysColor(COLOR_BTNFACE));
      EXPECT_EQ(WindowImagePixel(w_->window(), x + 40, y), GetSysColor(COLOR_3DLIGHT));
      EXPECT_EQ(WindowImagePixel(w_->window(), x + 40, y + (r.bottom - r.top) - 1),
                GetSysColor(COLOR_3DDKSHADOW));
    }
    // The terminal window resized: the editor follows the area's bottom.
    RECT outer{};
    GetWindowRect(w_->window(), &outer);
    MoveWindow(w_->window(), outer.left, outer.top, outer.right - outer.left,
               outer.bottom - outer.top + 40, TRUE);
    drain();
    SendMessage(w_->window(), WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&area));
    GetWindowRect(editor->window(), &r);
    MapWindowPoints(nullptr, w_->window(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.top, area.bottom);
    SendMessage(w_->window(), WM_COMMAND, CMD_LINE_EDITOR, 0);
    SendMessage(w_->window(), WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&area));
    EXPECT_EQ(w_->bottomReserve, 0);
  }
}

// Characters typed into the terminal window go into an open editor; in a
// one-line editor a CR is ignored.
TEST_F(LineEditorKeysTest, CharactersTypedIntoTheTerminalGoToTheEditor) {
  Settings.LineEdit.Child = 0;
  LineEditorWindow* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  const std::string a = sjis("あ");
  for (char c : "ab\r" + a) SendMessage(w_->window(), WM_CHAR, static_cast<BYTE>(c), 1);
  EXPECT_EQ(text(editor->editWindow()), "ab" + a);
  // Nothing went to the line: the next send is the first thing there.
  press(editor->window(), shiftEnter());
  EXPECT_EQ(received(5), "ab" + a + "\r");
}

// Each click on the floating editor switches its frame: the captionless
// popup gains a caption and sizing frame, and loses them again; the
// remembered rectangle stays that of the popup.
TEST_F(LineEditorKeysTest, ClicksSwitchTheFloatingFrame) {
  Settings.LineEdit.Child = 0;
  LineEditorWindow* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  HWND top = editor->window();
  ASSERT_TRUE(HasShownSurface(top));
  EXPECT_EQ(GetFocus(), editor->editWindow());
  SimulateComposedText(top, "日本語のテキスト");
  drain();
  picture(top, "line_editor_floating_popup");
  RECT popup{};
  GetWindowRect(top, &popup);
  const int lift = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    // A click inside the edit field, wherever the frame puts it.
    RECT outer{};
    GetWindowRect(top, &outer);
    POINT inside{4, 4};
    ClientToScreen(editor->editWindow(), &inside);
    const int x = inside.x - outer.left, y = inside.y - outer.top;
    ASSERT_TRUE(SimulateMouse(top, 1, 1, x, y, 1000 * click));
    ASSERT_TRUE(SimulateMouse(top, 2, 1, x, y, 1000 * click + 10));
    drain();
    const LONG style = GetWindowLong(top, GWL_STYLE);
    RECT now{};
    GetWindowRect(top, &now);
    if (click == 1) {
      EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
      EXPECT_FALSE(style & WS_POPUP);
      EXPECT_EQ(now.top, popup.top - lift);
      picture(top, "line_editor_floating_captioned");
    } else {
      EXPECT_NE(style & WS_CAPTION, WS_CAPTION);
      EXPECT_TRUE(style & WS_POPUP);
      EXPECT_EQ(now.top, popup.top);
    }
    const WindowRect& stored = Settings.WindowPosition.RectLineEdit[0];
    EXPECT_EQ(stored.y, popup.top);
    EXPECT_EQ(stored.changed, 1);
  }
  EXPECT_EQ(text(editor->editWindow()), sjis("日本語のテキスト"));
}

// An editor whose window cannot be made is deleted once and leaves no
// reserve or focus child behind.
class FailingEditor : public LineEditorWindow {
 public:
  explicit FailingEditor(int* deletions) : deletions_(deletions) {}
  ~FailingEditor() override { ++*deletions_; }

 protected:
  LineEditControl* makeEditControl() override { return nullptr; }

 private:
  int* deletions_;
};

TEST_F(LineEditorKeysTest, AnEditorWhoseWindowCannotBeMadeLeavesNothing) {
  for (int child : {1, 0}) {
    SCOPED_TRACE(child);
    Settings.LineEdit.Child = child;
    const HWND focusChild = w_->focusChild;
    int deletions = 0;
    EXPECT_EQ(
        LineEditorWindow::open(new FailingEditor(&deletions), w_->window(), 1, w_->lineHistory),
        nullptr);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(w_->bottomReserve, 0);
    EXPECT_EQ(w_->focusChild, focusChild);
    EXPECT_EQ(w_->lineEditorWindow, nullptr);
  }
}

// Closing the terminal window closes its editor first and deletes the
// history.
TEST_F(LineEditorKeysTest, ClosingTheTerminalWindowClosesTheEditor) {
  Settings.LineEdit.Child = 0;
  LineEditorWindow* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  const HWND made = editor->window();
  const HWND terminal = w_->window();
  SendMessage(terminal, WM_CLOSE, 0, 0);
  drain();
  EXPECT_FALSE(IsWindow(made));
  EXPECT_FALSE(IsWindow(terminal));
}

}  // namespace
}  // namespace termtest
