// The main windows the program can open so far: none.
#include "shell/main_windows.h"

HWND createFirstTerminalWindow(int, int) { return nullptr; }
HWND openNetSelect() { return nullptr; }
HWND openNetSelectInTray() { return nullptr; }
void openNetSelectAndConnect(LPCSTR) {}
void connectCommandLineEntries(HWND, LPSTR) {}
void loadChargeTables() {}
