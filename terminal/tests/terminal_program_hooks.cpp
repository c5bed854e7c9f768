// The terminal windows' observer in the program's test variant and the
// in-process terminal tests: hooks that let a test drive the program from
// outside, selected by environment variables and inert without them:
//   QOR_TERMINAL_CALL="host service"  a network session's window connects
//                                     to that telnet host when it opens
//                                     (the directory's dialler does so
//                                     otherwise);
//   QOR_TERMINAL_DUMP=path            the screen's rows are written to the
//                                     file (UTF-8, one line per row) after
//                                     every batch of received bytes, then
//                                     the line "status rx=<rate>
//                                     tx=<rate> lamps=<CD><RI><DR><CS>
//                                     clock=<text> activity=<letters>"
//                                     of the status bar (when it has one),
//                                     written also at every tick of it;
//   QOR_MESSAGE_BOX_DUMP=path         each message box is added to the
//                                     file as it opens (UTF-8, one line
//                                     a box: the caption, a TAB, the text
//                                     with its line breaks as "\\n"), then
//                                     shown as the display shows it.
// Linking this file sets the observer and, with its variable, the boxes'
// presenter.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/core_driver.h"
#include "shell/settings.h"
#include "terminal/screen_session.h"
#include "terminal/terminal_observer.h"
#include "terminal/terminal_window.h"
#include "win/choosers.h"
#include "win/winsock.h"

namespace {

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

class ProgramHooks : public TerminalObserver {
 public:
  void opened(TerminalWindow* window) override {
    const char* call = variable("QOR_TERMINAL_CALL");
    if (call == nullptr || window->port == nullptr || window->session <= serialPortCount) return;
    std::string host = call;
    std::string service = "telnet";
    if (size_t blank = host.find(' '); blank != std::string::npos) {
      service = host.substr(blank + 1);
      host.resize(blank);
    }
    callingWindow_ = window->window();
    core.CallHost(window->window(), window->port, host.c_str(), service.c_str());
  }

  // The core's connect notice for a connection the hook asked for.
  bool message(TerminalWindow* window, UINT message, LPARAM lParam) override {
    if (message != CORE_CONNECT_RESULT || window->window() != callingWindow_) return false;
    if (window->port != nullptr) {
      const BOOL connected = lParam != CORE_CONNECT_FAILED && WSAGETSELECTERROR(lParam) == 0;
      core.DoneCallHost(window->window(), window->port, connected);
    }
    return true;
  }

  void statusTicked(TerminalWindow* window) override { received(window); }

  void received(TerminalWindow* window) override {
    const char* path = variable("QOR_TERMINAL_DUMP");
    const ScreenPane* pane = window->screenModel();
    if (path == nullptr || pane == nullptr) return;
    // Written beside the file and renamed, so a reader never sees half.
    const std::string temporary = std::string(path) + ".new";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) return;
    for (int row = 0; row < pane->rowCount(); ++row) {
      const std::string text = screenRowText(*pane, row);
      std::fwrite(text.data(), 1, text.size(), out);
      std::fputc('\n', out);
    }
    char status[256];
    if (window->smartIconBar != nullptr &&
        window->smartIconBar->statusLine(status, sizeof status) > 0) {
      std::fprintf(out, "status %s\n", status);
    }
    std::fclose(out);
    std::rename(temporary.c_str(), path);
  }

 private:
  // The window whose connection the hook asked for.
  HWND callingWindow_ = nullptr;
};

ProgramHooks hooks;

// Writes the box where the test reads it, then shows it.
int dumpAndShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (const char* path = variable("QOR_MESSAGE_BOX_DUMP")) {
    std::string line = Cp932ToUtf8(caption != nullptr ? caption : "") + "\t";
    for (char c : Cp932ToUtf8(text != nullptr ? text : "")) {
      if (c == '\n') {
        line += "\\n";
      } else if (c != '\r') {
        line += c;
      }
    }
    line += '\n';
    if (FILE* out = std::fopen(path, "ab")) {
      std::fwrite(line.data(), 1, line.size(), out);
      std::fclose(out);
    }
  }
  return ShowMessageBoxOnDisplay(owner, text, caption, type);
}

struct Install {
  Install() {
    terminalObserver = &hooks;
    if (variable("QOR_MESSAGE_BOX_DUMP") != nullptr) SetMessageBoxPresenter(dumpAndShowMessageBox);
  }
} install;

}  // namespace
