// The pane as a child of the terminal window: its place and rows, the
// focus child registration, the caret at the cursor with a steady blink
// time, mouse presses handed to the terminal window, and the relayout.
#include <string>

#include "pane_test.h"
#include "shell/settings.h"
#include "terminal/commands.h"

namespace {

using panetest::PaneHost;
using panetest::PaneHostOptions;

// Runs a real pane inside a host window and checks it from outside, through window calls, the text
// model and pixels of the image. A test sets options and settings, builds the host, then feeds
// bytes or sends commands and reads the outcome. Drawing may wait for the message loop, so tests
// that look at pixels pump messages or force a paint first. The caret blink time is not kept per
// window, so tests that check it set a known value before the pane takes focus.
class PaneWindow : public panetest::PaneTest {
 protected:
  // The caret stands on the bottom of its row. With a line height of 16 and CursorPercentage 25 it
  // is 4 high, so on row 2 its y is 2 * 16 + 16 - 4 = 44.
  POINT expectedCaret(const PaneHost& host, int column, int row) const {
    const ScreenPaneWindow* pane = host.pane();
    const int lh = pane->lineHeight();
    const int height = lh * Settings.View.CursorPercentage / 100;
    return POINT{pane->edgeSpace() + column * pane->cellWidth(), row * lh + lh - height};
  }
  static POINT caret() {
    // Should GetCaretPos fail, this value stays and matches no cell.
    POINT p{-1, -1};
    GetCaretPos(&p);
    return p;
  }
};

TEST_F(PaneWindow, CoversTheTerminalRectangleAndRegistersAsFocusChild) {
  PaneHostOptions options;
  options.topReserve = 30;
  PaneHost host(options);
  ASSERT_TRUE(host.ok());
  HWND pane = host.pane()->hwnd();
  EXPECT_EQ(GetParent(pane), host.window());
  EXPECT_EQ(GetDlgCtrlID(pane), SCREEN_PANE_ID);
  EXPECT_TRUE(IsWindowVisible(pane));
  POINT origin{0, 0};
  // Turns the pane's own origin into the host's client coordinates, so y is the reserve above the
  // pane.
  MapWindowPoints(pane, host.window(), &origin, 1);
  EXPECT_EQ(origin.y, 30);
  EXPECT_EQ(origin.x, 0);
  RECT client, paneClient;
  GetClientRect(host.window(), &client);
  GetClientRect(pane, &paneClient);
  EXPECT_EQ(paneClient.right, client.right);
  EXPECT_EQ(paneClient.bottom, client.bottom - 30);
  // lastRow() counts from 0, and a partial line at the bottom is not a row.
  EXPECT_EQ(host.pane()->lastRow() + 1, paneClient.bottom / host.pane()->lineHeight());
  EXPECT_EQ(host.pane()->columnCount(), Settings.View.Width);
  EXPECT_EQ(host.focusChildren, std::vector<HWND>{pane});
}

TEST_F(PaneWindow, TinyTerminalRectangleStillGivesTwoRows) {
  PaneHostOptions options;
  options.clientHeight = 40;
  options.topReserve = 39;  // one pixel left
  PaneHost host(options);
  ASSERT_TRUE(host.ok());
  // One pixel holds no whole line, yet the pane keeps rows 0 and 1. The three lines fed next
  // therefore push "a" off the top.
  EXPECT_EQ(host.pane()->lastRow(), 1);
  host.feed("a\r\nb\r\nc");
  EXPECT_EQ(panetest::rowText(host.pane()->model(), 0), "b");
  EXPECT_EQ(panetest::rowText(host.pane()->model(), 1), "c");
}

TEST_F(PaneWindow, CaretFollowsTheCursorAndDoesNotBlink) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  SetCaretBlinkTime(530);
  host.pane()->escCommand(CMD_FOCUS_GAINED, 0);
  EXPECT_EQ(GetCaretBlinkTime(), 65535u);
  // The steps build on each other: each starts where the last one left the cursor. "\x1b[5;10H"
  // counts from 1 and gives column 9, row 4; the two wide characters then take two cells each, to
  // column 13; after the backspace to 12 the tab goes to the next multiple of 8, 16.
  struct Step {
    const char* bytes;
    int column;
    int row;
  } steps[] = {
      {"", 0, 0},         {"abc", 3, 0}, {"\r\nde", 2, 1}, {"\x1b[5;10H", 9, 4}, {"日本", 13, 4},
      {"\x1b[2A", 13, 2}, {"\b", 12, 2}, {"\t", 16, 2},    {"\x1b[H", 0, 0},
  };
  for (const Step& s : steps) {
    host.feed(s.bytes);
    const POINT want = expectedCaret(host, s.column, s.row);
    // Read without pumping messages, so the caret must already be in place when feed returns.
    const POINT got = caret();
    EXPECT_EQ(got.x, want.x) << s.bytes;
    EXPECT_EQ(got.y, want.y) << s.bytes;
  }
  host.pane()->escCommand(CMD_FOCUS_LOST, 0);
  EXPECT_EQ(GetCaretBlinkTime(), 530u);
  // The host's cursor hide and show sequences take and give the caret too.
  host.feed("\x1b[>5h");
  EXPECT_EQ(GetCaretBlinkTime(), 65535u);
  host.feed("\x1b[>5l");
  EXPECT_EQ(GetCaretBlinkTime(), 530u);
}

TEST_F(PaneWindow, DestroyingThePaneGivesTheBlinkTimeBack) {
  // Differs from the 530 used in the caret test, so a value left over from there cannot pass.
  SetCaretBlinkTime(400);
  {
    PaneHost host;
    ASSERT_TRUE(host.ok());
    // No CMD_FOCUS_LOST follows: the host goes out of scope with the focus still held, and
    // destruction alone has to restore the time.
    host.pane()->escCommand(CMD_FOCUS_GAINED, 0);
    EXPECT_EQ(GetCaretBlinkTime(), 65535u);
  }
  EXPECT_EQ(GetCaretBlinkTime(), 400u);
}

TEST_F(PaneWindow, MouseButtonsGoToTheTerminalWindow) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  HWND pane = host.pane()->hwnd();
  SendMessage(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 7));
  // The move is missing from the expected list, so the test fails if it is handed on as the
  // presses are.
  SendMessage(pane, WM_MOUSEMOVE, 0, MAKELPARAM(13, 7));
  SendMessage(pane, WM_RBUTTONUP, 0, MAKELPARAM(40, 30));
  panetest::pumpPending();
  const std::vector<std::pair<UINT, LPARAM>> want{{WM_LBUTTONDOWN, MAKELPARAM(12, 7)},
                                                  {WM_RBUTTONUP, MAKELPARAM(40, 30)}};
  EXPECT_EQ(host.mouse, want);
}

TEST_F(PaneWindow, RelayoutFitsTheNewRectangleAndKeepsTheText) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  for (int i = 0; i < 30; ++i) host.feed("row " + std::to_string(i) + "\r\n");
  // No line end here, so the cursor stays on this line and the relayout has to keep it in view.
  host.feed("last");
  const int rows = host.pane()->lastRow() + 1;
  host.resizeClient(400, 200);
  Settings.View.Width = 40;
  host.pane()->escCommand(CMD_SCREEN_RELAYOUT, 0);
  panetest::pumpPending();
  RECT paneClient;
  GetClientRect(host.pane()->hwnd(), &paneClient);
  EXPECT_EQ(paneClient.right, 400);
  EXPECT_EQ(paneClient.bottom, 200);
  // With a line height of 16 this is 200 / 16 = 12 rows: "last" is then expected on row 10 and
  // "row 29" on row 9.
  const int newRows = 200 / host.pane()->lineHeight();
  EXPECT_LT(newRows, rows);
  EXPECT_EQ(host.pane()->lastRow() + 1, newRows);
  EXPECT_EQ(host.pane()->columnCount(), 40);
  // The cursor line stays on the last row but one, the lines above it.
  EXPECT_EQ(panetest::rowText(host.pane()->model(), newRows - 2), "last");
  EXPECT_EQ(panetest::rowText(host.pane()->model(), newRows - 3), "row 29");
  // And what is shown equals a full repaint.
  const auto image = panetest::paneImage(host);
  // The image above is taken before this, so it shows what the relayout itself drew. UpdateWindow
  // paints at once, without the message loop.
  InvalidateRect(host.pane()->hwnd(), nullptr, TRUE);
  UpdateWindow(host.pane()->hwnd());
  EXPECT_EQ(panetest::paneImage(host), image);
}

// The cell's spacing row below the glyphs: background only.
COLORREF cellBackground(const PaneHost& host, int column, int row) {
  const ScreenPaneWindow* pane = host.pane();
  // With a line height of 16, row 0 is sampled at y 15, at the left edge of the cell.
  return panetest::panePixel(host, pane->edgeSpace() + column * pane->cellWidth(),
                             (row + 1) * pane->lineHeight() - 1);
}

TEST_F(PaneWindow, FlushWithinAFrameWaitsAndAnExposeShowsEverything) {
  PaneHostOptions options;
  // The frame does not end during the test, so the later text can reach the window only through
  // the expose.
  options.frameInterval = 3600000;
  PaneHost host(options);
  ASSERT_TRUE(host.ok());
  host.feed("\x1b[42ma");  // the first flush draws at once
  panetest::pumpPending();
  // The colour table is not in the order of the escape codes: in these tests background 42 is
  // entry 6, 41 is entry 4 and 44 is entry 3.
  EXPECT_EQ(cellBackground(host, 0, 0), ColourTable[6]);
  host.feed("\x1b[41mb\r\n");
  for (int i = 0; i < 30; ++i) host.feed("\x1b[44mline\r\n");
  panetest::pumpPending();
  EXPECT_EQ(cellBackground(host, 0, 0), ColourTable[6]) << "not drawn before the frame ends";
  // Part of the pane exposed: what was held back is given to the window
  // first, so the picture equals a full repaint.
  RECT corner{0, 0, 20, 20};
  InvalidateRect(host.pane()->hwnd(), &corner, TRUE);
  UpdateWindow(host.pane()->hwnd());
  const auto image = panetest::paneImage(host);
  InvalidateRect(host.pane()->hwnd(), nullptr, TRUE);
  UpdateWindow(host.pane()->hwnd());
  EXPECT_EQ(panetest::paneImage(host), image);
  // The green "a" has scrolled off, and one of the lines with background 44 is now on row 0.
  EXPECT_EQ(cellBackground(host, 0, 0), ColourTable[3]);
}

TEST_F(PaneWindow, FlushWithinAFrameIsDrawnByTheLoop) {
  PaneHostOptions options;
  options.frameInterval = 30;
  PaneHost host(options);
  ASSERT_TRUE(host.ok());
  host.feed("\x1b[42ma");
  host.feed("\x1b[41mb");
  // The frame timer comes through the message loop (bounded wait).
  MSG msg;
  // Ends as soon as the cell of "b" has its colour. Otherwise it gives up after 500 waits of at
  // most 10 ms, about 5 seconds, and the check below fails.
  for (int i = 0; i < 500 && cellBackground(host, 1, 0) != ColourTable[4]; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  EXPECT_EQ(cellBackground(host, 1, 0), ColourTable[4]);
}

TEST_F(PaneWindow, CommandsArriveAsWindowMessagesToo) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  HWND pane = host.pane()->hwnd();
  host.feed("abc");
  // The low word is the column and the high word the row, both counted from 0.
  SendMessage(pane, WM_COMMAND, ESC_CURSOR_POSITION, MAKELONG(7, 3));
  EXPECT_EQ(host.pane()->model().row(), 3);
  EXPECT_EQ(host.pane()->model().column(), 7);
  SendMessage(pane, WM_COMMAND, ESC_CLEAR_SCREEN, 0);
  EXPECT_EQ(panetest::rowText(host.pane()->model(), 0), "");
  EXPECT_EQ(host.pane()->model().row(), 0);
  SendMessage(pane, WM_COMMAND, CMD_SCREEN_SET_BACKSPACE, 0);
  EXPECT_FALSE(host.pane()->model().clearsOnBackspace());
  // Goes back to the configured value, whichever it is, and not simply to the opposite of the
  // command before.
  SendMessage(pane, WM_COMMAND, CMD_SCREEN_BACKSPACE_DEFAULT, 0);
  EXPECT_EQ(host.pane()->model().clearsOnBackspace(), Settings.View.BackspaceCls != 0);
}

TEST_F(PaneWindow, BellSoundsTheEventSound) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  // The results are thrown away here, so sounds from setting up the host are not counted below.
  TakeBeepRecords();
  TakeSoundRecords();
  host.feed("\a");
  // Either kind of sound will do, but the bell must make exactly one in total.
  EXPECT_EQ(TakeBeepRecords().size() + TakeSoundRecords().size(), 1u);
}

}  // namespace
