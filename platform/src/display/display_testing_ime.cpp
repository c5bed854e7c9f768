// Test hook of the display: the cursor rectangle a surface gives the input
// method, asked as the toolkit asks it.
#include <QCoreApplication>
#include <QInputMethodQueryEvent>

#include "display_state.h"
#include "display_surface.h"
#include "win/testing.h"

using namespace qor::platform::display;

bool QueryCompositionRect(HWND top, RECT* rect) {
  if (rect == nullptr || !IsWindow(top)) return false;
  Surface* surface = nullptr;
  {
    std::lock_guard lock(displayMutex());
    WindowState* state = stateLocked(topLevelOf(top));
    if (state && state->surface && state->surface->isVisible()) surface = state->surface;
  }
  if (surface == nullptr) return false;
  QInputMethodQueryEvent query(Qt::ImCursorRectangle);
  QCoreApplication::sendEvent(surface, &query);
  const QRect r = query.value(Qt::ImCursorRectangle).toRect();
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return true;
}
