// The drag bar: a thin strip along the bottom edge of the backlog pane.
// Dragging it with the left button shows a tracking bar, inverted over the
// terminal window, that follows the mouse within the terminal area (never
// closer to its top than the pane's smallest height, never below its
// bottom); on release the pane takes the height down to the tracking
// bar's bottom.  Its height is Settings.Backlog.BarHeight pixels (-1: the
// system's sizing-frame height), its colour Settings.Color.BackLogBar.
#pragma once

#include "shell/framework.h"
#include "win.h"

// The bar's control id in the pane.
inline constexpr int BACKLOG_DRAG_BAR_ID = 262;

class BacklogDragBar final : public VQLWindow {
 public:
  // A bar over the bottom of pane (a child of terminal's); minHeight the
  // smallest pane height above the bar a drag may give.  Null when the
  // window cannot be made.
  static BacklogDragBar* createDragBar(HWND pane, HWND terminal, int minHeight);
  // The bar's height in pixels (at least 0).
  static int barHeight();

  // Moved to the bottom of the pane's present size.
  void fit();
  HWND hwnd() const { return window(); }
  bool tracking() const { return tracking_; }
  // The tracking bar in the terminal window's client coordinates.
  const RECT& trackingRect() const { return track_; }

 private:
  BacklogDragBar(HWND pane, HWND terminal, int minHeight)
      : pane_(pane), terminal_(terminal), minHeight_(minHeight) {}
  void onNcDestroy() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onPaint(HDC dc) override;
  RECT placeIn(HWND pane) const;
  void begin(int y);
  void follow(int y);
  void end(bool apply);
  // y of a mouse message (bar coordinates) in the terminal window's.
  int terminalY(LPARAM lParam) const;
  int limitY(int y) const;
  void invertTrack();

  HWND pane_;
  HWND terminal_;
  int minHeight_;
  bool tracking_ = false;
  RECT area_{0, 0, 0, 0};
  RECT track_{0, 0, 0, 0};
};
