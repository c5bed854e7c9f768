// Every glyph inks only rows of its character cell (tmHeight rows from
// the cell's top), and a glyph that has ink in its face shows: the
// underscore, descenders, bars and brackets, full-width forms, in every
// mapped face, regular, bold and underlined, at the sizes the program uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "win.h"

namespace {

constexpr int kWidth = 112;
constexpr int kHeight = 100;
constexpr int kTop = 30;  // the cell's top in the bitmap
// Ink no darker than this grey (on white) is too faint to see.
constexpr int kFaint = 192;

struct Ink {
  int top = -1;     // first and last bitmap rows that are not white
  int bottom = -1;  // (-1: none)
  int darkest = 255;
};

class GdiTextCell : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
    ASSERT_NE(bitmap, nullptr);
    oldBitmap = SelectObject(dc, bitmap);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
  }
  void TearDown() override {
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // One character (CP932 bytes) drawn on white at the cell's top.
  Ink draw(const std::string& text) {
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOut(dc, 10, kTop, text.data(), static_cast<int>(text.size()));
    Ink ink;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        if (c == RGB(255, 255, 255)) continue;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
        const int grey = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
        if (grey < ink.darkest) ink.darkest = grey;
      }
    }
    return ink;
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
};

TEST_F(GdiTextCell, GlyphsInkOnlyTheirCellAndShow) {
  const char* faces[] = {"FixedSys", "ＭＳ 明朝", "ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝"};
  const LONG heights[] = {-12, -16, -24, 20};
  const char* characters[] = {"_", "g",  "j",  "p",  "q",  "y",  "|",  "(", "[",
                              "$", "｜", "＿", "（", "￣", "「", "日", "あ"};
  struct Style {
    const char* name;
    LONG weight;
    BYTE underline;
  };
  const Style styles[] = {{"regular", FW_NORMAL, 0}, {"bold", FW_BOLD, 0}, {"underlined", 0, 1}};
  for (const char* face : faces) {
    for (LONG height : heights) {
      for (const Style& style : styles) {
        LOGFONT lf{};
        lf.lfHeight = height;
        lf.lfWeight = style.weight;
        lf.lfUnderline = style.underline;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", Utf8ToCp932(face).c_str());
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        SCOPED_TRACE(std::string(face) + " " + std::to_string(height) + " " + style.name +
                     " tmHeight " + std::to_string(tm.tmHeight));
        if (height > 0) {
          EXPECT_LE(tm.tmHeight, height) << "a positive height is the cell";
        }
        for (const char* character : characters) {
          const Ink ink = draw(Utf8ToCp932(character));
          ASSERT_GE(ink.top, 0) << character << " draws nothing";
          EXPECT_LT(ink.darkest, kFaint) << character << " is too faint to see";
          EXPECT_GE(ink.top, kTop) << character << " inks above its cell";
          EXPECT_LT(ink.bottom, kTop + tm.tmHeight) << character << " inks below its cell";
        }
        SelectObject(dc, old);
        DeleteObject(font);
      }
    }
  }
}

// A cell of ExtTextOut clipped to the cell's rectangle, as the terminal
// draws its runs, keeps all of what the unclipped text inks.
TEST_F(GdiTextCell, ClippingToTheCellCutsNothing) {
  LOGFONT lf{};
  lf.lfHeight = -16;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "FixedSys");
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  const std::string text = "a_gjpqy|" + Utf8ToCp932("＿｜");
  std::vector<INT> advances(text.size(), tm.tmAveCharWidth);
  auto inkOf = [&](UINT options) {
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT cell{10, kTop, 10 + static_cast<LONG>(text.size()) * tm.tmAveCharWidth,
              kTop + tm.tmHeight};
    ExtTextOut(dc, 10, kTop, options, &cell, text.data(), static_cast<UINT>(text.size()),
               advances.data());
    std::vector<COLORREF> pixels;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels.push_back(GetPixel(dc, x, y));
    }
    return pixels;
  };
  const std::vector<COLORREF> free = inkOf(0);
  const std::vector<COLORREF> clipped = inkOf(ETO_CLIPPED);
  int differing = 0;
  for (size_t i = 0; i < free.size(); ++i) differing += free[i] != clipped[i] ? 1 : 0;
  EXPECT_EQ(differing, 0);
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace
