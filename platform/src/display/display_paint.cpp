// Update regions, WM_PAINT, BeginPaint/EndPaint and scrolling a window's
// image.
#include <QPainter>

#include <set>

#include "display_hooks.h"
#include "display_state.h"
#include "gdi_internal.h"
#include "window.h"

namespace qor::platform::display {
namespace {

// Windows whose update region is not empty.
std::set<HWND>& dirtyWindows() {
  // Shared by all threads and touched under displayMutex. A window belongs here exactly while its
  // update region has something in it, so code that changes the region must keep the set in step.
  static auto* instance = new std::set<HWND>;
  return *instance;
}

QRegion clientRegion(HWND hwnd) {
  SIZE size = clientSize(hwnd);
  return QRegion(0, 0, size.cx, size.cy);
}

// How deep the window sits (top-level windows 0): parents paint first.
int depthOf(HWND hwnd) {
  int depth = 0;
  // Climbs until a window is no child or no longer valid; a child of a top-level window's child
  // gets 2.
  for (Geometry g = geometry(hwnd); g.valid && g.child; g = geometry(g.parent)) ++depth;
  return depth;
}

}  // namespace

void invalidate(HWND hwnd, const QRegion* region, bool erase) {
  // A null region stands for the whole client area, and a given one is cut to it, so nothing
  // outside the client area becomes due.
  QRegion area = clientRegion(hwnd);
  if (region) area &= *region;
  if (area.isEmpty()) return;
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(hwnd);
  if (!state) return;
  state->update |= area;
  // A request without erase does not cancel an earlier one with it; the flag lasts until the
  // region is taken or fully validated.
  if (erase) state->erase = true;
  dirtyWindows().insert(hwnd);
}

// Invalidates an area of the window (client coordinates) and of its
// visible children under it, down the tree.
void invalidateTree(HWND hwnd, const QRegion& area, bool erase) {
  invalidate(hwnd, &area, erase);
  for (HWND child : childrenOf(hwnd)) {
    Geometry g = geometry(child);
    if (!g.visible) continue;
    // Moves the area into the child's client coordinates: x = 50 in the parent is 8 in a child
    // whose left edge is 40 and left inset 2.
    QRegion inChild = area.translated(-(g.rect.left + g.insets.left), -(g.rect.top + g.insets.top));
    invalidateTree(child, inChild, erase);
  }
}

void exposeBehind(HWND hwnd, const RECT& oldRect) {
  Geometry g = geometry(hwnd);
  if (!g.child || !g.parent) return;
  QRect old(oldRect.left, oldRect.top, oldRect.right - oldRect.left, oldRect.bottom - oldRect.top);
  QRegion area(old);
  QRegion parentArea = area;
  // Invalidates the parent alone, not its tree, so siblings above the window are not repainted;
  // those below follow in the loop.
  invalidate(g.parent, &parentArea, true);
  // Siblings below the window that it covered.
  bool below = false;
  for (HWND sibling : childrenOf(g.parent)) {
    if (sibling == hwnd) {
      below = true;
      continue;
    }
    // Relies on childrenOf listing the upper siblings first: those met before hwnd were not
    // covered by it.
    if (!below) continue;
    Geometry s = geometry(sibling);
    if (!s.visible) continue;
    QRegion inSibling =
        area.translated(-(s.rect.left + s.insets.left), -(s.rect.top + s.insets.top));
    invalidateTree(sibling, inSibling, true);
  }
}

void validate(HWND hwnd, const QRegion* region) {
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(hwnd);
  if (!state) return;
  if (region) {
    state->update -= *region;
  } else {
    state->update = QRegion();
  }
  // Once nothing is due, the erase request goes too, and the window leaves the set so that it
  // yields no more WM_PAINT.
  if (state->update.isEmpty()) {
    state->erase = false;
    dirtyWindows().erase(hwnd);
  }
}

// The remove flag is unnamed because WM_PAINT is not a stored message: it is made anew on each
// call until BeginPaint or a validation empties the region.
bool paintMessageSource(MSG* msg, HWND filter, UINT first, UINT last, bool) {
  syncDeferredSurfaces();
  if (!passesRange(WM_PAINT, first, last)) return false;
  std::vector<HWND> candidates;
  {
    std::lock_guard lock(displayMutex());
    if (dirtyWindows().empty()) return false;
    // Works on a copy so that the lock is free during the geometry and visibility lookups below.
    candidates.assign(dirtyWindows().begin(), dirtyWindows().end());
  }
  DWORD thread = GetCurrentThreadId();
  HWND best = nullptr;
  int bestDepth = 0;
  for (HWND hwnd : candidates) {
    Geometry g = geometry(hwnd);
    // Handles of windows that no longer exist are dropped from the set here.
    if (!g.valid) {
      std::lock_guard lock(displayMutex());
      dirtyWindows().erase(hwnd);
      continue;
    }
    // A window skipped here stays dirty, so a hidden one is painted once it can be seen.
    if (g.threadId != thread || !reallyVisible(hwnd) || !passesWindowFilter(hwnd, filter)) continue;
    int depth = depthOf(hwnd);
    // The strict comparison keeps the first of several windows at the same depth.
    if (!best || depth < bestDepth) {
      best = hwnd;
      bestDepth = depth;
    }
  }
  if (!best) return false;
  *msg = MSG{best, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
  return true;
}

QRegion takeUpdate(HWND hwnd, bool* erase) {
  // Reading and clearing happen under one lock, so an invalidation from another thread is either
  // in the returned region or kept for the next paint. With no state, *erase is left as the caller
  // set it.
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(hwnd);
  if (!state) return {};
  QRegion region = state->update;
  *erase = state->erase;
  state->update = QRegion();
  state->erase = false;
  dirtyWindows().erase(hwnd);
  return region;
}

bool hasUpdate(HWND hwnd) {
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(hwnd);
  return state && !state->update.isEmpty();
}

// Draws the frame of a child window with a border or an edge: a raised
// three-pixel frame for WS_DLGFRAME without WS_BORDER, else a black line
// for WS_BORDER; inside it a sunken two-pixel edge for WS_EX_CLIENTEDGE.
void paintFrame(HWND hwnd) {
  Geometry g = geometry(hwnd);
  // The left inset tells whether there is a frame to draw; top-level windows get none here.
  if (!g.valid || !g.child || g.insets.left == 0 || !reallyVisible(hwnd)) return;
  HWND top = topLevelOf(hwnd);
  // A child's rectangle is relative to its parent's client area, so the parent's origin in the
  // image is added.
  POINT origin = clientOriginInTop(g.parent);
  QRect outer(origin.x + g.rect.left, origin.y + g.rect.top, g.rect.right - g.rect.left,
              g.rect.bottom - g.rect.top);
  auto image = imageOf(top);
  if (!image) return;
  {
    QPainter painter(image.get());
    painter.setClipRect(outer);
    QRect r = outer;
    auto ring = [&](QRect at, QColor topLeft, QColor bottomRight) {
      painter.fillRect(at.left(), at.top(), at.width(), 1, topLeft);
      painter.fillRect(at.left(), at.top(), 1, at.height(), topLeft);
      // QRect's bottom() and right() are the last row and column inside, so these lines stay
      // within the ring.
      painter.fillRect(at.left(), at.bottom(), at.width(), 1, bottomRight);
      painter.fillRect(at.right(), at.top(), 1, at.height(), bottomRight);
    };
    auto colour = [](int index) {
      DWORD c = GetSysColor(index);
      return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so this comparison holds just when
    // WS_DLGFRAME is set and WS_BORDER is not.
    if ((g.style & WS_CAPTION) == WS_DLGFRAME) {
      ring(r, colour(COLOR_3DLIGHT), colour(COLOR_3DDKSHADOW));
      // Each ring is one pixel wide; shrinking by one on every side places the next directly
      // inside it.
      r.adjust(1, 1, -1, -1);
      ring(r, colour(COLOR_BTNHIGHLIGHT), colour(COLOR_BTNSHADOW));
      r.adjust(1, 1, -1, -1);
      ring(r, colour(COLOR_BTNFACE), colour(COLOR_BTNFACE));
      r.adjust(1, 1, -1, -1);
    } else if (g.style & WS_BORDER) {
      ring(r, Qt::black, Qt::black);
      r.adjust(1, 1, -1, -1);
    }
    if (g.exStyle & WS_EX_CLIENTEDGE) {
      ring(r, colour(COLOR_BTNSHADOW), colour(COLOR_BTNHIGHLIGHT));
      r.adjust(1, 1, -1, -1);
      ring(r, colour(COLOR_3DDKSHADOW), colour(COLOR_3DLIGHT));
    }
  }
  imageChanged(top, outer);
}

}  // namespace qor::platform::display

using namespace qor::platform;
using namespace qor::platform::display;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (hwnd == nullptr || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ensureHooks();
  if (rect) {
    QRegion area(gdi::qrect(*rect));
    invalidate(hwnd, &area, erase != FALSE);
  } else {
    invalidate(hwnd, nullptr, erase != FALSE);
  }
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  if (hwnd == nullptr || !IsWindow(hwnd)) return FALSE;
  if (rect) {
    QRegion area(gdi::qrect(*rect));
    validate(hwnd, &area);
  } else {
    validate(hwnd, nullptr);
  }
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  ensureHooks();
  // Sends WM_PAINT straight to the window, past the queue, and sends nothing when no area is due.
  if (reallyVisible(hwnd) && hasUpdate(hwnd)) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  if (!IsWindow(hwnd)) return FALSE;
  QRect box;
  {
    std::lock_guard lock(displayMutex());
    // Without state the box stays empty, so the caller gets a zero rectangle and FALSE.
    if (WindowState* state = stateLocked(hwnd)) box = state->update.boundingRect();
  }
  if (rect) *rect = {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
  return box.isEmpty() ? FALSE : TRUE;
}

namespace {

void redrawTree(HWND hwnd, const QRegion* area, UINT flags) {
  if (flags & RDW_INVALIDATE) invalidate(hwnd, area, (flags & RDW_ERASE) != 0);
  // Comes after invalidation, so with both flags set the area ends up validated.
  if (flags & RDW_VALIDATE) validate(hwnd, area);
  if (!(flags & RDW_ALLCHILDREN)) return;
  for (HWND child : childrenOf(hwnd)) {
    Geometry g = geometry(child);
    if (!g.visible) continue;
    if (area) {
      QRegion inChild =
          area->translated(-(g.rect.left + g.insets.left), -(g.rect.top + g.insets.top));
      redrawTree(child, &inChild, flags);
    } else {
      redrawTree(child, nullptr, flags);
    }
  }
}

void updateTree(HWND hwnd, bool children) {
  // The parent paints before its children. UpdateWindow checks the handle again, so a child
  // destroyed by an earlier paint handler is passed over.
  UpdateWindow(hwnd);
  if (!children) return;
  for (HWND child : childrenOf(hwnd)) updateTree(child, true);
}

}  // namespace

// Regions are not kept as objects: a region argument counts as the whole
// client area.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (!IsWindow(hwnd)) return FALSE;
  ensureHooks();
  if (rect) {
    QRegion area(gdi::qrect(*rect));
    redrawTree(hwnd, &area, flags);
  } else {
    redrawTree(hwnd, nullptr, flags);
  }
  // Either flag leads to a full WM_PAINT at once; there is no separate pass that just erases.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) updateTree(hwnd, (flags & RDW_ALLCHILDREN) != 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  if (paint == nullptr || !IsWindow(hwnd)) return nullptr;
  ensureHooks();
  bool erase = false;
  // Taking the region is what ends the WM_PAINT requests. It is cut to the present client size, as
  // the window may have shrunk since it was invalidated.
  QRegion region =
      takeUpdate(hwnd, &erase) & QRegion(0, 0, clientSize(hwnd).cx, clientSize(hwnd).cy);
  // The frame and bars are drawn along with the client area, as they share the same top-level
  // image.
  if (!region.isEmpty()) {
    paintFrame(hwnd);
    paintScrollBars(hwnd);
    paintMenuBar(hwnd);
  }
  // Paired with caretShowAfterPaint in EndPaint; the hiding is counted, so each BeginPaint needs
  // its EndPaint.
  caretHideForPaint(hwnd);
  HDC hdc = gdi::makeWindowContext(hwnd, true, region);
  *paint = PAINTSTRUCT{};
  paint->hdc = hdc;
  QRect box = region.boundingRect();
  paint->rcPaint = {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
  paint->fErase = FALSE;
  // Sent after the context exists, since wParam carries it. fErase is the reverse of the answer: a
  // handler that returns nonzero has erased, and fErase is then FALSE.
  if (erase && !region.isEmpty()) {
    paint->fErase =
        SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  }
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  gdi::destroyContext(paint->hdc);
  caretShowAfterPaint(hwnd);
  return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  if (!IsWindow(hwnd)) return FALSE;
  ensureHooks();
  SIZE size = clientSize(hwnd);
  QRect area(0, 0, size.cx, size.cy);
  if (scroll) area &= gdi::qrect(*scroll);
  if (clip) area &= gdi::qrect(*clip);
  // Nothing to scroll still counts as success.
  if (area.isEmpty()) return TRUE;
  bool caretHere = false;
  // Hidden before the pixels are copied, so that the caret is not carried along with them.
  caretHideForPaint(hwnd);
  caretHere = true;
  HWND top = topLevelOf(hwnd);
  POINT origin = clientOriginInTop(hwnd);
  QPoint offset(origin.x, origin.y);
  QRegion visible = visibleRegionInTop(hwnd) & QRegion(area.translated(offset));
  // The part of the destination that stays inside the scrolled area; the rest of the area is
  // uncovered.
  QRect moved = area.translated(dx, dy) & area;
  if (reallyVisible(hwnd) && !visible.isEmpty()) {
    auto image = imageOf(top);
    // Source and destination overlap, so the pixels are drawn from a separate copy.
    QImage pixels = image->copy(area.translated(offset));
    {
      QPainter painter(image.get());
      painter.setClipRegion(visible);
      // Source mode replaces the pixels, alpha included, instead of blending them over the old
      // ones.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(area.translated(offset).topLeft() + QPoint(dx, dy), pixels);
    }
    imageChanged(top, area.translated(offset));
  }
  // The update region moves with the image; what was uncovered is due.
  {
    std::lock_guard lock(displayMutex());
    if (WindowState* state = stateLocked(hwnd)) {
      QRegion inside = state->update & QRegion(area);
      // Due areas outside the scrolled part stay put; those inside move with the pixels and are
      // cut at its edge.
      state->update = (state->update - QRegion(area)) | (inside.translated(dx, dy) & QRegion(area));
    }
  }
  // With an area 100 rows high and dy = -20, rows 0 to 79 receive moved pixels and rows 80 to 99
  // become due. Invalidating them waits until the lock above is released, since invalidate takes
  // it again.
  QRegion uncovered = QRegion(area) - QRegion(moved);
  invalidate(hwnd, &uncovered, true);
  if (caretHere) caretShowAfterPaint(hwnd);
  return TRUE;
}
