// The module "SHELL32.DLL": exports the platform layer's tray-icon call
// as "Shell_NotifyIconA", so that a library binds it with LoadLibrary and
// GetProcAddress.
#include "win.h"

extern "C" __attribute__((visibility("default"))) BOOL qorShellNotifyIcon(
    DWORD message, PNOTIFYICONDATA data) __asm__("Shell_NotifyIconA");

BOOL qorShellNotifyIcon(DWORD message, PNOTIFYICONDATA data) {
  return Shell_NotifyIcon(message, data);
}
