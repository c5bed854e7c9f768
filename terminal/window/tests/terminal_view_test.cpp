// A session's window as a person sees it: with no remembered rectangle it
// shows every column beside its scroll bar, and what the input method
// composes shows at the cursor.  Pictures in QOR_TEST_PNG_DIR when set.
#include <cstdlib>
#include <string>

#include "shell/font_metrics.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal_test_support.h"
#include "win/testing.h"

namespace termtest {
namespace {

using ViewTest = TerminalTest;

void savePicture(HWND hwnd) {
  const char* dir = std::getenv("QOR_TEST_PNG_DIR");
  if (dir == nullptr) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name =
      std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + ".png";
  EXPECT_TRUE(SaveWindowImage(hwnd, name)) << name;
}

// A point of a window's client area in its top-level window's image.
POINT inImage(HWND top, HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  RECT frame{};
  GetWindowRect(top, &frame);
  return POINT{p.x - frame.left, p.y - frame.top};
}

TEST_F(ViewTest, WithoutARememberedRectangleEveryColumnShowsBesideTheScrollBar) {
  ASSERT_NE(ptyFor(1), nullptr);
  ASSERT_EQ(Settings.WindowPosition.RectPort[0].x, static_cast<LONG>(0x80000000));
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->window();
  const int columns = Settings.View.Width;
  const std::string line = "\x1b[1;1H" + std::string(static_cast<size_t>(columns - 2), '=') + "|W";
  ASSERT_EQ(showOn(w, 1, line, 0, std::string(static_cast<size_t>(columns - 2), '=') + "|W"),
            std::string(static_cast<size_t>(columns - 2), '=') + "|W");
  // The last column's right edge lies inside the client area, which the
  // vertical scroll bar does not cover.
  RECT client{};
  GetClientRect(hwnd, &client);
  const int lastRight = Settings.View.EdgeSpace + columns * viewFontMetrics.tmAveCharWidth;
  EXPECT_LE(lastRight, client.right);
  RECT frame{};
  GetWindowRect(hwnd, &frame);
  const POINT clientRight = inImage(hwnd, hwnd, client.right, 0);
  EXPECT_GE((frame.right - frame.left) - clientRight.x, GetSystemMetrics(SM_CXVSCROLL))
      << "the scroll bar beside the client area";
  // The 'W' in the last column is drawn there in full: ink in the cell,
  // and the cell is left of the scroll bar.
  const int cell = viewFontMetrics.tmAveCharWidth;
  const POINT cellLeft = inImage(hwnd, hwnd, Settings.View.EdgeSpace + (columns - 1) * cell, 0);
  RECT area{};
  SendMessage(hwnd, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&area));
  const int top = inImage(hwnd, hwnd, 0, area.top).y;
  int ink = 0;
  for (int y = 0; y < viewFontMetrics.tmHeight; ++y) {
    for (int x = cellLeft.x; x < cellLeft.x + cell; ++x) {
      ink += WindowImagePixel(hwnd, x, top + y) != Settings.Color.ViewBack ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 0);
  savePicture(hwnd);
}

TEST_F(ViewTest, ComposedTextShowsAtTheCursor) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  HWND hwnd = w->window();
  ASSERT_EQ(showOn(w, 1, "login: \x1b[4;11Hhere", 3, "          here"), "          here");
  SetFocus(hwnd);
  pumpUntil([] { return false; }, 0);
  const std::string composed = Cp932ToUtf8("にほんご");  // this file's text is CP932
  ASSERT_TRUE(SimulateComposition(hwnd, composed, 4, ""));
  RECT place{};
  std::string text;
  ASSERT_TRUE(pumpUntil([&] { return ShownCompositionWindow(hwnd, &place, &text); }, 10000));
  EXPECT_EQ(text, composed);
  // The cursor's cell (column 14, row 3) of the screen pane.
  const ScreenPaneWindow* pane = w->screenPane;
  ASSERT_NE(pane, nullptr);
  const POINT cursor = inImage(hwnd, pane->hwnd(), pane->edgeSpace() + 14 * pane->cellWidth(),
                               3 * pane->lineHeight());
  EXPECT_EQ(place.left, cursor.x);
  EXPECT_EQ(place.top, cursor.y);
  savePicture(hwnd);
  ASSERT_TRUE(SimulateComposition(hwnd, "", 0, ""));
  EXPECT_TRUE(pumpUntil([&] { return !ShownCompositionWindow(hwnd, nullptr, nullptr); }, 10000));
}

}  // namespace
}  // namespace termtest
