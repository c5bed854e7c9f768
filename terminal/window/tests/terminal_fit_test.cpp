// The session entry's fixed line count: the status request answers it,
// the window fits its terminal area to it and gets its rectangle back when
// the carrier drops.
#include <string>

#include "records/net_entry.h"
#include "shell/font_metrics.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/screen_pane.h"
#include "terminal_test_support.h"
#include "testsupport/loopback.h"

namespace termtest {
namespace {

using FitTest = TerminalTest;

// The window writes the rectangle through the pointer in LPARAM, which works because SendMessage
// returns only after the command is handled. The rectangle starts zeroed, so an unanswered command
// gives height 0.
int terminalHeight(HWND hwnd) {
  RECT r{};
  SendMessage(hwnd, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&r));
  return r.bottom - r.top;
}

RECT windowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

TEST_F(FitTest, StatusRequestAnswersTheFixedLineCountWhateverThePaneHolds) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  ASSERT_NE(sessionRecords, nullptr);
  sessionRecords[0].FixedLine = 24;
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  // Two very different window heights must give the same answer, so the reported row cannot come
  // from what the pane holds.
  const int heights[] = {200, 520};
  for (int height : heights) {
    SCOPED_TRACE(height);
    MoveWindow(w->window(), 10, 10, 640, height, TRUE);
    // The row is the fixed count plus one, 24 + 1 = 25; the column is read from the model after
    // the move.
    const std::string expected = "\033[25;" + std::to_string(w->screenModel()->columnCount()) + "R";
    pty->send("\033[6n", 2000);
    std::string answer;
    // The result is not asserted: on a timeout the comparison below fails and prints whatever part
    // of the answer arrived.
    pumpUntil([&] {
      answer += pty->receive(64, 1);
      return answer.size() >= expected.size();
    });
    EXPECT_EQ(answer, expected);
  }
}

TEST_F(FitTest, FittedTerminalAreaHoldsTheFixedLinesPlusOne) {
  ASSERT_NE(ptyFor(1), nullptr);
  ASSERT_NE(sessionRecords, nullptr);
  struct Case {
    int fixedLine;
    int space;
    int top;
  };
  // With a font height of 16, for example, the second case needs (10 + 1) * (16 + 3) = 209 pixels
  // of terminal area, whatever the 17 reserved at the top.
  const Case cases[] = {{24, 0, 0}, {10, 3, 17}, {1, 2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixedLine);
    sessionRecords[0].FixedLine = c.fixedLine;
    Settings.View.Space = c.space;
    TerminalWindow* w = open(1);
    ASSERT_NE(w, nullptr);
    HWND hwnd = w->window();
    MoveWindow(hwnd, 25, 35, 600, 300, TRUE);
    if (c.top != 0) SendMessage(hwnd, WM_COMMAND, CMD_RESERVE_TOP, c.top);
    const RECT before = windowRect(hwnd);
    WindowRect& stored = Settings.WindowPosition.RectPort[0];
    // Cleared after the MoveWindow above, so that only the fit or a later move can set it.
    stored.changed = 0;
    EXPECT_NE(w->fitWindowToEntry(), 0);
    EXPECT_EQ(w->fitted, 1);
    EXPECT_EQ(terminalHeight(hwnd), (c.fixedLine + 1) * (viewFontMetrics.tmHeight + c.space));
    const RECT after = windowRect(hwnd);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // The saved rectangle is left, top, width and height, not the right and bottom edges of a
    // RECT.
    EXPECT_EQ(w->savedRect[0], before.left);
    EXPECT_EQ(w->savedRect[1], before.top);
    EXPECT_EQ(w->savedRect[2], before.right - before.left);
    EXPECT_EQ(w->savedRect[3], before.bottom - before.top);
    // The fitted size is not the user's: it is not remembered.
    EXPECT_EQ(stored.changed, 0);
    MoveWindow(hwnd, 50, 60, 500, 400, TRUE);
    EXPECT_EQ(stored.changed, 0);
    DestroyWindow(hwnd);
    // The test framework runs these once per test, so the loop renews the fixture itself to open
    // session 1 afresh for the next case. The last SetUp is paired with the framework's own
    // TearDown.
    TearDown();
    SetUp();
    ASSERT_NE(ptyFor(1), nullptr);
  }
}

TEST_F(FitTest, WithoutAFixedLineCountNothingIsFitted) {
  ASSERT_NE(ptyFor(1), nullptr);
  ASSERT_NE(sessionRecords, nullptr);
  sessionRecords[0].FixedLine = 0;
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  MoveWindow(w->window(), 25, 35, 600, 300, TRUE);
  const RECT before = windowRect(w->window());
  EXPECT_EQ(w->fitWindowToEntry(), 0);
  EXPECT_EQ(w->fitted, 0);
  const RECT after = windowRect(w->window());
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(after.right, before.right);
}

// A network session stands for a line whose carrier can drop.
TEST_F(FitTest, CarrierLossGivesTheFittedWindowItsRectangleBack) {
  uint16_t tcpPort = 0;
  const int listener = qor::testing::listenLoopback(4, &tcpPort);
  ASSERT_GE(listener, 0);
  // Session numbers start at 1 and the records at 0, so the first session past the serial ports
  // uses record serialPortCount.
  const int session = serialPortCount + 1;
  ASSERT_NE(sessionRecords, nullptr);
  sessionRecords[session - 1].FixedLine = 30;
  // The variable is set only around open, so no later session in this process picks up the port.
  setenv("QOR_TERMINAL_CALL", ("127.0.0.1 " + std::to_string(tcpPort)).c_str(), 1);
  TerminalWindow* w = open(session);
  unsetenv("QOR_TERMINAL_CALL");
  ASSERT_NE(w, nullptr);
  const int peer = qor::testing::acceptWithin(listener, 30000);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(pumpUntil([&] { return w->carrier == 1; }));
  HWND hwnd = w->window();
  MoveWindow(hwnd, 40, 50, 620, 280, TRUE);
  const RECT before = windowRect(hwnd);
  w->online = 1;
  ASSERT_NE(w->fitWindowToEntry(), 0);
  // Without a real change of height, the comparison after the carrier drops would prove nothing.
  ASSERT_NE(windowRect(hwnd).bottom, before.bottom);
  // Closing the accepted end drops the carrier. The rectangle is compared without further pumping,
  // so it must be back once carrier reads 0.
  qor::testing::closeFd(peer);
  qor::testing::closeFd(listener);
  EXPECT_TRUE(pumpUntil([&] { return w->carrier == 0; }));
  EXPECT_EQ(w->fitted, 0);
  const RECT after = windowRect(hwnd);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  // Not fitted any more: the user's moves are remembered again.
  WindowRect& stored = Settings.WindowPosition.RectPort[session - 1];
  // Cleared after the restore, so the mark can only come from the move that follows.
  stored.changed = 0;
  MoveWindow(hwnd, 45, 55, 600, 300, TRUE);
  EXPECT_EQ(stored.changed, 1);
}

}  // namespace
}  // namespace termtest
