// Menus, the menu bar of top-level windows, popup menus and accelerator
// tables.
//
// A menu is a list of items: commands (an id and a CP932 text, where '&'
// marks the access key and "&&" is a plain '&'; a tab character starts a
// right-aligned part), separators and popups (a submenu).  A top-level window
// with a menu shows it as a one-line band at the top of its window rectangle,
// outside the client area.  Choosing a command of the menu bar posts
// WM_COMMAND (wParam = id) to the window; the menu bar is opened by a click
// in it, by Alt or F10 alone (the first item selected), or by Alt with an
// access key (WM_SYSCOMMAND SC_KEYMENU with the character in lParam).
// Opening sends WM_INITMENU (the menu bar's menu) once and WM_INITMENUPOPUP
// (submenu, position in the low word of lParam) before each popup shows.
//
// Menu handles are never reused: a destroyed menu's handle is refused.  A
// window's menu is destroyed with the window; DestroyMenu destroys the
// submenus with their menu.
#pragma once

#include "win/types.h"

// Item flags (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR,
// MF_END, MF_MENUBREAK, MF_MENUBARBREAK, MF_HELP come with win/resource.h).
#include "win/resource.h"
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_STRING 0x0000
#define MF_ENABLED 0x0000
#define MF_UNCHECKED 0x0000
#define MF_UNHILITE 0x0000
#define MF_HILITE 0x0080
#define MF_BITMAP 0x0004
#define MF_OWNERDRAW 0x0100

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// An RT_MENU resource of the module (null: the program).
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);

// With MF_POPUP the id is the submenu's handle, which then belongs to the
// menu.  MF_BITMAP and MF_OWNERDRAW items are refused.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
// Before the item at `position` (MF_BYPOSITION; -1 or past the end
// appends) or before the item with that id (searched in submenus too).
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
// RemoveMenu keeps a removed item's submenu; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);

HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);  // -1 for a handle that is not a menu
// The id of the item at a position: -1 (as UINT) for a popup or none.
UINT GetMenuItemID(HMENU menu, int position);
// The item's flags; for a popup the submenu's item count in the high byte.
// -1 (as UINT) when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies the text (size - 1 bytes at most); the text's length without a
// buffer.
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
// Both return the previous state (MF_CHECKED or MF_UNCHECKED; MF_ENABLED,
// MF_GRAYED and MF_DISABLED), -1 (as DWORD/BOOL) when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// Checks `check` as a radio item (a bullet) and clears the check of the
// other items from `first` to `last` (positions or ids as `flags` says; by
// id the three are found in the same menu).  FALSE when an item is missing.
#define MFT_RADIOCHECK 0x0200
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);

HMENU GetMenu(HWND hwnd);
// Replaces the window's menu (the old one is not destroyed); the client
// area changes with the menu bar (WM_SIZE).
BOOL SetMenu(HWND hwnd, HMENU menu);
// Repaints the menu bar after its menu changed.
BOOL DrawMenuBar(HWND hwnd);

// ---- Popup menus ----------------------------------------------------------------
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008
#define TPM_TOPALIGN 0x0000
#define TPM_VCENTERALIGN 0x0010
#define TPM_BOTTOMALIGN 0x0020
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

// Shows the popup menu at (x, y) on the screen and tracks it in a modal
// loop until a command is chosen or the menu is dismissed (Esc, a click
// outside it, the owner's destruction); the thread's other messages,
// timers and painting go on meanwhile.  The owner gets WM_ENTERMENULOOP,
// WM_INITMENU and WM_INITMENUPOPUP (none with TPM_NONOTIFY) and
// WM_EXITMENULOOP.  A choice is posted as WM_COMMAND to the owner and the
// call returns TRUE; with TPM_RETURNCMD the id is returned instead (0 when
// nothing was chosen) and nothing is posted.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* ignored);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
// Ends the thread's menu tracking (nothing chosen).
BOOL EndMenu();
// The screen rectangle of the item at `position` of a window's menu bar
// (`menu` is the window's menu) or of a popup menu the thread shows now
// (`hwnd` may be null); FALSE when the menu shows nowhere.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, LPRECT rect);

// ---- Accelerator tables -------------------------------------------------------------
// FVIRTKEY, FSHIFT, FCONTROL, FALT and FNOINVERT come with win/resource.h.
typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;

// An RT_ACCELERATOR resource of the module (null: the program).
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
HACCEL CreateAcceleratorTable(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Copies up to `count` entries; with no buffer, the number of entries.
int CopyAcceleratorTable(HACCEL table, LPACCEL entries, int count);
// A WM_KEYDOWN or WM_SYSKEYDOWN (virtual keys, with the shift, control and
// alt state of the message's time) or WM_CHAR / WM_SYSCHAR (character
// entries) that matches an entry is sent to `hwnd` as WM_COMMAND with
// MAKEWPARAM(cmd, 1); returns non-zero then, and the message must not be
// dispatched.  A command whose item in the window's menu is greyed or
// disabled, or sits in a popup that is, is not sent, but the message still
// counts as translated.
int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg);
