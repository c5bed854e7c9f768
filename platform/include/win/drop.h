// Files dropped on a window: a window that accepts files
// (DragAcceptFiles, or WS_EX_ACCEPTFILES) is posted WM_DROPFILES with an
// HDROP in wParam when local files are dropped on it or on a child that
// does not accept them itself.  Paths are in program text (CP932, '/'
// separators); a file whose name has no CP932 form is left out.  The
// receiver reads the names and frees the handle with DragFinish.
#pragma once

#include "win/types.h"

void DragAcceptFiles(HWND hwnd, BOOL accept);
// With index 0xFFFFFFFF: the number of files.  With a null buffer: the
// length of that file's path.  Otherwise copies the path (at most size - 1
// bytes, a double-byte character never split, terminated) and returns the
// bytes copied; 0 for a bad handle or index.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
// Where the files were dropped, in the receiving window's client
// coordinates; TRUE when that is inside its client area.
BOOL DragQueryPoint(HDROP drop, LPPOINT point);
void DragFinish(HDROP drop);
