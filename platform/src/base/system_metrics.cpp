// The system's metrics and colours, the same with or without the display
// (console tools read settings whose defaults are made of them), but for
// the screen's size, which the display gives.
#include "win.h"
#include "window_hooks.h"

namespace {

constexpr int kSystemColourCount = 25;
// The classic default scheme.
constexpr DWORD kSystemColours[kSystemColourCount] = {
    0xC8D0D4, 0x808000, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080,
    0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF};

}  // namespace

DWORD GetSysColor(int index) {
  if (index < 0 || index >= kSystemColourCount) return 0;
  return kSystemColours[index];
}

int GetSystemMetrics(int index) {
  // The screen's size is the display's; without it there is no screen.
  RECT desktop{};
  if (auto screenRect = qor::platform::windowHooks().screenRect) screenRect(&desktop);
  switch (index) {
    case SM_CXSCREEN:
      return desktop.right - desktop.left;
    case SM_CYSCREEN:
      return desktop.bottom - desktop.top;
    case SM_CXFULLSCREEN:
      return desktop.right - desktop.left;
    case SM_CYFULLSCREEN:
      return desktop.bottom - desktop.top - 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_DBCSENABLED:
      return 1;
    default:
      return 0;
  }
}
