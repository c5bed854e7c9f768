// Device-independent bitmaps drawn onto a context (StretchDIBits).
#include <cstdint>
#include <cstring>
#include <utility>

#include "gdi_internal.h"

using namespace qor::platform::gdi;

namespace {

// The largest side of a bitmap taken.
constexpr LONG kMaximumSide = 16384;

// Counts the zero bits below the mask's lowest set bit: 0x03E0 gives 5. A zero mask gives 0, and
// testing for it keeps the loop from running forever.
uint32_t maskShift(uint32_t mask) {
  uint32_t shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// One channel of a BI_BITFIELDS or 16-bit pixel widened to 8 bits by
// repeating its bits (5 bits abcde give abcdeabc); wider channels keep
// their top 8 bits.
int channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  uint32_t shift = maskShift(mask);
  uint32_t value = (pixel & mask) >> shift;
  uint32_t width = 0;
  // Counts the bits left once the mask is shifted down, taking them to be contiguous: 0x03E0
  // becomes 0x1F, width 5.
  for (uint32_t top = mask >> shift; top != 0; top >>= 1) ++width;
  if (width >= 8) return static_cast<int>(value >> (width - 8));
  uint32_t high = value << (8 - width);
  uint32_t result = high;
  // For 10110 in 5 bits, high is 10110000, and shifting it by 5 adds 101, giving 10110101. A set
  // 1-bit channel fills all eight bits, so full intensity becomes 255.
  for (uint32_t s = width; s < 8; s += width) result |= high >> s;
  return static_cast<int>(result & 0xFF);
}

// The whole bitmap as a top-down image; a null image when the header is
// not taken.
QImage imageOf(const BITMAPINFO* info, const void* bits) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return {};
  LONG width = h.biWidth;
  // A negative height marks rows stored top-down; the sign is read again for bottomUp.
  LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (width <= 0 || width > kMaximumSide || height <= 0 || height > kMaximumSide) return {};
  const int bitCount = h.biBitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return {};
  // Longer headers are accepted, so what follows is found through biSize, not the structure's
  // size.
  const auto* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
  uint32_t masks[3] = {0, 0, 0};
  if (h.biCompression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32)) {
    // Copied bytewise, as the masks need not be aligned in the caller's memory.
    std::memcpy(masks, table, sizeof masks);
    table += sizeof masks;
  } else if (h.biCompression != BI_RGB) {
    return {};
  } else if (bitCount == 16) {
    // Without masks, 16-bit pixels hold five bits for each colour.
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bitCount == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  uint32_t paletteCount = 0;
  if (bitCount <= 8) {
    // Zero or too many means a full palette. A 4-bit bitmap claiming 20 colours gets 16; one
    // claiming 10 keeps 10.
    paletteCount =
        h.biClrUsed == 0 || h.biClrUsed > (1u << bitCount) ? (1u << bitCount) : h.biClrUsed;
  }
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which round up to 16 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
  const bool bottomUp = h.biHeight > 0;
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  const auto* data = static_cast<const uint8_t*>(bits);
  for (LONG y = 0; y < height; ++y) {
    // In a bottom-up bitmap the last stored row is the top one, so y = 0 reads row height - 1.
    const uint8_t* row = data + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (LONG x = 0; x < width; ++x) {
      switch (bitCount) {
        case 24:
          // Bytes are stored blue, green, red.
          out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
          break;
        case 16: {
          uint32_t p = row[2 * x] | (row[2 * x + 1] << 8);
          out[x] = qRgb(channel(p, masks[0]), channel(p, masks[1]), channel(p, masks[2]));
          break;
        }
        case 32: {
          uint32_t p;
          std::memcpy(&p, row + 4 * x, 4);
          out[x] = qRgb(channel(p, masks[0]), channel(p, masks[1]), channel(p, masks[2]));
          break;
        }
        default: {
          const int perByte = 8 / bitCount;
          // The leftmost pixel is in the highest bits. With 1 bit each, x = 10 is in byte 1 at
          // shift 7 - 2 = 5.
          const int shift = (perByte - 1 - static_cast<int>(x % perByte)) * bitCount;
          uint32_t entry = (row[x / perByte] >> shift) & ((1u << bitCount) - 1);
          // Indexes beyond a short palette become black, so no entry past the table is read.
          if (entry >= paletteCount) {
            out[x] = qRgb(0, 0, 0);
          } else {
            const uint8_t* c = table + 4 * entry;
            out[x] = qRgb(c[2], c[1], c[0]);
          }
          break;
        }
      }
    }
  }
  return image;
}

}  // namespace

// Decodes the whole bitmap, cuts out the source part and leaves scaling, raster operation and a
// negative target size to drawPixels. The usage argument is ignored: the palette is always read as
// colours. Returns the source height without its sign.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
  if (info == nullptr || bits == nullptr || lookupContext(hdc) == nullptr) return 0;
  QImage image = imageOf(info, bits);
  if (image.isNull()) return 0;
  // The source rectangle in top-down rows, mirrored when its size is
  // negative.
  bool mirrorX = srcWidth < 0;
  bool mirrorY = srcHeight < 0;
  // A negative width extends left from xSrc: 100 with -40 gives left 60 and w 40.
  int left = mirrorX ? xSrc + srcWidth : xSrc;
  int w = mirrorX ? -srcWidth : srcWidth;
  int h = mirrorY ? -srcHeight : srcHeight;
  int bottom = mirrorY ? ySrc + srcHeight : ySrc;
  // Bottom-up bitmaps count source rows from the bottom: in 100 rows, ySrc 10 and height 20 start
  // at top-down row 70.
  int top = info->bmiHeader.biHeight > 0 ? image.height() - bottom - h : bottom;
  if (w == 0 || h == 0) return 0;
  // The copy is always w by h; parts outside the bitmap come out black.
  QImage part = image.copy(left, top, w, h);
  if (mirrorX || mirrorY) part = part.mirrored(mirrorX, mirrorY);
  if (!drawPixels(hdc, x, y, width, height, std::move(part), rop)) return 0;
  return h;
}
