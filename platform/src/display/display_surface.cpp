// Top-level surfaces: the window's image on the screen, and the toolkit's
// events turned into messages.
#include "display_surface.h"

#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

#include "display_composition.h"
#include "display_hooks.h"
#include "display_state.h"
#include "window.h"

namespace qor::platform::display {

namespace {

// Released surfaces still inside an event of their own (toolkit thread).
std::vector<Surface*>& released() {
  static auto* instance = new std::vector<Surface*>;
  return *instance;
}

}  // namespace

Surface::Surface(HWND hwnd) : hwnd_(hwnd) {}

void Surface::release() {
  hwnd_ = nullptr;
  hide();
  if (inEvent_ == 0) {
    delete this;
  } else {
    released().push_back(this);
  }
}

void deleteReleasedSurfaces() {
  auto& list = released();
  auto done =
      std::stable_partition(list.begin(), list.end(), [](Surface* s) { return s->inEvent(); });
  std::vector<Surface*> gone(done, list.end());
  list.erase(done, list.end());
  for (Surface* surface : gone) delete surface;
}

void Surface::follow(const RECT& rect, bool sizeOnly) {
  QRect wanted(rect.left, rect.top, std::max<LONG>(rect.right - rect.left, 1),
               std::max<LONG>(rect.bottom - rect.top, 1));
  if (sizeOnly ? size() == wanted.size() : geometry() == wanted) return;
  following_ = true;
  if (sizeOnly) {
    resize(wanted.size());  // no position hint: the window manager chooses
  } else {
    setGeometry(wanted);
  }
  following_ = false;
}

bool Surface::event(QEvent* event) {
  ++inEvent_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{inEvent_};
  if (hwnd_ == nullptr) {
    // Released: the window is gone; the toolkit's last events for the
    // surface find no one.
    switch (event->type()) {
      case QEvent::Expose:
      case QEvent::UpdateRequest:
      case QEvent::Paint:
        return QRasterWindow::event(event);
      default:
        event->ignore();
        return true;
    }
  }
  return dispatch(event);
}

bool Surface::dispatch(QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      // Closing is the window procedure's decision; a disabled window (the
      // owner of a modal box) takes no close from the window manager.
      event->ignore();
      if (IsWindowEnabled(hwnd_)) PostMessage(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    case QEvent::InputMethodQuery: {
      auto* query = static_cast<QInputMethodQueryEvent*>(event);
      if (query->queries() & Qt::ImEnabled) query->setValue(Qt::ImEnabled, true);
      if (query->queries() & Qt::ImCursorRectangle) {
        // The caret's position is in its owner's client area, which need
        // not be the focus window (a pane under a focused frame).
        POINT caret{0, 0};
        HWND owner = nullptr;
        if (!caretPlacement(&owner, &caret) || topLevelOf(owner) != hwnd_) {
          caret = {0, 0};
          owner = GetFocus() ? GetFocus() : hwnd_;
        }
        POINT origin = clientOriginInTop(owner);
        query->setValue(Qt::ImCursorRectangle,
                        QRect(origin.x + caret.x, origin.y + caret.y, 1, 16));
      }
      query->accept();
      return true;
    }
    case QEvent::InputMethod: {
      // The text being composed goes to the focus window as the IME
      // messages; the committed text as characters.
      auto* input = static_cast<QInputMethodEvent*>(event);
      int cursor = static_cast<int>(input->preeditString().size());
      for (const QInputMethodEvent::Attribute& a : input->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
      }
      compositionFromToolkit(hwnd_, input->preeditString(), cursor, input->commitString());
      input->accept();
      return true;
    }
    default:
      return QRasterWindow::event(event);
  }
}

void Surface::paintEvent(QPaintEvent* event) {
  std::shared_ptr<QImage> image;
  {
    std::lock_guard lock(displayMutex());
    if (WindowState* state = stateLocked(hwnd_)) image = state->image;
  }
  QPainter painter(this);
  if (!image) {
    painter.fillRect(event->rect(), Qt::white);
    return;
  }
  painter.drawImage(event->rect(), *image, event->rect());
}

void Surface::keyPressEvent(QKeyEvent* event) { keyFromToolkit(hwnd_, event, true); }
void Surface::keyReleaseEvent(QKeyEvent* event) { keyFromToolkit(hwnd_, event, false); }
void Surface::mousePressEvent(QMouseEvent* event) { mouseFromToolkit(hwnd_, event); }
void Surface::mouseReleaseEvent(QMouseEvent* event) { mouseFromToolkit(hwnd_, event); }
void Surface::mouseDoubleClickEvent(QMouseEvent* event) { mouseFromToolkit(hwnd_, event); }
void Surface::mouseMoveEvent(QMouseEvent* event) { mouseFromToolkit(hwnd_, event); }
void Surface::wheelEvent(QWheelEvent* event) { wheelFromToolkit(hwnd_, event); }

void Surface::resizeEvent(QResizeEvent*) {
  if (!following_) geometryFromToolkit(hwnd_, geometry());
}

void Surface::moveEvent(QMoveEvent*) {
  if (!following_) geometryFromToolkit(hwnd_, geometry());
}

void Surface::focusInEvent(QFocusEvent*) { activatedFromToolkit(hwnd_); }

}  // namespace qor::platform::display
