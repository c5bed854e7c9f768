// Window values (GetWindowLong family), text, enabling and visibility.
#include <algorithm>
#include <cstring>

#include "window.h"

namespace qor::platform {
namespace {

// Extra bytes hold pointer-sized values where there is room for them, and
// 32-bit values where only 4 bytes are left at the index.
size_t valueSize(const Window& w, int index) {
  auto at = static_cast<size_t>(index);
  if (at + sizeof(LONG_PTR) <= w.extra.size()) return sizeof(LONG_PTR);
  if (at + sizeof(LONG) <= w.extra.size()) return sizeof(LONG);
  return 0;
}

LONG_PTR readExtra(const Window& w, int index, size_t size) {
  if (size == sizeof(LONG_PTR)) {
    LONG_PTR value;
    std::memcpy(&value, w.extra.data() + index, sizeof value);
    return value;
  }
  LONG value;
  std::memcpy(&value, w.extra.data() + index, sizeof value);
  return value;
}

void writeExtra(Window& w, int index, size_t size, LONG_PTR value) {
  if (size == sizeof(LONG_PTR)) {
    std::memcpy(w.extra.data() + index, &value, sizeof value);
  } else {
    auto narrow = static_cast<LONG>(value);
    std::memcpy(w.extra.data() + index, &narrow, sizeof narrow);
  }
}

bool invalidIndex() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Reads (and with `write`, replaces) one value; false for a bad index.
bool accessLong(Window& w, int index, bool write, LONG_PTR value, LONG_PTR* previous) {
  if (index >= 0) {
    size_t size = valueSize(w, index);
    if (size == 0) return invalidIndex();
    *previous = readExtra(w, index, size);
    if (write) writeExtra(w, index, size, value);
    return true;
  }
  switch (index) {
    case GWL_WNDPROC:
      *previous = reinterpret_cast<LONG_PTR>(w.proc);
      if (write) w.proc = reinterpret_cast<WNDPROC>(value);
      return true;
    case GWL_HINSTANCE:
      *previous = reinterpret_cast<LONG_PTR>(w.instance);
      if (write) w.instance = reinterpret_cast<HINSTANCE>(value);
      return true;
    case GWL_HWNDPARENT:
      *previous = reinterpret_cast<LONG_PTR>(w.parent ? w.parent : w.owner);
      if (write && !w.parent) w.owner = reinterpret_cast<HWND>(value);
      return true;
    case GWL_ID:
      *previous = w.id;
      if (write) w.id = value;
      return true;
    case GWL_STYLE:
      *previous = static_cast<LONG_PTR>(static_cast<LONG>(w.style));
      if (write) w.style = static_cast<DWORD>(value);
      return true;
    case GWL_EXSTYLE:
      *previous = static_cast<LONG_PTR>(static_cast<LONG>(w.exStyle));
      if (write) w.exStyle = static_cast<DWORD>(value);
      return true;
    case GWL_USERDATA:
      *previous = w.userData;
      if (write) w.userData = value;
      return true;
    default:
      return invalidIndex();
  }
}

LONG_PTR windowLong(HWND hwnd, int index, bool write, LONG_PTR value) {
  auto window = lookupWindowOrFail(hwnd);
  if (!window) return 0;
  std::lock_guard lock(windowMutex());
  if (window->gone) return 0;
  if (write && hwnd == desktopWindowHandle()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR previous = 0;
  if (!accessLong(*window, index, write, value, &previous)) return 0;
  return previous;
}

// Reads (and with `write`, replaces) the WORD at `index` of the extra bytes.
WORD windowWord(HWND hwnd, int index, bool write, WORD value) {
  auto window = lookupWindowOrFail(hwnd);
  if (!window) return 0;
  std::lock_guard lock(windowMutex());
  if (index < 0 || static_cast<size_t>(index) + sizeof(WORD) > window->extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WORD previous;
  std::memcpy(&previous, window->extra.data() + index, sizeof previous);
  if (write) std::memcpy(window->extra.data() + index, &value, sizeof value);
  return previous;
}

}  // namespace
}  // namespace qor::platform

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  return qor::platform::windowLong(hwnd, index, false, 0);
}
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  return qor::platform::windowLong(hwnd, index, true, value);
}
LONG_PTR GetWindowLong(HWND hwnd, int index) { return GetWindowLongPtr(hwnd, index); }
LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
  return SetWindowLongPtr(hwnd, index, value);
}

WORD GetWindowWord(HWND hwnd, int index) {
  return qor::platform::windowWord(hwnd, index, false, 0);
}
WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  return qor::platform::windowWord(hwnd, index, true, value);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (proc == nullptr) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// The window's own thread asks its procedure; other threads read the text
// the window keeps, so they never wait on a busy thread.
int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window || buffer == nullptr || size <= 0) return 0;
  if (window->threadId == GetCurrentThreadId()) {
    buffer[0] = '\0';
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  }
  std::lock_guard lock(qor::platform::windowMutex());
  size_t n = std::min(window->text.size(), static_cast<size_t>(size - 1));
  window->text.copy(buffer, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int GetWindowTextLength(HWND hwnd) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window) return 0;
  if (window->threadId == GetCurrentThreadId()) {
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
  }
  std::lock_guard lock(qor::platform::windowMutex());
  return static_cast<int>(window->text.size());
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window) return FALSE;
  bool wasDisabled;
  {
    std::lock_guard lock(qor::platform::windowMutex());
    wasDisabled = (window->style & WS_DISABLED) != 0;
    if (enable) {
      window->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
      window->style |= WS_DISABLED;
    }
  }
  if (wasDisabled == (enable != FALSE)) SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window) return FALSE;
  std::lock_guard lock(qor::platform::windowMutex());
  return (window->style & WS_DISABLED) ? FALSE : TRUE;
}

// Visible when the window and every parent up the chain have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd) {
  if (hwnd == nullptr) return FALSE;
  std::lock_guard lock(qor::platform::windowMutex());
  auto window = qor::platform::lookupWindowLocked(hwnd);
  if (!window) return FALSE;
  while (window) {
    if (!(window->style & WS_VISIBLE)) return FALSE;
    if (!window->parent) return TRUE;
    window = qor::platform::lookupWindowLocked(window->parent);
  }
  return FALSE;
}
