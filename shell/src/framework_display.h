// Internal: what the framework needs from the display (painting, dropped
// files, accelerator tables, cursors, client areas).
#pragma once

#include <string>

#include "win.h"

namespace framework_display {

// Starts painting: the device context and the rectangle to paint.
HDC beginPaint(HWND window, RECT* paintRect);
void endPaint(HWND window, HDC dc);
// Paths of dropped files, in order; a path longer than 255 bytes is given
// as an empty text.  Then the drop is finished.
inline constexpr int kDroppedPathBytes = 256;
int droppedFileCount(HDROP drop);
std::string droppedFile(HDROP drop, int index);
void finishDrop(HDROP drop);
int translateAccelerator(HWND window, HACCEL accelerators, LPMSG message);
// An accelerator table of a module by number; 0 when it has none.
HACCEL loadAccelerators(HINSTANCE module, int id);
void freeAccelerators(HACCEL accelerators);
HCURSOR systemCursor(LPCSTR cursorName);
// Width and height of a window's client area.
void clientSize(HWND window, int* width, int* height);

}  // namespace framework_display
