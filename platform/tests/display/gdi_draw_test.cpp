// Drawing into memory contexts: rectangles, lines, inversion, block
// transfers, palettes, objects and their selection, fonts and text
// metrics of the mapped faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "win.h"
#include "win/gdi_polyline.h"

namespace {

class GdiDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    bitmap = CreateCompatibleBitmap(dc, 40, 30);
    ASSERT_NE(bitmap, nullptr);
    oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, 40, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The pixels of one row as characters: '#' black, '.' white, '?' other.
  std::string row(int y, int from = 0, int to = 40) {
    std::string out;
    for (int x = from; x < to; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      out += c == 0 ? '#' : c == 0xFFFFFF ? '.' : '?';
    }
    return out;
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
};

TEST_F(GdiDraw, RectanglesCoverLeftToRightMinusOne) {
  RECT r{2, 1, 6, 3};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(row(0, 0, 8), "........");
  EXPECT_EQ(row(1, 0, 8), "..####..");
  EXPECT_EQ(row(2, 0, 8), "..####..");
  EXPECT_EQ(row(3, 0, 8), "........");
  // Outline with the pen, inside filled with the brush.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(dc, red);
  Rectangle(dc, 10, 10, 15, 14);
  EXPECT_EQ(row(10, 9, 16), ".#####.");
  EXPECT_EQ(row(11, 9, 16), ".#???#.");
  EXPECT_EQ(row(13, 9, 16), ".#####.");
  EXPECT_EQ(row(14, 9, 16), ".......");
  EXPECT_EQ(GetPixel(dc, 12, 12), RGB(255, 0, 0));
  SelectObject(dc, oldBrush);
  EXPECT_TRUE(DeleteObject(red));
  // An empty or inverted rectangle draws nothing.
  RECT empty{20, 20, 20, 25};
  FillRect(dc, &empty, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(row(21, 18, 22), "....");
}

TEST_F(GdiDraw, LinesLeaveOutTheirLastPoint) {
  MoveToEx(dc, 1, 5, nullptr);
  LineTo(dc, 6, 5);
  EXPECT_EQ(row(5, 0, 8), ".#####..");
  LineTo(dc, 6, 8);  // down from the end of the first
  EXPECT_EQ(GetPixel(dc, 6, 5), 0u);
  EXPECT_EQ(GetPixel(dc, 6, 7), 0u);
  EXPECT_EQ(GetPixel(dc, 6, 8), 0xFFFFFFu);
  POINT previous;
  MoveToEx(dc, 0, 0, &previous);
  EXPECT_EQ(previous.x, 6);
  EXPECT_EQ(previous.y, 8);
  SelectObject(dc, GetStockObject(NULL_PEN));
  LineTo(dc, 10, 0);
  EXPECT_EQ(row(0, 0, 10), "..........");
}

// Several polylines in one call draw what each drawn alone draws (each
// leaving out its last point, none joined to the next); a polyline of
// fewer than two points fails the call and draws nothing.
TEST_F(GdiDraw, PolyPolylinesDrawAsTheirPolylinesApart) {
  const POINT points[] = {{1, 2}, {6, 2}, {6, 6}, {10, 1}, {10, 4}, {14, 4}, {20, 9}, {24, 9}};
  const DWORD counts[] = {3, 3, 2};
  std::vector<std::string> apart;
  Polyline(dc, points, 3);
  Polyline(dc, points + 3, 3);
  Polyline(dc, points + 6, 2);
  for (int y = 0; y < 12; ++y) apart.push_back(row(y));
  RECT all{0, 0, 40, 30};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(PolyPolyline(dc, points, counts, 3));
  for (int y = 0; y < 12; ++y) EXPECT_EQ(row(y), apart[static_cast<size_t>(y)]) << "row " << y;
  EXPECT_EQ(row(2, 0, 8), ".######.");
  EXPECT_EQ(GetPixel(dc, 6, 6), 0xFFFFFFu);  // the first one's last point
  EXPECT_EQ(GetPixel(dc, 8, 4), 0xFFFFFFu);  // nothing from (6, 6) to (10, 1)
  EXPECT_EQ(row(9, 19, 25), ".####.");
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const DWORD tooShort[] = {3, 1};
  EXPECT_FALSE(PolyPolyline(dc, points, tooShort, 2));
  EXPECT_EQ(row(2, 0, 8), "........");
}

// A picture: a fresh 64x40 white bitmap in a memory context of its own.
struct Picture {
  Picture() {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 64, 40);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, 64, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Picture() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  std::vector<COLORREF> pixels() const {
    std::vector<COLORREF> all;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 64; ++x) all.push_back(GetPixel(dc, x, y));
    }
    return all;
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

// Slanted, level and upright lines mixed, crossing one another, with thin,
// dotted and wide pens: PolyPolyline sets the pixels that drawing each
// line alone with LineTo sets.
TEST(GdiPolyPolyline, MixedLinesDrawAsEachLineAlone) {
  // The marks of a tab (a right arrow) and of a line end (a return arrow),
  // a zigzag over them both, a polyline ending where it started, then
  // single lines at 45 degrees every way, one of a single step.
  const POINT points[] = {{6, 8},   {9, 11},  {6, 14},  {9, 11},  {1, 11},  {20, 4},  {20, 12},
                          {12, 12}, {15, 9},  {12, 12}, {15, 15}, {0, 0},   {30, 30}, {40, 2},
                          {50, 30}, {60, 5},  {45, 20}, {55, 20}, {55, 35}, {45, 20}, {32, 20},
                          {40, 28}, {31, 20}, {24, 27}, {32, 19}, {26, 13}, {33, 19}, {37, 15},
                          {10, 30}, {11, 31}, {3, 38},  {1, 36}};
  const DWORD counts[] = {5, 6, 5, 4, 2, 2, 2, 2, 2, 2};
  struct {
    int style;
    int width;
    COLORREF colour;
  } pens[] = {{PS_SOLID, 1, RGB(0, 200, 0)},
              {PS_SOLID, 0, RGB(200, 200, 0)},
              {PS_DOT, 1, RGB(0, 0, 0)},
              {PS_DASH, 1, RGB(10, 20, 30)},
              {PS_SOLID, 3, RGB(0, 0, 200)}};
  for (const auto& p : pens) {
    Picture together, apart;
    HPEN pen = CreatePen(p.style, p.width, p.colour);
    HGDIOBJ old1 = SelectObject(together.dc, pen);
    ASSERT_TRUE(PolyPolyline(together.dc, points, counts, std::size(counts)));
    SelectObject(together.dc, old1);
    HGDIOBJ old2 = SelectObject(apart.dc, pen);
    const POINT* line = points;
    for (DWORD count : counts) {
      for (DWORD i = 1; i < count; ++i) {
        MoveToEx(apart.dc, line[i - 1].x, line[i - 1].y, nullptr);
        LineTo(apart.dc, line[i].x, line[i].y);
      }
      line += count;
    }
    SelectObject(apart.dc, old2);
    DeleteObject(pen);
    const std::vector<COLORREF> got = together.pixels();
    EXPECT_EQ(got, apart.pixels()) << "pen style " << p.style << " width " << p.width;
    EXPECT_GT(std::count(got.begin(), got.end(), p.colour), 40) << "pen style " << p.style;
  }
}

TEST_F(GdiDraw, InvertingTwiceRestores) {
  RECT r{0, 0, 4, 1};
  InvertRect(dc, &r);
  EXPECT_EQ(row(0, 0, 6), "####..");
  InvertRect(dc, &r);
  EXPECT_EQ(row(0, 0, 6), "......");
}

TEST_F(GdiDraw, BlockTransfersCopyAndCombine) {
  HDC source = CreateCompatibleDC(dc);
  HBITMAP pattern = CreateCompatibleBitmap(dc, 4, 1);
  HGDIOBJ old = SelectObject(source, pattern);
  RECT left{0, 0, 2, 1};
  RECT all{0, 0, 4, 1};
  FillRect(source, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FillRect(source, &left, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // ##..
  BitBlt(dc, 0, 0, 4, 1, source, 0, 0, SRCCOPY);
  EXPECT_EQ(row(0, 0, 5), "##...");
  BitBlt(dc, 1, 0, 4, 1, source, 0, 0, SRCINVERT);  // black keeps, white inverts
  EXPECT_EQ(row(0, 0, 6), "##.##.");
  BitBlt(dc, 0, 2, 4, 1, source, 0, 0, NOTSRCCOPY);
  EXPECT_EQ(row(2, 0, 5), "..##.");
  StretchBlt(dc, 0, 4, 8, 1, source, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(row(4, 0, 9), "####.....");
  PatBlt(dc, 0, 6, 3, 1, BLACKNESS);
  EXPECT_EQ(row(6, 0, 4), "###.");
  SelectObject(source, old);
  DeleteObject(pattern);
  DeleteDC(source);
}

TEST_F(GdiDraw, PaletteIndexesTakeTheSelectedPalette) {
  struct {
    WORD version, count;
    PALETTEENTRY entries[3];
  } logical{0x300, 3, {{0, 0, 0, 0}, {10, 20, 30, 0}, {200, 100, 50, 0}}};
  HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
  ASSERT_NE(palette, nullptr);
  HPALETTE old = SelectPalette(dc, palette, TRUE);
  EXPECT_EQ(RealizePalette(dc), 3u);
  SetPixel(dc, 0, 0, PALETTEINDEX(2));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(200, 100, 50));
  SetPixel(dc, 1, 0, PALETTEINDEX(9));  // beyond the palette
  EXPECT_EQ(GetPixel(dc, 1, 0), 0u);
  EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(12, 19, 33)), 1u);
  EXPECT_FALSE(DeleteObject(palette)) << "still selected";
  SelectPalette(dc, old, TRUE);
  EXPECT_EQ(GetObjectType(palette), 0u) << "went once deselected";
}

TEST_F(GdiDraw, ObjectsAndStockObjects) {
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(GetStockObject(NULL_PEN)), static_cast<DWORD>(OBJ_PEN));
  EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetStockObject(-1), nullptr);
  EXPECT_EQ(GetStockObject(99), nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 40);
  EXPECT_EQ(info.bmHeight, 30);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 10), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 100000, 10), nullptr);
  EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
  // System colour brushes fill with their colour.
  RECT r{0, 0, 1, 1};
  FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOWTEXT + 1));
  EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_WINDOWTEXT));
}

HFONT makeFont(LONG height, BYTE charSet, const std::string& faceUtf8) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfCharSet = charSet;
  std::string face = Utf8ToCp932(faceUtf8);
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
  return CreateFontIndirect(&lf);
}

TEST_F(GdiDraw, JapaneseFacesKeepFullWidthAtTwoCells) {
  struct {
    const char* face;
    LONG height;
    LONG cellWidth;
  } cases[] = {{"FixedSys", -16, 8},
               {"ＭＳ ゴシック", -16, 8},
               {"unknown face", -20, 10},
               {"ＭＳ 明朝", -16, 8}};
  for (const auto& c : cases) {
    HFONT font = makeFont(c.height, SHIFTJIS_CHARSET, c.face);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmAveCharWidth, c.cellWidth) << c.face;
    EXPECT_GE(tm.tmHeight, -c.height) << c.face;
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << c.face << " is fixed pitch";
    SIZE half{}, full{};
    std::string wide = Utf8ToCp932("日本語");
    ASSERT_TRUE(GetTextExtentPoint32(dc, "abc", 3, &half));
    ASSERT_TRUE(GetTextExtentPoint32(dc, wide.data(), static_cast<int>(wide.size()), &full));
    EXPECT_EQ(half.cx, 3 * c.cellWidth) << c.face;
    EXPECT_EQ(full.cx, 6 * c.cellWidth) << c.face;
    EXPECT_EQ(full.cy, tm.tmHeight);
    SelectObject(dc, old);
    DeleteObject(font);
  }
}

TEST_F(GdiDraw, CellHeightsAndFontRecords) {
  HFONT font = makeFont(20, SHIFTJIS_CHARSET, "FixedSys");
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // A positive height is the cell height: the largest cell, glyphs' ink
  // included, that is not taller.
  EXPECT_LE(tm.tmHeight, 20);
  EXPECT_GE(tm.tmHeight, 17);
  char face[LF_FACESIZE];
  EXPECT_EQ(GetTextFace(dc, sizeof face, face), 8);
  EXPECT_STREQ(face, "FixedSys");
  LOGFONT back{};
  ASSERT_EQ(GetObject(font, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, 20);
  SelectObject(dc, old);
  DeleteObject(font);
}

TEST_F(GdiDraw, OpaqueTextFillsItsCellAndOptionsFillTheRectangle) {
  HFONT font = makeFont(-16, SHIFTJIS_CHARSET, "FixedSys");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkColor(dc, RGB(0, 0, 0));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, OPAQUE);
  TextOut(dc, 0, 0, " ", 1);  // a blank: only the background
  EXPECT_EQ(row(0, 0, 10), "########..");
  SetBkMode(dc, TRANSPARENT);
  RECT r{20, 20, 30, 22};
  ExtTextOut(dc, 20, 20, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  EXPECT_EQ(row(21, 18, 32), "..##########..");
  SelectObject(dc, old);
  DeleteObject(font);
}

TEST_F(GdiDraw, DrawTextMeasuresWrapsAndAligns) {
  HFONT font = makeFont(-16, SHIFTJIS_CHARSET, "FixedSys");
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  struct {
    std::string text;
    UINT format;
    LONG width;  // of the rectangle given
    LONG expectWidth;
    int expectLines;
  } cases[] = {
      {"abc", DT_SINGLELINE, 100, 24, 1},
      {"&File", DT_SINGLELINE, 100, 32, 1},
      {"&File", DT_SINGLELINE | DT_NOPREFIX, 100, 40, 1},
      {"a&&b", 0, 100, 24, 1},
      {"one\ntwo three", 0, 100, 72, 2},
      {"aaaa bbbb", DT_WORDBREAK, 40, 32, 2},
      {Utf8ToCp932("日本語の文"), DT_WORDBREAK, 32, 32, 3},
  };
  for (const auto& c : cases) {
    RECT r{0, 0, c.width, 0};
    int height = DrawText(dc, c.text.c_str(), -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(r.right, c.expectWidth) << c.text;
    EXPECT_EQ(height, c.expectLines * tm.tmHeight) << c.text;
  }
  // Centred in its rectangle, and clipped to it.
  SetBkMode(dc, TRANSPARENT);
  RECT box{0, 0, 40, 16};
  DrawText(dc, "\x81\xA1", -1, &box, DT_SINGLELINE | DT_CENTER);  // a black square
  EXPECT_EQ(GetPixel(dc, 19, 8), 0u) << "the square sits in the middle";
  EXPECT_EQ(GetPixel(dc, 2, 8), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 37, 8), 0xFFFFFFu);
  SelectObject(dc, old);
  DeleteObject(font);
}

// Strings drawn by one PolyTextOut look as drawn one by one by ExtTextOut:
// opaque and clipped rectangles, a clip kept for the next string with the
// same rectangle and dropped for one without, given advances and the
// font's own, double-byte characters, both background modes; a bad call
// draws nothing.
TEST(GdiPolyTextOut, DrawsWhatExtTextOutDrawsStringByString) {
  const std::string mixed = Utf8ToCp932("ab日本c");
  const std::string kana = Utf8ToCp932("ｶﾀ\tx");
  INT eights[16];
  for (INT& a : eights) a = 8;
  INT sevens[16];
  for (INT& a : sevens) a = 7;
  const POLYTEXT texts[] = {
      // Clipped to a rectangle that cuts the text, twice the same one.
      {2, 0, static_cast<UINT>(mixed.size()), mixed.data(), ETO_CLIPPED, {0, 0, 30, 12}, eights},
      {-3, 4, static_cast<UINT>(kana.size()), kana.data(), ETO_CLIPPED, {0, 0, 30, 12}, sevens},
      // Another clip, with the rectangle filled first.
      {34, 2, 3, "xyz", ETO_CLIPPED | ETO_OPAQUE, {36, 4, 60, 14}, nullptr},
      // No clip after the clipped ones: drawn whole.
      {0, 18, static_cast<UINT>(mixed.size()), mixed.data(), 0, {0, 0, 1, 1}, eights},
      // Only the rectangle filled.
      {0, 0, 0, nullptr, ETO_OPAQUE, {50, 30, 60, 38}, nullptr},
      {40, 22, 2, "QW", ETO_CLIPPED, {40, 24, 64, 40}, nullptr},
  };
  for (int mode : {TRANSPARENT, OPAQUE}) {
    Picture together, apart;
    HFONT font = makeFont(-16, SHIFTJIS_CHARSET, "FixedSys");
    for (HDC dc : {together.dc, apart.dc}) {
      SelectObject(dc, font);
      SetTextColor(dc, RGB(200, 0, 0));
      SetBkColor(dc, RGB(0, 0, 160));
      SetBkMode(dc, mode);
    }
    ASSERT_TRUE(PolyTextOut(together.dc, texts, static_cast<int>(std::size(texts))));
    for (const POLYTEXT& t : texts) {
      ExtTextOut(apart.dc, t.x, t.y, t.uiFlags, &t.rcl, t.lpstr, t.n, t.pdx);
    }
    const std::vector<COLORREF> got = together.pixels();
    EXPECT_EQ(got, apart.pixels()) << "background mode " << mode;
    EXPECT_GT(std::count(got.begin(), got.end(), RGB(200, 0, 0)), 40) << "mode " << mode;
    // The string after the clipped ones reaches below their rectangle.
    bool inked = false;
    for (int y = 20; y < 34; ++y) {
      for (int x = 0; x < 30; ++x) inked = inked || GetPixel(together.dc, x, y) == RGB(200, 0, 0);
    }
    EXPECT_TRUE(inked) << "mode " << mode;
    SelectObject(together.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(apart.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
  Picture blank;
  const std::vector<COLORREF> white = blank.pixels();
  POLYTEXT missing[] = {texts[2], texts[0]};
  missing[1].lpstr = nullptr;
  EXPECT_FALSE(PolyTextOut(blank.dc, missing, 2));
  EXPECT_FALSE(PolyTextOut(blank.dc, texts, -1));
  EXPECT_FALSE(PolyTextOut(nullptr, texts, 1));
  EXPECT_EQ(blank.pixels(), white) << "a failed call draws nothing";
  EXPECT_TRUE(PolyTextOut(blank.dc, nullptr, 0));
}

}  // namespace
