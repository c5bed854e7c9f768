// The clipboard: text in CF_TEXT (CP932, lines ended by CR LF), shared with
// the desktop's clipboard as UTF-8 text (LF line ends).  One window or
// thread has it open at a time.  A block handed to SetClipboardData
// belongs to the clipboard from then on; a block from GetClipboardData
// stays the clipboard's and is valid until the clipboard changes.
#pragma once

#include "win/types.h"

#define CF_TEXT 1

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees what the clipboard holds; the opener becomes its owner.
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
