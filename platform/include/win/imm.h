// The input method: a thread's input context and its composition.
//
// While the desktop's input method composes, the window with the keyboard
// focus is posted WM_IME_STARTCOMPOSITION, then WM_IME_COMPOSITION (lParam
// GCS_COMPSTR | GCS_CURSORPOS) at every change of the composition, then
// WM_IME_ENDCOMPOSITION when it is committed or abandoned; the committed
// text arrives as WM_CHAR, a double-byte character as two.  A window that
// passes these messages to DefWindowProc gets the system's composition
// window: the composition drawn at the place the input context names
// (ImmSetCompositionWindow), or at the caret.
#pragma once

#include "win/types.h"

QOR_DECLARE_HANDLE(HIMC);

typedef struct tagCOMPOSITIONFORM {
  DWORD dwStyle;
  POINT ptCurrentPos;  // client coordinates of the window composed into
  RECT rcArea;
} COMPOSITIONFORM, *LPCOMPOSITIONFORM;

#define CFS_DEFAULT 0x0000         // near the caret
#define CFS_RECT 0x0001            // within rcArea
#define CFS_POINT 0x0002           // at ptCurrentPos
#define CFS_FORCE_POSITION 0x0020  // at ptCurrentPos, whatever the input method prefers

#define GCS_COMPSTR 0x0008    // the text being composed
#define GCS_CURSORPOS 0x0080  // the cursor within it, in bytes
#define GCS_RESULTSTR 0x0800  // the text last committed

#define IMM_ERROR_NODATA (-1)
#define IMM_ERROR_GENERAL (-2)

// The input context of the window's thread (every window of a thread
// shares one); null for a window that is not one.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
BOOL ImmSetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form);
BOOL ImmGetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form);
// GCS_COMPSTR and GCS_RESULTSTR: the text in program text (CP932, not
// terminated); with a null buffer or 0 bytes the length it needs, else the
// bytes copied (at most `bytes`, a double-byte character never split).
// GCS_CURSORPOS: the cursor's byte offset in the composition.
// IMM_ERROR_GENERAL for a bad context or index.
LONG ImmGetCompositionString(HIMC context, DWORD index, LPVOID buffer, DWORD bytes);
