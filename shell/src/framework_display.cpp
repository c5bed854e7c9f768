// The display side of the framework: painting, dropped files, accelerator
// tables, cursors and client areas.
#include "framework_display.h"

#include <map>

#include "win/drop.h"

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

int droppedFileCount(HDROP drop) {
  return static_cast<int>(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0));
}

std::string droppedFile(HDROP drop, int index) {
  // A path cut to the buffer would name another file: none is given.
  char path[kDroppedPathBytes] = "";
  if (DragQueryFile(drop, static_cast<UINT>(index), nullptr, 0) >= sizeof path) return {};
  DragQueryFile(drop, static_cast<UINT>(index), path, sizeof path);
  return path;
}

void finishDrop(HDROP drop) { DragFinish(drop); }

int translateAccelerator(HWND window, HACCEL accelerators, LPMSG message) {
  return TranslateAccelerator(window, accelerators, message);
}

HACCEL loadAccelerators(HINSTANCE module, int id) {
  return LoadAccelerators(module, MAKEINTRESOURCE(id));
}

void freeAccelerators(HACCEL accelerators) {
  if (accelerators != nullptr) DestroyAcceleratorTable(accelerators);
}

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
