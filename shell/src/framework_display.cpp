// The display side of the framework while the program runs without a
// display backend: nothing is ever invalid (a paint covers an empty
// rectangle), no files are dropped, no accelerator table translates, and
// client areas are empty.
#include "framework_display.h"

namespace framework_display {

HDC beginPaint(HWND, RECT* paintRect) {
  *paintRect = {0, 0, 0, 0};
  return nullptr;
}

void endPaint(HWND, HDC) {}

int droppedFileCount(HDROP) { return 0; }

std::string droppedFile(HDROP, int) { return {}; }

void finishDrop(HDROP) {}

int translateAccelerator(HWND, HACCEL, LPMSG) { return 0; }

HCURSOR systemCursor(LPCSTR) { return nullptr; }

void clientSize(HWND, int* width, int* height) {
  *width = 0;
  *height = 0;
}

}  // namespace framework_display
