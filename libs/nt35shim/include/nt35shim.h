// QORNT350: the tray-icon call and the icon drawing the program uses,
// through a library that also loads where the system lacks them.  The tray
// call goes to "Shell_NotifyIconA" of SHELL32, bound by name on first use
// (a linked library gets no attach call on this platform); a system too old
// to have it, or a missing SHELL32, makes the call answer 0.
#pragma once

#include "win.h"
#include "win/icon.h"
#include "win/tray.h"

// The library's entry: works out the old-system flag; on process attach
// keeps the module and, on a new system, binds the tray call (0 when
// SHELL32 cannot be loaded); on process detach frees SHELL32.  1 otherwise.
QOR_EXPORT BOOL WINAPI LibMain(HINSTANCE module, DWORD reason, LPVOID reserved);
// Shell_NotifyIconA's answer; 0 on an old system or without SHELL32.
QOR_EXPORT BOOL WINAPI XShell_NotifyIcon(DWORD message, PNOTIFYICONDATA data);
// DrawIconEx with all its arguments; 0 for a null icon.
QOR_EXPORT BOOL WINAPI XDrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step,
                                   HBRUSH brush, UINT flags);
