// The shim's exports.  The old drawing path (the icon's mask and colour
// bitmaps stretched from the system icon size) is left out: the platform
// reports version 4.0, so no old system occurs here, and it has no
// GetIconInfo to take an icon's bitmaps from.
#include <mutex>

#include "nt35shim.h"
#include "nt35shim_version.h"

namespace {

using NotifyIconProc = BOOL (*)(DWORD, PNOTIFYICONDATA);

struct Binding {
  std::mutex mutex;
  bool tried = false;
  HMODULE shell = nullptr;
  NotifyIconProc notify = nullptr;
  HINSTANCE module = nullptr;
};

Binding& binding() {
  static auto* instance = new Binding;
  return *instance;
}

bool oldSystem() { return isOldShellSystem(GetVersion()); }

// Loads SHELL32 and binds the call once; false when it cannot be had.
bool bindShell(Binding& b) {
  if (!b.tried) {
    b.tried = true;
    b.shell = LoadLibrary("SHELL32");
    if (b.shell != nullptr)
      b.notify = reinterpret_cast<NotifyIconProc>(GetProcAddress(b.shell, "Shell_NotifyIconA"));
  }
  return b.notify != nullptr;
}

}  // namespace

QOR_EXPORT BOOL WINAPI LibMain(HINSTANCE module, DWORD reason, LPVOID) {
  const bool old = oldSystem();
  Binding& b = binding();
  std::lock_guard lock(b.mutex);
  if (reason == DLL_PROCESS_ATTACH) {
    b.module = module;
    if (old) return TRUE;
    bindShell(b);
    return b.shell != nullptr ? TRUE : FALSE;
  }
  if (reason == DLL_PROCESS_DETACH && b.shell != nullptr) {
    FreeLibrary(b.shell);
    b.shell = nullptr;
    b.notify = nullptr;
    b.tried = false;
  }
  return TRUE;
}

QOR_EXPORT BOOL WINAPI XShell_NotifyIcon(DWORD message, PNOTIFYICONDATA data) {
  if (oldSystem()) return FALSE;
  NotifyIconProc notify = nullptr;
  {
    Binding& b = binding();
    std::lock_guard lock(b.mutex);
    if (!bindShell(b)) return FALSE;
    notify = b.notify;
  }
  return notify(message, data);
}

QOR_EXPORT BOOL WINAPI XDrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step,
                                   HBRUSH brush, UINT flags) {
  if (icon == nullptr) return FALSE;
  return DrawIconEx(hdc, x, y, icon, cx, cy, step, brush, flags);
}
