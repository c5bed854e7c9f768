// Invalidation and painting: WM_PAINT with its update rectangle, erasing,
// validation, UpdateWindow, children drawing into their top-level window's
// image, and a window with Japanese text saved as PNG and checked pixel by
// pixel.
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <vector>

#include "display_test_support.h"
#include "win/gdi_polyline.h"

namespace {

using qor::test::makeWindow;
using qor::test::pumpPending;
using qor::test::Recorder;

// Each test creates its own window and stores it in top, so that TearDown can destroy it and its
// children with it. A handler that a test leaves installed is still there when TearDown destroys
// the window, after the locals it captured by reference are gone. The handlers here therefore
// return before touching captured locals unless the message is WM_PAINT.
class DisplayPaint : public ::testing::Test {
 protected:
  void SetUp() override { Recorder::instance().reset(); }
  void TearDown() override {
    // The window goes before the recorder is reset, so messages sent during destruction do not
    // stay in the log for the next test. The check covers a test that stopped before it made a
    // window.
    if (IsWindow(top)) DestroyWindow(top);
    Recorder::instance().reset();
  }
  HWND top = nullptr;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

// Counts dark pixels of the window image within a rectangle.
int darkPixels(HWND hwnd, int left, int top, int right, int bottom) {
  int n = 0;
  // The right and bottom edges are exclusive, as in a RECT.
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      COLORREF c = WindowImagePixel(hwnd, x, y);
      // Dark means all three channels are below 128, so the lighter edge pixels of smoothed glyphs
      // do not count.
      if (c != 0xFFFFFFFF && GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128) ++n;
    }
  }
  return n;
}

TEST_F(DisplayPaint, ShowingPaintsOnceWithTheBackgroundErased) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100);
  ShowWindow(top, SW_SHOW);
  // Drops what creating and showing the window logged, leaving only what the pump delivers.
  Recorder::instance().take();
  pumpPending();
  // PAINT comes first because the erase message is sent from inside BeginPaint, while WM_PAINT is
  // already being handled.
  EXPECT_EQ(Recorder::instance().take(), (std::vector<std::string>{"top:PAINT", "top:ERASEBKGND"}));
  // An area left invalid would bring another WM_PAINT here.
  pumpPending();
  EXPECT_TRUE(Recorder::instance().take().empty()) << "the default handling validated";
}

TEST_F(DisplayPaint, UpdateRectangleIsTheUnionOfInvalidations) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  pumpPending();
  std::vector<RECT> painted;
  std::vector<BOOL> erase;
  // Returning true keeps WM_PAINT from the default handling, so the BeginPaint here is the one
  // that takes and validates the update area.
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    painted.push_back(ps.rcPaint);
    erase.push_back(ps.fErase);
    EndPaint(hwnd, &ps);
    return true;
  };
  // The bounding union is left min(10, 50) = 10, top min(10, 5) = 5, right max(20, 60) = 60 and
  // bottom max(20, 15) = 20, which mixes edges of both rectangles.
  RECT a{10, 10, 20, 20}, b{50, 5, 60, 15};
  InvalidateRect(top, &a, FALSE);
  InvalidateRect(top, &b, FALSE);
  RECT update;
  // FALSE asks without erasing, and the area stays invalid for the pump below.
  EXPECT_TRUE(GetUpdateRect(top, &update, FALSE));
  pumpPending();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].left, 10);
  EXPECT_EQ(painted[0].top, 5);
  EXPECT_EQ(painted[0].right, 60);
  EXPECT_EQ(painted[0].bottom, 20);
  // Neither invalidation asked for an erase; a single TRUE among them would have set the flag.
  EXPECT_EQ(erase[0], FALSE);
  EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));
  // Parts outside the client area are dropped; a validated area is not painted.
  RECT outside{300, 300, 400, 400};
  InvalidateRect(top, &outside, TRUE);
  InvalidateRect(top, &a, TRUE);
  ValidateRect(top, &a);
  pumpPending();
  EXPECT_EQ(painted.size(), 1u);
}

TEST_F(DisplayPaint, UpdateWindowPaintsAtOnceAndHiddenWindowsNever) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  HWND child = makeWindow("child", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, top, 5);
  // Erasing is left out of the log so that the expected lists hold paints alone.
  Recorder::instance().ignored = {WM_ERASEBKGND};
  Recorder::instance().take();
  InvalidateRect(child, nullptr, TRUE);
  // The child has WS_VISIBLE itself but is not visible while its parent is hidden, so neither this
  // call nor the pump may paint it.
  UpdateWindow(child);
  pumpPending();
  EXPECT_TRUE(Recorder::instance().take().empty()) << "its parent is hidden";
  ShowWindow(top, SW_SHOWNA);
  Recorder::instance().take();
  // UpdateWindow sends WM_PAINT directly instead of waiting for the queue. The parent's own paint
  // stays pending until the pump, which must not paint the child a second time.
  UpdateWindow(child);
  EXPECT_EQ(Recorder::instance().take(), (std::vector<std::string>{"child:PAINT"}));
  pumpPending();
  EXPECT_EQ(Recorder::instance().take(), (std::vector<std::string>{"top:PAINT"}));
}

TEST_F(DisplayPaint, ChildrenPaintInsideTheirOwnAreaAndParentsAroundThem) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 100, 60);
  HWND child = makeWindow("child", WS_CHILD | WS_VISIBLE, 20, 10, 30, 20, top, 5);
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT all{-50, -50, 500, 500};  // more than the client area: clipped
    HBRUSH brush = CreateSolidBrush(hwnd == child ? RGB(255, 0, 0) : RGB(0, 0, 255));
    FillRect(hdc, &all, brush);
    EndPaint(hwnd, &ps);
    DeleteObject(brush);
    return true;
  };
  ShowWindow(top, SW_SHOW);
  pumpPending();
  EXPECT_EQ(WindowImagePixel(top, 5, 5), RGB(0, 0, 255));
  // The child covers x 20 to 49 and y 10 to 29. These checks take its first and last pixels, then
  // the neighbours just right of and just below the last one.
  EXPECT_EQ(WindowImagePixel(top, 20, 10), RGB(255, 0, 0));
  EXPECT_EQ(WindowImagePixel(top, 49, 29), RGB(255, 0, 0));
  EXPECT_EQ(WindowImagePixel(top, 50, 29), RGB(0, 0, 255));
  EXPECT_EQ(WindowImagePixel(top, 49, 30), RGB(0, 0, 255));
  // The parent repainting everything leaves the child's pixels alone.
  InvalidateRect(top, nullptr, FALSE);
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_PAINT || hwnd != top) return false;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    // Black differs from both earlier colours, so a black pixel proves that this repaint reached
    // it and a red one that it was kept out.
    FillRect(hdc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(hwnd, &ps);
    return true;
  };
  pumpPending();
  EXPECT_EQ(WindowImagePixel(top, 5, 5), RGB(0, 0, 0));
  EXPECT_EQ(WindowImagePixel(top, 30, 20), RGB(255, 0, 0));
  // Moving the child away uncovers the parent and repaints the child.
  MoveWindow(child, 60, 30, 30, 20, TRUE);
  std::vector<std::string> order;
  pumpPending();
  // This point lay in the child's old place, so only the parent's repaint can have turned it from
  // red to black.
  EXPECT_EQ(WindowImagePixel(top, 30, 20), RGB(0, 0, 0));
}

// Lines drawn through a window's context with PolyPolyline set the pixels
// LineTo sets line by line, in the window's place in its top-level image,
// and none in a child over it.
TEST_F(DisplayPaint, PolyPolylinesInAWindowKeepOutOfItsChildren) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 100, 60);
  makeWindow("child", WS_CHILD | WS_VISIBLE, 20, 10, 30, 20, top, 5);
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    // White parent, red child: the pixel checks at the end tell the child's area by its red.
    HBRUSH brush = CreateSolidBrush(hwnd == top ? RGB(255, 255, 255) : RGB(255, 0, 0));
    FillRect(hdc, &ps.rcPaint, brush);
    EndPaint(hwnd, &ps);
    DeleteObject(brush);
    return true;
  };
  ShowWindow(top, SW_SHOW);
  pumpPending();
  // Level, upright and slanted lines, across the child and past the edge.
  const POINT points[] = {{5, 5},   {60, 5}, {60, 40}, {10, 40},  {0, 30},  {30, 0},  {45, 15},
                          {15, 45}, {70, 2}, {25, 25}, {110, 25}, {40, 25}, {25, 12}, {25, 50}};
  static_assert(std::size(points) == 14);
  // The counts cut the points into five separate lines and must add up to their number: 5 + 3 + 2
  // + 2 + 2 = 14.
  const DWORD counts[] = {5, 3, 2, 2, 2};
  // Reads 120 by 80, more than the 100 by 60 window, so that reads past its edges are compared
  // too.
  auto image = [&] {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 120; ++x) pixels.push_back(WindowImagePixel(top, x, y));
    }
    return pixels;
  };
  const std::vector<COLORREF> before = image();
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 128, 0));
  HDC dc = GetDC(top);
  HGDIOBJ old = SelectObject(dc, pen);
  ASSERT_TRUE(PolyPolyline(dc, points, counts, std::size(counts)));
  const std::vector<COLORREF> together = image();
  // Repaints over the lines so that the second drawing starts from the same image; without that
  // the comparison below would prove nothing.
  InvalidateRect(top, nullptr, TRUE);
  pumpPending();
  ASSERT_EQ(image(), before);
  const POINT* line = points;
  for (DWORD count : counts) {
    // A line of n points has n - 1 segments, and none joins one line to the next. LineTo leaves
    // its end point unset, and the following segment sets it as its start.
    for (DWORD i = 1; i < count; ++i) {
      MoveToEx(dc, line[i - 1].x, line[i - 1].y, nullptr);
      LineTo(dc, line[i].x, line[i].y);
    }
    line += count;
  }
  EXPECT_EQ(together, image());
  SelectObject(dc, old);
  ReleaseDC(top, dc);
  DeleteObject(pen);
  int green = 0;
  for (size_t n = 0; n < before.size(); ++n) {
    // Red in the image taken before drawing marks the child's pixels.
    if (before[n] == RGB(255, 0, 0)) {
      EXPECT_EQ(together[n], RGB(255, 0, 0)) << "pixel " << n;
    }
    if (together[n] == RGB(0, 128, 0)) ++green;
  }
  // Two drawings that set nothing would also compare equal, so a fair number of line pixels is
  // required.
  EXPECT_GT(green, 100);
}

// The window of the screenshot: a line of Japanese text in the gothic face
// with fixed cell advances, a line of Latin text.
struct TextWindow {
  static constexpr int kCell = 8;
  static void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    LOGFONT lf{};
    // A negative height asks for the character height, without internal leading: 16 pixels, or two
    // cells.
    lf.lfHeight = -16;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::string face = Utf8ToCp932("ＭＳ ゴシック");
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    std::string text = Utf8ToCp932("日本語テキスト");
    // There is one advance for each CP932 byte, not for each character: seven double-byte
    // characters are 14 bytes, and each character moves on by 8 + 8 = 16 pixels.
    std::vector<INT> advances(text.size(), kCell);
    ExtTextOut(hdc, 0, 0, 0, nullptr, text.data(), static_cast<UINT>(text.size()), advances.data());
    TextOut(hdc, 0, 20, "Terminal", 8);
    // A font must not be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(hdc, old);
    DeleteObject(font);
    EndPaint(hwnd, &ps);
  }
};

TEST_F(DisplayPaint, JapaneseTextRendersIntoTheSavedImage) {
  Recorder::instance().handler = [](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_PAINT) return false;
    TextWindow::paint(hwnd);
    return true;
  };
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 60);
  ShowWindow(top, SW_SHOW);
  pumpPending();
  EXPECT_TRUE(HasShownSurface(top));
  qor::test::saveImageIfAsked(top);
  // The process id in the name keeps test processes running side by side from sharing a file.
  auto path =
      std::filesystem::temp_directory_path() / ("qor-display-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(SaveWindowImage(top, path.string()));
  QImage image(QString::fromStdString(path.string()));
  // The image is already in memory; removing the file before the check cleans up even if loading
  // failed.
  std::filesystem::remove(path);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 200);
  EXPECT_EQ(image.height(), 60);
  // Uses the same threshold as darkPixels, so the two counts can be compared at the end.
  auto dark = [&](int left, int top_, int right, int bottom) {
    int n = 0;
    for (int y = top_; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        QRgb p = image.pixel(x, y);
        if (qRed(p) < 128 && qGreen(p) < 128 && qBlue(p) < 128) ++n;
      }
    }
    return n;
  };
  // Each of the seven double-byte characters fills its two cells.
  for (int i = 0; i < 7; ++i) {
    // Character 2, for example, is looked for in x 32 to 47.
    EXPECT_GT(dark(i * 16, 0, i * 16 + 16, 16), 8) << "character " << i;
  }
  // The text ends at 7 * 16 = 112, and row 18 is still above the Latin line, which starts at 20.
  EXPECT_EQ(dark(7 * 16, 0, 200, 18), 0) << "nothing after the text";
  EXPECT_GT(dark(0, 20, 8 * 8, 36), 20) << "the Latin line";
  EXPECT_EQ(dark(0, 38, 200, 60), 0) << "below the text";
  EXPECT_EQ(darkPixels(top, 0, 0, 200, 60), dark(0, 0, 200, 60)) << "the file holds the image";
}

TEST_F(DisplayPaint, ScrollingMovesPixelsAndInvalidatesWhatItUncovers) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 40, 40);
  ShowWindow(top, SW_SHOW);
  pumpPending();
  HDC hdc = GetDC(top);
  RECT band{0, 30, 40, 40};
  FillRect(hdc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(top, hdc);
  std::vector<RECT> painted;
  // Installed after the first paint, so painted records only what the scroll invalidates.
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    painted.push_back(ps.rcPaint);
    EndPaint(hwnd, &ps);
    return true;
  };
  // Moves everything up by 10: the black band goes from rows 30 to 39 to rows 20 to 29, and rows
  // 30 to 39 are uncovered. The pixels are checked before pumping, as the move itself does not
  // wait for a paint.
  ScrollWindow(top, 0, -10, nullptr, nullptr);
  EXPECT_EQ(WindowImagePixel(top, 5, 25), RGB(0, 0, 0)) << "the band moved up";
  EXPECT_EQ(WindowImagePixel(top, 5, 15), RGB(255, 255, 255));
  pumpPending();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].top, 30);
  EXPECT_EQ(painted[0].bottom, 40);
}

TEST_F(DisplayPaint, TheCaretInvertsItsBlockAndHidesWhilePainting) {
  top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 40, 40);
  ShowWindow(top, SW_SHOW);
  pumpPending();
  ASSERT_TRUE(CreateCaret(top, nullptr, 2, 10));
  SetCaretPos(4, 4);
  EXPECT_EQ(WindowImagePixel(top, 4, 4), RGB(255, 255, 255)) << "a new caret is hidden";
  ShowCaret(top);
  EXPECT_EQ(WindowImagePixel(top, 4, 4), RGB(0, 0, 0));
  // The caret is 2 wide from x 4, so it covers columns 4 and 5 and leaves 6 alone.
  EXPECT_EQ(WindowImagePixel(top, 6, 4), RGB(255, 255, 255));
  // Starts black so that the white expected below can only come from the handler.
  COLORREF during = 0;
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    during = WindowImagePixel(hwnd, 4, 4);
    EndPaint(hwnd, &ps);
    return true;
  };
  // Without an erase, the white seen during the paint comes from the caret being taken off and not
  // from a fresh background.
  InvalidateRect(top, nullptr, FALSE);
  pumpPending();
  EXPECT_EQ(during, RGB(255, 255, 255));
  EXPECT_EQ(WindowImagePixel(top, 4, 4), RGB(0, 0, 0)) << "shown again after the paint";
  // Moving a shown caret restores the old block and inverts the new one at once, without a paint.
  SetCaretPos(10, 4);
  EXPECT_EQ(WindowImagePixel(top, 4, 4), RGB(255, 255, 255));
  EXPECT_EQ(WindowImagePixel(top, 10, 4), RGB(0, 0, 0));
  // Two hides need two shows; after the first show the caret is still hidden.
  HideCaret(top);
  HideCaret(top);
  ShowCaret(top);
  EXPECT_EQ(WindowImagePixel(top, 10, 4), RGB(255, 255, 255)) << "hiding nests";
  ShowCaret(top);
  EXPECT_EQ(WindowImagePixel(top, 10, 4), RGB(0, 0, 0));
  POINT at;
  EXPECT_TRUE(GetCaretPos(&at));
  EXPECT_EQ(at.x, 10);
  // Destroying a shown caret also gives back the pixels it had inverted.
  DestroyCaret();
  EXPECT_EQ(WindowImagePixel(top, 10, 4), RGB(255, 255, 255));
  EXPECT_FALSE(GetCaretPos(&at));
}

}  // namespace
