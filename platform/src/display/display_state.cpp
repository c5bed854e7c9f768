// The display's state of each window, and window geometry as the display
// sees it (client areas, origins, visible regions).
#include "display_state.h"

#include <QPainter>

#include <algorithm>
#include <unordered_map>

#include "window.h"

namespace qor::platform::display {
namespace {

// One mutex guards the whole map, so a WindowState pointer may be used only while it is held.
// Adding other windows does not move an entry; erasing it ends the pointer's life.
struct StateTable {
  std::mutex mutex;
  std::unordered_map<HWND, WindowState> states;
};

StateTable& table() {
  // Allocated once and never deleted, so the table can still be reached while other static objects
  // are destroyed at exit.
  static StateTable* instance = new StateTable;
  return *instance;
}

// Largest image side we make; a window may be larger, its image is not.
constexpr int kMaximumImageSide = 8192;

// Only WS_CHILD windows get an edge here: with WS_BORDER and WS_EX_CLIENTEDGE it is 1 + 2 = 3
// pixels a side. The menu and scroll bar bands are then added side by side. The caller holds
// windowMutex(), as both band functions require.
RECT insetsOf(const Window& w) {
  LONG edge = 0;
  if (w.style & WS_CHILD) {
    // A dialog frame without a border (no caption): three pixels.
    if ((w.style & WS_CAPTION) == WS_DLGFRAME) {
      edge += 3;
    } else if (w.style & WS_BORDER) {
      edge += 1;
    }
    if (w.exStyle & WS_EX_CLIENTEDGE) edge += 2;
  }
  RECT insets{edge, edge, edge, edge};
  for (RECT band : {menuBarInsetsLocked(w), scrollBarInsetsLocked(w)}) {
    insets.left += band.left;
    insets.top += band.top;
    insets.right += band.right;
    insets.bottom += band.bottom;
  }
  return insets;
}

// RECT's right and bottom are exclusive while QRect takes a width and height: {10, 10, 30, 20}
// becomes 20 by 10 at (10, 10).
QRect qrect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

std::mutex& displayMutex() { return table().mutex; }

WindowState* stateLocked(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  // operator[] inserts a default state for a handle not seen before, so a call after forget()
  // starts a fresh entry.
  return &table().states[hwnd];
}

// Takes displayMutex() itself, so the caller must not hold it. An image that someone else still
// shares outlives the entry.
void forget(HWND hwnd) {
  std::lock_guard lock(displayMutex());
  table().states.erase(hwnd);
}

// Copies the fields under the lock, so the result can be used after it is released. A null,
// unknown or gone window leaves `valid` false and all else at its defaults.
Geometry geometry(HWND hwnd) {
  Geometry g;
  if (hwnd == nullptr) return g;
  std::lock_guard lock(windowMutex());
  auto w = lookupWindowLocked(hwnd);
  if (!w || w->gone) return g;
  g.valid = true;
  g.child = (w->style & WS_CHILD) != 0 && w->parent != nullptr;
  g.visible = (w->style & WS_VISIBLE) != 0;
  g.style = w->style;
  g.exStyle = w->exStyle;
  g.parent = w->parent;
  g.owner = w->owner;
  g.rect = w->rect;
  g.insets = insetsOf(*w);
  g.threadId = w->threadId;
  g.defaultPosition = w->defaultPosition;
  return g;
}

void markTaskModal(HWND hwnd) {
  std::lock_guard lock(displayMutex());
  if (WindowState* state = stateLocked(hwnd)) state->taskModal = true;
}

void keepPosition(HWND hwnd) {
  std::lock_guard lock(windowMutex());
  if (auto w = lookupWindowLocked(hwnd)) w->defaultPosition = false;
}

SIZE clientSize(HWND hwnd) {
  Geometry g = geometry(hwnd);
  if (!g.valid) return {0, 0};
  // A window 200 wide with insets of 3 on each side has a client width of 194; insets larger than
  // the window give 0, not a negative size.
  LONG width = g.rect.right - g.rect.left - g.insets.left - g.insets.right;
  LONG height = g.rect.bottom - g.rect.top - g.insets.top - g.insets.bottom;
  return {std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

HWND topLevelOf(HWND hwnd) {
  std::lock_guard lock(windowMutex());
  auto w = lookupWindowLocked(hwnd);
  while (w && (w->style & WS_CHILD) && w->parent) {
    auto parent = lookupWindowLocked(w->parent);
    // With the parent missing from the table, the last window found counts as the root.
    if (!parent) break;
    w = parent;
  }
  return w ? w->handle : nullptr;
}

POINT clientOriginInTop(HWND hwnd) {
  POINT origin{0, 0};
  std::lock_guard lock(windowMutex());
  auto w = lookupWindowLocked(hwnd);
  while (w && (w->style & WS_CHILD) && w->parent) {
    RECT insets = insetsOf(*w);
    // Each rectangle is in its parent's client coordinates, so a child at left 10 with an edge of
    // 1 adds 11, and the sum carries on from the parent's client origin.
    origin.x += w->rect.left + insets.left;
    origin.y += w->rect.top + insets.top;
    w = lookupWindowLocked(w->parent);
  }
  // The top-level window's image holds its whole window rectangle, so its
  // own non-client bands count too.
  if (w) {
    RECT insets = insetsOf(*w);
    origin.x += insets.left;
    origin.y += insets.top;
  }
  return origin;
}

POINT clientOriginOnScreen(HWND hwnd) {
  POINT origin = clientOriginInTop(hwnd);
  if (hwnd == GetDesktopWindow()) return {0, 0};
  Geometry top = geometry(topLevelOf(hwnd));
  if (!top.valid) return origin;
  // The image starts at the corner of the top-level window rectangle, which is in screen
  // coordinates, so adding that corner is enough.
  return {origin.x + top.rect.left, origin.y + top.rect.top};
}

bool reallyVisible(HWND hwnd) { return IsWindowVisible(hwnd) != FALSE; }

QRegion visibleRegionInTop(HWND hwnd) {
  std::lock_guard lock(windowMutex());
  auto w = lookupWindowLocked(hwnd);
  if (!w || w->gone) return {};
  // Client area of the window itself, in its own client coordinates.
  RECT insets = insetsOf(*w);
  QRegion region(0, 0, std::max<LONG>(w->rect.right - w->rect.left - insets.left - insets.right, 0),
                 std::max<LONG>(w->rect.bottom - w->rect.top - insets.top - insets.bottom, 0));
  // Less its visible children.
  for (HWND c : w->children) {
    auto child = lookupWindowLocked(c);
    // Child rectangles are already in this window's client coordinates and need no translation.
    if (child && (child->style & WS_VISIBLE)) region -= qrect(child->rect);
  }
  // Up the chain: into the parent's coordinates, clipped by the parent's
  // client area, less the siblings above.
  while ((w->style & WS_CHILD) && w->parent) {
    // `insets` must still be those of `w` here; they are replaced by the parent's below, just
    // before `w` moves up.
    region.translate(w->rect.left + insets.left, w->rect.top + insets.top);
    auto parent = lookupWindowLocked(w->parent);
    if (!parent) return {};
    for (HWND s : parent->children) {
      // The list runs from the top down, so stopping at the window itself subtracts only the
      // siblings that cover it.
      if (s == w->handle) break;
      auto sibling = lookupWindowLocked(s);
      if (sibling && (sibling->style & WS_VISIBLE)) region -= qrect(sibling->rect);
    }
    insets = insetsOf(*parent);
    region &= QRegion(
        0, 0,
        std::max<LONG>(parent->rect.right - parent->rect.left - insets.left - insets.right, 0),
        std::max<LONG>(parent->rect.bottom - parent->rect.top - insets.top - insets.bottom, 0));
    w = parent;
  }
  // Into the top-level window's image (its window rectangle).
  region.translate(insets.left, insets.top);
  return region;
}

void setWindowRect(HWND hwnd, const RECT& rect) {
  std::lock_guard lock(windowMutex());
  if (auto w = lookupWindowLocked(hwnd)) w->rect = rect;
}

void setVisibleStyle(HWND hwnd, bool visible) {
  std::lock_guard lock(windowMutex());
  auto w = lookupWindowLocked(hwnd);
  if (!w) return;
  if (visible) {
    w->style |= WS_VISIBLE;
  } else {
    w->style &= ~static_cast<DWORD>(WS_VISIBLE);
  }
}

std::vector<HWND> childrenOf(HWND hwnd) {
  std::lock_guard lock(windowMutex());
  auto w = lookupWindowLocked(hwnd);
  // Returns a copy, so the caller can walk it without the lock while the real list changes.
  return w ? w->children : std::vector<HWND>{};
}

void raise(HWND hwnd, bool toBottom) {
  std::lock_guard lock(windowMutex());
  auto w = lookupWindowLocked(hwnd);
  if (!w || w->gone) return;
  auto parent = w->parent ? lookupWindowLocked(w->parent) : nullptr;
  if (!parent) {
    unlinkWindowLocked(*w);
    linkWindowLocked(*w);  // top-level windows: at the top
    return;
  }
  // Children are listed top first; a new child joins at the bottom.
  auto& list = parent->children;
  // Removed first, so the handle is listed once wherever it is put back.
  std::erase(list, hwnd);
  if (toBottom) {
    list.push_back(hwnd);
  } else {
    list.insert(list.begin(), hwnd);
  }
}

std::shared_ptr<QImage> imageOf(HWND top) {
  // Geometry takes windowMutex(), so it is read before displayMutex() is locked, as the lock order
  // demands.
  Geometry g = geometry(top);
  SIZE size{g.rect.right - g.rect.left, g.rect.bottom - g.rect.top};
  // An invalid geometry has a zero size and gives a 1 by 1 image; a width of 10000 is cut to 8192.
  int width = std::clamp<int>(size.cx, 1, kMaximumImageSide);
  int height = std::clamp<int>(size.cy, 1, kMaximumImageSide);
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(top);
  if (!state) return nullptr;
  if (state->image && state->image->width() == width && state->image->height() == height) {
    return state->image;
  }
  // A new image replaces the old one instead of resizing it, so a holder of the earlier pointer
  // keeps its pixels and size.
  auto image = std::make_shared<QImage>(width, height, QImage::Format_RGB32);
  image->fill(Qt::white);
  if (state->image) {
    QPainter painter(image.get());
    // The old pixels stay at the top left: growth shows white at the right and bottom, shrinking
    // crops there.
    painter.drawImage(0, 0, *state->image);
  }
  state->image = image;
  return image;
}

}  // namespace qor::platform::display
