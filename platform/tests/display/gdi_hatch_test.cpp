// Hatch brushes: the lines in the brush's colour, the gaps left alone
// (TRANSPARENT) or in the background colour (OPAQUE).
#include <gtest/gtest.h>

#include "win.h"

namespace {

class GdiHatch : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    bitmap = CreateCompatibleBitmap(dc, 32, 32);
    oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The set of (x + y) or (x - y) remainders modulo 8 of the pixels in the
  // colour, within an 8 x 8 block at (8, 8).
  int diagonals(COLORREF colour, bool rising, int* others) {
    int seen = 0;
    *others = 0;
    for (int y = 8; y < 16; ++y) {
      for (int x = 8; x < 16; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        if (c == colour) {
          seen |= 1 << (((rising ? x + y : x - y) % 8 + 8) % 8);
        } else if (c != 0xFFFFFF && c != RGB(0, 0, 255)) {
          ++*others;
        }
      }
    }
    return seen;
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
};

TEST_F(GdiHatch, DiagonalLinesRunTheirWay) {
  const struct {
    int style;
    bool rising;  // lines up to the right: x + y stays the same along them
  } cases[] = {{HS_BDIAGONAL, true}, {HS_FDIAGONAL, false}};
  for (const auto& c : cases) {
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH hatch = CreateHatchBrush(c.style, RGB(255, 255, 0));
    ASSERT_NE(hatch, nullptr);
    SetBkMode(dc, TRANSPARENT);
    FillRect(dc, &all, hatch);
    int others = 0;
    const int lines = diagonals(RGB(255, 255, 0), c.rising, &others);
    EXPECT_EQ(others, 0) << c.style;
    // One diagonal of the eight, the rest white.
    EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(lines)), 1) << c.style << " " << lines;
    EXPECT_TRUE(DeleteObject(hatch));
  }
}

TEST_F(GdiHatch, GapsShowTheBackgroundOnlyWhenOpaque) {
  HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(255, 255, 0));
  HGDIOBJ old = SelectObject(dc, hatch);
  SetBkColor(dc, RGB(0, 0, 255));
  for (int mode : {TRANSPARENT, OPAQUE}) {
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, mode);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 0, 0, 32, 32);
    int white = 0;
    int blue = 0;
    for (int y = 8; y < 16; ++y) {
      for (int x = 8; x < 16; ++x) {
        white += GetPixel(dc, x, y) == 0xFFFFFF;
        blue += GetPixel(dc, x, y) == RGB(0, 0, 255);
      }
    }
    EXPECT_EQ(white > 0, mode == TRANSPARENT) << mode;
    EXPECT_EQ(blue > 0, mode == OPAQUE) << mode;
  }
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(hatch));
  EXPECT_EQ(CreateHatchBrush(9, 0), nullptr);
}

}  // namespace
