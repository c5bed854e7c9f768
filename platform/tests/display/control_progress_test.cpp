// The progress bar: range, position and step by messages, the drawn bar;
// and a picture of a window with a scroll bar, a combo box and a progress
// bar together.
#include "control_test_fixture.h"

namespace {

using qor::test::pumpPending;

class ControlProgress : public qor::test::ControlTest {
 protected:
  void onParentMessage(UINT, WPARAM, LPARAM) override {}
  // The bar is a child of parent, so destroying parent in TearDown destroys it too. The check is
  // EXPECT rather than ASSERT because ASSERT returns without a value and this method must return a
  // handle.
  HWND bar(DWORD style, int x, int y, int w, int h) {
    HWND b = CreateWindowEx(0, PROGRESS_CLASS, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                            parent, nullptr, nullptr, nullptr);
    EXPECT_NE(b, nullptr);
    return b;
  }
  // The share of highlighted pixels along a line of the parent's image.
  double filled(int x0, int x1, int y) {
    // Counts exact matches of the highlight colour in [x0, x1) on row y. x1 must be greater than
    // x0, since their difference is the divisor.
    int n = 0;
    for (int x = x0; x < x1; ++x)
      n += WindowImagePixel(parent, x, y) == GetSysColor(COLOR_HIGHLIGHT) ? 1 : 0;
    return static_cast<double>(n) / (x1 - x0);
  }
};

TEST_F(ControlProgress, MessagesKeepThePositionInTheRange) {
  HWND b = bar(0, 10, 10, 200, 20);
  struct Step {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    int pos;
  };
  // The steps share one bar, so each starts from the position the one before it left. The range
  // begins as 0..100 with a step of 10. Stepping 30 from 80 gives 110, which wraps to 10, whereas
  // PBM_DELTAPOS and PBM_SETPOS stop at the limits. The new range 10..20 lifts position 0 to 10,
  // and the old range comes back packed in one value.
  for (Step s :
       {Step{PBM_GETPOS, 0, 0, 0, 0}, Step{PBM_SETPOS, 40, 0, 0, 40},
        Step{PBM_STEPIT, 0, 0, 40, 50}, Step{PBM_SETSTEP, 30, 0, 10, 50},
        Step{PBM_STEPIT, 0, 0, 50, 80}, Step{PBM_STEPIT, 0, 0, 80, 10},
        Step{PBM_DELTAPOS, 500, 0, 10, 100}, Step{PBM_SETPOS, static_cast<WPARAM>(-3), 0, 100, 0},
        Step{PBM_SETRANGE, 0, MAKELPARAM(10, 20), MAKELONG(0, 100), 10},
        Step{PBM_GETRANGE, TRUE, 0, 10, 10}, Step{PBM_GETRANGE, FALSE, 0, 20, 10},
        Step{PBM_SETRANGE32, 0, 1000, MAKELONG(10, 20), 10}, Step{PBM_SETPOS, 700, 0, 10, 700}}) {
    EXPECT_EQ(SendMessage(b, s.msg, s.wParam, s.lParam), s.result) << std::hex << s.msg;
    EXPECT_EQ(SendMessage(b, PBM_GETPOS, 0, 0), s.pos) << std::hex << s.msg;
  }
  PBRANGE range{};
  SendMessage(b, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 1000);
}

TEST_F(ControlProgress, TheBarShowsThePositionsShare) {
  HWND smooth = bar(PBS_SMOOTH, 10, 10, 204, 20);
  HWND blocks = bar(0, 10, 40, 204, 20);
  SendMessage(smooth, PBM_SETPOS, 25, 0);
  SendMessage(blocks, PBM_SETPOS, 75, 0);
  ShowWindow(parent, SW_SHOW);
  pumpPending();
  // Columns 12..211 are the 204 pixel bar less 2 pixels at either end, so position 25 should fill
  // about 50 of these 200.
  EXPECT_NEAR(filled(12, 212, 20), 0.25, 0.02);
  EXPECT_GT(filled(12, 212, 50), 0.55) << "blocks with gaps up to three quarters";
  EXPECT_LT(filled(12, 212, 50), 0.76);
  // Three quarters of the 200 pixels end at x 162; starting at 170 leaves some room after the last
  // block.
  EXPECT_EQ(filled(170, 212, 50), 0.0);
  SendMessage(smooth, PBM_SETPOS, 100, 0);
  pumpPending();
  EXPECT_NEAR(filled(12, 212, 20), 1.0, 0.01);
}

// A window with its own scroll bar, a drop-down list and a progress bar,
// saved as a picture when QOR_TEST_PNG_DIR is set.
TEST(ControlPicture, ScrollBarComboAndProgressBar) {
  // A plain TEST has no fixture, so the time limit is set here and the window is destroyed at the
  // end of the body.
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
  HWND window = qor::test::makeWindow("picture", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, 0, 320, 200);
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 25, 30, 0};
  SetScrollInfo(window, SB_VERT, &info, FALSE);
  // For a drop-down combo box the height of 120 includes the list that opens below it.
  HWND combo =
      CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 20,
                     20, 160, 120, window, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  for (const char* r : {"9600", "19200", "38400", "57600"})
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
  SendMessage(combo, CB_SETCURSEL, 2, 0);
  HWND progress = CreateWindowEx(0, PROGRESS_CLASS, "", WS_CHILD | WS_VISIBLE, 20, 150, 260, 18,
                                 window, nullptr, nullptr, nullptr);
  SendMessage(progress, PBM_SETPOS, 60, 0);
  ShowWindow(window, SW_SHOW);
  pumpPending();
  // The band takes the right 16 of 320 columns, x 304..319, and its up arrow the top 16 rows.
  EXPECT_EQ(WindowImagePixel(window, 310, 8) != RGB(255, 255, 255), true)
      << "the bar's arrow button";
  EXPECT_EQ(WindowImagePixel(window, 22, 158), GetSysColor(COLOR_HIGHLIGHT))
      << "the progress bar's first block";
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  pumpPending();
  qor::test::saveImageIfAsked(window);
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
  DestroyWindow(window);
}

}  // namespace
