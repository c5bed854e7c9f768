// The session base of the terminal window and the opener of a window.
#include <new>

#include "terminal/terminal_window.h"

int TerminalSession::onCreated() {
  accumulatorLength = 0;
  nameCount = 0;
  writeIndex = 0;
  return 0;
}

HWND TerminalWindow::open(int sessionIndex, int show) {
  auto* terminal = new (std::nothrow) TerminalWindow;
  if (terminal == nullptr) return nullptr;
  bool deleted = false;
  if (terminal->create(sessionIndex, show, &deleted) == 0) {
    if (!deleted) delete terminal;
    return nullptr;
  }
  return terminal->window();
}
