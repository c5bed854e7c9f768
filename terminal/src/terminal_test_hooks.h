// Where the terminal window tells its observer (terminal/terminal_observer.h);
// nothing happens while none is set.
#pragma once

#include "terminal/terminal_observer.h"
#include "win.h"

inline void testHookOpened(TerminalWindow* window) {
  if (terminalObserver != nullptr) terminalObserver->opened(window);
}
// True when the observer took the message.
inline bool testHookConnectNotice(TerminalWindow* window, UINT message, LPARAM lParam) {
  return terminalObserver != nullptr && terminalObserver->message(window, message, lParam);
}
inline void testHookReceived(TerminalWindow* window) {
  if (terminalObserver != nullptr) terminalObserver->received(window);
}
