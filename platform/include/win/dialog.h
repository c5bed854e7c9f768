// Dialogs from templates (RT_DIALOG, see win/resource.h): modal and
// modeless, the dialog procedure behind DefDlgProc, keyboard navigation
// (Tab and Shift+Tab between WS_TABSTOP controls, Enter for the default
// button, Esc for IDCANCEL) and the ...DlgItem... calls.
//
// Coordinates of templates are dialog units of the dialog's font (DS_SETFONT,
// else the GUI font): a horizontal unit is a quarter of the font's average
// character width, a vertical one an eighth of its height.  A modal dialog
// disables its owner and runs its own message loop, so timers, posted
// messages and painting go on behind it; items of classes the layer does
// not have are left out.
#pragma once

#include "win/resource.h"
#include "win/types.h"

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_CENTER 0x0800L
#define WC_DIALOG "#32770"
#define DLGWINDOWEXTRA 30

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                       LPARAM param);
#define DialogBox(i, t, p, f) DialogBoxParam(i, t, p, f, 0)
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dialog, HWND parent, DLGPROC proc,
                               LPARAM param);
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                       LPARAM param);
#define CreateDialog(i, t, p, f) CreateDialogParam(i, t, p, f, 0)
HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dialog, HWND parent, DLGPROC proc,
                               LPARAM param);
// Ends a modal dialog's loop with `result` (the dialog is hidden at once
// and destroyed when its loop ends).
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Handles a message meant for the dialog or its controls (navigation keys
// included) and answers TRUE; FALSE for other windows' messages.
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
BOOL MapDialogRect(HWND dialog, LPRECT rect);

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Blanks around the number are allowed; anything else, or a number out of
// range, sets *ok to FALSE and returns 0.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
