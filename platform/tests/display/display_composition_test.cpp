// The input method's composition: the cursor rectangle the toolkit is
// given is at the caret, in the caret owner's client coordinates, whichever
// window has the focus; a composition reaches the focus window as the IME
// messages with the text in its input context, and a window that leaves
// them to DefWindowProc gets the system's composition window where its
// context says, or at the caret.
#include <string>
#include <vector>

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

// The IME messages a window was sent, each with the composition its
// context held then: "START", "COMPOSITION <text> <cursor>", "END",
// "CHAR <byte>".
std::vector<std::string>* imeLog = nullptr;
bool logIme(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
  if (imeLog == nullptr) return false;
  switch (msg) {
    case WM_IME_STARTCOMPOSITION:
      imeLog->push_back("START");
      break;
    case WM_IME_COMPOSITION: {
      HIMC context = ImmGetContext(hwnd);
      const LONG length = ImmGetCompositionString(context, GCS_COMPSTR, nullptr, 0);
      std::string text(static_cast<size_t>(std::max<LONG>(length, 0)), '\0');
      ImmGetCompositionString(context, GCS_COMPSTR, text.data(), static_cast<DWORD>(text.size()));
      const LONG cursor = ImmGetCompositionString(context, GCS_CURSORPOS, nullptr, 0);
      ImmReleaseContext(hwnd, context);
      EXPECT_EQ(lParam & (GCS_COMPSTR | GCS_CURSORPOS), GCS_COMPSTR | GCS_CURSORPOS);
      imeLog->push_back("COMPOSITION " + Cp932ToUtf8(text) + " " + std::to_string(cursor));
      break;
    }
    case WM_IME_ENDCOMPOSITION:
      imeLog->push_back("END");
      break;
    case WM_CHAR:
      imeLog->push_back("CHAR " + std::to_string(wParam & 0xFF));
      break;
    default:
      break;
  }
  return false;  // on to DefWindowProc: the system's composition window
}

TEST_F(DisplayComposition, ComposedTextReachesTheFocusWindowAndShowsWhereItsContextSays) {
  std::vector<std::string> log;
  imeLog = &log;
  Recorder().handler = logIme;
  SetFocus(top);
  // The frame names a point in its client area, as a terminal puts the
  // composition at its cursor.
  HIMC context = ImmGetContext(child);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ImmGetContext(top), context) << "one context a thread";
  COMPOSITIONFORM form{};
  form.dwStyle = CFS_FORCE_POSITION;
  form.ptCurrentPos = {30, 40};
  ASSERT_TRUE(ImmSetCompositionWindow(context, &form));
  ImmReleaseContext(child, context);
  EXPECT_FALSE(ShownCompositionWindow(top, nullptr, nullptr));

  ASSERT_TRUE(SimulateComposition(top, "にほ", 2, ""));
  qor::test::pumpPending();
  ASSERT_TRUE(SimulateComposition(top, "日本", 1, ""));
  qor::test::pumpPending();
  RECT place{};
  std::string shown;
  ASSERT_TRUE(ShownCompositionWindow(top, &place, &shown));
  EXPECT_EQ(shown, "日本");
  const POINT expected = inSurface(top, 30, 40);
  EXPECT_EQ(place.left, expected.x);
  EXPECT_EQ(place.top, expected.y);
  EXPECT_GT(place.right - place.left, 2 * 8) << "wide enough for two full-width characters";
  EXPECT_GT(place.bottom - place.top, 12);
  qor::test::saveImageIfAsked(top);

  ASSERT_TRUE(SimulateComposition(top, "", 0, "日本"));
  qor::test::pumpPending();
  EXPECT_FALSE(ShownCompositionWindow(top, nullptr, nullptr)) << "gone with the commit";
  const std::string nihon = Utf8ToCp932("日本");
  std::vector<std::string> expectedLog = {"START", "COMPOSITION にほ 4", "COMPOSITION 日本 2"};
  for (char byte : nihon) {
    expectedLog.push_back("CHAR " + std::to_string(static_cast<unsigned char>(byte)));
  }
  expectedLog.push_back("END");
  EXPECT_EQ(log, expectedLog);
  imeLog = nullptr;
}

TEST_F(DisplayComposition, WithoutAPlaceTheCompositionWindowSitsAtTheCaretAndAnAbandonedOneGoes) {
  std::vector<std::string> log;
  imeLog = &log;
  Recorder().handler = logIme;
  SetFocus(top);
  HIMC context = ImmGetContext(top);
  COMPOSITIONFORM form{};
  form.dwStyle = CFS_DEFAULT;
  ASSERT_TRUE(ImmSetCompositionWindow(context, &form));
  ImmReleaseContext(top, context);
  ASSERT_TRUE(CreateCaret(child, nullptr, 2, 12));
  ASSERT_TRUE(SetCaretPos(11, 5));
  ASSERT_TRUE(SimulateComposition(top, "a", 1, ""));
  qor::test::pumpPending();
  RECT place{};
  ASSERT_TRUE(ShownCompositionWindow(top, &place, nullptr));
  const POINT expected = inSurface(child, 11, 5);
  EXPECT_EQ(place.left, expected.x);
  EXPECT_EQ(place.top, expected.y);
  ASSERT_TRUE(SimulateComposition(top, "", 0, ""));
  qor::test::pumpPending();
  EXPECT_FALSE(ShownCompositionWindow(top, nullptr, nullptr));
  EXPECT_EQ(log, (std::vector<std::string>{"START", "COMPOSITION a 1", "END"}));
  imeLog = nullptr;
}

}  // namespace
