// Routing a command to the terminal window of a session index (1-9): found
// through the core's GetPortWindow, created when absent and asked for.
// Network entries take the first free network slot.
#pragma once

#include <cstdint>

#include "win.h"

// The core's GetPortWindow, set when the core is bound; 0 until then (no
// session has a window).
typedef HWND (*PortWindowLookup)(int sessionIndex);
extern PortWindowLookup portWindowLookup;
// Creates and opens a terminal window for a session index (shown), as the
// terminal window's own creation does; 0 on failure.  Set by the terminal
// window's code; 0 until then (nothing can be created).
typedef HWND (*TerminalWindowCreator)(int sessionIndex);
extern TerminalWindowCreator terminalWindowCreator;

// WM_COMMAND (command, lParam) to the session's window.  The SendMessage
// (PostMessage) result, or 0 when there is no window and none could (or
// was to) be created, or the index is not 1-9.
LRESULT sendToPortWindow(int sessionIndex, WPARAM command, LPARAM lParam, int create);
LRESULT postToPortWindow(int sessionIndex, WPARAM command, LPARAM lParam, int create);

// A connection-directory entry's Port is its session index; an index of 0
// is resolved to Settings.Startup.Port by the caller.  A serial
// index goes to its window (created when absent); a network index takes the
// first network slot that is not busy, whose index is written into the
// entry's Port.  An index outside 1-9 is taken as the nearest of them.  0 when no
// slot is free or no window can be created.
struct NetEntry;
LRESULT sendToEntryPort(NetEntry* entry, WPARAM command, LPARAM lParam);
