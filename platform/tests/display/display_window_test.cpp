// Window placement and visibility: message order of showing, moving and
// sizing, rectangles and coordinates, minimising and restoring, the
// size limits of WM_GETMINMAXINFO, activation and focus.
#include "display_test_support.h"

namespace {

using qor::test::makeWindow;
using qor::test::pumpPending;
using qor::test::Recorder;
using Log = std::vector<std::string>;

// Tests put their top-level windows in top and other, and TearDown destroys those even when an
// ASSERT ends a test early; child windows go with their parents. Most tests follow one pattern:
// create windows, call take() to throw away what creation logged, make one call, then compare
// take() with an exact list. A missing, extra or reordered message therefore fails the test,
// except for those listed in ignored.
class DisplayWindow : public ::testing::Test {
 protected:
  // Recorder is one object for the whole process, so names, log entries or a handler from another
  // test would leak in without this.
  void SetUp() override { Recorder::instance().reset(); }
  void TearDown() override {
    // An owned popup is destroyed together with its owner, so by the time the loop reaches other
    // the handle may already be dead. IsWindow covers that case and also the null handles of tests
    // that use one window or none.
    for (HWND w : {top, other}) {
      if (IsWindow(w)) DestroyWindow(w);
    }
    Recorder::instance().reset();
  }
  HWND top = nullptr;
  HWND other = nullptr;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(DisplayWindow, ShowingATopLevelWindowActivatesAndFocusesIt) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
  // The lists are compared exactly, so WM_NCACTIVATE has to be kept out of the log for the
  // expected sequence to match.
  Recorder::instance().ignored = {WM_NCACTIVATE};
  Recorder::instance().take();
  // ShowWindow returns whether the window was visible before the call, not whether the call
  // worked. Hence false here, true for the repeated show and the first hide, and false for hiding
  // a hidden window.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_EQ(Recorder::instance().take(), (Log{"top:SHOWWINDOW", "top:POSCHANGING", "top:POSCHANGED",
                                              "top:ACTIVATE", "top:SETFOCUS"}));
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
  EXPECT_TRUE(ShowWindow(top, SW_SHOW)) << "it was visible";
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_FALSE(ShowWindow(top, SW_HIDE));
}

TEST_F(DisplayWindow, MovingAndSizingReportThroughWindowPosChanged) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
  // The parent is never shown in this test; the child still gets its position messages.
  HWND child = makeWindow("child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 40, top, 3);
  Recorder::instance().take();
  // The position goes from 10,10 to 20,30 while the size stays 50 by 40, so WM_MOVE is expected
  // without WM_SIZE. The next call widens 50 to 70 at the same place and expects the reverse.
  MoveWindow(child, 20, 30, 50, 40, TRUE);
  EXPECT_EQ(Recorder::instance().take(),
            (Log{"child:POSCHANGING", "child:POSCHANGED", "child:MOVE"}));
  MoveWindow(child, 20, 30, 70, 40, TRUE);
  EXPECT_EQ(Recorder::instance().take(),
            (Log{"child:POSCHANGING", "child:POSCHANGED", "child:SIZE"}));
  // With SWP_NOMOVE and SWP_NOSIZE the numbers 1, 2, 3, 4 are ignored. The changing and changed
  // pair is still sent, but neither WM_MOVE nor WM_SIZE follows.
  SetWindowPos(child, nullptr, 1, 2, 3, 4, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Recorder::instance().take(), (Log{"child:POSCHANGING", "child:POSCHANGED"}));
  // A handler that answers WM_WINDOWPOSCHANGED itself gets no WM_SIZE.
  Recorder::instance().handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    // Returning true keeps the message from DefWindowProc, which is what turns WM_WINDOWPOSCHANGED
    // into WM_MOVE and WM_SIZE. The log still shows POSCHANGED because the procedure logs before
    // it asks the handler.
    return msg == WM_WINDOWPOSCHANGED;
  };
  // Position and size both change here, so without the handler both follow-up messages would be
  // due.
  MoveWindow(child, 0, 0, 10, 10, TRUE);
  EXPECT_EQ(Recorder::instance().take(), (Log{"child:POSCHANGING", "child:POSCHANGED"}));
  RECT r;
  // The child has no border, so its client width equals its window width. The 10 shows that the
  // new size took effect although no WM_SIZE was sent.
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 10);
}

TEST_F(DisplayWindow, RectanglesAndCoordinates) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 100, 50, 300, 200);
  // Created directly because makeWindow passes no extended style. The position 10,20 counts from
  // the parent's client corner, which the checks below put at the parent's window corner: 100 + 10
  // = 110 and 50 + 20 = 70.
  HWND child = CreateWindowEx(WS_EX_CLIENTEDGE, Recorder::className(), "c", WS_CHILD | WS_BORDER,
                              10, 20, 50, 40, top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  RECT r;
  ASSERT_TRUE(GetWindowRect(top, &r));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 250);
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 160);
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ(r.right, 50 - 6) << "a one-pixel border and a two-pixel edge on each side";
  EXPECT_EQ(r.bottom, 40 - 6);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  // The client area starts three pixels inside the child's frame: 110 + 3 = 113 and 70 + 3 = 73.
  // Relative to top at 100,50 that is 13,23, and the point 1,1 of the child maps to 14,24.
  EXPECT_EQ(p.x, 113);
  EXPECT_EQ(p.y, 73);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 13);
  EXPECT_EQ(p.y, 23);
  POINT q{1, 1};
  MapWindowPoints(child, top, &q, 1);
  EXPECT_EQ(q.x, 14);
  EXPECT_EQ(q.y, 24);
  // A handle that belongs to no window must give FALSE.
  EXPECT_FALSE(GetClientRect(reinterpret_cast<HWND>(0x7777), &r));
}

// A child with a dialog frame and no border: three pixels each side, a
// raised edge and the face colour inside it.
TEST_F(DisplayWindow, AChildsDialogFrameIsThreeRaisedPixels) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 100, 50, 300, 200);
  HWND child = CreateWindowEx(0, Recorder::className(), "c", WS_CHILD | WS_VISIBLE | WS_DLGFRAME,
                              10, 20, 50, 40, top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  RECT r;
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ(r.right, 50 - 6);
  EXPECT_EQ(r.bottom, 40 - 6);
  POINT p{0, 0};
  MapWindowPoints(child, top, &p, 1);
  EXPECT_EQ(p.x, 13);
  EXPECT_EQ(p.y, 23);
  // Pixels can be read once the window is shown and painted, so the order is show, update, pump,
  // then compare.
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);
  pumpPending();
  // Coordinates are those of top, where the child covers x 10 to 59 and y 20 to 59. Each ring of
  // the frame is sampled once per side: the outer one at 10, 20 and 59, the second at 11, 21 and
  // 58, the third at 12, 22 and 57. Light colours at the left and top with dark ones at the right
  // and bottom make the edge look raised.
  const struct {
    int x, y, colour;
  } rows[] = {
      {10, 30, COLOR_3DLIGHT},    {30, 20, COLOR_3DLIGHT},      {59, 30, COLOR_3DDKSHADOW},
      {30, 59, COLOR_3DDKSHADOW}, {11, 30, COLOR_BTNHIGHLIGHT}, {30, 21, COLOR_BTNHIGHLIGHT},
      {58, 30, COLOR_BTNSHADOW},  {30, 58, COLOR_BTNSHADOW},    {12, 30, COLOR_BTNFACE},
      {57, 30, COLOR_BTNFACE},    {30, 22, COLOR_BTNFACE},      {30, 57, COLOR_BTNFACE},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(WindowImagePixel(top, row.x, row.y), GetSysColor(row.colour))
        << row.x << "," << row.y;
  }
}

TEST_F(DisplayWindow, SizeLimitsOfMinMaxInfoHold) {
  // Installed before the window exists, so the limits also apply to any WM_GETMINMAXINFO sent
  // during creation. The initial 200 by 100 lies within them.
  Recorder::instance().handler = [](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
    if (msg != WM_GETMINMAXINFO) return false;
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMinTrackSize = {120, 80};
    info->ptMaxTrackSize = {400, 300};
    return true;
  };
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  // Both axes are below the minimum, so 50 by 50 becomes 120 by 80. The later 1000 by 1000 is cut
  // to 400 by 300.
  MoveWindow(top, 0, 0, 50, 50, TRUE);
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 80);
  MoveWindow(top, 0, 0, 1000, 1000, TRUE);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
}

TEST_F(DisplayWindow, MinimisingAndRestoring) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 30, 40, 200, 100);
  ShowWindow(top, SW_SHOW);
  Recorder::instance().take();
  std::vector<WPARAM> sizes;
  // Returning false lets default handling go on, so this handler just collects the WM_SIZE
  // reasons. The comparison below allows one message for each change of state.
  Recorder::instance().handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
    if (msg == WM_SIZE) sizes.push_back(wParam);
    return false;
  };
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(top));
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsIconic(top));
  EXPECT_EQ(sizes, (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED}));
  RECT r;
  // The rectangle from before minimising comes back: 30 to 30 + 200 = 230.
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right, 230);
  // The handler does not take WM_SYSCOMMAND, so DefWindowProc has to carry out the maximising.
  SendMessage(top, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(top));
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  ShowWindow(top, SW_RESTORE);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, 200);
  // Shown without activation, a minimised window comes back as it was.
  other = makeWindow("other", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50);
  ShowWindow(other, SW_SHOW);
  ShowWindow(top, SW_MINIMIZE);
  // Makes other the active window before top is restored, so the last check can tell whether
  // SW_SHOWNOACTIVATE took the activation away.
  ShowWindow(other, SW_SHOW);
  ShowWindow(top, SW_SHOWNOACTIVATE);
  EXPECT_FALSE(IsIconic(top));
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right, 230);
  EXPECT_NE(GetActiveWindow(), top);
}

TEST_F(DisplayWindow, FocusMovesWithKillAndSetFocus) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  HWND a = makeWindow("a", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, 1);
  HWND b = makeWindow("b", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top, 2);
  ShowWindow(top, SW_SHOW);
  Recorder::instance().ignored = {WM_NCACTIVATE};
  Recorder::instance().take();
  // SetFocus returns the previous holder of the focus, which is top because showing it gave it the
  // focus.
  EXPECT_EQ(SetFocus(a), top);
  EXPECT_EQ(Recorder::instance().take(), (Log{"top:KILLFOCUS", "a:SETFOCUS"}));
  EXPECT_EQ(SetFocus(a), a);
  EXPECT_TRUE(Recorder::instance().take().empty()) << "no messages for the window that has it";
  HWND killedFor = nullptr;
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
    // The wParam of WM_KILLFOCUS names the window about to receive the focus.
    if (msg == WM_KILLFOCUS && hwnd == a) killedFor = reinterpret_cast<HWND>(wParam);
    return false;
  };
  SetFocus(b);
  EXPECT_EQ(killedFor, b);
  EXPECT_EQ(GetFocus(), b);
  DestroyWindow(b);
  // Destroying the focused child leaves no window with the focus; it does not pass to the parent.
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(DisplayWindow, FocusInAnInactiveWindowActivatesItFirst) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  other = makeWindow("other", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  HWND child = makeWindow("child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, other, 1);
  ShowWindow(top, SW_SHOW);
  // SW_SHOWNA shows the window without activating it, so top stays active and SetFocus below has
  // an inactive window to deal with.
  ShowWindow(other, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), top);
  Recorder::instance().ignored = {WM_NCACTIVATE};
  Recorder::instance().take();
  SetFocus(child);
  // Activation comes first and gives the focus to other itself; then the requested focus moves on
  // to the child. That is why other gains and loses the focus in between.
  EXPECT_EQ(Recorder::instance().take(),
            (Log{"top:ACTIVATE", "other:ACTIVATE", "top:KILLFOCUS", "other:SETFOCUS",
                 "other:KILLFOCUS", "child:SETFOCUS"}));
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(GetFocus(), child);
  // Hiding the active window hands the activation on.
  ShowWindow(other, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), top);
}

TEST_F(DisplayWindow, OwnedPopupIsTheLastActivePopup) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  // For a WS_POPUP window the parent argument names the owner; the popup is not a child of top.
  other = makeWindow("popup", WS_POPUP | WS_CAPTION, 0, 0, 100, 50, top);
  ShowWindow(top, SW_SHOW);
  // With no popup activated yet, the owner itself is the answer, and it is again once the popup is
  // hidden.
  EXPECT_EQ(GetLastActivePopup(top), top);
  ShowWindow(other, SW_SHOW);
  EXPECT_EQ(GetLastActivePopup(top), other);
  ShowWindow(other, SW_HIDE);
  EXPECT_EQ(GetLastActivePopup(top), top);
}

TEST_F(DisplayWindow, VisibleAtCreationGetsASurfaceAtTheNextRead) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 120, 80);
  // No ShowWindow call is made; reading the queue is what brings the surface up.
  pumpPending();
  EXPECT_TRUE(HasShownSurface(top));
  ShowWindow(top, SW_HIDE);
  EXPECT_FALSE(HasShownSurface(top));
}

TEST_F(DisplayWindow, TopmostIsSetAndClearedThroughSetWindowPos) {
  top = makeWindow("top", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80);
  pumpPending();
  ASSERT_TRUE(HasShownSurface(top));
  // The cases run in order on one window, each starting from the state the last one left. HWND_TOP
  // after HWND_TOPMOST therefore checks that raising a window does not clear its topmost state.
  struct Case {
    HWND after;
    bool topmost;
  } cases[] = {{HWND_TOPMOST, true},
               {HWND_TOP, true},
               {HWND_NOTOPMOST, false},
               {HWND_TOPMOST, true},
               {HWND_NOTOPMOST, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(reinterpret_cast<intptr_t>(c.after));
    EXPECT_TRUE(SetWindowPos(top, c.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    // The style bit and the surface must agree after each step.
    EXPECT_EQ((GetWindowLongPtr(top, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.topmost);
    EXPECT_EQ(SurfaceStaysOnTop(top), c.topmost);
  }
  // SWP_NOZORDER leaves it as it is.
  SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  // The last case left the window not topmost, so a call that ignored SWP_NOZORDER would show up
  // here.
  EXPECT_FALSE(SurfaceStaysOnTop(top));
}

}  // namespace
