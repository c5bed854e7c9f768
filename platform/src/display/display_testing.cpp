// Test hooks of the display: window images as PNG files, and input
// delivered to surfaces as the toolkit delivers it.
#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "display_composition.h"
#include "display_state.h"
#include "display_surface.h"
#include "win/testing.h"

namespace {

using namespace qor::platform::display;

// Resolves a child window to its top-level window and gives that window's surface, or null when
// the handle is no window or its surface is unmade or hidden. The simulations start here, so a
// false result from them means that nothing was delivered.
Surface* shownSurface(HWND top) {
  if (!IsWindow(top)) return nullptr;
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(topLevelOf(top));
  return state && state->surface && state->surface->isVisible() ? state->surface : nullptr;
}

// The codes are single bits, 1, 2 and 4. Any other value gives NoButton, so a press with it adds
// nothing to heldButtons.
Qt::MouseButton buttonOf(int button) {
  switch (button) {
    case 1:
      return Qt::LeftButton;
    case 2:
      return Qt::RightButton;
    case 4:
      return Qt::MiddleButton;
    default:
      return Qt::NoButton;
  }
}

// Shared by the mouse and wheel simulations of every window and kept between calls: a press
// without its release leaves the button held in later events.
Qt::MouseButtons heldButtons;

}  // namespace

bool SaveWindowImage(HWND hwnd, const std::string& path) {
  if (!IsWindow(hwnd) || !ensureToolkit()) return false;
  const HWND top = topLevelOf(hwnd);
  auto image = imageOf(top);
  if (!image) return false;
  // What a person sees of the window: the composition window over it.
  QImage seen = image->copy();
  // The image was copied first, so painting the composition here leaves the window's own image
  // unchanged.
  QRect place;
  QImage composition;
  if (shownComposition(top, &place, &composition)) {
    QPainter painter(&seen);
    painter.drawImage(place.topLeft(), composition);
  }
  return seen.save(QString::fromStdString(path), "PNG");
}

// Failure gives 0xFFFFFFFF, which no pixel can equal because RGB leaves the top byte zero.
COLORREF WindowImagePixel(HWND hwnd, int x, int y) {
  if (!IsWindow(hwnd) || !ensureToolkit()) return 0xFFFFFFFF;
  auto image = imageOf(topLevelOf(hwnd));
  if (!image || !image->rect().contains(x, y)) return 0xFFFFFFFF;
  QRgb p = image->pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

// The modifiers are the toolkit's own bits, passed through unchanged. True means the event was
// delivered, not that a window acted on it; sendEvent has run the handler by the time it returns.
bool SimulateKey(HWND top, int key, unsigned modifiers, const std::string& text, bool down) {
  Surface* surface = shownSurface(top);
  if (!surface) return false;
  QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key,
                  Qt::KeyboardModifiers(static_cast<int>(modifiers)), QString::fromStdString(text));
  QCoreApplication::sendEvent(surface, &event);
  return true;
}

bool SimulateMouse(HWND top, int kind, int button, int x, int y, unsigned long time,
                   unsigned modifiers) {
  Surface* surface = shownSurface(top);
  if (!surface) return false;
  Qt::MouseButton which = buttonOf(button);
  QEvent::Type type = QEvent::MouseMove;
  // The toolkit's held buttons include the one being pressed and exclude the one being released,
  // so the set changes before the event is built. Pressing 1, pressing 2 and releasing 1 reports
  // left, then left and right, then right alone.
  if (kind == 1) {
    type = QEvent::MouseButtonPress;
    heldButtons |= which;
  } else if (kind == 2) {
    type = QEvent::MouseButtonRelease;
    heldButtons &= ~Qt::MouseButtons(which);
  }
  QPointF local(x, y);
  QMouseEvent event(type, local, surface->mapToGlobal(local), kind == 0 ? Qt::NoButton : which,
                    heldButtons, Qt::KeyboardModifiers(static_cast<int>(modifiers)));
  event.setTimestamp(time);
  QCoreApplication::sendEvent(surface, &event);
  return true;
}

bool SimulateWheel(HWND top, int x, int y, int delta) {
  Surface* surface = shownSurface(top);
  if (!surface) return false;
  QPointF local(x, y);
  // The delta goes in as the vertical angle, where 120 is one notch of a common wheel; the pixel
  // delta stays empty.
  QWheelEvent event(local, surface->mapToGlobal(local), QPoint(), QPoint(0, delta), heldButtons,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(surface, &event);
  return true;
}

bool SimulateComposedText(HWND top, const std::string& text) {
  Surface* surface = shownSurface(top);
  if (!surface) return false;
  // Only a commit string is set, with no preedit, as when an input method delivers finished text.
  QInputMethodEvent event;
  event.setCommitString(QString::fromStdString(text));
  QCoreApplication::sendEvent(surface, &event);
  return true;
}

bool HasShownSurface(HWND top) { return shownSurface(top) != nullptr; }

// Reads the flag of the toolkit window, not the window's style. False also when no surface is
// shown.
bool SurfaceStaysOnTop(HWND top) {
  Surface* surface = shownSurface(top);
  return surface != nullptr && surface->flags().testFlag(Qt::WindowStaysOnTopHint);
}

bool SimulateActivation(HWND top) {
  Surface* surface = shownSurface(top);
  if (!surface) return false;
  // Only the surface's handler sees this event; the window manager is not asked to activate
  // anything.
  QFocusEvent event(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(surface, &event);
  return true;
}
