// The "COMBOBOX" class, drawn by the layer: a selection field with a button
// that drops down a list of CP932 rows (CBS_DROPDOWNLIST), or an edit field
// with such a list (CBS_DROPDOWN; CBS_SIMPLE is served the same way).  The
// height given at creation covers the field and the dropped list; the
// control keeps the field's height.
//
// The user drops the list with a click on the field or its button, F4 or
// Alt+Down; in the dropped list the mouse or the arrow keys pick a row,
// a click or Enter takes it and Escape or a click elsewhere closes the list
// without it.  Closed, the arrow keys step through the rows.  The parent is
// told with WM_COMMAND (control id, CBN_ code, the combo box): CBN_DROPDOWN
// before the list opens; CBN_SELENDOK or CBN_SELENDCANCEL, then
// CBN_CLOSEUP when it closes; CBN_SELCHANGE after the user changed the
// selection (after the list has closed); CBN_EDITUPDATE and CBN_EDITCHANGE
// when the user edits the text; CBN_SETFOCUS and CBN_KILLFOCUS.  CB_
// messages change nothing the user did and notify nothing.
#pragma once

#include "win/types.h"

#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_SETEXTENDEDUI 0x0155
#define CB_GETEXTENDEDUI 0x0156
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10
