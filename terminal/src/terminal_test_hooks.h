// Hooks that let a test drive the program from outside, selected by
// environment variables and inert without them:
//   QOR_TERMINAL_CALL="host service"  a network session's window connects
//                                     to that telnet host when it opens
//                                     (the directory's dialler does so
//                                     otherwise);
//   QOR_TERMINAL_DUMP=path            the screen's rows are written to the
//                                     file (UTF-8, one line per row) after
//                                     every batch of received bytes.
#pragma once

#include "win.h"

class TerminalWindow;

void testHookOpened(TerminalWindow* window);
// The core's connect notice for a connection the hook asked for: true
// when taken.
bool testHookConnectNotice(TerminalWindow* window, UINT message, LPARAM lParam);
void testHookReceived(TerminalWindow* window);
