// The main windows the program opens: terminal windows and the directory
// window.
#include "program/first_windows.h"

#include <string>
#include <vector>

#include "directory/dialer.h"
#include "macro/debugger.h"
#include "macro/engine.h"
#include "shell/core_driver.h"
#include "shell/routing.h"
#include "terminal/cancel_selector.h"
#include "terminal/line_editor.h"
#include "terminal/icon_bar.h"
#include "terminal/services.h"
#include "terminal/session_programs.h"
#include "terminal/terminal_window.h"
#include "terminal/transfer_window.h"

namespace {

// Connects the terminal windows with the parts they reach only through hooks: the directory, the
// panes, the macro engine and the core's port windows. createFirstTerminalWindow installs the
// hooks before it opens the window, so that they are there when the window needs them.
// ProgramDirectory adapts the global directory functions to the Directory interface.
struct ProgramDirectory : Directory {
  // The leading :: is needed in these overrides; without it the name would find the member itself
  // and recurse without end.
  HWND openNetSelect() override { return ::openNetSelect(); }
  int openNetSelectAndConnect(LPCSTR entryName) override {
    return ::openNetSelectAndConnect(entryName);
  }
  bool isNetSelectOpen() override { return ::isNetSelectOpen(); }
  void closeNetSelect() override { ::closeNetSelect(); }
};

MacroEngine* makeMacroEngine(TerminalWindow* window) {
  return MacroEngineWindow::createEngine(window->window(), window->session);
}

// The hook passes only a session number, so the show mode is fixed here.
HWND openShownTerminalWindow(int session) { return TerminalWindow::open(session, SW_SHOWNORMAL); }
// Gives null while no core is loaded, rather than calling through an unbound core.
HWND lookUpPortWindow(int session) {
  return coreInstance != nullptr ? core.GetPortWindow(session) : nullptr;
}

}  // namespace

void installWindowMakers() {
  terminalWindowCreator = openShownTerminalWindow;
  paneMakers.dialer = makeDialerPane;
  paneMakers.transferWindow = makeTransferWindowPane;
  paneMakers.programs = makeSessionPrograms;
  paneMakers.stringBox = makeStringBox;
  paneMakers.macroEngine = makeMacroEngine;
  installMacroDebugger();
  paneMakers.cancelSelector = makeCancelSelector;
  lineEditorFactory = makeLineEditor;
  paneMakers.commandIconBar = makeSmartIconBar;
  // Set only when empty, so a lookup put in place earlier survives this call.
  if (portWindowLookup == nullptr) portWindowLookup = lookUpPortWindow;
}

HWND createFirstTerminalWindow(int session, int show) {
  installWindowMakers();
  return TerminalWindow::open(session, show);
}
// The window handle is not used. A null command line yields no names, so nothing is connected.
void connectCommandLineEntries(HWND, LPSTR commandLine) {
  for (const std::string& name : commandLineEntryNames(commandLine))
    openNetSelectAndConnect(name.c_str());
}

// Blanks and control characters separate the names; a double quote at the
// start of one runs it to the closing quote.  Bytes from 0x80 on belong to
// the names (Shift-JIS names stay whole).
std::vector<std::string> commandLineEntryNames(LPCSTR commandLine) {
  // For example, the text host1 "my host" gives the two names host1 and my host.
  std::vector<std::string> names;
  if (commandLine == nullptr) return names;
  auto separates = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Zero is left out because it ends the text. Shift-JIS trail bytes start at 0x40, so none can
    // be mistaken for a blank or a quote.
    return b >= 0x01 && b <= 0x20;
  };
  const char* p = commandLine;
  while (*p != '\0') {
    while (*p != '\0' && separates(*p)) ++p;
    if (*p == '\0') break;
    std::string name;
    // Only a quote at the start of a name counts; one further inside stays part of it. An empty
    // pair of quotes gives an empty name.
    if (*p == '"') {
      ++p;
      while (*p != '\0' && *p != '"') name += *p++;
      // A missing closing quote lets the name run to the end of the text, so there may be nothing
      // to step over.
      if (*p == '"') ++p;
    } else {
      while (*p != '\0' && !separates(*p)) name += *p++;
    }
    names.push_back(std::move(name));
  }
  return names;
}

Directory* programDirectory() {
  // Built on the first call and shared by all callers, who must not delete it.
  static ProgramDirectory directory;
  return &directory;
}
