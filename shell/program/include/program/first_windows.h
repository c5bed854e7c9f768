// The main windows as start-up opens them: the first terminal window and
// the directory window.  Each opener returns the window, or 0 when it
// could not be created (after whatever report its window gives).
#pragma once

#include "win.h"

HWND createFirstTerminalWindow(int session, int show);
HWND openNetSelect();
HWND openNetSelectInTray();
void openNetSelectAndConnect(LPCSTR entryName);
void connectCommandLineEntries(HWND terminal, LPSTR commandLine);

struct Directory;
// The directory window as the terminal windows reach it (openNetSelect and
// openNetSelectAndConnect above).
Directory* programDirectory();
