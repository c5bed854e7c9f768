// The backlog pane's selection over a stand-in terminal window, as a
// person makes it: mouse drags and keys through the display (the pane's
// accelerator table from the resource library), the text sent to the
// host, copied to the clipboard and saved to a file, the selection menu,
// the quote header and the search.
#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pane_backlog_fixture.h"
#include "shell/framework.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/backlog_pane.h"

namespace panetest {
namespace {

// EnumWindows goes through the top-level windows and hands each one the address of the Find on
// this stack, which is valid because the call returns only when the walk is over. The result is
// null when no shown window has the class, so a script step can answer false and be tried again at
// the next tick.
HWND visibleWindowOfClass(const char* className) {
  struct Find {
    const char* name;
    HWND found;
  } find{className, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) {
        auto* f = reinterpret_cast<Find*>(data);
        char name[64] = {};
        GetClassName(hwnd, name, sizeof name);
        if (std::string(name) == f->name && IsWindowVisible(hwnd)) {
          f->found = hwnd;
          // FALSE ends the walk, so the first match is kept and a later window of the same class
          // cannot replace it.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// The lines of every case: TAB fillers on line 1, Japanese on line 2.
const char* const kLines[] = {"alpha beta", "ab\tcd", "日本語 text", "line 3",
                              "line 4",     "line 5", "line 6",      "line 7",
                              "line 8",     "line 9", "line 10",     "line 11"};
constexpr int kLineCount = 12;

class BacklogSelectTest : public BacklogPaneFixture {
 protected:
  BacklogSelectTest() : BacklogPaneFixture("qor_backlog_select") {}
  // SetUp calls this before the host and pane exist. The "> " is the header the quoted sends and
  // copies below expect, and the log folder is the case's temporary one, removed in TearDown.
  void configure() override {
    lstrcpyn(Settings.Directory.Log, folder_.c_str(), sizeof Settings.Directory.Log);
    lstrcpyn(Settings.Startup.Header, "> ", sizeof Settings.Startup.Header);
  }
  void feedLines() override {
    for (const char* line : kLines) feed(std::string(line) + "\r\n");
  }
  // The pane shown with line 0 at the top.
  void showFromTop() {
    pane_->showPane(true);
    pane_->scrollToTop();
    pumpPending();
  }
  // The middle of a column's cell on a row (top-level coordinates: the
  // pane lies at the client's top-left).
  POINT at(int column, int row) const {
    // Half a cell is added so the point is clear of cell borders: with cells 8 pixels wide and no
    // edge space, column 3 gives x = 28. Nothing is clamped, so column 40 or row 14 can aim past
    // the text on purpose.
    const int cw = pane_->cellWidth();
    return {Settings.View.EdgeSpace + column * cw + cw / 2, row * lh() + lh() / 2};
  }
  // As used here, kind 0 moves, 1 presses and 2 releases; button 1 is the left and 2 the right.
  // Stamps grow by 700 per event, so the presses of two successive click() calls are 2800 apart
  // and do not pair up as a double click. A failed ASSERT leaves this helper alone, not the test
  // that called it.
  void mouse(int kind, int button, POINT p) {
    ASSERT_TRUE(SimulateMouse(host_->window(), kind, button, p.x, p.y, ++time_ * 700));
    drain();
  }
  // The pointer is moved to the start before the press, and the queue is drained after each step,
  // so the pane has handled the press before the move that stretches the selection arrives.
  void drag(POINT from, POINT to) {
    mouse(0, 0, from);
    mouse(1, 1, from);
    mouse(0, 0, to);
    mouse(2, 1, to);
  }
  // A drag without distance: on a pane with no selection it leaves an empty one-line selection, on
  // a pane with a selection it removes that.
  void click(POINT p) { drag(p, p); }
  // The key goes to the host window, and drain offers it to the accelerators before dispatching
  // it. A key that opens a dialog therefore keeps the first drain from returning until the dialog
  // has closed, so its script must be set beforehand.
  void press(int key, unsigned modifiers = 0) {
    ASSERT_TRUE(SimulateKey(host_->window(), key, modifiers, "", true));
    drain();
    ASSERT_TRUE(SimulateKey(host_->window(), key, 0, "", false));
    drain();
  }
  static void putClipboard(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // One byte more than the text, for the terminating zero CF_TEXT requires. After
    // SetClipboardData the block belongs to the system and must not be freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
  }
  std::string selectedText(bool header, bool crlf) {
    HGLOBAL block = pane_->buildSelectionText(header, crlf);
    if (block == nullptr) return "<none>";
    std::string text = static_cast<const char*>(GlobalLock(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return text;
  }
};

// A drag that ends on its starting row selects characters; one that ends on another row selects
// whole lines. Each case drags, checks the selection's bounds, then copies it, which also removes
// it and leaves the pane ready for the next drag.
TEST_F(BacklogSelectTest, MouseDragsSelectCharactersOrWholeLines) {
  struct Case {
    const char* name;
    POINT from, to;  // (column, row)
    bool oneLine;
    // Ends are exclusive. The columns count only for a one-line selection; the whole-line cases
    // carry zeros there that are not compared.
    int startLine, endLine, startCol, endCol;
    const char* copied;  // CMD_BACKLOG_COPY without the header
  };
  // Dragging down leaves out the row the mouse ends on (5 to 8 gives 5, 6, 7), while dragging up
  // keeps the anchor's row (5 to 3 ends at 6). Within a line both end cells belong: columns 6 back
  // to 2 give 2 to 7, "pha b". Columns are cells, so a double-byte character counts two: 本 covers
  // 2 and 3, 語 covers 4 and 5, and a drag from 3 to 5 widens to 2 to 6. The TAB's fillers put "cd"
  // in columns 8 and 9.
  const std::vector<Case> cases = {
      {"down from line 5 to 8: lines 5, 6, 7",
       {1, 5},
       {3, 8},
       false,
       5,
       8,
       0,
       0,
       "line 5\r\nline 6\r\nline 7"},
      {"up from line 5 to 3: lines 3, 4, 5",
       {4, 5},
       {0, 3},
       false,
       3,
       6,
       0,
       0,
       "line 3\r\nline 4\r\nline 5"},
      {"left of the anchor within its line", {6, 0}, {2, 0}, true, 0, 0, 2, 7, "pha b"},
      {"right of the anchor within its line", {1, 0}, {3, 0}, true, 0, 0, 1, 4, "lph"},
      {"a click beyond the text: empty at the end", {40, 3}, {40, 3}, true, 3, 3, 6, 6, ""},
      {"a double-byte character by its second half", {3, 2}, {5, 2}, true, 2, 2, 2, 6, "本語"},
      {"the next line selects the anchor line alone", {3, 1}, {0, 2}, false, 1, 2, 0, 0, "ab\tcd"},
      {"a TAB without its fillers, CR LF, no end",
       {0, 1},
       {0, 3},
       false,
       1,
       3,
       0,
       0,
       "ab\tcd\r\n日本語 text"},
      {"fillers inside a one-line range", {0, 1}, {9, 1}, true, 1, 1, 0, 10, "ab\tcd"},
      {"never beyond the newest line", {0, 10}, {2, 14}, false, 10, 12, 0, 0, "line 10\r\nline 11"},
  };
  // The last case aims at row 14, beyond the eight rows SetUp gives the pane. The height is taken
  // when the pane is made, so the setting comes first and the host and pane are then made anew.
  Settings.WindowPosition.RectBacklog[0] = {0, 0, 600, 16 * lh(), 0};
  // From here until createBacklogPane returns, pane_ still holds the old pane's address and must
  // not be used. The new pane starts empty, so the lines are fed again.
  host_.reset();
  host_ = std::make_unique<PaneHost>();
  pane_ = BacklogPaneWindow::createBacklogPane(host_->window(), 1, viewMetrics(), [] {
    return BacklogScroll::Cursor{5, 3};
  });
  ASSERT_NE(pane_, nullptr);
  pane_->finishLoading();
  for (const char* line : kLines) feed(std::string(line) + "\r\n");
  ShowWindow(host_->window(), SW_SHOW);
  showFromTop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drag(at(c.from.x, c.from.y), at(c.to.x, c.to.y));
    const BacklogSelection& s = pane_->selection();
    ASSERT_TRUE(s.mouse);
    EXPECT_EQ(s.oneLine(), c.oneLine);
    EXPECT_EQ(s.startLine, c.startLine);
    // A one-line selection ends on its own line, a selection of whole lines one past its last.
    EXPECT_EQ(s.endLine, c.oneLine ? c.startLine : c.endLine);
    if (c.oneLine) {
      EXPECT_EQ(s.startCol, c.startCol);
      EXPECT_EQ(s.endCol, c.endCol);
    }
    EXPECT_EQ(pane_->hasSelection(), 1);
    // Known text on the clipboard shows that the copy really replaced it, also in the case whose
    // copied text is empty.
    putClipboard("before");
    pane_->paneCommand(CMD_BACKLOG_COPY, 0);
    EXPECT_EQ(clipboardText(), c.copied);
    EXPECT_EQ(pane_->hasSelection(), 0);
  }
  EXPECT_TRUE(pane_->isShown());
}

// Held in the last row the drag scrolls down to the newest lines, in the
// first row up to line 0, the selection following the mouse.
TEST_F(BacklogSelectTest, DraggingIntoTheFirstOrLastRowScrolls) {
  for (int n = 12; n < 40; ++n) feed("line " + std::to_string(n) + "\r\n");
  showFromTop();
  mouse(0, 0, at(0, 2));
  mouse(1, 1, at(0, 2));
  // Row 7 is the last of the eight rows. This single move is enough: the scrolling runs to its end
  // while the move is being handled.
  mouse(0, 0, at(3, 7));
  const int top = pane_->topIndex();
  EXPECT_GT(top, 0);
  EXPECT_EQ(pane_->scrollLineDown(), 0);  // the loop went as far as it goes
  EXPECT_EQ(pane_->selection().startLine, 2);
  // The mouse is on line top + 7, which the downward drag leaves out, and the end never passes the
  // 40 complete lines: a top of 36 would give 43, cut to 40.
  EXPECT_EQ(pane_->selection().endLine, std::min(top + 7, 40));
  mouse(2, 1, at(3, 7));
  pane_->scrollToLine(20);
  click(at(0, 4));  // only removes the selection
  ASSERT_EQ(pane_->hasSelection(), 0);
  mouse(0, 0, at(0, 4));
  mouse(1, 1, at(0, 4));
  mouse(0, 0, at(3, 0));
  EXPECT_EQ(pane_->topIndex(), 0);
  EXPECT_EQ(pane_->selection().startLine, 0);
  EXPECT_EQ(pane_->selection().endLine, 25);
  mouse(2, 1, at(3, 0));
  click(at(0, 4));
  // Lines falling out of the ring take the selection's lines with them.
  drag(at(0, 3), at(0, 5));
  ASSERT_EQ(pane_->hasSelection(), 1);
  const int capacity = pane_->ring().capacity();
  for (int n = 40; n < capacity + 10; ++n) feed("x\r\n");
  pumpPending();
  EXPECT_EQ(pane_->hasSelection(), 0);
}

TEST_F(BacklogSelectTest, AClickOnASelectionOnlyRemovesItAndATakenClickIsIgnored) {
  showFromTop();
  drag(at(0, 3), at(0, 5));
  ASSERT_EQ(pane_->hasSelection(), 1);
  click(at(2, 4));
  EXPECT_EQ(pane_->hasSelection(), 0);
  // The click that only activated the window: nothing starts, the flag is cleared.
  host_->clickTaken = 1;
  // An ordinary click here would leave an empty selection, which hasSelection reports as 1; the 0
  // below therefore shows that the click was ignored.
  click(at(2, 4));
  EXPECT_EQ(pane_->hasSelection(), 0);
  EXPECT_EQ(host_->clickTaken, 0);
  // A right click without a selection hides the pane.
  mouse(1, 2, at(2, 4));
  mouse(2, 2, at(2, 4));
  EXPECT_FALSE(pane_->isShown());
}

TEST_F(BacklogSelectTest, SendsQuotedPlainAndAsTextThroughTheOwner) {
  struct Case {
    const char* name;
    POINT from, to;
    UINT command;
    const char* sent;
  };
  const std::vector<Case> cases = {
      {"quoted: the header before every line, CR between",
       {0, 3},
       {0, 5},
       CMD_BACKLOG_SEND_QUOTED,
       "> line 3\r> line 4<CR>"},
      {"plain", {0, 3}, {0, 5}, CMD_BACKLOG_SEND_PLAIN, "line 3\rline 4<CR>"},
      {"as text: no CR after", {0, 1}, {0, 3}, CMD_BACKLOG_SEND_TEXT, "ab\tcd\r日本語 text"},
      {"an empty selection sends the header and CR",
       {40, 3},
       {40, 3},
       CMD_BACKLOG_SEND_QUOTED,
       "> <CR>"},
  };
  showFromTop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_->sent.clear();
    drag(at(c.from.x, c.from.y), at(c.to.x, c.to.y));
    ASSERT_EQ(pane_->hasSelection(), 1);
    SendMessage(pane_->hwnd(), WM_COMMAND, c.command, 0);
    EXPECT_EQ(host_->sent, c.sent);
    // The command removes the selection itself. The record is not emptied before the second send,
    // so anything sent without a selection would change it.
    EXPECT_EQ(pane_->hasSelection(), 0);
    // Without a selection the commands do nothing.
    SendMessage(pane_->hwnd(), WM_COMMAND, c.command, 0);
    EXPECT_EQ(host_->sent, c.sent);
  }
  // The copy with the header (CMD_COPY_OR_TYPE_2's form).
  drag(at(0, 3), at(0, 5));
  // The argument 1 puts the header before each line, where 0 copies the bare text; the clipboard
  // form has CR LF between lines and none at the end.
  pane_->paneCommand(CMD_BACKLOG_COPY, 1);
  EXPECT_EQ(clipboardText(), "> line 3\r\n> line 4");
}

TEST_F(BacklogSelectTest, KeyboardModeMovesTheCaretSelectsAndSendsQuoted) {
  using K = Qt::Key;
  constexpr unsigned kShift = Qt::ShiftModifier;
  struct Press {
    int key;
    unsigned modifiers;
  };
  struct Case {
    const char* name;
    std::vector<Press> keys;
    const char* sent;
    bool stillInMode;
    int caretColumn, caretRow;  // checked while still in the mode
  };
  const std::vector<Case> cases = {
      {"Enter twice sends the caret's whole line",
       {{K::Key_Return, 0}, {K::Key_Return, 0}},
       "> alpha beta<CR>",
       false,
       0,
       0},
      {"a double-byte character is passed in one step",
       {{K::Key_Down, 0},
        {K::Key_Down, 0},
        {K::Key_Right, 0},
        {K::Key_Return, 0},
        {K::Key_Right, 0},
        {K::Key_Return, 0}},
       "> 本語<CR>",
       false,
       0,
       0},
      {"down two rows: the first two lines",
       {{K::Key_Return, 0}, {K::Key_Down, 0}, {K::Key_Down, 0}, {K::Key_Return, 0}},
       "> alpha beta\r> ab\tcd<CR>",
       false,
       0,
       0},
      {"word right, word right, word left",
       {{K::Key_Right, kShift}, {K::Key_Right, kShift}, {K::Key_Left, kShift}},
       "",
       true,
       4,
       0},
      {"word right stops on the next word", {{K::Key_Right, kShift}}, "", true, 6, 0},
      {"left stops at column 0, up at row 0 scrolls (at the top: nothing)",
       {{K::Key_Left, 0}, {K::Key_Up, 0}, {K::Key_Down, 0}},
       "",
       true,
       0,
       1},
      {"Esc clears the selection and keeps the mode",
       {{K::Key_Return, 0}, {K::Key_Right, 0}, {K::Key_Escape, 0}},
       "",
       true,
       1,
       0},
      {"Esc without a selection ends the mode", {{K::Key_Escape, 0}}, "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showFromTop();
    host_->sent.clear();
    host_->focusChildren.clear();
    pane_->enterKeyboardMode();
    ASSERT_TRUE(pane_->keyboardMode());
    ASSERT_EQ(host_->focusChildren, std::vector<HWND>{pane_->hwnd()});
    EXPECT_EQ(GetFocus(), pane_->hwnd());
    for (const Press& p : c.keys) press(p.key, p.modifiers);
    EXPECT_EQ(host_->sent, c.sent);
    EXPECT_EQ(pane_->keyboardMode(), c.stillInMode);
    if (c.stillInMode) {
      EXPECT_EQ(pane_->caretColumn(), c.caretColumn);
      EXPECT_EQ(pane_->caretRow(), c.caretRow);
      // No selection is left in these cases, so the first Escape already ends the mode. The second
      // must not give the focus child back once more, or the count of two below would not hold.
      pane_->paneCommand(KEY_ESCAPE, 0);
      pane_->paneCommand(KEY_ESCAPE, 0);
      EXPECT_FALSE(pane_->keyboardMode());
    }
    // The mode's end gives the focus child back.
    EXPECT_EQ(host_->focusChildren.size(), 2u);
    EXPECT_EQ(pane_->hasSelection(), 0);
  }
}

// The mode shows a hidden pane over the full height of the host's client area. Its end has to undo
// both: the pane is hidden again and has the height it had before.
TEST_F(BacklogSelectTest, KeyboardModeStretchesAHiddenPaneAndItsEndHidesIt) {
  RECT before{};
  GetClientRect(pane_->hwnd(), &before);
  ASSERT_FALSE(pane_->isShown());
  pane_->enterKeyboardMode();
  ASSERT_TRUE(pane_->isShown());
  RECT host{};
  GetClientRect(host_->window(), &host);
  RECT stretched{};
  GetClientRect(pane_->hwnd(), &stretched);
  EXPECT_EQ(stretched.bottom, host.bottom);
  press(Qt::Key_Return);
  press(Qt::Key_Down);
  press(Qt::Key_Right);
  EXPECT_TRUE(pane_->selection().keyboard);
  drain();
  savePicture(host_->window(), "BacklogSelectTest.KeyboardSelection");
  press(Qt::Key_Escape);  // the selection
  EXPECT_TRUE(pane_->isShown());
  press(Qt::Key_Escape);  // the mode, and the stretched pane
  EXPECT_FALSE(pane_->keyboardMode());
  EXPECT_FALSE(pane_->isShown());
  RECT after{};
  GetClientRect(pane_->hwnd(), &after);
  EXPECT_EQ(after.bottom, before.bottom);
  // The remembered height is not the stretched one.
  EXPECT_EQ(Settings.WindowPosition.RectBacklog[0].height, 8 * lh());
}

// SetUp makes the background white and the text black, so an inverted blank cell is black. The
// points probed lie one pixel inside blank cells, where no letter can disturb the colour.
TEST_F(BacklogSelectTest, TheSelectionIsPaintedInverted) {
  showFromTop();
  const int cw = pane_->cellWidth();
  const int edge = Settings.View.EdgeSpace;
  const int y = 3 * lh() + lh() / 2;
  const int blankColumn = 30;
  EXPECT_EQ(panePixel(*host_, edge + blankColumn * cw + 1, y), RGB(255, 255, 255));
  drag(at(0, 3), at(0, 5));
  drain();
  savePicture(host_->window(), "BacklogSelectTest.MouseSelection");
  // Lines 3 and 4 inverted to two cells past their text, line 5 not.
  EXPECT_EQ(panePixel(*host_, edge + 7 * cw + 1, y), RGB(0, 0, 0));
  EXPECT_EQ(panePixel(*host_, edge + 7 * cw + 1, 4 * lh() + lh() / 2), RGB(0, 0, 0));
  EXPECT_EQ(panePixel(*host_, edge + 7 * cw + 1, 5 * lh() + lh() / 2), RGB(255, 255, 255));
  EXPECT_EQ(panePixel(*host_, edge + blankColumn * cw + 1, y), RGB(255, 255, 255));
  pane_->paneCommand(KEY_ESCAPE, 0);
  drain();
  EXPECT_EQ(panePixel(*host_, edge + 7 * cw + 1, y), RGB(255, 255, 255));
}

// With a selection the right click opens a menu instead of hiding the pane. The menu runs its own
// loop inside mouse(), so the script that answers it has to be set before the click.
TEST_F(BacklogSelectTest, TheSelectionMenuCopiesAndADismissedMenuClearsTheSelection) {
  showFromTop();
  // A one-line selection: "plain" is the first item; the access key of
  // the copy chooses it.
  drag(at(0, 0), at(4, 0));
  putClipboard("before");
  std::vector<std::string> items;
  // One step runs per timer tick: the first saves the menu's picture, the second chooses the copy.
  // Each answers false until the menu is on the screen.
  script({[&] {
            HWND popup = visibleWindowOfClass("QorMenuPopup");
            if (popup == nullptr) return false;
            savePicture(popup, "BacklogSelectTest.SelectionMenu");
            return true;
          },
          [&] {
            HWND popup = visibleWindowOfClass("QorMenuPopup");
            if (popup == nullptr) return false;
            SimulateKey(popup, Qt::Key_C, 0, "c", true);
            SimulateKey(popup, Qt::Key_C, 0, "c", false);
            return true;
          }});
  mouse(1, 2, at(2, 0));
  mouse(2, 2, at(2, 0));
  EXPECT_EQ(clipboardText(), "alpha");
  EXPECT_EQ(pane_->hasSelection(), 0);
  // Escape dismisses the menu: the selection goes.
  drag(at(0, 3), at(0, 5));
  script({[&] {
    HWND popup = visibleWindowOfClass("QorMenuPopup");
    if (popup == nullptr) return false;
    SimulateKey(popup, Qt::Key_Escape, 0, "", true);
    SimulateKey(popup, Qt::Key_Escape, 0, "", false);
    return true;
  }});
  press(Qt::Key_Return, Qt::ShiftModifier);  // no keyboard selection: nothing
  EXPECT_EQ(pane_->hasSelection(), 1);
  mouse(1, 2, at(2, 4));
  mouse(2, 2, at(2, 4));
  EXPECT_EQ(pane_->hasSelection(), 0);
  EXPECT_TRUE(pane_->isShown());
  // Still the text of the first copy: the dismissed menu copied nothing.
  EXPECT_EQ(clipboardText(), "alpha");
}

TEST_F(BacklogSelectTest, TheQuoteHeaderIsEditedForTheSelection) {
  showFromTop();
  EXPECT_EQ(pane_->editQuoteHeader(), 0);  // no selection, no keyboard mode
  drag(at(0, 3), at(0, 4));
  // The step finds the dialog by its title, fills in the new header and posts IDOK rather than
  // sending it, so the timer's call returns before the dialog closes.
  script({[&] {
    HWND dialog = FindWindow(nullptr, "取込ヘッダ");
    if (dialog == nullptr) return false;
    SetDlgItemText(dialog, IDC_TEXT_INPUT_EDIT, "| ");
    PostMessage(dialog, WM_COMMAND, IDOK, 0);
    return true;
  }});
  SendMessage(pane_->hwnd(), WM_COMMAND, CMD_FOCUS_GAINED, 0);  // as the terminal window does
  press(Qt::Key_Insert);
  EXPECT_STREQ(pane_->quoteHeader(), "| ");
  host_->sent.clear();
  SendMessage(pane_->hwnd(), WM_COMMAND, CMD_BACKLOG_SEND_QUOTED, 0);
  // The selection made before the dialog is still there, and the new header is used at once.
  EXPECT_EQ(host_->sent, "| line 3<CR>");
  // The setting stays as it was.
  EXPECT_STREQ(Settings.Startup.Header, "> ");
}

TEST_F(BacklogSelectTest, SavesTheSelectionToAChosenFileAndAsksBeforeReplacing) {
  showFromTop();
  const std::string path = folder_ + "/chosen.txt";
  // Makes a fresh step for each save, because script() replaces the steps of the one before. The
  // step types the path into the file chooser and accepts it.
  auto choose = [&] {
    return [&] {
      HWND chooser = FindWindow(nullptr, "作成ファイル名選択");
      if (chooser == nullptr) return false;
      SetDlgItemText(chooser, 1152, path.c_str());
      PostMessage(chooser, WM_COMMAND, IDOK, 0);
      return true;
    };
  };
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // Message boxes are recorded and answered from a queue instead of being shown. Taking the
  // records right away empties the list, so the count at the end is this test's own.
  MessageBoxPresenter previous = SetMessageBoxPresenter(RecordMessageBox);
  TakeMessageBoxRecords();
  drag(at(0, 1), at(0, 3));
  script({choose()});
  SendMessage(pane_->hwnd(), WM_COMMAND, CMD_BACKLOG_SAVE, 0);
  // SendMessage returns after the chooser and any question are done, so the file can be read
  // directly. Unlike the clipboard copy, the file also has CR LF after its last line.
  EXPECT_EQ(read(), "ab\tcd\r\n日本語 text\r\n");
  // An existing file: "no" keeps it, "yes" replaces it.
  QueueMessageBoxAnswers({IDNO, IDYES});
  for (const char* expected : {"ab\tcd\r\n日本語 text\r\n", "line 3\r\n"}) {
    drag(at(0, 3), at(0, 4));
    script({choose()});
    SendMessage(pane_->hwnd(), WM_COMMAND, CMD_BACKLOG_SAVE, 0);
    EXPECT_EQ(read(), expected);
  }
  // A file that cannot be written is reported.
  QueueMessageBoxAnswers({IDYES});
  drag(at(0, 3), at(0, 4));
  script({[&] {
    HWND chooser = FindWindow(nullptr, "作成ファイル名選択");
    if (chooser == nullptr) return false;
    // On Linux this device exists, so the question about replacing comes first and takes the
    // queued yes; every write to it then fails as if the disk were full.
    SetDlgItemText(chooser, 1152, "/dev/full");
    PostMessage(chooser, WM_COMMAND, IDOK, 0);
    return true;
  }});
  SendMessage(pane_->hwnd(), WM_COMMAND, CMD_BACKLOG_SAVE, 0);
  const std::vector<MessageBoxRecord> boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 4u);  // three questions, one report
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(boxes[1].answer, IDYES);
  EXPECT_NE(boxes[3].text.find("/dev/full"), std::string::npos);
  // The last box reports the failure and does not ask: the yes/no bit is not set in its type.
  EXPECT_EQ(boxes[3].type & MB_YESNO, 0u);
  SetMessageBoxPresenter(previous);
}

TEST_F(BacklogSelectTest, SearchFindsTheNextLineEitherWay) {
  struct Case {
    const char* name;
    int top;
    const char* text;
    bool forward;
    int found;  // the top afterwards
  };
  const std::vector<Case> cases = {
      {"forward", 0, "line", true, 3},
      {"backward", 11, "ab", false, 1},
      {"upper case never finds lower case", 0, "ALPHA", true, 12},
      {"Japanese", 0, "語", true, 2},
      {"forward from the newest line: nothing", 11, "line", true, 11},
      {"backward from line 0: nothing", 0, "alpha", false, 0},
      {"every occurrence", 0, "ine 1", true, 10},
  };
  feed("ALPHA\r\n");
  showFromTop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane_->scrollToLine(c.top);
    ASSERT_EQ(pane_->topIndex(), c.top);
    pane_->searchBacklog(c.text, c.forward ? 1 : 0);
    EXPECT_EQ(pane_->topIndex(), c.found);
    EXPECT_FALSE(pane_->searchRunning());
  }
  pane_->scrollToLine(0);
  pane_->searchBacklog("alpha", 1);
  EXPECT_EQ(pane_->topIndex(), 12);  // "ALPHA"
  // An empty text finds nothing and leaves the view where it is.
  pane_->searchBacklog("", 0);
  EXPECT_EQ(pane_->topIndex(), 12);
}

}  // namespace
}  // namespace panetest
