// An observer of the terminal windows: told when a window has opened, of
// each message a window does not handle itself, and after each batch of
// received bytes has reached the screen.  The program sets none; its test
// variant (qorwin32-test) sets one that lets tests drive it from outside.
#pragma once

#include "win.h"

class TerminalWindow;

class TerminalObserver {
 public:
  virtual ~TerminalObserver() = default;
  virtual void opened(TerminalWindow* window) = 0;
  // A message the window does not handle itself: true when the observer
  // took it (the window then does nothing more with it).
  virtual bool message(TerminalWindow* window, UINT message, LPARAM lParam) = 0;
  virtual void received(TerminalWindow* window) = 0;
  // The window's status bar has drawn its live parts again.
  virtual void statusTicked(TerminalWindow* /*window*/) {}
};

// The one observer; null while none is set.
extern TerminalObserver* terminalObserver;
