// The notification-area (tray) icon of a window.
//
// An icon exists only where the desktop runs a tray host; elsewhere NIM_ADD
// fails and callers carry on without one.  Clicks on the icon are posted to
// the icon's window as its callback message: wParam the icon's id, lParam
// the mouse message (WM_LBUTTONDOWN and WM_LBUTTONUP for a left click,
// WM_LBUTTONDBLCLK, WM_RBUTTONDOWN and WM_RBUTTONUP, WM_MBUTTONDOWN and
// WM_MBUTTONUP).
#pragma once

#include "win/types.h"

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

typedef struct _NOTIFYICONDATAA {
  DWORD cbSize;  // not checked: the fields below are always read
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[64];  // CP932, zero-terminated within the array
} NOTIFYICONDATA, *PNOTIFYICONDATA;

// An icon is known by its window and id.  NIM_ADD fails for one that
// exists, NIM_MODIFY and NIM_DELETE for one that does not.
BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data);
