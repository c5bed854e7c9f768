// The window table: handles, lookup, and the links between windows.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "window.h"
#include "win/text.h"

namespace qor::platform {
namespace {

// Window handles: even values from here, never reused.  The desktop has a
// fixed one below them.
constexpr uintptr_t kDesktopHandle = 0x10010;
constexpr uintptr_t kFirstWindowHandle = 0x20004;
constexpr uintptr_t kWindowHandleStep = 4;
// The desktop's size while no display says otherwise.
constexpr LONG kHeadlessScreenWidth = 1024;
constexpr LONG kHeadlessScreenHeight = 768;

struct WindowTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // top first
  uintptr_t next = kFirstWindowHandle;
  // The window found last (handles are never reused; cleared when it leaves).
  uintptr_t lastHandle = 0;
  Window* last = nullptr;

  WindowTable() {
    auto desktopClass = std::make_shared<WindowClass>();
    desktopClass->name = "#32769";
    auto desktop = std::make_shared<Window>();
    desktop->handle = reinterpret_cast<HWND>(kDesktopHandle);
    desktop->windowClass = desktopClass;
    desktop->proc = DefWindowProc;
    desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    desktop->rect = {0, 0, kHeadlessScreenWidth, kHeadlessScreenHeight};
    windows.emplace(kDesktopHandle, desktop);
  }
};

WindowTable& table() {
  static WindowTable* instance = new WindowTable;
  return *instance;
}

}  // namespace

std::mutex& windowMutex() { return table().mutex; }

std::shared_ptr<Window> lookupWindowLocked(HWND hwnd) {
  auto& windows = table().windows;
  auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == windows.end() ? nullptr : it->second;
}

Window* findWindowLocked(HWND hwnd) {
  WindowTable& t = table();
  const auto key = reinterpret_cast<uintptr_t>(hwnd);
  if (key == t.lastHandle && key != 0) return t.last;
  auto it = t.windows.find(key);
  if (it == t.windows.end()) return nullptr;
  t.lastHandle = key;
  t.last = it->second.get();
  return t.last;
}

std::shared_ptr<Window> lookupWindow(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  std::lock_guard lock(windowMutex());
  return lookupWindowLocked(hwnd);
}

std::shared_ptr<Window> lookupWindowOrFail(HWND hwnd) {
  auto window = lookupWindow(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

std::vector<HWND> topLevelWindows() {
  std::lock_guard lock(windowMutex());
  return table().topLevel;
}

HWND insertWindow(std::shared_ptr<Window> window) {
  WindowTable& t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next;
  t.next += kWindowHandleStep;
  if (t.next == static_cast<uintptr_t>(0xffff)) t.next += kWindowHandleStep;
  HWND hwnd = reinterpret_cast<HWND>(value);
  window->handle = hwnd;
  linkWindowLocked(*window);
  t.windows.emplace(value, std::move(window));
  return hwnd;
}

void eraseWindow(HWND hwnd) {
  std::shared_ptr<Window> doomed;
  WindowTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == t.windows.end()) return;
  doomed = it->second;
  unlinkWindowLocked(*doomed);
  doomed->gone = true;
  t.windows.erase(it);
  t.lastHandle = 0;
  t.last = nullptr;
}

void linkWindowLocked(Window& window) {
  if (window.parent) {
    if (auto parent = lookupWindowLocked(window.parent)) {
      parent->children.push_back(window.handle);
      return;
    }
  }
  if (!window.messageOnly) {
    auto& top = table().topLevel;
    top.insert(top.begin(), window.handle);
  }
}

void unlinkWindowLocked(Window& window) {
  if (window.parent) {
    if (auto parent = lookupWindowLocked(window.parent))
      std::erase(parent->children, window.handle);
  }
  std::erase(table().topLevel, window.handle);
}

std::vector<std::shared_ptr<Window>> takeThreadWindows(DWORD threadId) {
  std::vector<std::shared_ptr<Window>> taken;
  WindowTable& t = table();
  std::lock_guard lock(t.mutex);
  for (auto it = t.windows.begin(); it != t.windows.end();) {
    if (it->second->threadId == threadId && it->second->queue) {
      taken.push_back(it->second);
      it = t.windows.erase(it);
      t.lastHandle = 0;
      t.last = nullptr;
    } else {
      ++it;
    }
  }
  for (auto& window : taken) {
    unlinkWindowLocked(*window);
    window->gone = true;
  }
  return taken;
}

HWND desktopWindowHandle() { return reinterpret_cast<HWND>(kDesktopHandle); }

bool equalNoCase(const std::string& a, const char* b) {
  size_t n = a.size();
  if (std::char_traits<char>::length(b) != n) return false;
  bool trail = false;
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (trail) {
      if (x != y) return false;
      trail = false;
      continue;
    }
    if (x != y) {
      if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
      if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
      if (x != y) return false;
    }
    trail = QorIsLeadByte(x);
  }
  return true;
}

}  // namespace qor::platform
