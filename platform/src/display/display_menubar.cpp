// The menu bar of a top-level window: a one-line band at the top of the
// window rectangle, above the client area, showing the window's menu.
#include <QPainter>

#include <unordered_map>

#include "display_state.h"
#include "menu_paint.h"
#include "window.h"

namespace qor::platform::display {

// Reserves a band above the client area of a window with a menu, paints it into the window's image
// and finds the item under a point. The inset pushes the client origin down, so hit tests see the
// band at negative y, while painting starts at the image's corner. The hot item lives in a map
// under hotMutex: setBarHot stores it and redraws through DrawMenuBar, and paintMenuBar reads it
// back.
RECT menuBarInsetsLocked(const Window& w) {
  if ((w.style & WS_CHILD) || w.messageOnly || w.menu == nullptr) return {0, 0, 0, 0};
  return {0, menus::kBarHeight, 0, 0};
}

}  // namespace qor::platform::display

namespace qor::platform::menus {
namespace {

struct Hot {
  // -1 means no item is hot, which is also what hotOf answers for a window without an entry.
  int index = -1;
  bool open = false;
};

std::mutex hotMutex;
std::unordered_map<HWND, Hot>& hotItems() {
  static auto* instance = new std::unordered_map<HWND, Hot>;
  return *instance;
}

Hot hotOf(HWND top) {
  std::lock_guard lock(hotMutex);
  auto it = hotItems().find(top);
  return it == hotItems().end() ? Hot{} : it->second;
}

// The band in the top-level window's client coordinates (above the origin).
QRect bandInClient(HWND top) {
  display::Geometry g = display::geometry(top);
  if (!g.valid || g.child || g.insets.top < kBarHeight || !windowMenu(top)) return {};
  return QRect(-g.insets.left, -g.insets.top, g.rect.right - g.rect.left, kBarHeight);
}

}  // namespace

void setBarHot(HWND top, int index, bool open) {
  {
    // Released before DrawMenuBar, because painting calls hotOf, which locks the same
    // non-recursive mutex.
    std::lock_guard lock(hotMutex);
    if (index < 0) {
      hotItems().erase(top);
    } else {
      hotItems()[top] = Hot{index, open};
    }
  }
  DrawMenuBar(top);
}

int barItemAt(HWND top, POINT screen) {
  POINT p = screen;
  // -2 means outside the bar, -1 on the bar but on no item; other results are item indexes.
  if (!ScreenToClient(top, &p)) return -2;
  QRect band = bandInClient(top);
  if (band.isEmpty() || !band.contains(p.x, p.y)) return -2;
  auto items = shownItemsOf(windowMenu(top));
  if (!items) return -1;
  std::vector<QRect> rects = barLayout(*items);
  for (size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].translated(band.topLeft()).contains(p.x, p.y)) return static_cast<int>(i);
  }
  return -1;
}

RECT barItemOnScreen(HWND top, int index) {
  QRect band = bandInClient(top);
  auto items = shownItemsOf(windowMenu(top));
  if (band.isEmpty() || !items || index < 0 || static_cast<size_t>(index) >= items->size())
    return {};
  QRect r = barLayout(*items)[static_cast<size_t>(index)].translated(band.topLeft());
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  // Built from width and height because QRect::right() is the last pixel inside: left 10 and width
  // 30 give 39 there, but a RECT needs 40.
  return {origin.x + r.left(), origin.y + r.top(), origin.x + r.left() + r.width(),
          origin.y + r.top() + r.height()};
}

}  // namespace qor::platform::menus

namespace qor::platform::display {

void paintMenuBar(HWND top) {
  Geometry g = geometry(top);
  // Without a reserved inset the band would be drawn over the client area.
  if (!g.valid || g.child || g.insets.top < menus::kBarHeight || !reallyVisible(top)) return;
  auto items = menus::shownItemsOf(menus::windowMenu(top));
  if (!items) return;
  menus::Hot hot = menus::hotOf(top);
  auto image = imageOf(top);
  if (!image) return;
  QRect band(0, 0, g.rect.right - g.rect.left, menus::kBarHeight);
  {
    // The painter's scope closes before imageChanged, so drawing has finished when the change is
    // announced.
    QPainter painter(image.get());
    menus::paintBar(painter, band, *items, hot.index, hot.open);
  }
  imageChanged(top, band);
}

bool inMenuBar(HWND top, POINT client) {
  QRect band = menus::bandInClient(top);
  return !band.isEmpty() && band.contains(client.x, client.y);
}

}  // namespace qor::platform::display

BOOL DrawMenuBar(HWND hwnd) {
  using namespace qor::platform;
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  display::paintMenuBar(hwnd);
  return TRUE;
}

void qor::platform::menus::forgetBar(HWND top) {
  std::lock_guard lock(hotMutex);
  hotItems().erase(top);
}
