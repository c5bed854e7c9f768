// Creating and destroying windows, and calling their procedures.
#include "window.h"

#include "window_hooks.h"

namespace qor::platform {
namespace {

// Size and place of a window given CW_USEDEFAULT, while no display says
// otherwise.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kMaximumTrackSize = 32767;
constexpr WPARAM kSizeRestored = 0;

// Guards only the copying of the hooks in and out; the hooks themselves run without it.
std::mutex hooksMutex;
WindowHooks hooks;

// The top-level window at the root of `hwnd`'s parent chain.
HWND rootOf(HWND hwnd) {
  // The mutex is not recursive, so the walk uses the Locked lookup throughout. Holding it also
  // keeps the chain from changing between steps.
  std::lock_guard lock(windowMutex());
  auto window = lookupWindowLocked(hwnd);
  while (window && window->parent) {
    auto parent = lookupWindowLocked(window->parent);
    // A parent no longer in the table ends the walk, and the last window found counts as the root.
    if (!parent) break;
    window = parent;
  }
  return window ? window->handle : nullptr;
}

// CW_USEDEFAULT in x overrides y as well, and in width overrides height. A top-level window asked
// for at a default x with size 300 by 200 gets the rectangle 0, 0, 300, 200 and defaultPosition
// set; a child with a default width gets an empty one.
void placeWindow(Window& w, int x, int y, int width, int height) {
  bool child = (w.style & WS_CHILD) != 0;
  if (x == CW_USEDEFAULT) {
    x = 0;
    y = 0;
    w.defaultPosition = !child;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : kDefaultWidth;
    height = child ? 0 : kDefaultHeight;
  }
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  w.rect = {x, y, x + width, y + height};
}

// Destruction messages go to a child of another thread through that
// thread, as any message does.
void deliver(const std::shared_ptr<Window>& window, UINT msg) {
  if (window->queue && window->threadId != GetCurrentThreadId()) {
    SendMessage(window->handle, msg, 0, 0);
  } else {
    callProcedure(window, msg, 0, 0);
  }
}

// Marks the window and its descendants as being destroyed and sends them
// WM_DESTROY, the window first.
void sendDestroy(const std::shared_ptr<Window>& window) {
  deliver(window, WM_DESTROY);
  std::vector<HWND> children;
  {
    std::lock_guard lock(windowMutex());
    // A copy, because the lock cannot be held while procedures run and they may change the list.
    // Each handle is therefore looked up again below, and one that has vanished is skipped.
    children = window->children;
  }
  for (HWND hwnd : children) {
    auto child = lookupWindow(hwnd);
    if (!child) continue;
    {
      std::lock_guard lock(windowMutex());
      if (child->destroying) continue;  // already on its way out
      // Set under the same lock as the test, so a DestroyWindow on this child from one of the
      // procedures returns at once instead of sending its messages twice.
      child->destroying = true;
    }
    sendDestroy(child);
  }
}

// Sends WM_NCDESTROY to the descendants, then to the window, and removes
// them all from the table.
void finishDestroy(const std::shared_ptr<Window>& window) {
  std::vector<HWND> children;
  {
    std::lock_guard lock(windowMutex());
    // Lets only one call finish a window: a nested call from a procedure, or one for a window
    // already erased, does nothing. That also keeps the class count from dropping twice.
    if (window->gone || window->finishing) return;
    window->finishing = true;
    // Needed when CreateWindowEx comes here directly after a refused WM_NCCREATE, as DestroyWindow
    // has not set it then.
    window->destroying = true;
    children = window->children;
  }
  for (HWND hwnd : children) {
    if (auto child = lookupWindow(hwnd)) finishDestroy(child);
  }
  // The descendants are done by now, but the window itself stays in the table until the last line,
  // so its handle still resolves while its procedure handles this message.
  deliver(window, WM_NCDESTROY);
  if (window->queue) purgeWindow(*window->queue, window->handle);
  if (auto destroyed = windowHooks().destroyed) destroyed(window->handle);
  countClassWindow(*window->windowClass, -1);
  eraseWindow(window->handle);
}

}  // namespace

void setWindowHooks(const WindowHooks& newHooks) {
  std::lock_guard lock(hooksMutex);
  hooks = newHooks;
}

// Returns a copy, so a hook is called without the mutex and may itself read or replace the hooks.
WindowHooks windowHooks() {
  std::lock_guard lock(hooksMutex);
  return hooks;
}

LRESULT callProcedure(const std::shared_ptr<Window>& window, UINT msg, WPARAM wParam,
                      LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard lock(windowMutex());
    if (window->gone) return 0;
    // Read under the lock but called after its release: procedures create, look up and destroy
    // windows, which takes the same mutex.
    proc = window->proc;
  }
  if (proc == nullptr) return DefWindowProc(window->handle, msg, wParam, lParam);
  return proc(window->handle, msg, wParam, lParam);
}

void forgetThreadWindows(DWORD threadId) {
  auto destroyed = windowHooks().destroyed;
  for (auto& window : takeThreadWindows(threadId)) {
    if (destroyed) destroyed(window->handle);
    // No finishDestroy runs for these windows, so the class count is lowered here; otherwise
    // UnregisterClass would find the class busy for good.
    countClassWindow(*window->windowClass, -1);
  }
}

LRESULT sendToOwnWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = lookupWindow(hwnd);
  if (!window) return 0;
  return callProcedure(window, msg, wParam, lParam);
}

}  // namespace qor::platform

using qor::platform::Window;

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param) {
  namespace p = qor::platform;
  auto windowClass = p::findClass(className, instance);
  if (!windowClass) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  // Recorded before the next line turns both special parents into null, after which the two cases
  // look the same.
  w->messageOnly = parent == HWND_MESSAGE;
  if (w->messageOnly || parent == p::desktopWindowHandle()) parent = nullptr;
  if (parent) {
    auto parentWindow = p::lookupWindowOrFail(parent);
    if (!parentWindow) return nullptr;
  }
  if ((style & WS_CHILD) && !parent && !w->messageOnly) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a child needs a parent
    return nullptr;
  }
  w->windowClass = windowClass;
  w->proc = windowClass->info.lpfnWndProc;
  w->style = style;
  w->exStyle = exStyle;
  w->instance = instance;
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child the menu argument carries its numeric id, not a menu.
    w->id = reinterpret_cast<LONG_PTR>(menu);
  } else {
    // The owner is always a top-level window: given a button inside a dialog as parent, the dialog
    // becomes the owner.
    if (parent) w->owner = p::rootOf(parent);
    // The menu given, else the menu named by the class.
    LPCSTR menuName = windowClass->menuName.empty() ? windowClass->info.lpszMenuName
                                                    : windowClass->menuName.c_str();
    auto loadMenu = p::windowHooks().loadMenu;
    w->menu = menu != nullptr || menuName == nullptr || loadMenu == nullptr
                  ? menu
                  : loadMenu(windowClass->info.hInstance, menuName);
  }
  w->extra.assign(static_cast<size_t>(windowClass->info.cbWndExtra), 0);
  w->threadId = GetCurrentThreadId();
  w->queue = p::currentQueue();
  p::placeWindow(*w, x, y, width, height);
  // The returns above come before this count and have nothing to undo. From here on a failure must
  // go through finishDestroy, which takes the count back and erases the table entry.
  p::countClassWindow(*windowClass, +1);
  // Must come before the first message, since the procedures receive this handle and may use it.
  HWND hwnd = p::insertWindow(w);
  if (auto created = p::windowHooks().created) created(hwnd);

  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  // Taken from the placed rectangle, so the procedure sees real numbers and not CW_USEDEFAULT: a
  // top-level window with everything at default reports 0, 0, 640, 480.
  cs.x = w->rect.left;
  cs.y = w->rect.top;
  cs.cx = w->rect.right - w->rect.left;
  cs.cy = w->rect.bottom - w->rect.top;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  if (!(style & WS_CHILD)) {
    MINMAXINFO info{};
    info.ptMaxSize = {cs.cx, cs.cy};
    info.ptMaxTrackSize = {p::kMaximumTrackSize, p::kMaximumTrackSize};
    p::callProcedure(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  }
  if (!p::callProcedure(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || w->gone) {
    p::finishDestroy(w);  // WM_NCDESTROY only (nothing if it is gone already)
    return nullptr;
  }
  RECT client = w->rect;
  p::callProcedure(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  if (w->gone) return nullptr;
  if (p::callProcedure(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || w->gone) {
    if (!w->gone) DestroyWindow(hwnd);  // WM_DESTROY, then WM_NCDESTROY
    return nullptr;
  }
  RECT r;
  {
    std::lock_guard lock(p::windowMutex());
    // Read again, as the procedure may have moved or resized the window during the messages above.
    r = w->rect;
  }
  // The same size moved to the origin: 10, 20, 330, 260 becomes 0, 0, 320, 240. Without a
  // clientRect hook this whole area is reported as the client size.
  RECT area{0, 0, r.right - r.left, r.bottom - r.top};
  if (auto clientRect = p::windowHooks().clientRect) clientRect(hwnd, &area);
  p::callProcedure(w, WM_SIZE, p::kSizeRestored, MAKELPARAM(area.right, area.bottom));
  p::callProcedure(w, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  // One test covers both messages: if WM_SIZE destroyed the window, callProcedure ignores the
  // WM_MOVE.
  if (w->gone) return nullptr;
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  namespace p = qor::platform;
  auto window = p::lookupWindowOrFail(hwnd);
  if (!window) return FALSE;
  if (hwnd == p::desktopWindowHandle() || window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    std::lock_guard lock(p::windowMutex());
    if (window->destroying) return TRUE;  // already under way further up
    window->destroying = true;
  }
  // Windows this one owns go first.
  for (HWND other : p::topLevelWindows()) {
    // The list is a snapshot, and destroying one window may take others with it, so each handle is
    // looked up afresh.
    auto owned = p::lookupWindow(other);
    if (!owned) continue;
    bool ownedByThis;
    {
      std::lock_guard lock(p::windowMutex());
      ownedByThis = owned->owner == hwnd;
    }
    // Called outside the lock, which the nested call takes itself. The recursion follows chains of
    // owners: if A owns B and B owns C, C goes first, then B, then A.
    if (ownedByThis) DestroyWindow(other);
  }
  // Two passes, so that children still exist when their parent hears WM_DESTROY. For parent P and
  // child C the order is WM_DESTROY to P, then C, and WM_NCDESTROY to C, then P.
  p::sendDestroy(window);
  p::finishDestroy(window);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  auto window = qor::platform::lookupWindow(hwnd);
  return window && !window->gone;
}
