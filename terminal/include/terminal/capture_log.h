// The capture log of a session: received bytes appended to a buffer in the
// window's memory and written out to the end of a file in blocks (when the
// buffer is full, when the log stops or restarts, when the program loses
// the activation and when the session goes offline).  The file is closed
// after every write-out, so it is complete on disk between them.
//
// A full buffer is written out by the log's writer thread: it is swapped
// with a second buffer of the same size, and appending goes on into that
// one; a full buffer waits for the thread's previous block.  Every other
// write-out first waits for the thread, then writes on the window's
// thread, so the file is complete when it returns.  A block that fails
// stops the log with the same box, on the window's thread: at the next
// write-out or as soon as the window gets kCaptureLogNotice, also when no
// byte follows; the blocks before it stay, nothing after it is written.
// The thread starts with the first full buffer and ends with the log
// (stop, restart, failure, the window's end).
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
