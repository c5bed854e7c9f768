// A backlog window: a top-level view of a session's backlog apart from the
// terminal window.  It shows the pane's ring with its own place, scroll
// bar and selection, drawn, measured and hit-tested with the backlog font
// (Settings.Fonts.BGFont) and the backlog's spacing; typed characters go
// to the host through the terminal window; Esc clears a selection or
// closes it; Delete and Insert search back and forward; Shift+PageDown or
// Shift+PageUp opens another.  A session has at most five; each takes the
// lowest free slot, whose rectangle it remembers
// (Settings.WindowPosition.RectBacklogShadow).  They close with the pane,
// that is with their terminal window.
#pragma once

#include "terminal/backlog_pane.h"

class BacklogWindow final : public BacklogPaneWindow {
 public:
  // A window on pane's ring placed like `from` (the pane or one of its
  // windows): at its top line when it is shown, else at the end of the
  // text.  Null when refused or not made.
  static BacklogWindow* createBacklogWindow(BacklogPaneWindow* pane, BacklogPaneWindow* from);

  // Slot 0-4 of the session's windows; the title's window number is slot + 1.
  int slot() const { return slot_; }

 private:
  BacklogWindow(BacklogPaneWindow* pane, int slot) : BacklogPaneWindow(pane), slot_(slot) {}

  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int onWindowPosChanged() override;
  void onGetMinMaxInfo(LPMINMAXINFO info) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;

  void verticalScroll(int request);
  void promptSearch(bool forward);
  // While shown and Shift is held: line after line, one queued message
  // handled between them.
  void repeatLines(bool down);

  int slot_;
  bool scrollBusy_ = false;
};
