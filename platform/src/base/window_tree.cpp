// Relations between windows: parents, children, enumeration and search.
#include <algorithm>

#include "window.h"

namespace qor::platform {
namespace {

std::vector<HWND> childrenOf(HWND hwnd) {
  std::lock_guard lock(windowMutex());
  auto window = lookupWindowLocked(hwnd);
  return window ? window->children : std::vector<HWND>{};
}

// Calls `proc` for every descendant, depth first; false once it stopped.
bool enumerateDescendants(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  for (HWND child : childrenOf(parent)) {
    if (!IsWindow(child)) continue;
    if (!proc(child, lParam)) return false;
    if (!enumerateDescendants(child, proc, lParam)) return false;
  }
  return true;
}

bool textMatches(const std::string& have, LPCSTR want) {
  return want == nullptr || equalNoCase(have, want);
}

}  // namespace
}  // namespace qor::platform

HWND GetParent(HWND hwnd) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window) return nullptr;
  std::lock_guard lock(qor::platform::windowMutex());
  if (window->style & WS_CHILD) return window->parent;
  if (window->style & WS_POPUP) return window->owner;
  return nullptr;
}

HWND SetParent(HWND hwnd, HWND parent) {
  namespace p = qor::platform;
  auto window = p::lookupWindowOrFail(hwnd);
  if (!window || hwnd == p::desktopWindowHandle()) return nullptr;
  if (parent == p::desktopWindowHandle()) parent = nullptr;
  if (parent && (parent == hwnd || IsChild(hwnd, parent) || !IsWindow(parent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(p::windowMutex());
  HWND previous = window->parent ? window->parent : p::desktopWindowHandle();
  p::unlinkWindowLocked(*window);
  window->parent = parent;
  p::linkWindowLocked(*window);
  return previous;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  namespace p = qor::platform;
  if (parent == nullptr || hwnd == nullptr) return FALSE;
  std::lock_guard lock(p::windowMutex());
  auto window = p::lookupWindowLocked(hwnd);
  while (window && (window->style & WS_CHILD) && window->parent) {
    if (window->parent == parent) return TRUE;
    window = p::lookupWindowLocked(window->parent);
  }
  return FALSE;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  namespace p = qor::platform;
  auto window = p::lookupWindowOrFail(hwnd);
  if (!window) return nullptr;
  std::vector<HWND> siblings;
  {
    std::lock_guard lock(p::windowMutex());
    if (relation == GW_CHILD) return window->children.empty() ? nullptr : window->children.front();
    if (relation == GW_OWNER) return window->owner;
    if (window->parent) {
      if (auto parent = p::lookupWindowLocked(window->parent)) siblings = parent->children;
    }
  }
  if (!window->parent) siblings = p::topLevelWindows();
  if (siblings.empty()) return nullptr;
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      return (at == siblings.end() || at + 1 == siblings.end()) ? nullptr : *(at + 1);
    case GW_HWNDPREV:
      return (at == siblings.end() || at == siblings.begin()) ? nullptr : *(at - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetDesktopWindow() { return qor::platform::desktopWindowHandle(); }

HWND GetDlgItem(HWND dialog, int id) {
  namespace p = qor::platform;
  for (HWND child : p::childrenOf(dialog)) {
    auto window = p::lookupWindow(child);
    if (!window) continue;
    std::lock_guard lock(p::windowMutex());
    if (window->id == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window) return 0;
  std::lock_guard lock(qor::platform::windowMutex());
  return (window->style & WS_CHILD) ? static_cast<int>(window->id) : 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (proc == nullptr) return FALSE;
  for (HWND hwnd : qor::platform::topLevelWindows()) {
    if (IsWindow(hwnd) && !proc(hwnd, lParam)) return FALSE;
  }
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (proc == nullptr) return FALSE;
  return qor::platform::enumerateDescendants(parent, proc, lParam) ? TRUE : FALSE;
}

// Top-level windows by class name and/or title, both compared without
// regard to ASCII case; a null argument matches any.
HWND FindWindow(LPCSTR className, LPCSTR windowName) {
  namespace p = qor::platform;
  for (HWND hwnd : p::topLevelWindows()) {
    auto window = p::lookupWindow(hwnd);
    if (!window) continue;
    std::lock_guard lock(p::windowMutex());
    if (window->gone) continue;
    const auto& c = *window->windowClass;
    bool classOk = className == nullptr ||
                   (IS_INTRESOURCE(className)
                        ? c.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                        : p::equalNoCase(c.name, className));
    if (classOk && p::textMatches(window->text, windowName)) return hwnd;
  }
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return window->threadId;
}
