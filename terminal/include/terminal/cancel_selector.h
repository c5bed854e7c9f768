// The cancel selector: a small black popup at the bottom of a terminal
// window's area with one SelectButton per cancellable activity (the six
// entries of cancelEntries, in table order), white when the activity runs,
// grey otherwise.  The user picks one with the mouse, Left/Right (which
// skip grey entries, round the table) and Enter, or the first letter of
// its caption; the selector sends that activity's cancel command to the
// terminal window and closes.  Esc, or the focus leaving for a window
// outside it, closes it without cancelling; the focus goes back where it
// was.  The object deletes itself with its window.
#pragma once

#include <cstdint>

#include "shell/framework.h"
#include "shell/select_button.h"
#include "terminal/activity.h"
#include "terminal/panes.h"
#include "win.h"

class CancelSelectorWindow : public VQLWindow, public CancelSelector {
 public:
  // Opens a selector over the terminal window with a fresh object: the
  // selector, or null when its window could not be made (the object is
  // then gone, deleted once).
  static CancelSelectorWindow* open(CancelSelectorWindow* fresh, HWND terminal);
  int create(HWND terminal);

  int onCreated() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;
  void onNcDestroy() override;

  // CancelSelector: what the terminal window asks of it.
  void relayout() override;
  void close() override;

  // The window rectangle (x, y, width, height) on the screen.
  RECT computeRect() const;
  // Whether entry i's activity runs (the terminal window's answer).
  bool running(int i) const;

  HWND terminal = nullptr;
  int32_t charHeight = 0, charWidth = 0;
  // A button's cell: the widest caption in the system font and a
  // character's room, never less than nine characters; 4 pixels more.
  int32_t cellWidth = 0;
  HWND previousFocus = nullptr;
  SelectButton* buttons[kCancelEntryCount] = {};
  int32_t current = 0;

 protected:
  // The button of entry i; a test's selector may fail one.
  virtual SelectButton* makeButton(int /*i*/) { return new SelectButton; }

 private:
  void choose(int i);
  void focusCurrent();
  void tellClosed();
  bool told_ = false;
};

// The program's maker of cancel selectors (paneMakers.cancelSelector).
CancelSelector* makeCancelSelector(TerminalWindow* window);
