// Backlog windows and the drag bar over a stand-in terminal window, as a
// person uses them: windows opened from the pane and from each other
// (five a session, the lowest free slot), placed, scrolled, searched,
// typed into and closed with keys through the display, selections made
// with the mouse in the backlog font; the drag bar dragged with the mouse,
// its tracking bar inverted over the terminal window.
#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pane_backlog_fixture.h"
#include "shell/dialog_support.h"
#include "shell/font_metrics.h"
#include "shell/framework.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/backlog_drag_bar.h"
#include "terminal/backlog_pane.h"
#include "terminal/backlog_window.h"

namespace panetest {
namespace {

std::string titleOf(HWND hwnd) {
  char text[128] = {};
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

COLORREF inverted(COLORREF c) {
  return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

constexpr int kLines = 40;

class BacklogWindowTest : public BacklogPaneFixture {
 protected:
  BacklogWindowTest() : BacklogPaneFixture("qor_backlog_window") {}
  void configure() override {
    Settings.Backlog.BarHeight = 4;
    Settings.Color.BackLogBar = RGB(255, 0, 0);
    // The backlog font larger than the view font, with its own spacing.
    Settings.Fonts.BGFont = Settings.Fonts.ViewFont;
    Settings.Fonts.BGFont.lfHeight = Settings.Fonts.ViewFont.lfHeight * 3 / 2;
    Settings.Fonts.BGFont.lfWidth = 0;
    ASSERT_NE(measureFont(Settings.Fonts.BGFont, &bgFontMetrics), 0);
    ASSERT_GT(bgFontMetrics.tmAveCharWidth, viewMetrics()->tmAveCharWidth);
    Settings.Backlog.EdgeSpace = 6;
    Settings.Backlog.Space = 2;
    for (int k = 0; k < kBacklogWindowLimit; ++k) {
      Settings.WindowPosition.RectBacklogShadow[0][k] = {40 + 30 * k, 40 + 20 * k, 520, 320, 0};
    }
  }
  void feedLines() override {
    for (int n = 0; n < kLines; ++n) feed("line " + std::to_string(n) + "\r\n");
  }

  static int bgLh() { return static_cast<int>(bgFontMetrics.tmHeight) + Settings.Backlog.Space; }
  static int bgCw() { return static_cast<int>(bgFontMetrics.tmAveCharWidth); }
  static int rowsOf(const BacklogWindow* w) {
    RECT client{};
    GetClientRect(w->hwnd(), &client);
    return client.bottom / bgLh();
  }
  // Opens one from `from` (the pane when none); the new window, or none.
  BacklogWindow* open(BacklogPaneWindow* from = nullptr) {
    const size_t before = pane_->backlogWindows().size();
    (from != nullptr ? from : pane_)->openBacklogWindow();
    pumpPending();
    if (pane_->backlogWindows().size() == before) return nullptr;
    return pane_->backlogWindows().back();
  }
  static void press(HWND top, int key, unsigned modifiers = 0, const std::string& text = "") {
    ASSERT_TRUE(SimulateKey(top, key, modifiers, text, true));
    drain();
    // A key that closed the window has no release.
    if (!IsWindow(top)) return;
    ASSERT_TRUE(SimulateKey(top, key, 0, "", false));
    drain();
  }
  // A client point of a top-level window in its rectangle's coordinates
  // (a menu bar lies above the client area).
  static POINT inWindow(HWND top, POINT client) {
    RECT frame{};
    GetWindowRect(top, &frame);
    POINT p = client;
    ClientToScreen(top, &p);
    return {p.x - frame.left, p.y - frame.top};
  }
  void mouse(HWND top, int kind, int button, POINT p) {
    ASSERT_TRUE(SimulateMouse(top, kind, button, p.x, p.y, ++time_ * 700));
    drain();
  }
};

TEST_F(BacklogWindowTest, FiveWindowsASessionEachInTheLowestFreeSlotClosingWithTheirTerminal) {
  std::vector<HWND> opened;
  for (int k = 0; k < kBacklogWindowLimit; ++k) {
    BacklogWindow* w = open();
    ASSERT_NE(w, nullptr) << k;
    EXPECT_EQ(w->slot(), k);
    EXPECT_EQ(titleOf(w->hwnd()), "バックログ 1-" + std::to_string(k + 1));
    RECT r{};
    GetWindowRect(w->hwnd(), &r);
    EXPECT_EQ(r.left, 40 + 30 * k);
    EXPECT_EQ(r.top, 40 + 20 * k);
    opened.push_back(w->hwnd());
  }
  EXPECT_EQ(open(), nullptr);  // a sixth: nothing
  EXPECT_EQ(open(pane_->backlogWindows().front()), nullptr);
  EXPECT_EQ(pane_->backlogWindows().size(), 5u);

  // Esc in the third (no selection) closes it; the next one takes its
  // slot, number and the rectangle it left.
  HWND third = opened[2];
  MoveWindow(third, 70, 90, 500, 300, TRUE);
  pumpPending();
  const WindowRect kept = Settings.WindowPosition.RectBacklogShadow[0][2];
  EXPECT_EQ(kept.x, 70);
  EXPECT_EQ(kept.y, 90);
  EXPECT_EQ(kept.changed, 1);
  press(third, Qt::Key_Escape);
  EXPECT_FALSE(IsWindow(third));
  EXPECT_EQ(GetActiveWindow(), opened[1]);  // the view before it
  EXPECT_EQ(pane_->backlogWindows().size(), 4u);
  BacklogWindow* again = open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->slot(), 2);
  EXPECT_EQ(titleOf(again->hwnd()), "バックログ 1-3");
  RECT r{};
  GetWindowRect(again->hwnd(), &r);
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.top, 90);
  opened[2] = again->hwnd();

  // No wider than the longest line with margins, frame and scroll bar.
  MINMAXINFO info{};
  info.ptMaxTrackSize = {5000, 5000};
  SendMessage(again->hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxTrackSize.x, 80 * bgCw() + 2 * 6 + 2 * GetSystemMetrics(SM_CXFRAME) +
                                       GetSystemMetrics(SM_CXVSCROLL));

  // An empty backlog opens none.
  PaneHost other;
  ASSERT_TRUE(other.ok());
  BacklogPaneWindow* empty = BacklogPaneWindow::createBacklogPane(
      other.window(), 2, viewMetrics(), [] { return BacklogScroll::Cursor{}; });
  ASSERT_NE(empty, nullptr);
  empty->finishLoading();
  empty->openBacklogWindow();
  EXPECT_TRUE(empty->backlogWindows().empty());

  // The windows close with their terminal window.
  host_.reset();
  for (HWND hwnd : opened) EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(BacklogWindowTest, OpensAtTheTopLineOfAShownViewElseAtTheEnd) {
  // The pane hidden: the end of the text.
  BacklogWindow* atEnd = open();
  ASSERT_NE(atEnd, nullptr);
  const int rows = rowsOf(atEnd);
  ASSERT_GT(rows, 2);
  EXPECT_EQ(atEnd->topIndex(), kLines - rows + 1);
  // The pane shown at line 7: line 7.
  pane_->showPane(true);
  pane_->scrollToLine(7);
  BacklogWindow* atPane = open();
  ASSERT_NE(atPane, nullptr);
  EXPECT_EQ(atPane->topIndex(), 7);
  // Shift+PageDown in a window at line 3: another at line 3.
  atPane->scrollToLine(3);
  press(atPane->hwnd(), Qt::Key_PageDown, Qt::ShiftModifier);
  ASSERT_EQ(pane_->backlogWindows().size(), 3u);
  EXPECT_EQ(pane_->backlogWindows().back()->topIndex(), 3);
  press(atPane->hwnd(), Qt::Key_PageUp, Qt::ShiftModifier);
  ASSERT_EQ(pane_->backlogWindows().size(), 4u);
  EXPECT_EQ(pane_->backlogWindows().back()->topIndex(), 3);
  // The pane's own place stays.
  EXPECT_EQ(pane_->topIndex(), 7);
}

TEST_F(BacklogWindowTest, KeysAndTheScrollBarMoveItsOwnPlace) {
  BacklogWindow* w = open();
  ASSERT_NE(w, nullptr);
  const int rows = rowsOf(w);
  ASSERT_LT(2 * rows + 10, kLines);
  struct Step {
    const char* name;
    int key;  // Qt key, or 0 for a scroll-bar request
    unsigned modifiers;
    int request;
    int top;
  };
  const std::vector<Step> steps = {
      {"down", Qt::Key_Down, 0, 0, 11},
      {"up", Qt::Key_Up, 0, 0, 10},
      {"page down", Qt::Key_PageDown, 0, 0, 10 + rows},
      {"page up", Qt::Key_PageUp, 0, 0, 10},
      {"Shift+Down: to the last full row", Qt::Key_Down, Qt::ShiftModifier, 0, kLines - rows},
      {"Shift+Up: to line 0", Qt::Key_Up, Qt::ShiftModifier, 0, 0},
      {"bar: line down", 0, 0, SB_LINEDOWN, 1},
      {"bar: page down", 0, 0, SB_PAGEDOWN, 1 + rows},
      {"bar: line up", 0, 0, SB_LINEUP, rows},
      {"bar: page up", 0, 0, SB_PAGEUP, 0},
  };
  w->scrollToLine(10);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.key != 0) {
      press(w->hwnd(), s.key, s.modifiers);
    } else {
      SendMessage(w->hwnd(), WM_VSCROLL, static_cast<WPARAM>(s.request), 0);
    }
    EXPECT_EQ(w->topIndex(), s.top);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS | SIF_RANGE;
    ASSERT_TRUE(GetScrollInfo(w->hwnd(), SB_VERT, &info));
    EXPECT_EQ(info.nPos, s.top);
    EXPECT_EQ(info.nMax, kLines);
  }
  // The pane was never shown or moved by them.
  EXPECT_FALSE(pane_->isShown());
  // Typing goes to the host through the terminal window.
  press(w->hwnd(), Qt::Key_A, 0, "a");
  press(w->hwnd(), Qt::Key_B, 0, "b");
  EXPECT_EQ(host_->typed, "ab");
}

TEST_F(BacklogWindowTest, SelectsInTheBacklogFontSendsCopiesAndEscapeClearsThenCloses) {
  feed("日本語 text\r\n");  // line 40
  BacklogWindow* w = open();
  ASSERT_NE(w, nullptr);
  w->scrollToLine(20);
  pumpPending();
  HWND top = w->hwnd();
  // Rows 1 and on (a drag held in the first row would scroll).
  auto at = [&](int column, int row) {
    return inWindow(top, {6 + column * bgCw() + bgCw() / 2, row * bgLh() + bgLh() / 2});
  };
  struct Case {
    const char* name;
    int top;
    POINT from, to;  // (column, row)
    UINT command;
    const char* copied;  // clipboard or host
  };
  const std::vector<Case> cases = {
      {"characters of one line, copied", 20, {1, 1}, {3, 1}, CMD_BACKLOG_COPY, "ine"},
      {"whole lines, copied", 20, {2, 1}, {0, 3}, CMD_BACKLOG_COPY, "line 21\r\nline 22"},
      {"one line, sent plain", 20, {0, 2}, {5, 2}, CMD_BACKLOG_SEND_PLAIN, "line 2<CR>"},
      {"lines, sent as text", 20, {0, 4}, {0, 6}, CMD_BACKLOG_SEND_TEXT, "line 24\rline 25"},
      {"a double-byte character by its second half", 38, {3, 2}, {5, 2}, CMD_BACKLOG_COPY, "本語"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->scrollToLine(c.top);
    mouse(top, 0, 0, at(c.from.x, c.from.y));
    mouse(top, 1, 1, at(c.from.x, c.from.y));
    mouse(top, 0, 0, at(c.to.x, c.to.y));
    mouse(top, 2, 1, at(c.to.x, c.to.y));
    ASSERT_EQ(w->hasSelection(), 1);
    host_->sent.clear();
    // As the window's menu sends them.
    SendMessage(top, WM_COMMAND, c.command, 0);
    EXPECT_EQ(c.command == CMD_BACKLOG_COPY ? clipboardText() : host_->sent, c.copied);
    EXPECT_EQ(w->hasSelection(), 0);
  }
  EXPECT_EQ(pane_->hasSelection(), 0);
  // Esc clears a selection, then closes the window.
  w->scrollToLine(20);
  mouse(top, 1, 1, at(0, 1));
  mouse(top, 0, 0, at(0, 3));
  mouse(top, 2, 1, at(0, 3));
  ASSERT_EQ(w->hasSelection(), 1);
  pumpPending();
  savePicture(top, "BacklogWindowTest.WindowWithSelection");
  press(top, Qt::Key_Escape);
  EXPECT_TRUE(IsWindow(top));
  EXPECT_EQ(w->hasSelection(), 0);
  press(top, Qt::Key_Escape);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_TRUE(pane_->backlogWindows().empty());
}

TEST_F(BacklogWindowTest, DeleteAndInsertSearchInTheWindowWithTheTerminalsText) {
  BacklogWindow* w = open();
  ASSERT_NE(w, nullptr);
  // Its menu: the selection's commands and the two searches.
  HMENU menu = GetMenu(w->hwnd());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  struct Case {
    const char* name;
    int key;  // Qt key, or 0 for the menu's command
    UINT command;
    const char* title;
    int from;
    const char* text;
    int found;
  };
  const std::vector<Case> cases = {
      {"Delete: backward", Qt::Key_Delete, 0, "後方検索", 30, "line 5", 5},
      {"Insert: forward", Qt::Key_Insert, 0, "前方検索", 0, "ine 33", 33},
      {"menu: backward", 0, CMD_BACKLOG_SEARCH_BACK, "後方検索", 20, "line 1", 19},
      {"menu: forward", 0, CMD_BACKLOG_SEARCH_FORWARD, "前方検索", 20, "line 3", 30},
  };
  std::string previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->scrollToLine(c.from);
    std::string offered;
    script({[&] {
      HWND dialog = FindWindow(nullptr, c.title);
      if (dialog == nullptr) return false;
      char text[64] = {};
      GetDlgItemText(dialog, IDC_TEXT_INPUT_EDIT, text, sizeof text);
      offered = text;
      SetDlgItemText(dialog, IDC_TEXT_INPUT_EDIT, c.text);
      PostMessage(dialog, WM_COMMAND, IDOK, 0);
      return true;
    }});
    if (c.key != 0) {
      press(w->hwnd(), c.key);
    } else {
      SendMessage(w->hwnd(), WM_COMMAND, c.command, 0);
    }
    EXPECT_EQ(w->topIndex(), c.found);
    EXPECT_EQ(pane_->topIndex(), 0);
    EXPECT_EQ(offered, previous);  // the text kept from the last search
    previous = c.text;
  }
}

TEST_F(BacklogWindowTest, LinesFallingOutMoveTheWindowsWithTheirText) {
  BacklogWindow* w = open();
  ASSERT_NE(w, nullptr);
  w->scrollToLine(10);
  const int capacity = pane_->ring().capacity();
  // The ring holds capacity - 1 lines: three more than that drop three.
  for (int n = kLines; n < capacity - 1 + 3; ++n) feed("x\r\n");
  pumpPending();
  EXPECT_EQ(w->topIndex(), 7);
  EXPECT_EQ(pane_->ring().line(7), "line 10");
  // The top line itself falling out: the window moves on by the lines dropped.
  w->scrollToLine(0);
  feed("y\r\n");
  pumpPending();
  EXPECT_EQ(w->topIndex(), 1);
}

// ---- The drag bar --------------------------------------------------------------------

TEST_F(BacklogWindowTest, TheDragBarSetsThePaneHeightWithinTheTerminalArea) {
  host_->setTopReserve(20);
  pane_->relayoutPane();
  pane_->showPane(true);
  pumpPending();
  BacklogDragBar* bar = pane_->dragBar();
  ASSERT_NE(bar, nullptr);
  RECT client{};
  GetClientRect(host_->window(), &client);
  const int areaTop = 20;
  const int barH = 4;
  struct Case {
    const char* name;
    int toY;     // where the mouse goes, the host's client coordinates
    int height;  // the pane's height afterwards
  };
  const std::vector<Case> cases = {
      {"down to a point", areaTop + 5 * lh() + 3, 5 * lh() + 3 + barH},
      {"up past the smallest height", areaTop + 2, lh() + 1 + barH},
      {"down past the bottom", static_cast<int>(client.bottom) + 50,
       static_cast<int>(client.bottom) - areaTop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT barRect{};
    GetWindowRect(bar->hwnd(), &barRect);
    POINT grip{30, barH / 2};
    MapWindowPoints(bar->hwnd(), host_->window(), &grip, 1);
    EXPECT_EQ(barRect.bottom - barRect.top, barH);
    // The bar in its colour.
    EXPECT_EQ(WindowImagePixel(host_->window(), grip.x, grip.y), RGB(255, 0, 0));
    mouse(host_->window(), 0, 0, grip);
    mouse(host_->window(), 1, 1, grip);
    ASSERT_TRUE(bar->tracking());
    const POINT probe{300, std::clamp(c.toY, areaTop + static_cast<int>(lh()) + 1,
                                      static_cast<int>(client.bottom) - barH)};
    const COLORREF before = WindowImagePixel(host_->window(), probe.x, probe.y);
    mouse(host_->window(), 0, 0, {grip.x, c.toY});
    EXPECT_EQ(bar->trackingRect().top, probe.y);
    EXPECT_EQ(bar->trackingRect().bottom - bar->trackingRect().top, barH);
    EXPECT_EQ(WindowImagePixel(host_->window(), probe.x, probe.y), inverted(before));
    if (&c == &cases.front()) savePicture(host_->window(), "BacklogWindowTest.DragBarTracking");
    mouse(host_->window(), 2, 1, {grip.x, c.toY});
    EXPECT_FALSE(bar->tracking());
    RECT pane{};
    GetWindowRect(pane_->hwnd(), &pane);
    EXPECT_EQ(pane.bottom - pane.top, c.height);
    POINT origin{0, 0};
    MapWindowPoints(pane_->hwnd(), host_->window(), &origin, 1);
    EXPECT_EQ(origin.y, areaTop);
    // The bar follows to the pane's new bottom.
    GetWindowRect(bar->hwnd(), &barRect);
    EXPECT_EQ(barRect.bottom, pane.bottom);
    pumpPending();
  }
  // A drag whose capture is taken away leaves the pane as it was.
  RECT before{};
  GetWindowRect(pane_->hwnd(), &before);
  POINT grip{30, barH / 2};
  MapWindowPoints(bar->hwnd(), host_->window(), &grip, 1);
  mouse(host_->window(), 1, 1, grip);
  mouse(host_->window(), 0, 0, {grip.x, grip.y - 3 * lh()});
  ASSERT_TRUE(bar->tracking());
  SetCapture(host_->window());
  EXPECT_FALSE(bar->tracking());
  ReleaseCapture();
  mouse(host_->window(), 2, 1, {grip.x, grip.y - 3 * lh()});
  RECT after{};
  GetWindowRect(pane_->hwnd(), &after);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  // BarHeight -1: as high as the system's sizing frame.
  Settings.Backlog.BarHeight = -1;
  pane_->applyViewSpacing();
  RECT barRect{};
  GetClientRect(bar->hwnd(), &barRect);
  EXPECT_EQ(barRect.bottom, GetSystemMetrics(SM_CYFRAME));
}

}  // namespace
}  // namespace panetest
