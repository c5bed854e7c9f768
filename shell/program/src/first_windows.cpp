// The main windows the program can open so far: terminal windows.
#include "program/first_windows.h"

#include "directory/dialer.h"
#include "shell/core_driver.h"
#include "shell/routing.h"
#include "terminal/services.h"
#include "terminal/terminal_window.h"

namespace {

// Installs the hooks for creating and finding terminal windows and for their dialer pane before
// the first one opens, and hands out one directory object that forwards to the free functions.
struct ProgramDirectory : Directory {
  // Without the leading :: the name would find this member, which would call itself without end.
  HWND openNetSelect() override { return ::openNetSelect(); }
  int openNetSelectAndConnect(LPCSTR entryName) override {
    ::openNetSelectAndConnect(entryName);
    return 0;
  }
};

HWND openShownTerminalWindow(int session) { return TerminalWindow::open(session, SW_SHOWNORMAL); }
HWND lookUpPortWindow(int session) {
  // While coreInstance is null the core is not called and no session has a window.
  return coreInstance != nullptr ? core.GetPortWindow(session) : nullptr;
}

}  // namespace

HWND createFirstTerminalWindow(int session, int show) {
  terminalWindowCreator = openShownTerminalWindow;
  paneMakers.dialer = makeDialerPane;
  // A lookup installed earlier stays in place.
  if (portWindowLookup == nullptr) portWindowLookup = lookUpPortWindow;
  return TerminalWindow::open(session, show);
}
HWND openNetSelect() { return nullptr; }
HWND openNetSelectInTray() { return nullptr; }
void openNetSelectAndConnect(LPCSTR) {}
void connectCommandLineEntries(HWND, LPSTR) {}

Directory* programDirectory() {
  // Built on the first call and shared by all callers, who must not delete it.
  static ProgramDirectory directory;
  return &directory;
}
