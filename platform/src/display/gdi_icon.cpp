// Icon handles: images read from their bytes, drawn with their mask.
#include "gdi_icon.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "gdi_internal.h"
#include "window.h"

namespace qor::platform::gdi {
namespace {

// The largest side an icon image may have.
constexpr int kMaximumIconSide = 256;
// A PNG icon image larger than this is not read.
constexpr size_t kMaximumPngBytes = 4 * 1024 * 1024;
// Smallest header accepted; the fields fromBitmap reads end at byte 36, so this check covers them.
constexpr DWORD kBitmapInfoSize = 40;
constexpr int kSystemIconSize = 32;
// Icon handles: a range of their own, never reused.
constexpr uintptr_t kIconHandleBase = 0x7C000000;

// The mutex guards both the map and the counter. Entries are shared pointers, so an icon being
// drawn outlives the removal of its handle.
struct IconTable {
  std::mutex mutex;
  std::unordered_map<HICON, std::shared_ptr<Icon>> icons;
  uintptr_t next = 0;
};

// The table is never deleted, so it stays usable while static objects are destroyed at exit.
IconTable& table() {
  static auto* instance = new IconTable;
  return *instance;
}

// Little-endian reads made byte by byte, which need no alignment of the data.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(u16(p)) | (static_cast<uint32_t>(u16(p + 2)) << 16);
}

bool isPng(const uint8_t* data, size_t size) {
  static const uint8_t kMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::equal(kMagic, kMagic + 8, data);
}

std::shared_ptr<Icon> fromPng(const uint8_t* data, size_t size) {
  if (size > kMaximumPngBytes) return nullptr;
  QImage image;
  if (!image.loadFromData(data, static_cast<int>(size), "PNG")) return nullptr;
  // The sides are known only after decoding, hence a second limit after the one on bytes. A PNG
  // icon gets no inverted image; its own alpha does all the masking.
  if (image.width() > kMaximumIconSide || image.height() > kMaximumIconSide) return nullptr;
  auto icon = std::make_shared<Icon>();
  icon->colour = image.convertToFormat(QImage::Format_ARGB32);
  return icon;
}

// The data is a header, a palette, the colour rows and then the one-bit mask rows. For 32x32 at 4
// bits: 40 + 64 bytes, colour rows of 16 bytes (512), mask rows of 4 bytes (128), 744 in all.
std::shared_ptr<Icon> fromBitmap(const uint8_t* data, size_t size) {
  if (size < kBitmapInfoSize) return nullptr;
  uint32_t headerSize = u32(data);
  if (headerSize < kBitmapInfoSize || headerSize > size) return nullptr;
  auto width = static_cast<int32_t>(u32(data + 4));
  auto doubled = static_cast<int32_t>(u32(data + 8));
  int bits = u16(data + 14);
  uint32_t compression = u32(data + 16);
  uint32_t coloursUsed = u32(data + 32);
  // The stored height counts colour and mask rows together, so a 32-pixel icon says 64. Negative
  // heights are refused as well.
  if (width <= 0 || width > kMaximumIconSide || doubled < 2 || doubled > 2 * kMaximumIconSide)
    return nullptr;
  if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
    return nullptr;
  int height = doubled / 2;
  size_t paletteCount = 0;
  if (bits <= 8) {
    paletteCount = size_t{1} << bits;
    // A shorter palette moves the start of the pixels; a count above what the depth allows is
    // ignored.
    if (coloursUsed != 0 && coloursUsed < paletteCount) paletteCount = coloursUsed;
  }
  size_t palette = headerSize;
  size_t pixels = palette + 4 * paletteCount;
  size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
  size_t mask = pixels + stride * height;
  // The mask comes last, so this one test covers the palette and both sets of rows, which the code
  // below indexes without checking again.
  if (mask + maskStride * height > size) return nullptr;
  auto rgbAt = [&](const uint8_t* row, int x) -> QRgb {
    switch (bits) {
      case 32:
        return qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
      case 24:
        return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      default: {
        int perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 reads byte 1 with shift 0,
        // its low half.
        int shift = (perByte - 1 - x % perByte) * bits;
        size_t entry = (row[x / perByte] >> shift) & ((1u << bits) - 1);
        // A shortened palette can leave pixel values without an entry; these become black.
        if (entry >= paletteCount) return qRgb(0, 0, 0);
        const uint8_t* c = data + palette + 4 * entry;
        return qRgb(c[2], c[1], c[0]);
      }
    }
  };
  // A 32-bit image whose alpha bytes are all zero is taken to have no alpha, and the mask decides
  // instead; otherwise it would be wholly invisible.
  bool alpha = false;
  if (bits == 32) {
    for (int y = 0; y < height && !alpha; ++y) {
      const uint8_t* row = data + pixels + stride * y;
      for (int x = 0; x < width && !alpha; ++x) alpha = row[4 * x + 3] != 0;
    }
  }
  auto icon = std::make_shared<Icon>();
  icon->colour = QImage(width, height, QImage::Format_ARGB32);
  icon->inverted = QImage(width, height, QImage::Format_RGB32);
  icon->inverted.fill(Qt::black);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom up.
    const uint8_t* row = data + pixels + stride * (height - 1 - y);
    const uint8_t* maskRow = data + mask + maskStride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      QRgb c = rgbAt(row, x);
      bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
      if (alpha) {
        icon->colour.setPixel(x, y, c);
      } else if (!transparent) {
        icon->colour.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), 255));
      } else {
        icon->colour.setPixel(x, y, qRgba(0, 0, 0, 0));
        // A masked pixel that is not black is combined with the screen by exclusive or. Black
        // would change nothing there, so it counts as plain transparent.
        if ((c & 0xFFFFFF) != 0) {
          icon->inverted.setPixel(x, y, qRgb(qRed(c), qGreen(c), qBlue(c)));
          icon->hasInverted = true;
        }
      }
    }
  }
  return icon;
}

}  // namespace

std::shared_ptr<Icon> readIconImage(const uint8_t* data, size_t size) {
  if (data == nullptr) return nullptr;
  return isPng(data, size) ? fromPng(data, size) : fromBitmap(data, size);
}

// A null icon gives a null handle, so a failed read can be passed straight in. The counter is
// raised first, making the first handle 0x7C000004.
HICON insertIcon(std::shared_ptr<Icon> icon) {
  if (!icon) return nullptr;
  IconTable& t = table();
  std::lock_guard lock(t.mutex);
  auto handle = reinterpret_cast<HICON>(kIconHandleBase + 4 * ++t.next);
  t.icons[handle] = std::move(icon);
  return handle;
}

// The caller shares the table's own object, so changing it would show through every use of the
// handle.
std::shared_ptr<Icon> lookupIcon(HICON handle) {
  IconTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.icons.find(handle);
  return it == t.icons.end() ? nullptr : it->second;
}

// The lowest rank wins, judged by width alone. For size 32, widths 16, 48 and 256 rank 1016, 16
// and 224, so 48 is chosen. The bit count is negated so that more colours rank lower; among full
// ties the first entry stays, and an empty list gives no result.
std::optional<size_t> pickIconEntry(const std::vector<IconEntry>& entries, int size) {
  std::optional<size_t> best;
  auto side = [](const IconEntry& e) { return e.width == 0 ? 256 : e.width; };
  auto rank = [&](const IconEntry& e) {
    int s = side(e);
    // Exact first, then larger ones nearest first, then smaller ones
    // largest first; more colours break ties.
    int distance = s == size ? 0 : s > size ? s - size : 1000 + (size - s);
    return std::make_pair(distance, -e.bitCount);
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!best || rank(entries[i]) < rank(entries[*best])) best = i;
  }
  return best;
}

QIcon classIcon(HWND hwnd) {
  HICON small = nullptr, large = nullptr;
  if (auto w = lookupWindow(hwnd)) {
    // The window lock covers only the copying of the handles and is released before lookupIcon
    // takes the table's lock, so the two are not held together here.
    std::lock_guard lock(windowMutex());
    small = w->windowClass->info.hIconSm;
    large = w->windowClass->info.hIcon;
  }
  QIcon result;
  for (HICON handle : {small, large}) {
    if (auto icon = lookupIcon(handle)) result.addPixmap(QPixmap::fromImage(icon->colour));
  }
  return result;
}

}  // namespace qor::platform::gdi

using namespace qor::platform::gdi;

HICON CreateIconFromResourceEx(PBYTE bytes, DWORD size, BOOL, DWORD, int cx, int cy, UINT) {
  auto icon = readIconImage(bytes, size);
  if (!icon) return nullptr;
  // Resizing needs both sides given; a zero in either keeps the stored size. It happens before the
  // icon is inserted, while nothing else can see it.
  if (cx > 0 && cy > 0 && (cx != icon->colour.width() || cy != icon->colour.height())) {
    icon->colour = icon->colour.scaled(cx, cy);
    icon->inverted = icon->inverted.scaled(cx, cy);
  }
  return insertIcon(std::move(icon));
}

HICON CreateIconFromResource(PBYTE bytes, DWORD size, BOOL icon, DWORD version) {
  return CreateIconFromResourceEx(bytes, size, icon, version, 0, 0, 0);
}

// The copy has its own handle and is not shared, so DestroyIcon removes it even when the source
// icon is one that stays.
HICON CopyIcon(HICON icon) {
  auto found = lookupIcon(icon);
  if (!found) return nullptr;
  auto copy = std::make_shared<Icon>(*found);
  copy->shared = false;
  return insertIcon(std::move(copy));
}

BOOL DestroyIcon(HICON icon) {
  IconTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.icons.find(icon);
  if (it == t.icons.end()) return FALSE;
  // A shared icon stays in the table, yet the call still reports success.
  if (!it->second->shared) t.icons.erase(it);
  return TRUE;
}

// FALSE means only an unknown icon or context; an empty target or an unusable canvas returns TRUE
// with nothing drawn.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON handle, int cx, int cy, UINT, HBRUSH brush,
                UINT flags) {
  auto icon = lookupIcon(handle);
  DeviceContext* dc = lookupContext(hdc);
  if (!icon || !dc) return FALSE;
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? kSystemIconSize : icon->colour.width();
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? kSystemIconSize : icon->colour.height();
  if (cx <= 0 || cy <= 0) return TRUE;
  Canvas canvas(*dc);
  if (!canvas.ok()) return TRUE;
  QPainter& p = canvas.painter();
  QRect target(x, y, cx, cy);
  // The brush fills the whole target first, so its colour shows through the transparent parts.
  if (brush) {
    if (auto colour = brushColour(brush)) p.fillRect(target, colourOf(*dc, *colour));
  }
  // Keeps just the mask and image bits; with neither set, both are drawn.
  UINT what = flags & DI_NORMAL;
  if (what == 0) what = DI_NORMAL;
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (what == DI_MASK) {
    // Black where the icon is opaque.
    QImage shape = icon->colour.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < shape.height(); ++row) {
      auto* line = reinterpret_cast<QRgb*>(shape.scanLine(row));
      for (int col = 0; col < shape.width(); ++col)
        line[col] = qRgba(0, 0, 0, qAlpha(line[col]) ? 255 : 0);
    }
    p.drawImage(target, shape);
  } else if (what == DI_IMAGE) {
    // Converting to RGB32 drops the alpha, so the image covers the full target, transparent pixels
    // included.
    p.drawImage(target, icon->colour.convertToFormat(QImage::Format_RGB32));
  } else {
    p.drawImage(target, icon->colour);
    // The colour pass left these pixels untouched, so exclusive or now meets the original
    // background. On a target that is not RGB32 they simply stay transparent.
    if (icon->hasInverted && canvas.image() && canvas.image()->format() == QImage::Format_RGB32) {
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.drawImage(target, icon->inverted);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  canvas.touched(target);
  return TRUE;
}

// Zero sides with DI_DEFAULTSIZE draw the icon at 32 by 32, whatever its stored size.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
