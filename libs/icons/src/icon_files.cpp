// The icon loader: a bitmap file read into its header and pixel blocks, any
// other file handed to ExtractIcon.
#include "icons/icon_files.h"

#include <cstdlib>
#include <cstring>

#include "win/display.h"
#include "win/gdi.h"
#include "win/icon.h"
#include "nt35shim.h"

namespace {

// Includes the ending zero, so a source text is cut after 259 characters.
constexpr int kSourceBytes = 260;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kCoreHeaderBytes = 12;
// The file header and the smallest information header: the pixels start
// no earlier.
constexpr uint32_t kSmallestPixelOffset = kBitmapFileHeaderBytes + kCoreHeaderBytes;
constexpr uint32_t kBitFieldsBytes = 12;
// Caps the palette taken from a core-header file whose pixels hold colours directly.
constexpr uint32_t kMaxPalette = 256;

// Reads byte by byte, lowest first, so the pointer needs no alignment: 0x34 0x12 gives 0x1234.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(u16(p)) | (static_cast<uint32_t>(u16(p + 2)) << 16);
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// A read that ends early counts as a failure, so a block is never used half filled.
bool readAll(HANDLE file, void* buffer, DWORD bytes) {
  DWORD read = 0;
  return ReadFile(file, buffer, bytes, &read, nullptr) && read == bytes;
}

// Global memory handed out as a pointer (fixed blocks: handle and pointer
// are one).
uint8_t* allocBlock(uint32_t bytes) {
  // A size of 0 asks for one byte, so null means only that the allocation failed. widenCoreHeader
  // relies on the zero fill for the fields it does not write.
  return static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes == 0 ? 1 : bytes));
}
void freeBlock(void* block) {
  if (block != nullptr) GlobalFree(static_cast<HGLOBAL>(block));
}

// The core form has no 16-bit or 32-bit pixels, so those counts pass only for the 40-byte header.
bool validBitCount(uint32_t bits, bool core) {
  switch (bits) {
    case 1:
    case 4:
    case 8:
    case 24:
      return true;
    case 16:
    case 32:
      return !core;
    default:
      return false;
  }
}

// Bytes of one pixel row, padded to 32 bits.
uint64_t rowBytes(uint32_t width, uint32_t bits) {
  // A row of 29 pixels at 24 bits has 696 bits, which round up to 22 units of 32 bits, or 88
  // bytes. The 64-bit product cannot overflow for any 32-bit width.
  return ((uint64_t{width} * bits + 31) / 32) * 4;
}

struct Geometry {
  int32_t width;
  int32_t height;  // negative: rows stored top down
  uint32_t bits;
};

// The sides are limited before the row size is multiplied. The lower bound also refuses the
// smallest int32_t, which has no positive counterpart in 32 bits.
bool pixelsFit(const Geometry& g, uint32_t pixelBytes) {
  if (g.width <= 0 || g.width > kIconBitmapMaxSide) return false;
  if (g.height == 0 || g.height > kIconBitmapMaxSide || g.height < -kIconBitmapMaxSide)
    return false;
  uint64_t rows = static_cast<uint64_t>(g.height < 0 ? -int64_t{g.height} : g.height);
  return rowBytes(static_cast<uint32_t>(g.width), g.bits) * rows <= pixelBytes;
}

// An information header block (header, masks, palette) checked against
// the image it describes.
bool infoHeaderFits(const uint8_t* block, uint32_t blockBytes, uint32_t pixelBytes) {
  // The caller must already know that the block holds at least 40 bytes, as the fields are read
  // before the block size is compared.
  Geometry g{static_cast<int32_t>(u32(block + 4)), static_cast<int32_t>(u32(block + 8)),
             u16(block + 14)};
  if (u16(block + 12) != 1 || !validBitCount(g.bits, false)) return false;
  uint32_t compression = u32(block + 16);
  uint64_t need = kInfoHeaderBytes;
  if (compression == BI_BITFIELDS && (g.bits == 16 || g.bits == 32))
    need += kBitFieldsBytes;
  else if (compression != BI_RGB)
    return false;
  // A count of 0 stands for the full palette. An 8-bit image with 4 entries needs 40 + 16 = 56
  // bytes; with a count of 0 it needs 40 + 1024 = 1064.
  uint32_t used = u32(block + 32);
  if (g.bits <= 8) {
    uint32_t full = 1u << g.bits;
    if (used > full) return false;
    need += 4ull * (used == 0 ? full : used);
  }
  return need <= blockBytes && pixelsFit(g, pixelBytes);
}

// The 40-byte form of a core-header block: the header's fields taken over,
// the three-byte palette widened to four-byte entries.  Null when the
// image does not fit its blocks or no memory is had.
uint8_t* widenCoreHeader(const uint8_t* core, uint32_t coreBytes, uint32_t pixelBytes) {
  // Both sides are unsigned 16-bit numbers here, so the height is never negative and the rows are
  // always bottom up.
  Geometry g{u16(core + 4), u16(core + 6), u16(core + 10)};
  if (u16(core + 8) != 1 || !validBitCount(g.bits, true) || !pixelsFit(g, pixelBytes))
    return nullptr;
  // This header has no colour count, so the count comes from the room before the pixels. A block
  // of 60 bytes leaves 48, which is 16 entries; extra room beyond what the bit count can index is
  // ignored.
  uint32_t entries = (coreBytes - kCoreHeaderBytes) / 3;
  uint32_t limit = g.bits <= 8 ? (1u << g.bits) : kMaxPalette;
  if (entries > limit) entries = limit;
  // Without a palette the pixel values would have no colours to point to.
  if (g.bits <= 8 && entries == 0) return nullptr;
  uint8_t* info = allocBlock(kInfoHeaderBytes + 4 * entries);
  if (info == nullptr) return nullptr;
  // Fields left unwritten stay 0, which makes the compression BI_RGB. The fourth byte of each
  // palette entry stays 0 too.
  put32(info, kInfoHeaderBytes);
  put32(info + 4, static_cast<uint32_t>(g.width));
  put32(info + 8, static_cast<uint32_t>(g.height));
  put16(info + 12, 1);
  put16(info + 14, static_cast<uint16_t>(g.bits));
  put32(info + 32, entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* from = core + kCoreHeaderBytes + 3 * i;
    uint8_t* to = info + kInfoHeaderBytes + 4 * i;
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
  return info;
}

}  // namespace

// The file position must be just after the 14 header bytes, because the two reads below simply
// continue from there. On failure cx, cy and icon are left as they were.
int loadBitmapFile(HANDLE file, const uint8_t* header, EntryIcon* image) {
  if (file == INVALID_HANDLE_VALUE || file == nullptr || header == nullptr || image == nullptr)
    return 0;
  // Cleared before the first check of the file's contents, so each later return of 0 leaves both
  // pointers null.
  image->bits = nullptr;
  image->info = nullptr;
  uint32_t size = u32(header + 2);
  uint32_t offset = u32(header + 10);
  DWORD fileSize = GetFileSize(file, nullptr);
  // The stated size may be smaller than the file; bytes after it are not read.
  if (fileSize == INVALID_FILE_SIZE || size > fileSize || size > kIconBitmapMaxFile) return 0;
  if (offset < kSmallestPixelOffset || offset > size) return 0;
  // The subtractions cannot wrap, since offset was just checked against both ends. With size 78
  // and offset 70, the header block has 56 bytes and the pixels 8.
  uint32_t headerBytes = offset - kBitmapFileHeaderBytes;
  uint32_t pixelBytes = size - offset;
  uint8_t* block = allocBlock(headerBytes);
  uint8_t* pixels = allocBlock(pixelBytes);
  // Usable while either block may still be null, as freeBlock skips null.
  auto fail = [&] {
    freeBlock(block);
    freeBlock(pixels);
    return 0;
  };
  if (block == nullptr || pixels == nullptr) return fail();
  if (!readAll(file, block, headerBytes) || !readAll(file, pixels, pixelBytes)) return fail();
  uint32_t infoSize = u32(block);
  // The block holds at least 12 bytes at this point, so its size field could be read. This check
  // makes the 40-byte form's fields readable too.
  if (infoSize > headerBytes) return fail();
  uint8_t* info = nullptr;
  if (infoSize == kInfoHeaderBytes) {
    if (!infoHeaderFits(block, headerBytes, pixelBytes)) return fail();
    info = block;
  } else if (infoSize == kCoreHeaderBytes) {
    info = widenCoreHeader(block, headerBytes, pixelBytes);
    if (info == nullptr) return fail();
    // The widened copy takes the place of the block that was read; the pixels are used unchanged.
    freeBlock(block);
  } else {
    return fail();
  }
  image->cx = static_cast<int32_t>(u32(info + 4));
  int32_t height = static_cast<int32_t>(u32(info + 8));
  // The header keeps its negative height for top-down rows, while cy is the plain size. Negating
  // cannot overflow, as the height was held to kIconBitmapMaxSide.
  image->cy = height < 0 ? -height : height;
  image->bits = pixels;
  image->info = info;
  return 1;
}

// The old fields are overwritten without being freed, so an image in use must go through
// releaseEntryIcon first.
int loadIconFile(LPCSTR source, EntryIcon* image) {
  if (image == nullptr) return 0;
  image->cx = GetSystemMetrics(SM_CXICON);
  image->cy = GetSystemMetrics(SM_CYICON);
  image->icon = nullptr;
  image->bits = nullptr;
  image->info = nullptr;
  if (source == nullptr) return 0;
  char name[kSourceBytes];
  std::strncpy(name, source, sizeof name - 1);
  // strncpy writes no ending zero when it fills the whole count.
  name[sizeof name - 1] = '\0';
  int index = 0;
  // The name ends at the first comma. Text after it that is not a number gives index 0.
  if (char* comma = std::strchr(name, ',')) {
    *comma = '\0';
    index = std::atoi(comma + 1);
  }
  HANDLE file = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  uint8_t header[kBitmapFileHeaderBytes];
  // Two bytes are enough to choose the kind. A file of 0 or 1 bytes fails here and is not passed
  // to ExtractIcon.
  if (GetFileSize(file, nullptr) == INVALID_FILE_SIZE || !readAll(file, header, 2)) {
    CloseHandle(file);
    return 0;
  }
  if (header[0] != 'B' || header[1] != 'M') {
    CloseHandle(file);
    image->icon = ExtractIcon(GetModuleHandle(nullptr), name, static_cast<UINT>(index));
    return 1;
  }
  int result = 0;
  if (readAll(file, header + 2, kBitmapFileHeaderBytes - 2))
    result = loadBitmapFile(file, header, image);
  CloseHandle(file);
  return result;
}

// Nulling the fields makes a second call harmless; cx and cy keep their values.
void releaseEntryIcon(EntryIcon* image) {
  if (image == nullptr) return;
  if (image->icon != nullptr) DestroyIcon(image->icon);
  freeBlock(image->bits);
  freeBlock(image->info);
  image->icon = nullptr;
  image->bits = nullptr;
  image->info = nullptr;
}

int drawEntryIcon(HDC hdc, int x, int y, int cx, int cy, const EntryIcon* image) {
  if (image == nullptr) return 0;
  // An icon takes precedence over a bitmap when both are set.
  if (image->icon != nullptr)
    return XDrawIconEx(hdc, x, y, image->icon, cx, cy, 0, nullptr, DI_NORMAL) ? 1 : 0;
  if (image->bits == nullptr || image->info == nullptr) return 0;
  auto* info = static_cast<const BITMAPINFO*>(image->info);
  // The source rectangle is the whole image, so cx and cy must still be the size the loader
  // stored.
  return StretchDIBits(hdc, x, y, cx, cy, 0, 0, image->cx, image->cy, image->bits, info,
                       DIB_RGB_COLORS, SRCCOPY) != 0
             ? 1
             : 0;
}
