// Top-level surfaces following their windows: made when first shown,
// shown, hidden, moved and titled as the window is, repainted from the
// window's image.
#include <QMetaObject>

#include "display_state.h"
#include "display_surface.h"
#include "gdi_icon.h"
#include "window.h"

namespace qor::platform::display {
namespace {

QString titleOf(HWND hwnd) {
  auto w = lookupWindow(hwnd);
  if (!w) return {};
  std::string text;
  {
    std::lock_guard lock(windowMutex());
    text = w->text;
  }
  return QString::fromStdString(Cp932ToUtf8(text));
}

Surface* surfaceOf(HWND top) {
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(top);
  return state ? state->surface : nullptr;
}

// The window a box modal to its whole task stands above: the topmost other
// shown window of its thread (its surface made first when still due).
Surface* taskModalParent(HWND box) {
  syncDeferredSurfaces();
  for (HWND other : topLevelWindows()) {
    if (other == box) continue;
    Geometry o = geometry(other);
    if (!o.valid || !o.visible || o.threadId != GetCurrentThreadId()) continue;
    if ((o.style & WS_POPUP) && !(o.style & WS_CAPTION)) continue;  // menus and tips
    if (Surface* surface = surfaceOf(other)) return surface;
  }
  return nullptr;
}

}  // namespace

void syncSurface(HWND top) {
  if (!isToolkitThread()) return;
  Geometry g = geometry(top);
  if (!g.valid || g.child || top == GetDesktopWindow()) return;
  if (g.threadId != GetCurrentThreadId()) return;
  bool minimized = false;
  bool taskModal = false;
  {
    std::lock_guard lock(displayMutex());
    if (WindowState* state = stateLocked(top)) {
      minimized = state->minimized;
      taskModal = state->taskModal;
    }
  }
  Surface* surface = surfaceOf(top);
  if (!g.visible) {
    if (surface) surface->hide();
    return;
  }
  // A popup without caption has no frame of the window system's; one
  // without any frame bit (a menu, a tip, a dropped list) is not even a
  // window the user works in.  An owned window or a task-modal box is a
  // dialog to the window system.
  const bool bare = (g.style & WS_POPUP) && !(g.style & WS_CAPTION);
  const bool frameless = (g.style & WS_POPUP) && (g.style & WS_CAPTION) != WS_CAPTION;
  Qt::WindowFlags flags = Qt::Window;
  if (bare) {
    flags = Qt::Tool | Qt::FramelessWindowHint;
  } else {
    if (g.owner || taskModal) flags = Qt::Dialog;
    if (frameless) flags |= Qt::FramelessWindowHint;
  }
  if (g.exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  // A window that never becomes the active one (a dropped list, a menu, a
  // tip) takes no focus from the window manager either: the window it
  // stands for keeps the keys.
  if (g.exStyle & WS_EX_NOACTIVATE) flags |= Qt::WindowDoesNotAcceptFocus;
  if (surface && surface->flags().testFlag(Qt::FramelessWindowHint) != frameless) {
    // The style changed (SetWindowLong, then SWP_FRAMECHANGED): the window
    // gains or loses its frame.
    surface->setFlags(flags);
  }
  if (!surface) {
    surface = new Surface(top);
    surface->setFlags(flags);
    // A modal box is transient for the window it keeps: the window manager
    // holds it above that window from the start.
    Surface* parent = nullptr;
    if (g.owner) {
      parent = surfaceOf(topLevelOf(g.owner));
    } else if (taskModal) {
      parent = taskModalParent(top);
    }
    if (parent != nullptr) surface->setTransientParent(parent);
    std::lock_guard lock(displayMutex());
    stateLocked(top)->surface = surface;
  }
  const bool topmost = (g.exStyle & WS_EX_TOPMOST) != 0;
  if (surface->flags().testFlag(Qt::WindowStaysOnTopHint) != topmost) {
    surface->setFlag(Qt::WindowStaysOnTopHint, topmost);
  }
  surface->setTitle(titleOf(top));
  surface->setIcon(gdi::classIcon(top));
  surface->follow(g.rect, g.defaultPosition);
  if (minimized) {
    surface->showMinimized();
  } else if (!surface->isVisible() || surface->windowState() == Qt::WindowMinimized) {
    surface->showNormal();
  }
}

void destroySurface(HWND top) {
  Surface* surface = nullptr;
  {
    std::lock_guard lock(displayMutex());
    WindowState* state = stateLocked(top);
    if (!state) return;
    surface = state->surface;
    state->surface = nullptr;
  }
  if (surface) surface->release();
}

void imageChanged(HWND top, const QRect& area) {
  Surface* surface = surfaceOf(top);
  if (!surface) return;
  if (isToolkitThread()) {
    surface->update(area);
  } else {
    QMetaObject::invokeMethod(
        surface,
        [top, area] {
          if (Surface* s = surfaceOf(top)) s->update(area);
        },
        Qt::QueuedConnection);
  }
}

namespace {
std::vector<HWND>& deferred() {
  static auto* instance = new std::vector<HWND>;
  return *instance;
}
}  // namespace

void deferSurfaceSync(HWND top) {
  std::lock_guard lock(displayMutex());
  deferred().push_back(top);
}

void syncDeferredSurfaces() {
  if (!isToolkitThread()) return;
  std::vector<HWND> mine;
  {
    std::lock_guard lock(displayMutex());
    if (deferred().empty()) return;
    DWORD thread = GetCurrentThreadId();
    auto& list = deferred();
    for (auto it = list.begin(); it != list.end();) {
      Geometry g = geometry(*it);
      if (!g.valid) {
        it = list.erase(it);
      } else if (g.threadId == thread) {
        mine.push_back(*it);
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HWND top : mine) syncSurface(top);
}

void activateSurface(HWND top) {
  if (!isToolkitThread()) return;
  if (Surface* surface = surfaceOf(top)) {
    if (surface->isVisible()) surface->requestActivate();
  }
}

void retitle(HWND top) {
  if (!isToolkitThread()) return;
  if (Surface* surface = surfaceOf(top)) surface->setTitle(titleOf(top));
}

}  // namespace qor::platform::display
