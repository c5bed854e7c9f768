// Window classes: registration and lookup by name or atom.
#include <algorithm>

#include "window.h"
#include "win/class_values.h"

namespace qor::platform {
namespace {

constexpr ATOM kFirstClassAtom = 0xC000;

// The mutex guards the list, the next atom and each class's window count. The background brush is
// guarded by windowMutex() instead.
struct ClassTable {
  std::mutex mutex;
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = kFirstClassAtom;
};

ClassTable& classTable() {
  // Allocated and never freed, so the table can still be used while static objects are being
  // destroyed at exit.
  static ClassTable* instance = new ClassTable;
  return *instance;
}

bool matchesName(const WindowClass& c, LPCSTR name) {
  // A small integer in place of a pointer is an atom and must not be read as text: the value
  // 0xC001 matches the class with that atom.
  if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
  return equalNoCase(c.name, name);
}

// A class of `instance` first; else one registered by any module (the
// program and its libraries share classes).
std::shared_ptr<WindowClass> findLocked(LPCSTR name, HINSTANCE instance) {
  std::shared_ptr<WindowClass> any;
  for (auto& c : classTable().classes) {
    if (!matchesName(*c, name)) continue;
    // An exact instance match ends the search at once, even after a fallback was noted; the
    // fallback is the earliest registered class that matches.
    if (c->info.hInstance == instance) return c;
    if (!any) any = c;
  }
  return any;
}

void fillInfo(const WindowClass& c, WNDCLASSEX* out) {
  *out = c.info;
  // Set here because registration stores the caller's structure without checking its cbSize.
  out->cbSize = sizeof(WNDCLASSEX);
  // Points into the class's own string, so it is good only as long as the class exists.
  out->lpszClassName = c.name.c_str();
  if (!IS_INTRESOURCE(c.info.lpszMenuName)) out->lpszMenuName = c.menuName.c_str();
}

}  // namespace

std::shared_ptr<WindowClass> findClass(LPCSTR name, HINSTANCE instance) {
  // Null would otherwise pass for an atom of 0. No error is set here; CreateWindowEx and
  // GetClassInfoEx set it when they get null back.
  if (name == nullptr) return nullptr;
  std::lock_guard lock(classTable().mutex);
  return findLocked(name, instance);
}

// Counts a window of the class in or out (UnregisterClass refuses classes
// that still have windows).
void countClassWindow(WindowClass& c, int delta) {
  // The same mutex under which UnregisterClass tests the count, so the test and the removal of the
  // class cannot have a change of the count between them.
  std::lock_guard lock(classTable().mutex);
  c.windows += delta;
}

}  // namespace qor::platform

using qor::platform::WindowClass;

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
  // The name must be text here, as the atom is only now handed out. Negative extra sizes are
  // refused because the casts to size_t would turn them into huge ones.
  if (wc == nullptr || wc->lpszClassName == nullptr || IS_INTRESOURCE(wc->lpszClassName) ||
      wc->lpfnWndProc == nullptr || wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& t = qor::platform::classTable();
  // Held from the search for a duplicate to the insertion, so two threads cannot both register the
  // same class.
  std::lock_guard lock(t.mutex);
  for (auto& c : t.classes) {
    // Only the same name under the same instance is a duplicate. Two modules may each register
    // "Panel", and findLocked gives each its own.
    if (qor::platform::equalNoCase(c->name, wc->lpszClassName) &&
        c->info.hInstance == wc->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->info = *wc;
  // A menu name given as text is copied, so the caller may reuse its buffer. A resource number, or
  // null, stays in info, where CreateWindowEx looks when menuName is empty.
  if (!IS_INTRESOURCE(wc->lpszMenuName)) {
    c->menuName = wc->lpszMenuName;
    c->info.lpszMenuName = nullptr;
  }
  // The caller's pointer is not kept; name holds the copy.
  c->info.lpszClassName = nullptr;
  c->classExtra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  c->atom = t.nextAtom++;
  // The 16-bit counter goes from 0xFFFF to 0, which callers would read as failure, so it starts
  // again at 0xC000.
  if (t.nextAtom == 0) t.nextAtom = qor::platform::kFirstClassAtom;
  t.classes.push_back(c);
  return c->atom;
}

ATOM RegisterClass(const WNDCLASS* wc) {
  if (wc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zeroed first, so the small icon, which WNDCLASS has no field for, stays null.
  WNDCLASSEX ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassEx(&ex);
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE instance) {
  if (className == nullptr) return FALSE;
  auto& t = qor::platform::classTable();
  std::lock_guard lock(t.mutex);
  auto c = qor::platform::findLocked(className, instance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_BUSY);  // the class still has windows
    return FALSE;
  }
  // c is a reference of its own, not one into the list, so it stays valid while the list's entries
  // shift.
  std::erase(t.classes, c);
  return TRUE;
}

BOOL GetClassInfoEx(HINSTANCE instance, LPCSTR className, LPWNDCLASSEX wc) {
  if (wc == nullptr) return FALSE;
  auto c = qor::platform::findClass(className, instance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  qor::platform::fillInfo(*c, wc);
  // Atoms start at 0xC000 and are never 0, so the atom also serves as TRUE.
  return c->atom;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, LPWNDCLASS wc) {
  // Filled as a local first, so the caller's structure is left untouched when the lookup fails.
  WNDCLASSEX ex{};
  if (wc == nullptr || !GetClassInfoEx(instance, className, &ex)) return FALSE;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = ex.lpszMenuName;
  wc->lpszClassName = ex.lpszClassName;
  return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int size) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window || buffer == nullptr || size <= 0) return 0;
  const std::string& name = window->windowClass->name;
  // One byte is kept for the terminator: "Button" into a buffer of 4 gives "But" and returns 3. A
  // size of 1 gives an empty string and 0.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  name.copy(buffer, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window) return 0;
  if (index != GCL_HBRBACKGROUND) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(qor::platform::windowMutex());
  return reinterpret_cast<ULONG_PTR>(window->windowClass->info.hbrBackground);
}

ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  auto window = qor::platform::lookupWindowOrFail(hwnd);
  if (!window) return 0;
  if (index != GCL_HBRBACKGROUND) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(qor::platform::windowMutex());
  // The brush belongs to the class, so the change shows for every window of it, not just this one.
  HBRUSH& brush = window->windowClass->info.hbrBackground;
  const auto previous = reinterpret_cast<ULONG_PTR>(brush);
  brush = reinterpret_cast<HBRUSH>(value);
  // Zero may mean there was no brush before as well as failure; only the failures above set an
  // error.
  return previous;
}

ULONG_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value) {
  return SetClassLongPtr(hwnd, index, value);
}
