// Shared pieces of the predefined controls.
#include "control_common.h"

#include <string>

namespace qor::platform::controls {

void registerControlClass(const char* name, WNDPROC proc, UINT style) {
  WNDCLASS wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  // Room for the one pointer that stateOf reads and trackState writes.
  wc.cbWndExtra = kExtraBytes;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

// The parent's handler runs before this returns and may change or destroy the control, so callers
// should not rely on what they read earlier.
void notifyParent(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
              reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH controlColours(HWND hwnd, HDC hdc, UINT message) {
  HWND parent = GetParent(hwnd);
  LRESULT brush = 0;
  if (parent)
    brush =
        SendMessage(parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd));
  // A parent that answers 0 leaves the choice to the default procedure. Either way the brush is
  // not the caller's to delete.
  if (brush) return reinterpret_cast<HBRUSH>(brush);
  return reinterpret_cast<HBRUSH>(
      DefWindowProc(hwnd, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
}

std::string windowText(HWND hwnd) {
  int length = GetWindowTextLength(hwnd);
  // One byte more than the length, for the terminator GetWindowText writes; the text is then cut
  // to the count really copied.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int n = GetWindowText(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return text;
}

std::optional<LRESULT> commonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HFONT& font,
                                     TextChange text) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font);
    default:
      break;
  }
  // A control that keeps its own text gets these messages back unhandled, though erasing and fonts
  // were already answered above.
  if (text == TextChange::Own) return std::nullopt;
  switch (msg) {
    case WM_SETTEXT: {
      // The window must hold the new text before the repaint is asked for.
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      return std::nullopt;
  }
}

}  // namespace qor::platform::controls
