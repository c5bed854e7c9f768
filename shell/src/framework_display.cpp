// The display side of the framework.  Dropped files and accelerator tables
// are not offered by the display yet: no files are dropped and no table
// translates.
#include "framework_display.h"

#include <map>

namespace framework_display {

namespace {

// The paint in progress of each window (painting does not nest per window).
std::map<HWND, PAINTSTRUCT>& paints() {
  static auto* instance = new std::map<HWND, PAINTSTRUCT>;
  return *instance;
}

}  // namespace

HDC beginPaint(HWND window, RECT* paintRect) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  *paintRect = paint.rcPaint;
  paints()[window] = paint;
  return dc;
}

void endPaint(HWND window, HDC) {
  auto it = paints().find(window);
  if (it == paints().end()) return;
  PAINTSTRUCT paint = it->second;
  paints().erase(it);
  EndPaint(window, &paint);
}

int droppedFileCount(HDROP) { return 0; }

std::string droppedFile(HDROP, int) { return {}; }

void finishDrop(HDROP) {}

int translateAccelerator(HWND, HACCEL, LPMSG) { return 0; }

HACCEL loadAccelerators(HINSTANCE, int) { return nullptr; }

HCURSOR systemCursor(LPCSTR cursorName) {
  return LoadCursor(nullptr, cursorName != nullptr ? cursorName : IDC_ARROW);
}

void clientSize(HWND window, int* width, int* height) {
  RECT rect{};
  if (window == nullptr || !GetClientRect(window, &rect)) rect = {};
  *width = rect.right - rect.left;
  *height = rect.bottom - rect.top;
}

}  // namespace framework_display
