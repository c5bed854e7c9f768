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
//   QOR_CONTROLS_DUMP=path            each line written to the named pipe
//                                     path + ".ask" (made by the test)
//                                     has the program write to the file
//                                     what a person sees to click on: the
//                                     line "serial <the line>", then the
//                                     shown windows of the program
//                                     ("window"), their controls
//                                     ("control"), their menu bars' items
//                                     and the items of the menus shown
//                                     ("menu"), the rows of a dropped
//                                     combo box list ("row"), each with
//                                     its rectangle on the screen (see
//                                     writeControls).
// Linking this file sets the observer and, with its variable, the boxes'
// presenter.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// The message that asks the first terminal window for the controls' dump
// (lParam: the serial).
constexpr UINT kDumpControls = WM_APP + 0x3F1;

// A window's text on one line (CP932 as it is, tabs and line ends as
// blanks).
std::string oneLine(const char* text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

std::string windowText(HWND hwnd) {
  char text[512] = "";
  GetWindowText(hwnd, text, sizeof text);
  return oneLine(text);
}

std::string className(HWND hwnd) {
  char name[64] = "";
  GetClassName(hwnd, name, sizeof name);
  return name;
}

// Class names are matched without regard to case, as the system does.
bool isClass(HWND hwnd, const char* name) { return lstrcmpi(className(hwnd).c_str(), name) == 0; }

void writeRect(FILE* out, const RECT& r) {
  std::fprintf(out, "\t%ld\t%ld\t%ld\t%ld", static_cast<long>(r.left), static_cast<long>(r.top),
               static_cast<long>(r.right), static_cast<long>(r.bottom));
}

// The items of a menu that show (the bar of `owner`, or a popup on the
// screen), and of the submenus that show.
void writeMenu(FILE* out, HWND owner, HMENU menu) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    RECT r{};
    if (!GetMenuItemRect(owner, menu, static_cast<UINT>(i), &r)) continue;
    char text[256] = "";
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    HMENU sub = GetSubMenu(menu, i);
    // menu <the bar's window, 0 for a popup> <position> <id, -1 for a
    // popup> <rectangle> <text>
    std::fprintf(out, "menu\t%lu\t%d\t%d", reinterpret_cast<unsigned long>(owner), i,
                 sub != nullptr ? -1 : static_cast<int>(GetMenuItemID(menu, i)));
    writeRect(out, r);
    std::fprintf(out, "\t%s\n", oneLine(text).c_str());
  }
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) writeMenu(out, nullptr, sub);
  }
}

// A control: "control <dialog> <id> <class> <rectangle> <state> <text>",
// the state a button's check, a combo box's selected row (-1 none).
BOOL CALLBACK writeControl(HWND control, LPARAM lParam) {
  FILE* out = reinterpret_cast<FILE*>(lParam);
  if (!IsWindowVisible(control)) return TRUE;
  const std::string kind = className(control);
  long state = 0;
  std::string text = windowText(control);
  if (isClass(control, "Button"))
    state = static_cast<long>(SendMessage(control, BM_GETCHECK, 0, 0));
  if (isClass(control, "ComboBox")) {
    state = static_cast<long>(SendMessage(control, CB_GETCURSEL, 0, 0));
    char row[256] = "";
    if (state >= 0 && SendMessage(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(state), 0) <
                          static_cast<LRESULT>(sizeof row)) {
      SendMessage(control, CB_GETLBTEXT, static_cast<WPARAM>(state), reinterpret_cast<LPARAM>(row));
      if (text.empty()) text = oneLine(row);
    }
  }
  RECT r{};
  GetWindowRect(control, &r);
  std::fprintf(out, "control\t%lu\t%d\t%s", reinterpret_cast<unsigned long>(GetParent(control)),
               GetDlgCtrlID(control), kind.c_str());
  writeRect(out, r);
  std::fprintf(out, "\t%ld\t%s\n", state, text.c_str());
  return TRUE;
}

struct Shown {
  DWORD process = 0;
  std::vector<HWND> windows;
};

BOOL CALLBACK collectShown(HWND hwnd, LPARAM lParam) {
  auto* shown = reinterpret_cast<Shown*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (process == shown->process && IsWindowVisible(hwnd)) shown->windows.push_back(hwnd);
  return TRUE;
}

// The rows of a dropped list (the combo box's own list window shows them
// one pixel inside its frame, from its scroll position on):
// "row <index> <rectangle> <text>".
void writeDroppedRows(FILE* out, HWND combo, HWND list) {
  const int height = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
  const int count = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
  if (height <= 0) return;
  RECT client{};
  GetClientRect(list, &client);
  POINT origin{0, 0};
  ClientToScreen(list, &origin);
  const int top = GetScrollPos(list, SB_VERT);
  constexpr int kFrame = 1;
  for (int row = top; row < count; ++row) {
    const int y = kFrame + (row - top) * height;
    if (y + height > client.bottom) break;
    char text[256] = "";
    if (SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0) <
        static_cast<LRESULT>(sizeof text)) {
      SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    }
    std::fprintf(out, "row\t%d", row);
    writeRect(out, {origin.x + kFrame, origin.y + y, origin.x + client.right - kFrame,
                    origin.y + y + height});
    std::fprintf(out, "\t%s\n", oneLine(text).c_str());
  }
}

// The dump: "serial <n>", then per shown window of the program "window
// <handle> <class> <rectangle> <enabled> <text>", its controls, its menu
// bar's items and the items of its menus that show, then the rows of a
// dropped combo box list.
void writeControls(const char* path, unsigned long serial) {
  const std::string temporary = std::string(path) + ".new";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return;
  std::fprintf(out, "serial\t%lu\n", serial);
  Shown shown;
  shown.process = static_cast<DWORD>(getpid());
  EnumWindows(collectShown, reinterpret_cast<LPARAM>(&shown));
  HWND dropped = nullptr;
  for (HWND window : shown.windows) {
    if (isClass(window, "ComboLBox")) dropped = window;
    RECT r{};
    GetWindowRect(window, &r);
    std::fprintf(out, "window\t%lu\t%s", reinterpret_cast<unsigned long>(window),
                 className(window).c_str());
    writeRect(out, r);
    std::fprintf(out, "\t%d\t%s\n", IsWindowEnabled(window) ? 1 : 0, windowText(window).c_str());
    EnumChildWindows(window, writeControl, reinterpret_cast<LPARAM>(out));
    if (HMENU menu = GetMenu(window)) writeMenu(out, window, menu);
  }
  if (dropped != nullptr) {
    for (HWND window : shown.windows) {
      for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
           child = GetWindow(child, GW_HWNDNEXT)) {
        if (isClass(child, "ComboBox") && SendMessage(child, CB_GETDROPPEDSTATE, 0, 0)) {
          writeDroppedRows(out, child, dropped);
        }
      }
    }
  }
  std::fclose(out);
  std::rename(temporary.c_str(), path);
}

// Reads the asks from the pipe (opened again after each writer) and
// passes each to the window's thread.
void readAsks(std::string pipePath, HWND window) {
  for (;;) {
    FILE* in = std::fopen(pipePath.c_str(), "r");
    if (in == nullptr) return;
    char line[64];
    while (std::fgets(line, sizeof line, in) != nullptr) {
      PostMessage(window, kDumpControls, 0, static_cast<LPARAM>(std::strtoul(line, nullptr, 10)));
    }
    std::fclose(in);
  }
}

class ProgramHooks : public TerminalObserver {
 public:
  void opened(TerminalWindow* window) override {
    if (const char* dump = variable("QOR_CONTROLS_DUMP");
        dump != nullptr && dumpWindow_ == nullptr) {
      dumpWindow_ = window->window();
      std::thread(readAsks, std::string(dump) + ".ask", dumpWindow_).detach();
    }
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
    if (message == kDumpControls) {
      if (const char* dump = variable("QOR_CONTROLS_DUMP")) {
        writeControls(dump, static_cast<unsigned long>(lParam));
      }
      return true;
    }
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
  // The window the controls' dump is asked of.
  HWND dumpWindow_ = nullptr;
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
