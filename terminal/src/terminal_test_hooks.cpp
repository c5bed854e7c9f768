// Test hooks of the terminal window (see terminal_test_hooks.h).
#include "terminal_test_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/core_driver.h"
#include "shell/settings.h"
#include "terminal/screen_session.h"
#include "terminal/terminal_window.h"
#include "win/winsock.h"

namespace {

// Lets environment variables place a call when a window opens and write its screen to a file after
// each receive poll. testHookOpened() notes the calling window, so testHookConnectNotice() takes
// only that window's result and completes the call. An empty variable counts as unset, which
// leaves its hook idle.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The window whose connection the hook asked for.
HWND callingWindow = nullptr;

}  // namespace

void testHookOpened(TerminalWindow* window) {
  const char* call = variable("QOR_TERMINAL_CALL");
  // Sessions numbered up to serialPortCount place no call.
  if (call == nullptr || window->port == nullptr || window->session <= serialPortCount) return;
  std::string host = call;
  std::string service = "telnet";
  // Split at the first blank: "myhost 2323" calls service 2323 on myhost, while "myhost" alone
  // uses telnet.
  if (size_t blank = host.find(' '); blank != std::string::npos) {
    service = host.substr(blank + 1);
    host.resize(blank);
  }
  callingWindow = window->window();
  core.CallHost(window->window(), window->port, host.c_str(), service.c_str());
}

bool testHookConnectNotice(TerminalWindow* window, UINT message, LPARAM lParam) {
  if (message != CORE_CONNECT_RESULT || window->window() != callingWindow) return false;
  if (window->port != nullptr) {
    // Other than the failure value, lParam carries a socket error in its high word; zero there
    // means connected.
    const BOOL connected = lParam != CORE_CONNECT_FAILED && WSAGETSELECTERROR(lParam) == 0;
    core.DoneCallHost(window->window(), window->port, connected);
  }
  return true;
}

void testHookReceived(TerminalWindow* window) {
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
  std::fclose(out);
  std::rename(temporary.c_str(), path);
}
