// StretchDIBits: device-independent bitmaps of each bit count drawn into a
// memory context, with the source part counted from the bottom row, with
// stretching and mirroring, and combined with the ground by the raster
// operations that draw a picture through its mask.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win.h"

namespace {

// A bitmap header with its colour table and its pixel rows.
struct Dib {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
  const BITMAPINFO* header() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// A 4 x 2 image: top row red, green, blue, white; bottom row black, grey,
// yellow, cyan, stored at `bitCount` bits (palette indexes for 8 bits and
// fewer; 1 bit: the top row all white, the bottom all black).
Dib makeDib(int bitCount, bool topDown = false) {
  const uint32_t top[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const uint32_t bottom[4] = {0x000000, 0x808080, 0xFFFF00, 0x00FFFF};
  Dib d;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 4;
  h.biHeight = topDown ? -2 : 2;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biCompression = bitCount == 16 ? BI_BITFIELDS : BI_RGB;
  std::vector<uint32_t> palette;
  if (bitCount == 1) {
    palette = {0x000000, 0xFFFFFF};
  } else if (bitCount <= 8) {
    palette = {top[0], top[1], top[2], top[3], bottom[0], bottom[1], bottom[2], bottom[3]};
    h.biClrUsed = 8;
  }
  d.info.resize(sizeof h);
  std::memcpy(d.info.data(), &h, sizeof h);
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) d.info.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  if (bitCount == 16) put32(0xF800), put32(0x07E0), put32(0x001F);
  for (uint32_t c : palette) put32(c);
  size_t stride = ((4 * static_cast<size_t>(bitCount) + 31) / 32) * 4;
  auto rowOf = [&](const uint32_t* colours, int first) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < 4; ++x) {
      uint32_t c = colours[x];
      switch (bitCount) {
        case 1:
          if (first == 0) row[0] |= static_cast<uint8_t>(0x80 >> x);
          break;
        case 4:
          row[x / 2] |= static_cast<uint8_t>((first + x) << (x % 2 ? 0 : 4));
          break;
        case 8:
          row[x] = static_cast<uint8_t>(first + x);
          break;
        case 16: {
          uint16_t p = static_cast<uint16_t>(((c >> 19) << 11) | (((c >> 10) & 0x3F) << 5) |
                                             ((c >> 3) & 0x1F));
          row[2 * x] = static_cast<uint8_t>(p), row[2 * x + 1] = static_cast<uint8_t>(p >> 8);
          break;
        }
        default:
          for (int i = 0; i < bitCount / 8 && i < 3; ++i)
            row[x * bitCount / 8 + i] = static_cast<uint8_t>(c >> (8 * i));
          break;
      }
    }
    d.bits.insert(d.bits.end(), row.begin(), row.end());
  };
  if (topDown) {
    rowOf(top, 0), rowOf(bottom, 4);
  } else {
    rowOf(bottom, 4), rowOf(top, 0);
  }
  return d;
}

class GdiDib : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    bitmap = CreateCompatibleBitmap(dc, 16, 8);
    oldBitmap = SelectObject(dc, bitmap);
    ground(RGB(0x11, 0x22, 0x44));
  }
  void TearDown() override {
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void ground(COLORREF colour) {
    RECT all{0, 0, 16, 8};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  // Pixels as 0xRRGGBB.
  uint32_t at(int x, int y) {
    COLORREF c = GetPixel(dc, x, y);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  std::vector<uint32_t> row(int y, int from, int to) {
    std::vector<uint32_t> out;
    for (int x = from; x < to; ++x) out.push_back(at(x, y));
    return out;
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
};

TEST_F(GdiDib, EachBitCountDrawsItsColoursBottomUpAndTopDown) {
  const std::vector<uint32_t> top = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const std::vector<uint32_t> bottom = {0x000000, 0x808080, 0xFFFF00, 0x00FFFF};
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    for (bool topDown : {false, true}) {
      ground(RGB(0x11, 0x22, 0x44));
      Dib d = makeDib(bits, topDown);
      EXPECT_EQ(StretchDIBits(dc, 1, 1, 4, 2, 0, 0, 4, 2, d.bits.data(), d.header(), DIB_RGB_COLORS,
                              SRCCOPY),
                2)
          << bits;
      if (bits == 1) {
        EXPECT_EQ(row(1, 1, 5), std::vector<uint32_t>(4, 0xFFFFFF)) << topDown;
        EXPECT_EQ(row(2, 1, 5), std::vector<uint32_t>(4, 0)) << topDown;
      } else if (bits == 16) {
        // Five and six bits widened by repeating their top bits.
        EXPECT_EQ(row(1, 1, 5), top) << topDown;
        EXPECT_EQ(row(2, 1, 5), (std::vector<uint32_t>{0, 0x848284, 0xFFFF00, 0x00FFFF}))
            << topDown;
      } else {
        EXPECT_EQ(row(1, 1, 5), top) << bits << " " << topDown;
        EXPECT_EQ(row(2, 1, 5), bottom) << bits << " " << topDown;
      }
      EXPECT_EQ(at(0, 1), 0x112244u) << "outside the target rectangle";
      EXPECT_EQ(at(5, 2), 0x112244u);
    }
  }
}

TEST_F(GdiDib, SourcePartCountsFromTheBottomAndStretchesAndMirrors) {
  Dib d = makeDib(24);
  // The bottom row of a bottom-up bitmap is source row 0.
  StretchDIBits(dc, 0, 0, 2, 1, 1, 0, 2, 1, d.bits.data(), d.header(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(row(0, 0, 2), (std::vector<uint32_t>{0x808080, 0xFFFF00}));
  // Doubled in both directions.
  StretchDIBits(dc, 0, 2, 8, 4, 0, 0, 4, 2, d.bits.data(), d.header(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(row(2, 0, 8), (std::vector<uint32_t>{0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x0000FF,
                                                 0x0000FF, 0xFFFFFF, 0xFFFFFF}));
  EXPECT_EQ(at(0, 5), 0u);
  // A negative target width mirrors.
  StretchDIBits(dc, 12, 0, -4, 1, 0, 1, 4, 1, d.bits.data(), d.header(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(row(0, 8, 12), (std::vector<uint32_t>{0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000}));
}

TEST_F(GdiDib, RasterOperationsCombineWithTheGround) {
  Dib d = makeDib(24);
  struct Case {
    DWORD rop;
    uint32_t red;  // the top-left red pixel over the ground 0x112244
    uint32_t white;
  } cases[] = {
      {SRCCOPY, 0xFF0000, 0xFFFFFF},
      {SRCAND, 0x110000, 0x112244},
      {SRCPAINT, 0xFF2244, 0xFFFFFF},
      {SRCINVERT, 0xEE2244, 0xEEDDBB},
  };
  for (const Case& c : cases) {
    ground(RGB(0x11, 0x22, 0x44));
    StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, d.bits.data(), d.header(), DIB_RGB_COLORS, c.rop);
    EXPECT_EQ(at(0, 0), c.red) << std::hex << c.rop;
    EXPECT_EQ(at(3, 0), c.white) << std::hex << c.rop;
  }
  // A picture through its mask: the 1-bit mask with SRCAND keeps the ground
  // where it is white and clears it where black; the image with SRCPAINT
  // then fills the cleared part.
  ground(RGB(0x11, 0x22, 0x44));
  Dib mask = makeDib(1);
  StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, mask.bits.data(), mask.header(), DIB_RGB_COLORS,
                SRCAND);
  StretchDIBits(dc, 0, 1, 4, 1, 0, 0, 4, 1, d.bits.data(), d.header(), DIB_RGB_COLORS, SRCPAINT);
  EXPECT_EQ(row(0, 0, 4), std::vector<uint32_t>(4, 0x112244));
  EXPECT_EQ(row(1, 0, 4), (std::vector<uint32_t>{0x000000, 0x808080, 0xFFFF00, 0x00FFFF}));
}

TEST_F(GdiDib, HeadersItDoesNotTakeDrawNothing) {
  Dib good = makeDib(8);
  struct Case {
    const char* name;
    void (*damage)(BITMAPINFOHEADER&);
  } cases[] = {
      {"bit count 7", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
      {"run lengths", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }},
      {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
  };
  for (const Case& c : cases) {
    Dib d = good;
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(d.info.data());
    c.damage(*h);
    ground(RGB(0x11, 0x22, 0x44));
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, d.bits.data(), d.header(), DIB_RGB_COLORS,
                            SRCCOPY),
              0)
        << c.name;
    EXPECT_EQ(at(0, 0), 0x112244u) << c.name;
  }
  EXPECT_EQ(
      StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, nullptr, good.header(), DIB_RGB_COLORS, SRCCOPY),
      0);
  EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 4, 2, 0, 0, 4, 2, good.bits.data(), good.header(),
                          DIB_RGB_COLORS, SRCCOPY),
            0);
}

}  // namespace
