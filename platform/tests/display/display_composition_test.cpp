// The input method's composition window: it is placed at the caret, in the
// caret owner's client coordinates, whichever window has the focus.
#include "display_test_support.h"

namespace {

using qor::test::makeWindow;

class DisplayComposition : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder().reset();
    top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 240, 140);
    child = makeWindow("child", WS_CHILD | WS_VISIBLE, 50, 20, 120, 80, top, 7);
    ShowWindow(top, SW_SHOW);
  }
  void TearDown() override {
    DestroyCaret();
    if (IsWindow(top)) DestroyWindow(top);
    Recorder().reset();
  }
  static qor::test::Recorder& Recorder() { return qor::test::Recorder::instance(); }
  // The top-level surface's coordinates of a point of hwnd's client area.
  POINT inSurface(HWND hwnd, int x, int y) const {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    return POINT{p.x - origin.x, p.y - origin.y};
  }
  HWND top = nullptr;
  HWND child = nullptr;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(DisplayComposition, PlacedAtTheCaretOfItsOwnerWhereverTheFocusIs) {
  struct Case {
    const char* name;
    bool focusOnChild;
    bool caretInChild;
  };
  const Case cases[] = {
      {"focus on the frame, caret in the pane", false, true},
      {"focus and caret in the pane", true, true},
      {"focus on the pane, caret in the frame", true, false},
      {"focus and caret in the frame", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND owner = c.caretInChild ? child : top;
    SetFocus(c.focusOnChild ? child : top);
    ASSERT_TRUE(CreateCaret(owner, nullptr, 2, 12));
    ASSERT_TRUE(SetCaretPos(7, 3));
    RECT r{};
    ASSERT_TRUE(QueryCompositionRect(top, &r));
    const POINT expected = inSurface(owner, 7, 3);
    EXPECT_EQ(r.left, expected.x);
    EXPECT_EQ(r.top, expected.y);
    DestroyCaret();
  }
}

TEST_F(DisplayComposition, WithoutACaretItSitsAtTheFocusWindowsOrigin) {
  SetFocus(child);
  RECT r{};
  ASSERT_TRUE(QueryCompositionRect(top, &r));
  const POINT expected = inSurface(child, 0, 0);
  EXPECT_EQ(r.left, expected.x);
  EXPECT_EQ(r.top, expected.y);
}

}  // namespace
