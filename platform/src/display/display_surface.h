// The toolkit surface of one top-level or popup window (internal): shows
// the window's image and turns the toolkit's input and window-manager
// events into the layer's messages.
#pragma once

#include <QRasterWindow>

#include "win.h"

namespace qor::platform::display {

class Surface : public QRasterWindow {
 public:
  explicit Surface(HWND hwnd);
  HWND handle() const { return hwnd_; }
  // The window's rectangle changed on our side; the surface follows
  // without reporting it back.  While the window manager places the
  // window, only the size follows.
  void follow(const RECT& rect, bool sizeOnly = false);
  // The window is gone.  The surface hides at once and no longer speaks
  // for it; it is deleted at once unless the toolkit is inside one of its
  // events (its activation, a press on it), where deleting it would leave
  // the toolkit holding a window that no longer exists: then it is deleted
  // by deleteReleasedSurfaces once that event is over.
  void release();
  bool inEvent() const { return inEvent_ > 0; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool dispatch(QEvent* event);

  HWND hwnd_;
  bool following_ = false;
  int inEvent_ = 0;  // the toolkit's events of this surface being handled
};

// Deletes the released surfaces whose events are over; the display's loop
// calls it before it hands out the toolkit's next events.
void deleteReleasedSurfaces();

// Input from the toolkit (input_keys.cpp, input_mouse.cpp).
void keyFromToolkit(HWND top, QKeyEvent* event, bool down);
void textFromToolkit(HWND top, const QString& text);
void mouseFromToolkit(HWND top, QMouseEvent* event);
void wheelFromToolkit(HWND top, QWheelEvent* event);
// The window manager moved or resized the surface (display_geometry.cpp).
void geometryFromToolkit(HWND top, const QRect& geometry);
// The window manager activated the surface (display_focus.cpp).
void activatedFromToolkit(HWND top);

}  // namespace qor::platform::display
