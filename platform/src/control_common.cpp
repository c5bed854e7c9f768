// Shared pieces of the predefined controls.
#include "control_common.h"

#include <string>

namespace qor::platform::controls {

// Gives the predefined controls their shared dealings with the window system: registering a class
// with the common extra bytes and arrow cursor, sending notifications and colour questions to the
// parent, and reading a window's text.
void registerControlClass(const char* name, WNDPROC proc, UINT style) {
  WNDCLASS wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kExtraBytes;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

void notifyParent(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH controlColours(HWND hwnd, HDC hdc, UINT message) {
  HWND parent = GetParent(hwnd);
  LRESULT brush = 0;
  if (parent) brush = SendMessage(parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd));
  // A brush from the parent wins; without a parent, or when it answers zero, the default procedure
  // chooses.
  if (brush) return reinterpret_cast<HBRUSH>(brush);
  return reinterpret_cast<HBRUSH>(DefWindowProc(hwnd, message, reinterpret_cast<WPARAM>(hdc),
                                                reinterpret_cast<LPARAM>(hwnd)));
}

std::string windowText(HWND hwnd) {
  int length = GetWindowTextLength(hwnd);
  // The extra byte holds the terminator GetWindowText writes; the resize then drops it.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int n = GetWindowText(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return text;
}

}  // namespace qor::platform::controls
