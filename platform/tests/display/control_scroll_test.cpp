// The window's own scroll bars: the client area less the bands, the
// values and their limits, hiding and showing, and the WM_VSCROLL /
// WM_HSCROLL codes the mouse on a band sends.
#include <functional>
#include <thread>

#include "control_test_fixture.h"

namespace {

using qor::test::pumpPending;

// One scroll message as the window received it. The defaulted comparison lets a test match a whole
// vector, so order and number of messages are checked along with their contents.
struct Scroll {
  UINT message;
  int code;
  int position;
  bool operator==(const Scroll&) const = default;
};

// Lets a failed comparison print readable entries: a WM_VSCROLL with SB_THUMBTRACK, code 5, at
// position 46 prints as V5@46.
std::ostream& operator<<(std::ostream& out, const Scroll& s) {
  return out << (s.message == WM_VSCROLL ? "V" : "H") << s.code << "@" << s.position;
}

// Records what the window under test receives. Tests open a window with open(), act on it, and
// compare scrolls, sizes and clientPresses, clearing a record first where earlier messages would
// disturb the count.
class ControlScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::test::Recorder::instance().reset();
    qor::test::Recorder::instance().handler = [this](HWND hwnd, UINT msg, WPARAM wParam,
                                                     LPARAM lParam, LRESULT*) {
      // Child windows of the recorder's class reach this handler too. Messages sent while
      // makeWindow is still running are also passed over, because window does not hold the new
      // handle until it returns.
      if (hwnd != window) return false;
      if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        // HIWORD is unsigned; the cast to SHORT keeps a negative position negative.
        scrolls.push_back({msg, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))});
      }
      if (msg == WM_SIZE) sizes.push_back({LOWORD(lParam), HIWORD(lParam)});
      if (msg == WM_LBUTTONDOWN) ++clientPresses;
      return false;
    };
  }
  void TearDown() override {
    // A test may have destroyed its window already, or stopped before opening one.
    if (IsWindow(window)) DestroyWindow(window);
    qor::test::Recorder::instance().reset();
  }
  HWND open(DWORD style, int width = 300, int height = 200) {
    window = qor::test::makeWindow("scrolled", WS_OVERLAPPEDWINDOW | style, 0, 0, width, height);
    // Showing the window and pumping here gets the opening messages out of the way, so a test that
    // clears its records afterwards counts just its own changes.
    ShowWindow(window, SW_SHOW);
    pumpPending();
    return window;
  }
  static SIZE client(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return {r.right, r.bottom};
  }
  // A press and a release at window coordinates, then the pending messages. The clock moves on by
  // 1000 before the press so that separate clicks stay well apart. A failed ASSERT leaves this
  // helper, not the test that called it.
  void click(int x, int y) {
    ASSERT_TRUE(SimulateMouse(window, 1, 1, x, y, time += 1000));
    ASSERT_TRUE(SimulateMouse(window, 2, 1, x, y, time += 10));
    pumpPending();
  }

  HWND window = nullptr;
  std::vector<Scroll> scrolls;
  std::vector<SIZE> sizes;
  int clientPresses = 0;
  unsigned long time = 100000;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(ControlScroll, BandsTakeTheirWidthFromTheClientArea) {
  struct Case {
    DWORD style;
    LONG cx, cy;
  };
  // Each band costs 16 pixels in one direction: 300 - 16 = 284 across for the vertical bar, 200 -
  // 16 = 184 down for the horizontal one.
  for (Case c : {Case{0, 300, 200}, Case{WS_VSCROLL, 284, 200}, Case{WS_HSCROLL, 300, 184},
                 Case{WS_VSCROLL | WS_HSCROLL, 284, 184}}) {
    open(c.style);
    SIZE size = client(window);
    EXPECT_EQ(size.cx, c.cx) << std::hex << c.style;
    EXPECT_EQ(size.cy, c.cy) << std::hex << c.style;
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
    // open() overwrites the handle and TearDown destroys just the last one, so each window must go
    // before the next is opened.
    DestroyWindow(window);
  }
  // A child with a border: the band lies inside the border.
  open(0);
  HWND child = CreateWindowEx(0, qor::test::Recorder::className(), "",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 10, 10, 100, 80,
                              window, nullptr, nullptr, nullptr);
  SIZE size = client(child);
  // The border takes one pixel on either side and the band 16 more from the width, leaving 82 x
  // 78.
  EXPECT_EQ(size.cx, 100 - 2 - 16);
  EXPECT_EQ(size.cy, 80 - 2);
  POINT origin{0, 0};
  ClientToScreen(child, &origin);
  RECT r{};
  GetWindowRect(child, &r);
  EXPECT_EQ(origin.x - r.left, 1);
}

TEST_F(ControlScroll, ValuesStayInsideTheRangeAndPage) {
  open(WS_VSCROLL);
  int low = -1, high = -1;
  GetScrollRange(window, SB_VERT, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 100) << "the first range";
  // The highest position is nMax - nPage + 1, here 99 - 10 + 1 = 90, so the requested 95 is cut to
  // 90.
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
  EXPECT_EQ(SetScrollInfo(window, SB_VERT, &info, TRUE), 90) << "the last page starts at 90";
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &got));
  EXPECT_EQ(got.nMin, 0);
  EXPECT_EQ(got.nMax, 99);
  EXPECT_EQ(got.nPage, 10u);
  EXPECT_EQ(got.nPos, 90);
  EXPECT_EQ(got.nTrackPos, 90);
  // The return value is the position before the call, while -5 itself is raised to the minimum, 0.
  EXPECT_EQ(SetScrollPos(window, SB_VERT, -5, TRUE), 90) << "the previous position";
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 0);
  // With SIF_PAGE alone the range stays 0..99, which holds 100 positions, so a page of 500 is cut
  // to 100.
  info = {sizeof info, SIF_PAGE, 0, 0, 500, 0, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &got));
  EXPECT_EQ(got.nPage, 100u) << "a page is at most the range";
  // 7 names no bar, so the call must fail; asking for the position of the horizontal bar this
  // window lacks gives 0.
  EXPECT_FALSE(GetScrollInfo(window, 7, &got));
  EXPECT_EQ(GetScrollPos(window, SB_HORZ), 0);
}

TEST_F(ControlScroll, NothingToScrollHidesTheBarAndResizesTheClient) {
  open(WS_VSCROLL);
  // Drops the sizes from opening, so the counts below cover just the changes made here.
  sizes.clear();
  SetScrollRange(window, SB_VERT, 0, 0, TRUE);
  EXPECT_FALSE(GetWindowLong(window, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(client(window).cx, 300);
  EXPECT_EQ(sizes.size(), 1u) << "WM_SIZE for the wider client area";
  // A range of 50 positions with a page of 20 gives something to scroll again, which brings the
  // hidden bar back.
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 49, 20, 0, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  EXPECT_TRUE(GetWindowLong(window, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(client(window).cx, 284);
  // The page of 80 covers the whole range 0..49, which would hide the bar; SIF_DISABLENOSCROLL
  // keeps its band, so the client size does not change.
  info = {sizeof info, SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 80, 0, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  EXPECT_TRUE(GetWindowLong(window, GWL_STYLE) & WS_VSCROLL) << "disabled, not hidden";
  EXPECT_EQ(client(window).cx, 284);
  ShowScrollBar(window, SB_BOTH, TRUE);
  EXPECT_EQ(client(window).cy, 184);
  ShowScrollBar(window, SB_BOTH, FALSE);
  EXPECT_EQ(client(window).cx, 300);
  EXPECT_EQ(client(window).cy, 200);
  // One WM_SIZE each for hiding the bar, bringing it back, adding the horizontal one, and hiding
  // both together. Disabling the bar sent none.
  EXPECT_EQ(sizes.size(), 4u);
}

// Window 300 x 200 with a vertical bar at x 284..299: arrows at y 0..15
// and 184..199, the shaft between (168 pixels).  Range 0..100, page 20,
// position 40: the thumb is 33 pixels long at y 82..114.
TEST_F(ControlScroll, ClicksOnTheBandSendTheirCodes) {
  open(WS_VSCROLL);
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 40, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  struct Case {
    int y;
    int code;
  };
  // Rows 81 and 115 are the pixels just above and just below the thumb, so they pin down its ends
  // as well as the paging codes.
  for (Case c : {Case{8, SB_LINEUP}, Case{192, SB_LINEDOWN}, Case{30, SB_PAGEUP},
                 Case{81, SB_PAGEUP}, Case{115, SB_PAGEDOWN}, Case{170, SB_PAGEDOWN}}) {
    scrolls.clear();
    click(292, c.y);
    // The press sends the code and the release sends SB_ENDSCROLL. Neither carries a position, so
    // both record 0.
    EXPECT_EQ(scrolls,
              (std::vector<Scroll>{{WM_VSCROLL, c.code, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}))
        << "y " << c.y;
  }
  // No handler here sets a new position, so the thumb stayed at y 82..114 and the same rows were
  // valid for every case.
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 40) << "the window moves the bar, not the click";
  scrolls.clear();
  // A press in the client area must arrive as WM_LBUTTONDOWN. The count of 1 also shows that the
  // six presses on the band did not reach the window as client presses.
  click(100, 100);
  EXPECT_TRUE(scrolls.empty());
  EXPECT_EQ(clientPresses, 1);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlScroll, DraggingTheThumbTracksAndEndsWithItsPosition) {
  open(WS_VSCROLL);
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 40, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  // The thumb's free travel is 168 - 33 = 135 pixels for positions 0..81.
  SimulateMouse(window, 1, 1, 292, 90, time += 1000);
  // One pixel is worth 81 / 135 = 0.6 of a position. Moving 10 pixels from the press gives 40 + 6
  // = 46; at y 117 the 27 pixels give 56.2, reported as 56.
  SimulateMouse(window, 0, 0, 292, 100, time += 10);
  // Only x changes here, so the position is the same and no second SB_THUMBTRACK is expected.
  SimulateMouse(window, 0, 0, 293, 100, time += 10);  // the same position
  SimulateMouse(window, 0, 0, 250, 117, time += 10);  // off the band
  SimulateMouse(window, 2, 1, 250, 117, time += 10);
  pumpPending();
  EXPECT_EQ(scrolls, (std::vector<Scroll>{{WM_VSCROLL, SB_THUMBTRACK, 46},
                                          {WM_VSCROLL, SB_THUMBTRACK, 56},
                                          {WM_VSCROLL, SB_THUMBPOSITION, 56},
                                          {WM_VSCROLL, SB_ENDSCROLL, 0}}));
  EXPECT_EQ(clientPresses, 0) << "the bar kept the mouse";
  scrolls.clear();
  // The window never took over the dragged position, so the thumb is back at 40 and y 90 hits it
  // again.
  SimulateMouse(window, 1, 1, 292, 90, time += 1000);
  // 90 pixels up is more than the thumb's distance from the shaft's top, so the position stops at
  // 0.
  SimulateMouse(window, 0, 0, 292, 0, time += 10);  // far above: the top
  SimulateMouse(window, 2, 1, 292, 0, time += 10);
  pumpPending();
  EXPECT_EQ(scrolls, (std::vector<Scroll>{{WM_VSCROLL, SB_THUMBTRACK, 0},
                                          {WM_VSCROLL, SB_THUMBPOSITION, 0},
                                          {WM_VSCROLL, SB_ENDSCROLL, 0}}));
}

TEST_F(ControlScroll, HorizontalBarAndDisabledBar) {
  open(WS_HSCROLL);
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 9, 5, 0, 0};
  SetScrollInfo(window, SB_HORZ, &info, TRUE);
  // Without a vertical bar the horizontal band spans the full width: the left arrow is x 0..15,
  // the right one x 284..299, both at y 184..199.
  click(295, 192);  // right arrow
  click(5, 192);    // left arrow
  EXPECT_EQ(scrolls, (std::vector<Scroll>{{WM_HSCROLL, SB_LINERIGHT, 0},
                                          {WM_HSCROLL, SB_ENDSCROLL, 0},
                                          {WM_HSCROLL, SB_LINELEFT, 0},
                                          {WM_HSCROLL, SB_ENDSCROLL, 0}}));
  scrolls.clear();
  EXPECT_TRUE(EnableScrollBar(window, SB_HORZ, ESB_DISABLE_BOTH));
  EXPECT_FALSE(EnableScrollBar(window, SB_HORZ, ESB_DISABLE_BOTH)) << "nothing changed";
  click(295, 192);
  EXPECT_TRUE(scrolls.empty());
  // Going from both arrows disabled to just the right one enables the left again, so of the next
  // two clicks only the second sends codes.
  EXPECT_TRUE(EnableScrollBar(window, SB_HORZ, ESB_DISABLE_RIGHT));
  click(295, 192);
  click(5, 192);
  EXPECT_EQ(scrolls,
            (std::vector<Scroll>{{WM_HSCROLL, SB_LINELEFT, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}));
}

TEST_F(ControlScroll, BandsArePaintedWithArrowsAndThumb) {
  open(WS_VSCROLL);
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 40, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  pumpPending();
  // Counts nearly black pixels over the band's full width of 16, in rows [top, bottom).
  auto dark = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 284; x < 300; ++x) {
        COLORREF c = WindowImagePixel(window, x, y);
        if (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80) ++n;
      }
    }
    return n;
  };
  EXPECT_GT(dark(3, 13), 5) << "the up arrow's mark";
  EXPECT_GT(dark(187, 197), 5) << "the down arrow's mark";
  // Counts pure white pixels, leaving out two columns at either side of the band so that its edges
  // do not count.
  auto light = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 286; x < 298; ++x)
        n += WindowImagePixel(window, x, y) == RGB(255, 255, 255) ? 1 : 0;
    }
    return n;
  };
  // 60 rows of 12 pixels make 720, about half of them white through the dithering, so 100 is a
  // loose lower limit.
  EXPECT_GT(light(20, 80), 100) << "the dithered shaft above the thumb";
  EXPECT_GT(light(117, 180), 100) << "and below it";
  // The thumb covers y 82..114; rows 84..111 keep clear of its own light and dark edges.
  EXPECT_EQ(light(84, 112), 0) << "the thumb";
  EXPECT_EQ(WindowImagePixel(window, 100, 100), RGB(255, 255, 255)) << "the client area";
  qor::test::saveImageIfAsked(window);
}

// The shaft is the scroll-bar colour dithered with the highlight: every
// other pixel from the window image's corner, (x + y) odd, in both bands.
TEST_F(ControlScroll, ShaftIsDitheredPixelByPixel) {
  open(WS_VSCROLL | WS_HSCROLL);
  // The thumbs far from the bands' starts.
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 80, 0};
  // With both bands the vertical shaft is 184 - 32 = 152 pixels long and its thumb starts near y
  // 136, well past the rows 20..59 tested below.
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  SetScrollInfo(window, SB_HORZ, &info, TRUE);
  pumpPending();
  const COLORREF bar = GetSysColor(COLOR_SCROLLBAR);
  const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  // If the two colours were equal, any pattern would pass and the pixel test would show nothing.
  ASSERT_NE(bar, highlight);
  // The client area's place in the window's image.
  RECT outer{};
  GetWindowRect(window, &outer);
  POINT corner{0, 0};
  ClientToScreen(window, &corner);
  // Image coordinates count from the window's corner, so the difference of the two screen
  // positions gives the client area's offset in the image.
  const int left = corner.x - outer.left, top = corner.y - outer.top;
  const SIZE inner = client(window);
  struct Area {
    const char* name;
    int left, top, right, bottom;  // inside the shaft, clear of arrows and thumb
  };
  const Area areas[] = {{"vertical", left + inner.cx, top + 20, left + inner.cx + 16, top + 60},
                        {"horizontal", left + 20, top + inner.cy, left + 60, top + inner.cy + 16}};
  for (const Area& a : areas) {
    SCOPED_TRACE(a.name);
    int wrong = 0;
    for (int y = a.top; y < a.bottom; ++y) {
      for (int x = a.left; x < a.right; ++x) {
        // The parity is taken in image coordinates, not from the band's own corner, so both bands
        // must share one pattern.
        const COLORREF expected = (x + y) % 2 == 1 ? bar : highlight;
        // Every mismatch is counted but only the first three are reported, which keeps a wholly
        // wrong band from flooding the output.
        if (WindowImagePixel(window, x, y) != expected && ++wrong <= 3) {
          ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace

namespace {

TEST_F(ControlScroll, ListBoxBarFollowsItsRows) {
  open(0);
  HWND list =
      CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL,
                     10, 10, 150, 102, window, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  // WS_HSCROLL was asked for, yet the full height inside the border, 102 - 2 = 100, is left to the
  // rows.
  EXPECT_EQ(client(list).cy, 100) << "no horizontal bar";
  for (const char* r : {"a", "b", "c"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL) << "all rows fit: no bar";
  EXPECT_EQ(client(list).cx, 148);
  for (int i = 0; i < 30; ++i) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
  EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(client(list).cx, 148 - 16);
  int h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  // The row height is asked for rather than fixed; the division drops a partly visible last row
  // from the page.
  int page = 100 / h;
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(list, SB_VERT, &info);
  // There are 3 + 30 = 33 rows, so the last index is 32 and the last page starts at row 33 - page.
  EXPECT_EQ(info.nMax, 32);
  EXPECT_EQ(static_cast<int>(info.nPage), page);
  SendMessage(list, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 33 - page);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 33 - page);
  SendMessage(list, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 32 - page);
  // Back to the first row, so that one click on the down arrow must give top index 1.
  SendMessage(list, WM_VSCROLL, SB_TOP, 0);
  pumpPending();
  // The click goes through the outer window, so it uses that window's coordinates: list offset 10,
  // border 1, then 8 pixels into the band at x 151, and y 103, 8 pixels above the band's end.
  click(10 + 1 + 132 + 8, 10 + 1 + 100 - 8);  // the band's down arrow
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
}

}  // namespace

namespace {

// A worker thread (a file loader) may set the bar: the window hears of the
// new client size by a posted WM_SIZE, and the bar is drawn by its thread.
TEST_F(ControlScroll, AnotherThreadSetsTheBar) {
  open(WS_VSCROLL);
  sizes.clear();
  // join() makes sure the call has finished before the checks. The style has changed by then, but
  // the size message waits until this thread pumps.
  std::thread([&] { SetScrollRange(window, SB_VERT, 0, 0, TRUE); }).join();
  EXPECT_FALSE(GetWindowLong(window, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(sizes.empty()) << "posted, not sent";
  pumpPending();
  // ASSERT rather than EXPECT, because the next line reads element 0.
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].cx, 300);
  std::thread([&] {
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 50, 0};
    SetScrollInfo(window, SB_VERT, &info, TRUE);
  }).join();
  pumpPending();
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[1].cx, 284);
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 50);
  // At position 50 the thumb lay around the middle of the shaft. At position 0 it begins at y 16,
  // right below the arrow, so it covers the tested pixel at y 20.
  std::thread([&] { SetScrollPos(window, SB_VERT, 0, TRUE); }).join();
  pumpPending();
  EXPECT_EQ(WindowImagePixel(window, 292, 20), GetSysColor(COLOR_3DFACE))
      << "the thumb drawn at the top";
}

}  // namespace

namespace {

// A bar is drawn again only when it would look different: a value that
// moves the thumb by less than a pixel, or no value at all, leaves its
// pixels alone; a value set without a redraw is drawn by the next redraw.
// A sibling window above stains the band so that a drawing shows.
TEST_F(ControlScroll, OnlyAChangeThatShowsDrawsTheBarAgain) {
  open(0);
  // The first child lies above the second.
  HWND stain = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 140, 40, 30, 40, window,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(stain, nullptr);
  HWND list =
      qor::test::makeWindow("list", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 150, 102, window);
  ASSERT_NE(list, nullptr);
  pumpPending();
  const COLORREF red = RGB(255, 0, 0);
  const POINT inBand{152, 60};  // window coordinates, on the band's shaft
  struct Case {
    const char* what;
    std::function<void()> change;
    bool drawn;
  };
  // Sets range, page and position in one call; redraw decides whether the bar may be drawn at
  // once.
  auto setAll = [&](int max, int page, int pos, BOOL redraw) {
    SCROLLINFO info{
        sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, max, static_cast<UINT>(page), pos, 0};
    SetScrollInfo(list, SB_VERT, &info, redraw);
  };
  // The shaft is 102 - 32 = 70 pixels for some 9980 positions, so one step moves the thumb by less
  // than a hundredth of a pixel, while 5000 puts it near the middle.
  const std::vector<Case> cases = {
      {"the same values again", [&] { setAll(9999, 20, 40, TRUE); }, false},
      {"the same position again", [&] { SetScrollPos(list, SB_VERT, 40, TRUE); }, false},
      {"a step under a pixel", [&] { SetScrollPos(list, SB_VERT, 41, TRUE); }, false},
      {"a longer range moving nothing", [&] { setAll(9998, 20, 40, TRUE); }, false},
      {"the thumb moved", [&] { SetScrollPos(list, SB_VERT, 5000, TRUE); }, true},
      {"a page that lengthens the thumb", [&] { setAll(9999, 5000, 40, TRUE); }, true},
      {"moved without a redraw", [&] { SetScrollPos(list, SB_VERT, 5000, FALSE); }, false},
      {"then the same values redrawn",
       [&] {
         // The first call leaves the drawn bar behind its values. The second changes no value but
         // must still draw, so comparing values alone would not be enough.
         SetScrollPos(list, SB_VERT, 5000, FALSE);
         SetScrollPos(list, SB_VERT, 5000, TRUE);
       },
       true},
      {"disabled", [&] { EnableScrollBar(list, SB_VERT, ESB_DISABLE_BOTH); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bar is put back to the same state before it is stained, because these calls may draw and
    // would wipe the stain.
    EnableScrollBar(list, SB_VERT, ESB_ENABLE_BOTH);
    setAll(9999, 20, 40, TRUE);
    HDC dc = GetDC(stain);
    HBRUSH brush = CreateSolidBrush(red);
    RECT all{0, 0, 30, 40};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(stain, dc);
    // Without this check a stain that failed to appear would be taken for a redrawn bar.
    ASSERT_EQ(WindowImagePixel(window, inBand.x, inBand.y), red) << "the stain lies on the band";
    c.change();
    // The pixel is read with no pumping in between, so a drawing has to happen within the call
    // itself.
    EXPECT_EQ(WindowImagePixel(window, inBand.x, inBand.y) != red, c.drawn);
    // x 165 is still inside the stain but past the band's last column, 159, so it shows a drawing
    // that spills over.
    EXPECT_EQ(WindowImagePixel(window, 165, 60), red) << "beside the band: never drawn";
  }
}

}  // namespace
