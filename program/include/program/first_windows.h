// The main windows as start-up opens them: the first terminal window and
// the directory window.  Each opener returns the window, or 0 when it
// could not be created (after whatever report its window gives).
#pragma once

#include <string>
#include <vector>

#include "directory/net_select.h"
#include "win.h"

// The hooks through which a session's window is found and made, set once
// the core is bound (a directory opened first can then open sessions).
void installWindowMakers();
HWND createFirstTerminalWindow(int session, int show);
// Connects each directory entry named on the command line, in order.
void connectCommandLineEntries(HWND terminal, LPSTR commandLine);
// The entry names of the command line's remainder.
std::vector<std::string> commandLineEntryNames(LPCSTR commandLine);

struct Directory;
// The directory window as the terminal windows reach it (openNetSelect and
// openNetSelectAndConnect above).
Directory* programDirectory();
