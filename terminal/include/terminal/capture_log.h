// The capture log of a session: received bytes appended to a buffer in the
// window's memory and written out to the end of a file in blocks (when the
// buffer is full, when the log stops or restarts, when the program loses
// the activation and when the session goes offline).  The file is closed
// after every write-out, so it is complete on disk between them.
//
// The log's name comes from a file-name template ($M $D $Y $T $P) or the
// save chooser; a name that starts with '/' is written where it says, any
// other below the log folder (Settings.Directory.Log).  A path that does
// not fit kLogPathBytes is refused, never cut.
#pragma once

#include "terminal/services.h"
#include "win.h"

class TerminalWindow;

// The longest path of a log with its terminator.
inline constexpr int kLogPathBytes = 260;
// The title of the save chooser (80 bytes at most).
inline constexpr int kLogTitleBytes = 80;

// The path a log named `name` is written to, into path (size bytes); 0
// when it does not fit (path is then empty).
int captureLogPath(LPCSTR name, LPSTR path, int size);

// The maker the program installs in terminalServices.captureLog.
CaptureLog* makeSessionCaptureLog(TerminalWindow* window);
