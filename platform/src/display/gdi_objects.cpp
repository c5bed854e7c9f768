// Drawing objects: the handle table, stock objects, brushes, pens,
// palettes, bitmaps, selection and deletion.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "display_state.h"
#include "gdi_internal.h"

namespace qor::platform::gdi {
namespace {

// Table handles run 0x300004, 0x300008 and so on, well above the values 1 to 25 that stand for
// system colour brushes, so the two kinds cannot be confused.
constexpr uintptr_t kFirstObjectHandle = 0x300004;
constexpr uintptr_t kHandleStep = 4;
// Stock ids index the array directly, so this must stay above the highest id registered in
// table(). Ids without an object keep a null slot.
constexpr int kStockObjectCount = 18;
// The system colours' brushes (GetSysColor, in the base).
constexpr int kSystemColourCount = 25;
// Largest bitmap side made; larger requests fail.
constexpr int kMaximumBitmapSide = 16384;

// The mutex guards the map, the next handle and the selection counts kept in the objects. It is
// not recursive: code holding it must not call lookupObject or insertObject. The stock array is
// filled before the table is first handed out and not changed afterwards, so it is read without
// the lock.
struct ObjectTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = kFirstObjectHandle;
  HGDIOBJ stock[kStockObjectCount] = {};
};

// The caller holds the mutex, or, as in table(), is still building a table that no other thread
// can reach.
HGDIOBJ insertLocked(ObjectTable& t, std::shared_ptr<Object> object) {
  uintptr_t value = t.next;
  t.next += kHandleStep;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

std::shared_ptr<Object> makeBrush(COLORREF colour, bool hollow) {
  auto o = std::make_shared<Object>();
  o->type = OBJ_BRUSH;
  o->colour = colour;
  o->hollow = hollow;
  return o;
}

std::shared_ptr<Object> makePen(int style, int width, COLORREF colour) {
  auto o = std::make_shared<Object>();
  o->type = OBJ_PEN;
  o->penStyle = style;
  // Widths below one become one, so CreatePen with width 0 gives a one-pixel pen.
  o->penWidth = width < 1 ? 1 : width;
  o->colour = colour;
  o->hollow = style == PS_NULL;
  return o;
}

ObjectTable& table() {
  // Built on first use, under the language's guard for local statics, and never deleted. The
  // initialiser must insert with insertLocked: insertObject would call table() again while it is
  // still being initialised.
  static ObjectTable* instance = [] {
    auto* t = new ObjectTable;
    auto stock = [t](int id, std::shared_ptr<Object> o) {
      // This flag makes DeleteObject report success and leave the object in place.
      o->stock = true;
      t->stock[id] = insertLocked(*t, std::move(o));
    };
    stock(WHITE_BRUSH, makeBrush(0xFFFFFF, false));
    stock(LTGRAY_BRUSH, makeBrush(0xC0C0C0, false));
    stock(GRAY_BRUSH, makeBrush(0x808080, false));
    stock(DKGRAY_BRUSH, makeBrush(0x404040, false));
    stock(BLACK_BRUSH, makeBrush(0x000000, false));
    stock(NULL_BRUSH, makeBrush(0, true));
    stock(WHITE_PEN, makePen(PS_SOLID, 1, 0xFFFFFF));
    stock(BLACK_PEN, makePen(PS_SOLID, 1, 0x000000));
    stock(NULL_PEN, makePen(PS_NULL, 1, 0));
    for (int id : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                   SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
      auto o = std::make_shared<Object>();
      o->type = OBJ_FONT;
      // Runs inside the table's initialisation, so stockFont must not use the object table.
      o->logFont = stockFont(id);
      stock(id, o);
    }
    auto palette = std::make_shared<Object>();
    palette->type = OBJ_PAL;
    // Twenty entries start black; only 7 (light grey) and 19 (white) are then given other colours.
    // colourOf falls back on this palette when a context has none.
    palette->entries.assign(20, PALETTEENTRY{0, 0, 0, 0});
    palette->entries[7] = {0xC0, 0xC0, 0xC0, 0};
    palette->entries[19] = {0xFF, 0xFF, 0xFF, 0};
    stock(DEFAULT_PALETTE, palette);
    return t;
  }();
  return *instance;
}

bool isSystemColourBrush(HGDIOBJ handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  return value >= 1 && value <= kSystemColourCount;
}

}  // namespace

// The returned pointer shares ownership, so the object stays alive for the caller even if its
// handle is deleted meanwhile. Null and system colour brush handles are not in the table and give
// null.
std::shared_ptr<Object> lookupObject(HGDIOBJ handle) {
  ObjectTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

HGDIOBJ insertObject(std::shared_ptr<Object> object) {
  ObjectTable& t = table();
  std::lock_guard lock(t.mutex);
  return insertLocked(t, std::move(object));
}

std::optional<COLORREF> brushColour(HBRUSH brush) {
  // These brushes have no table entry; the handle is the colour index plus one, so handle 6 reads
  // system colour 5.
  if (isSystemColourBrush(brush))
    return GetSysColor(static_cast<int>(reinterpret_cast<uintptr_t>(brush)) - 1);
  auto o = lookupObject(brush);
  if (!o || o->type != OBJ_BRUSH || o->hollow) return std::nullopt;
  return o->colour;
}

// The object's type decides the slot. Returns the handle that was there, or null when nothing was
// selected, which includes a slot that was empty before.
HGDIOBJ selectInto(DeviceContext& dc, HGDIOBJ object) {
  auto o = lookupObject(object);
  if (!o) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (o->type) {
    case OBJ_FONT:
      slot = &dc.font;
      break;
    case OBJ_BRUSH:
      slot = &dc.brush;
      break;
    case OBJ_PEN:
      slot = &dc.pen;
      break;
    case OBJ_PAL:
      slot = &dc.palette;
      break;
    case OBJ_BITMAP:
      if (dc.kind != DeviceContext::Kind::memory) return nullptr;
      // The count covers all contexts, so a bitmap in use is accepted only by the context already
      // holding it, where the call changes nothing.
      if (o->selected > 0 && dc.bitmap != object) return nullptr;  // one context at a time
      slot = &dc.bitmap;
      break;
    default:
      return nullptr;
  }
  HGDIOBJ previous = *slot;
  // Selecting the current object again leaves its count as it is.
  if (previous == object) return previous;
  ObjectTable& t = table();
  // Taken only now because lookupObject above locks the same mutex.
  std::lock_guard lock(t.mutex);
  o->selected++;
  *slot = object;
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(previous));
  if (it != t.objects.end()) {
    auto old = it->second;
    // Completes a deletion that DeleteObject put off. A pen held by one context and then deleted
    // has count 1 and the pending flag; selecting another pen brings it to 0 and removes it. The
    // handle returned below then no longer resolves.
    if (--old->selected <= 0 && old->deletePending) t.objects.erase(it);
  }
  return previous;
}

// Unselects everything the context holds (it goes away).
void releaseObjects(DeviceContext& dc) {
  ObjectTable& t = table();
  std::lock_guard lock(t.mutex);
  // Each slot gives back the one count selectInto added, and pending deletions finish here as
  // well. Clearing the slots afterwards keeps a second call from lowering the counts again.
  for (HGDIOBJ h : {dc.font, dc.brush, dc.pen, dc.bitmap, dc.palette}) {
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) continue;
    auto o = it->second;
    if (--o->selected <= 0 && o->deletePending) t.objects.erase(it);
  }
  dc.font = dc.brush = dc.pen = dc.bitmap = dc.palette = nullptr;
}

QColor plainColour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QColor colourOf(const DeviceContext& dc, COLORREF c) {
  // A top byte of 1 marks a palette index in the low 16 bits: 0x01000007 with the default palette
  // gives C0C0C0. An index past the end gives black. Other values have the top byte dropped and
  // are read as plain RGB.
  if ((c & 0xFF000000) == 0x01000000) {
    auto palette = lookupObject(dc.palette ? dc.palette : table().stock[DEFAULT_PALETTE]);
    WORD index = static_cast<WORD>(c & 0xFFFF);
    if (!palette || index >= palette->entries.size()) return Qt::black;
    const PALETTEENTRY& e = palette->entries[index];
    return QColor(e.peRed, e.peGreen, e.peBlue);
  }
  return plainColour(c & 0xFFFFFF);
}

// A RECT's right and bottom lie just outside it, so the differences are the size: 10, 20, 30, 50
// becomes 20 wide and 30 high. QRect's own right() would then say 29.
QRect qrect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace qor::platform::gdi

using namespace qor::platform::gdi;

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSystemColourCount) return nullptr;
  // One is added so that colour 0 does not become a null handle. Nothing is allocated, and these
  // brushes need no deletion.
  return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1));
}

HGDIOBJ GetStockObject(int id) {
  if (id < 0 || id >= kStockObjectCount) return nullptr;
  return table().stock[id];
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return nullptr;
  return selectInto(*dc, object);
}

// Removes the table's reference; the memory goes when the last shared pointer does. Unknown
// handles give FALSE, and so do system colour brushes, which are not in the table.
BOOL DeleteObject(HGDIOBJ object) {
  ObjectTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(object));
  if (it == t.objects.end()) return FALSE;
  if (it->second->stock) return TRUE;
  if (it->second->selected > 0) {
    // Still in a context: refused, as the classic call does; it goes
    // once it is deselected, so nothing leaks.
    it->second->deletePending = true;
    return FALSE;
  }
  t.objects.erase(it);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  // Contexts and drawing objects come in through the same handle type but live in separate tables,
  // so contexts are tried first.
  if (lookupContext(static_cast<HDC>(object))) {
    return lookupContext(static_cast<HDC>(object))->kind == DeviceContext::Kind::memory ? OBJ_MEMDC
                                                                                        : OBJ_DC;
  }
  auto o = lookupObject(object);
  return o ? o->type : 0;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_FONT:
      return dc->font;
    case OBJ_BRUSH:
      return dc->brush;
    case OBJ_PEN:
      return dc->pen;
    case OBJ_PAL:
      return dc->palette;
    case OBJ_BITMAP:
      return dc->bitmap;
    default:
      return nullptr;
  }
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  return static_cast<HBRUSH>(insertObject(makeBrush(colour, false)));
}

HBRUSH CreateHatchBrush(int style, COLORREF colour) {
  // The range check also keeps out -1, which marks a brush without a hatch.
  if (style < HS_HORIZONTAL || style > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = makeBrush(colour, false);
  o->hatch = style;
  return static_cast<HBRUSH>(insertObject(o));
}

namespace qor::platform::gdi {
int brushHatch(HBRUSH brush) {
  if (isSystemColourBrush(brush)) return -1;
  auto o = lookupObject(brush);
  return o && o->type == OBJ_BRUSH && !o->hollow ? o->hatch : -1;
}
}  // namespace qor::platform::gdi

HPEN CreatePen(int style, int width, COLORREF colour) {
  return static_cast<HPEN>(insertObject(makePen(style, width, colour)));
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (palette == nullptr || palette->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<Object>();
  o->type = OBJ_PAL;
  // The entries are copied, so the caller may free its structure afterwards. It must really hold
  // palNumEntries entries, as the array runs on past the declared structure.
  o->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return static_cast<HPALETTE>(insertObject(o));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  auto o = lookupObject(palette);
  // SelectObject takes any kind of object, so without this test a pen passed here would land in
  // the context's pen slot.
  if (!o || o->type != OBJ_PAL) return nullptr;
  return static_cast<HPALETTE>(SelectObject(hdc, palette));
}

// Changes nothing: colourOf looks entries up at each use, so there is no mapping to prepare. The
// result is the selected palette's entry count, or 0 without one.
UINT RealizePalette(HDC hdc) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return 0;
  auto o = lookupObject(dc->palette);
  return o ? static_cast<UINT>(o->entries.size()) : 0;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
  auto o = lookupObject(palette);
  if (!o || o->type != OBJ_PAL) return 0;
  // A null buffer asks for the palette's size, whatever start and count say.
  if (entries == nullptr) return static_cast<UINT>(o->entries.size());
  UINT n = 0;
  // The range is cut at the palette's end: with 20 entries, start 18 and count 5 copy two.
  for (; n < count && start + n < o->entries.size(); ++n) entries[n] = o->entries[start + n];
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  auto o = lookupObject(palette);
  if (!o || o->type != OBJ_PAL || entries == nullptr) return 0;
  UINT n = 0;
  // Writes into the shared object, so contexts that have this palette selected use the new colours
  // from their next colourOf call.
  for (; n < count && start + n < o->entries.size(); ++n) o->entries[start + n] = entries[n];
  return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
  auto o = lookupObject(palette);
  if (!o || o->type != OBJ_PAL || o->entries.empty()) return CLR_INVALID;
  UINT best = 0;
  long bestDistance = -1;
  for (UINT i = 0; i < o->entries.size(); ++i) {
    const PALETTEENTRY& e = o->entries[i];
    long dr = e.peRed - GetRValue(colour), dg = e.peGreen - GetGValue(colour),
         db = e.peBlue - GetBValue(colour);
    long distance = dr * dr + dg * dg + db * db;
    // The strict comparison lets the lowest index win a tie, and -1 makes the first entry count as
    // best. For B0B0B0 in the default palette, entry 7 is at 3 * 16 * 16 = 768 and white at 3 * 79
    // * 79 = 18723, so 7 is returned.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// The context is not consulted: the result is a 32-bit colour bitmap for any of them.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaximumBitmapSide || height > kMaximumBitmapSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<Object>();
  o->type = OBJ_BITMAP;
  o->image = std::make_shared<QImage>(width, height, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is cleared before anyone can see it.
  o->image->fill(Qt::black);
  return static_cast<HBITMAP>(insertObject(o));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width <= 0 || height <= 0 || width > kMaximumBitmapSide || height > kMaximumBitmapSide ||
      planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<Object>();
  o->type = OBJ_BITMAP;
  o->monochrome = bitsPerPixel == 1;
  // One-bit bitmaps are also stored with 32 bits per pixel; the monochrome flag alone records what
  // was asked for, and GetObject reports from it.
  o->image = std::make_shared<QImage>(width, height, QImage::Format_RGB32);
  o->image->fill(Qt::black);
  if (bits) {
    const auto* in = static_cast<const BYTE*>(bits);
    if (bitsPerPixel == 1) {
      // One-bit rows are padded to 16 bits: a width of 17 takes 4 bytes. Within a row the highest
      // bit comes first, so pixel 10 is bit 0x20 of byte 1, and a set bit is white.
      size_t stride = ((static_cast<size_t>(width) + 15) / 16) * 2;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          bool white = in[y * stride + x / 8] & (0x80 >> (x % 8));
          o->image->setPixel(x, y, white ? 0xFFFFFFFF : 0xFF000000);
        }
      }
    } else {
      for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(o->image->scanLine(y));
        // The widening to size_t comes before the multiplication because the largest bitmap has
        // 16384 * 16384 * 4 bytes, more than an int can hold.
        std::memcpy(row, in + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
        // Format_RGB32 expects the top byte to be FF, whatever the caller's data holds there.
        for (int x = 0; x < width; ++x) row[x] |= 0xFF000000;
      }
    }
  }
  return static_cast<HBITMAP>(insertObject(o));
}

// For fonts and bitmaps a null buffer asks for the size needed, and a buffer that is too small
// gives 0 with nothing written. Brushes and pens give 0.
int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
  auto o = lookupObject(object);
  if (!o) return 0;
  switch (o->type) {
    case OBJ_FONT:
      if (buffer == nullptr) return sizeof(LOGFONT);
      if (size < static_cast<int>(sizeof(LOGFONT))) return 0;
      std::memcpy(buffer, &o->logFont, sizeof(LOGFONT));
      return sizeof(LOGFONT);
    case OBJ_BITMAP: {
      if (buffer == nullptr) return sizeof(BITMAP);
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      BITMAP b{};
      b.bmWidth = o->image->width();
      b.bmHeight = o->image->height();
      b.bmPlanes = 1;
      b.bmBitsPixel = o->monochrome ? 1 : 32;
      // Describes the row layout CreateBitmap takes, not the stored image: 17 pixels are 4 bytes
      // in monochrome and 68 otherwise.
      b.bmWidthBytes = o->monochrome ? ((b.bmWidth + 15) / 16) * 2 : b.bmWidth * 4;
      std::memcpy(buffer, &b, sizeof b);
      return sizeof b;
    }
    case OBJ_PAL: {
      // A palette yields only its entry count as a WORD; the colours themselves come from
      // GetPaletteEntries.
      if (buffer == nullptr || size < static_cast<int>(sizeof(WORD))) return sizeof(WORD);
      WORD count = static_cast<WORD>(o->entries.size());
      std::memcpy(buffer, &count, sizeof count);
      return sizeof count;
    }
    default:
      return 0;
  }
}
