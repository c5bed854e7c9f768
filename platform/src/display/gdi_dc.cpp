// Device contexts: the table, window and memory contexts, their settings,
// and the canvas that drawing calls paint through.
#include <mutex>
#include <unordered_map>

#include "display_state.h"
#include "gdi_internal.h"
#include "window.h"

namespace qor::platform::gdi {
namespace {

// Keeps the table that maps context handles to their state, and turns a context into a painter
// over a window's or bitmap's pixels. Handles are made by GetDC or CreateCompatibleDC, and each
// setter looks its handle up and changes the stored state, which drawing code then reads. A Canvas
// built from that state works out image, offset and clip once, collects the changed area through
// touched, and reports it when destroyed. One mutex guards the table but is not held while a
// context's own fields are read or changed.
constexpr uintptr_t kFirstContextHandle = 0x500004;
constexpr uintptr_t kHandleStep = 4;
// Saved states a context keeps at most (SaveDC beyond fails).
constexpr size_t kMaximumSavedStates = 64;

// The mutex covers both maps and the counter. Contexts sit behind unique_ptr so that their
// addresses stay put when the map rehashes, which the raw pointers from lookupContext depend on.
struct ContextTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>> contexts;
  // One stack of full copies for each handle; level 1, the oldest, is at index 0.
  std::unordered_map<uintptr_t, std::vector<DeviceContext>> saved;
  // Only ever grows, so a destroyed context's handle is not given out again: 0x500004, 0x500008,
  // 0x50000C and so on.
  uintptr_t next = kFirstContextHandle;
};

// Allocated on first use and never deleted, so the table still exists while other static objects
// are being destroyed at exit.
ContextTable& table() {
  static ContextTable* instance = new ContextTable;
  return *instance;
}

void selectDefaults(DeviceContext& dc) {
  selectInto(dc, GetStockObject(SYSTEM_FONT));
  selectInto(dc, GetStockObject(WHITE_BRUSH));
  selectInto(dc, GetStockObject(BLACK_PEN));
  selectInto(dc, GetStockObject(DEFAULT_PALETTE));
}

// The lookup comes before windowMutex is taken; the lock then covers reading the class style. An
// unknown window counts as having no context of its own.
bool hasOwnDC(HWND hwnd) {
  auto w = lookupWindow(hwnd);
  if (!w) return false;
  std::lock_guard lock(windowMutex());
  return (w->windowClass->info.style & CS_OWNDC) != 0;
}

}  // namespace

// The lock ends with this call, so the pointer is good only until eraseContext runs for the
// handle. Callers must not hold the table's mutex, which is not recursive.
DeviceContext* lookupContext(HDC hdc) {
  ContextTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.contexts.find(reinterpret_cast<uintptr_t>(hdc));
  return it == t.contexts.end() ? nullptr : it->second.get();
}

// The table becomes the owner. The handle is taken and the counter moved on under one lock, so two
// threads can't get the same value.
HDC insertContext(std::unique_ptr<DeviceContext> dc) {
  ContextTable& t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next;
  t.next += kHandleStep;
  t.contexts.emplace(value, std::move(dc));
  return reinterpret_cast<HDC>(value);
}

// Drops the saved states along with the context, or they would stay in the table under a handle
// that is never used again.
void eraseContext(HDC hdc) {
  ContextTable& t = table();
  std::lock_guard lock(t.mutex);
  t.contexts.erase(reinterpret_cast<uintptr_t>(hdc));
  t.saved.erase(reinterpret_cast<uintptr_t>(hdc));
}

void destroyContext(HDC hdc) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return;
  // Must come before the erase, which frees the context that dc points to.
  releaseObjects(*dc);
  eraseContext(hdc);
}

HDC makeWindowContext(HWND hwnd, bool painting, const QRegion& paintRegion) {
  display::ensureToolkit();
  auto dc = std::make_unique<DeviceContext>();
  // A null window means the desktop, for which Canvas offers no image. The paint region is in
  // client coordinates; Canvas moves it to image coordinates later.
  dc->kind = hwnd ? DeviceContext::Kind::window : DeviceContext::Kind::desktop;
  dc->hwnd = hwnd;
  dc->painting = painting;
  dc->paintRegion = paintRegion;
  selectDefaults(*dc);
  return insertContext(std::move(dc));
}

// Ends the context a CS_OWNDC window kept, which ReleaseDC and DeleteDC refuse to destroy. The
// handle is copied out first so that the display lock is no longer held when destroyContext takes
// the table's lock.
void windowContextsDestroyed(HWND hwnd) {
  HDC own = nullptr;
  {
    std::lock_guard lock(display::displayMutex());
    if (auto* state = display::stateLocked(hwnd)) own = state->ownDC;
  }
  if (own) destroyContext(own);
}

// Every early return leaves ok_ false, and no painter is begun. Callers that draw test ok(), while
// those that only read pixels test image().
Canvas::Canvas(DeviceContext& dc) : dc_(dc) {
  QRegion userClip;
  if (dc.kind == DeviceContext::Kind::memory) {
    auto bitmap = lookupObject(dc.bitmap);
    if (!bitmap || !bitmap->image) return;
    image_ = bitmap->image;
    clip_ = QRegion(image_->rect());
  } else if (dc.kind == DeviceContext::Kind::window) {
    if (!IsWindow(dc.hwnd)) return;
    top_ = display::topLevelOf(dc.hwnd);
    image_ = display::imageOf(top_);
    if (!image_) return;
    POINT origin = display::clientOriginInTop(dc.hwnd);
    // Where the client area starts in the top-level window's image. With a client origin of (8,
    // 30) and a viewport origin of (10, 0), a drawing at (5, 5) lands on image pixel (23, 35).
    offset_ = QPoint(origin.x, origin.y);
    clip_ = display::visibleRegionInTop(dc.hwnd);
    if (dc.painting) clip_ &= dc.paintRegion.translated(offset_);
  } else {
    return;  // the desktop: nothing to draw into
  }
  // The user's clip is kept in drawing coordinates, so it moves by the viewport origin as well as
  // the offset.
  if (dc.userClip)
    clip_ &= dc.userClip->translated(offset_ + QPoint(dc.viewportOrigin.x, dc.viewportOrigin.y));
  // image_ stays set here, so pixels can still be read through a canvas that has nowhere to draw.
  if (clip_.isEmpty()) return;
  painter_.begin(image_.get());
  // Set before the translation because clip_ is already in image coordinates; afterwards the
  // painter would shift it a second time.
  painter_.setClipRegion(clip_);
  painter_.translate(offset_ + QPoint(dc.viewportOrigin.x, dc.viewportOrigin.y));
  ok_ = true;
}

Canvas::~Canvas() {
  if (!ok_) return;
  // The painter ends before the change is reported, so that drawing is finished by then. Only
  // window contexts set top_, so memory bitmaps report nothing.
  painter_.end();
  if (top_ && !changed_.isEmpty()) display::imageChanged(top_, changed_ & clip_.boundingRect());
}

// Takes drawing coordinates and adds to changed_ in image coordinates. Drawing functions must call
// it themselves, as the canvas does not notice painting.
void Canvas::touched(const QRect& area) {
  changed_ |= area.translated(offset_ + QPoint(dc_.viewportOrigin.x, dc_.viewportOrigin.y));
}

}  // namespace qor::platform::gdi

using namespace qor::platform;
using namespace qor::platform::gdi;

HDC GetDC(HWND hwnd) {
  // The desktop window and null are treated alike from here on.
  if (hwnd == GetDesktopWindow()) hwnd = nullptr;
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hwnd && hasOwnDC(hwnd)) {
    std::lock_guard lock(display::displayMutex());
    auto* state = display::stateLocked(hwnd);
    // Later calls for a CS_OWNDC window get the same handle, with the colours and objects chosen
    // earlier still in place.
    if (state->ownDC) return state->ownDC;
  }
  HDC hdc = makeWindowContext(hwnd, false, {});
  if (hwnd && hasOwnDC(hwnd)) {
    // This flag makes ReleaseDC and DeleteDC leave the context alone, and the handle stored below
    // is what the next GetDC and windowContextsDestroyed find.
    lookupContext(hdc)->ownDC = true;
    std::lock_guard lock(display::displayMutex());
    display::stateLocked(hwnd)->ownDC = hdc;
  }
  return hdc;
}

// Windows have no drawn frame: the window's context is its client area's.
HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

// The window argument is not used. Memory contexts are refused with 0, being DeleteDC's to
// destroy; a window's own context reports success but lives on.
int ReleaseDC(HWND, HDC hdc) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || dc->kind == DeviceContext::Kind::memory) return 0;
  if (dc->ownDC) return 1;
  destroyContext(hdc);
  return 1;
}

// The context passed in is ignored. The new one goes into the table last, once its objects are
// selected, so no lookup can find it half set up.
HDC CreateCompatibleDC(HDC) {
  display::ensureToolkit();
  auto dc = std::make_unique<DeviceContext>();
  dc->kind = DeviceContext::Kind::memory;
  DeviceContext& ref = *dc;
  selectDefaults(ref);
  // A new memory context holds a 1x1 monochrome bitmap of its own.
  selectInto(ref, CreateBitmap(1, 1, 1, 1, nullptr));
  HBITMAP own = static_cast<HBITMAP>(ref.bitmap);
  if (auto o = lookupObject(own)) o->deletePending = true;  // goes when deselected
  return insertContext(std::move(dc));
}

// Unlike ReleaseDC it accepts memory contexts, and it answers FALSE for a window's own context.
BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return FALSE;
  if (dc->ownDC) return FALSE;
  destroyContext(hdc);
  return TRUE;
}

HWND WindowFromDC(HDC hdc) {
  DeviceContext* dc = lookupContext(hdc);
  return dc ? dc->hwnd : nullptr;
}

int SaveDC(HDC hdc) {
  // Looked up before the lock below, since lookupContext takes the same mutex.
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return 0;
  ContextTable& t = table();
  std::lock_guard lock(t.mutex);
  auto& stack = t.saved[reinterpret_cast<uintptr_t>(hdc)];
  if (stack.size() >= kMaximumSavedStates) return 0;
  stack.push_back(*dc);
  // The new depth is the number RestoreDC expects: 1 for the first save, up to 64. The next save
  // returns 0.
  return static_cast<int>(stack.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return FALSE;
  // Filled under the lock and applied after it, so selectInto runs without the table's mutex held.
  DeviceContext state;
  {
    ContextTable& t = table();
    std::lock_guard lock(t.mutex);
    auto& stack = t.saved[reinterpret_cast<uintptr_t>(hdc)];
    if (stack.empty()) return FALSE;
    // Negative numbers count back from the newest. With three states saved, -1 gives 3 + 1 - 1 = 3
    // and -3 gives 1; -4 gives 0, and -5 wraps to a huge value, both refused by the next test.
    size_t level = saved < 0 ? stack.size() + 1 + saved : static_cast<size_t>(saved);
    if (level < 1 || level > stack.size()) return FALSE;
    state = stack[level - 1];
    // Drops the restored state and all newer ones: restoring level 2 of 3 leaves one. The copy
    // above must come first.
    stack.resize(level - 1);
  }
  for (HGDIOBJ object : {state.font, state.brush, state.pen, state.palette, state.bitmap}) {
    // An object deleted since the save no longer resolves, and the current selection is then kept.
    if (object && lookupObject(object)) selectInto(*dc, object);
  }
  // Kind, window, paint region and ownDC are not copied back; they stay as the context has them
  // now.
  dc->textColour = state.textColour;
  dc->bkColour = state.bkColour;
  dc->bkMode = state.bkMode;
  dc->textAlign = state.textAlign;
  dc->position = state.position;
  dc->viewportOrigin = state.viewportOrigin;
  dc->userClip = state.userClip;
  return TRUE;
}

// MM_TEXT is the only mapping mode, so the requested mode is ignored and units are always pixels.
int SetMapMode(HDC hdc, int) { return lookupContext(hdc) ? MM_TEXT : 0; }
int GetMapMode(HDC hdc) { return lookupContext(hdc) ? MM_TEXT : 0; }

int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = lookupContext(hdc);
  // 0 can mark failure because neither valid mode is 0.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int previous = dc->bkMode;
  dc->bkMode = mode;
  return previous;
}

int GetBkMode(HDC hdc) {
  DeviceContext* dc = lookupContext(hdc);
  return dc ? dc->bkMode : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF previous = dc->bkColour;
  dc->bkColour = colour;
  return previous;
}

COLORREF GetBkColor(HDC hdc) {
  DeviceContext* dc = lookupContext(hdc);
  return dc ? dc->bkColour : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF previous = dc->textColour;
  dc->textColour = colour;
  return previous;
}

COLORREF GetTextColor(HDC hdc) {
  DeviceContext* dc = lookupContext(hdc);
  return dc ? dc->textColour : CLR_INVALID;
}

UINT SetTextAlign(HDC hdc, UINT align) {
  DeviceContext* dc = lookupContext(hdc);
  // All bits set marks failure, because 0 is a valid alignment (left and top).
  if (!dc) return 0xFFFFFFFF;
  UINT previous = dc->textAlign;
  dc->textAlign = align;
  return previous;
}

UINT GetTextAlign(HDC hdc) {
  DeviceContext* dc = lookupContext(hdc);
  return dc ? dc->textAlign : 0xFFFFFFFF;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->viewportOrigin;
  // A canvas sets its translation when built, so a new origin takes effect with the next one.
  dc->viewportOrigin = {x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || origin == nullptr) return FALSE;
  *origin = dc->viewportOrigin;
  return TRUE;
}

namespace {

int regionKind(const QRegion& region) {
  // Tested first, as an empty region has no rectangles and would otherwise count as complex.
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The area the context may draw into, in its own coordinates.
QRegion drawableRegion(const DeviceContext& dc) {
  QRegion region;
  if (dc.kind == DeviceContext::Kind::window) {
    // The full client size, without the visible-region limit that Canvas applies. A desktop
    // context matches neither branch and keeps an empty region.
    SIZE size = display::clientSize(dc.hwnd);
    region = QRegion(0, 0, size.cx, size.cy);
    if (dc.painting) region &= dc.paintRegion;
  } else if (dc.kind == DeviceContext::Kind::memory) {
    auto bitmap = lookupObject(dc.bitmap);
    if (bitmap && bitmap->image) region = QRegion(bitmap->image->rect());
  }
  // From client to drawing coordinates: a 100 by 50 client with origin (10, 5) spans -10 to 90 and
  // -5 to 45. The user's clip is already in these coordinates, so it is applied after the move.
  region.translate(-dc.viewportOrigin.x, -dc.viewportOrigin.y);
  if (dc.userClip) region &= *dc.userClip;
  return region;
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return 0;
  QRegion area(left, top, right - left, bottom - top);
  // The first clip starts from the drawable area and later ones narrow what is stored. Right and
  // bottom are exclusive.
  dc->userClip = dc->userClip ? (*dc->userClip & area) : (drawableRegion(*dc) & area);
  return regionKind(*dc->userClip);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return 0;
  QRegion area(left, top, right - left, bottom - top);
  // With no clip set yet, there must be an area to subtract from, so the drawable region stands
  // in.
  dc->userClip = (dc->userClip ? *dc->userClip : drawableRegion(*dc)) - area;
  return regionKind(*dc->userClip);
}

int GetClipBox(HDC hdc, LPRECT rect) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || rect == nullptr) return 0;
  QRegion region = drawableRegion(*dc);
  // The box is built from left plus width, since QRect's right() is the last column inside. The
  // return value describes the region itself, so a box around several rectangles still gives
  // COMPLEXREGION.
  QRect box = region.boundingRect();
  *rect = {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
  return regionKind(region);
}
