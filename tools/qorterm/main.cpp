// qorterm: the terminal program's start-up (home, registry, key table,
// resource library, core), then only one session's terminal window, driven
// by standard input line by line, each line finished before the next:
//
//   key NAME                     a keystroke through the window's accelerator
//                                table ("F3", "Ctrl+C", "Shift+Up", "Alt+X", "a")
//   type TEXT                    the text typed (UTF-8), as the keyboard types it
//   command ID [NUMBER|"TEXT"|?] WM_COMMAND ID with lParam a number, the text,
//                                or a zeroed request buffer; prints "= RESULT"
//                                (and the buffer's text in quotes for ?)
//   entry FIELD=VALUE            the rest of the line into that field of the
//                                session's connection entry: Name, UserID,
//                                Password, AutoLogin, AutoStr1-3, Macro, Log,
//                                FixedLine
//   until TEXT SECONDS           waits until the screen shows TEXT
//   wait MS                      handles messages for MS milliseconds
//   screen                       prints the screen's rows (UTF-8)
//   state                        prints "online=N activity=LETTERS bits=0xNN"
//
//   qorterm [--session N]        (N = 1..9, default 1)
//
// Between lines the window goes on serving its messages.
//
// The window closes at the end of the input.  Exit status: 0 when every
// line ran, 1 when the window did not open or an `until` ran out, 2 on a bad
// line or bad arguments.
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "directory/call_log.h"
#include "records/net_entry.h"
#include "keys.h"
#include "shell/core_driver.h"
#include "shell/font_metrics.h"
#include "shell/framework.h"
#include "shell/key_assignments.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "program/first_windows.h"
#include "program/startup.h"
#include "terminal/commands.h"
#include "terminal/screen_session.h"
#include "terminal/terminal_window.h"
#include "win.h"
#include "win/testing.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadLine = 2;
// The request buffer of `command ID ?`: larger than any request fills.
constexpr size_t kRequestBytes = 1024;
constexpr long kMostWaitMs = 600000;

HWND terminal = nullptr;

TerminalWindow* session() { return IsWindow(terminal) ? terminalWindowOf(terminal) : nullptr; }

void handle(MSG& msg) {
  if (translateWindowAccelerator(&msg)) return;
  TranslateMessage(&msg);
  DispatchMessage(&msg);
}

// Handles the messages waiting; true when WM_QUIT came.
bool pumpWaiting() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return true;
    handle(msg);
  }
  return false;
}

// Handles messages until done() holds or the time passes; false on the time.
template <typename Done>
bool pumpUntil(Done done, long limitMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (static_cast<long>(GetTickCount() - start) >= limitMs) return false;
    if (pumpWaiting()) return false;
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Serves the window's messages until standard input has a line (or its
// end) to read; false when WM_QUIT came.  Standard input is unbuffered, so
// what poll sees is all there is.
bool awaitInput() {
  for (;;) {
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, 0) > 0) return true;
    if (pumpWaiting()) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A decimal or 0x number, saturating; false when the text is not one.
bool parseNumber(std::string_view text, long* out) {
  if (text.empty() || text.size() > 20) return false;
  const std::string copy(text);
  char* end = nullptr;
  const long value = std::strtol(copy.c_str(), &end, 0);
  if (end == copy.c_str() || *end != '\0') return false;
  *out = value;
  return true;
}

std::vector<std::string> screenRows(const TerminalWindow* w) {
  std::vector<std::string> rows;
  const ScreenPane* pane = w->screenModel();
  if (pane == nullptr) return rows;
  for (int r = 0; r < pane->rowCount(); ++r) rows.push_back(screenRowText(*pane, r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

bool screenShows(const TerminalWindow* w, const std::string& text) {
  for (const std::string& row : screenRows(w)) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

bool pressKey(std::string_view name) {
  const auto stroke = parseKeyName(name);
  if (!stroke) return false;
  if (!SimulateKey(terminal, stroke->key, stroke->modifiers, stroke->text, true)) return false;
  pumpWaiting();
  SimulateKey(terminal, stroke->key, 0, "", false);
  pumpWaiting();
  return true;
}

void typeText(std::string_view utf8) {
  const std::string text = Utf8ToCp932(utf8);
  for (char c : text) SendMessage(terminal, WM_CHAR, static_cast<BYTE>(c), 1);
  pumpWaiting();
}

bool runCommand(std::string_view rest) {
  const size_t blank = rest.find(' ');
  long id = 0;
  if (!parseNumber(rest.substr(0, blank), &id) || id < 0 || id > 0xFFFF) return false;
  const std::string_view argument = blank == std::string_view::npos ? "" : trim(rest.substr(blank));
  LPARAM lParam = 0;
  std::string text;
  std::vector<char> buffer;
  if (argument == "?") {
    buffer.assign(kRequestBytes, '\0');
    lParam = reinterpret_cast<LPARAM>(buffer.data());
  } else if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"') {
    text = Utf8ToCp932(argument.substr(1, argument.size() - 2));
    lParam = reinterpret_cast<LPARAM>(text.c_str());
  } else if (!argument.empty()) {
    long value = 0;
    if (!parseNumber(argument, &value)) return false;
    lParam = value;
  }
  const LRESULT result = SendMessage(terminal, WM_COMMAND, static_cast<WPARAM>(id), lParam);
  pumpWaiting();
  std::printf("= %ld", static_cast<long>(result));
  if (!buffer.empty()) {
    buffer.back() = '\0';
    std::printf(" \"%s\"", Cp932ToUtf8(buffer.data()).c_str());
  }
  std::printf("\n");
  return true;
}

bool setEntry(int sessionIndex, std::string_view rest) {
  const size_t equals = rest.find('=');
  if (equals == std::string_view::npos || sessionRecords == nullptr) return false;
  const std::string_view field = trim(rest.substr(0, equals));
  const std::string value = Utf8ToCp932(rest.substr(equals + 1));
  NetEntry& e = sessionRecords[sessionIndex - 1];
  struct Field {
    std::string_view name;
    char* text;
    size_t size;
  };
  const Field fields[] = {
      {"Name", e.Name, sizeof e.Name},
      {"UserID", e.UserID, sizeof e.UserID},
      {"Password", e.Password, sizeof e.Password},
      {"AutoLogin", e.AutoLogin, sizeof e.AutoLogin},
      {"AutoStr1", e.AutoStr1, sizeof e.AutoStr1},
      {"AutoStr2", e.AutoStr2, sizeof e.AutoStr2},
      {"AutoStr3", e.AutoStr3, sizeof e.AutoStr3},
      {"Macro", e.Macro, sizeof e.Macro},
      {"Log", e.Log, sizeof e.Log},
  };
  for (const Field& f : fields) {
    if (f.name == field) {
      lstrcpyn(f.text, value.c_str(), static_cast<int>(f.size));
      return true;
    }
  }
  if (field == "FixedLine") {
    long lines = 0;
    if (!parseNumber(value, &lines) || lines < 0 || lines > 1000) return false;
    e.FixedLine = static_cast<int32_t>(lines);
    return true;
  }
  return false;
}

void printState(TerminalWindow* w) {
  const ActivityFlags& a = w->activity;
  char letters[8] = "";
  const int32_t flags[] = {a.autoLogin, a.transfer, a.dialling, a.logging, a.macro};
  int n = 0;
  for (int i = 0; i < 5; ++i) {
    if (flags[i]) letters[n++] = "ABDLM"[i];
  }
  if (n == 0) letters[n++] = '-';
  letters[n] = '\0';
  const LRESULT bits = SendMessage(terminal, WM_COMMAND, CMD_QUERY_ACTIVITY, 0xFF);
  std::printf("online=%d activity=%s bits=0x%02lX\n", static_cast<int>(w->online), letters,
              static_cast<unsigned long>(bits & 0xFF));
}

enum class LineResult { kDone, kBad, kTimedOut };

LineResult runLine(int sessionIndex, std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return LineResult::kDone;
  TerminalWindow* w = session();
  if (w == nullptr) return LineResult::kTimedOut;
  const size_t blank = line.find(' ');
  const std::string_view verb = line.substr(0, blank);
  const std::string_view rest = blank == std::string_view::npos ? "" : line.substr(blank + 1);
  if (verb == "key") return pressKey(trim(rest)) ? LineResult::kDone : LineResult::kBad;
  if (verb == "type") {
    typeText(rest);
    return LineResult::kDone;
  }
  if (verb == "command") return runCommand(trim(rest)) ? LineResult::kDone : LineResult::kBad;
  if (verb == "entry") return setEntry(sessionIndex, rest) ? LineResult::kDone : LineResult::kBad;
  if (verb == "wait") {
    long ms = 0;
    if (!parseNumber(trim(rest), &ms) || ms < 0 || ms > kMostWaitMs) return LineResult::kBad;
    pumpUntil([] { return false; }, ms);
    return LineResult::kDone;
  }
  if (verb == "until") {
    const size_t last = rest.rfind(' ');
    long seconds = 0;
    if (last == std::string_view::npos || !parseNumber(trim(rest.substr(last)), &seconds) ||
        seconds < 0 || seconds > kMostWaitMs / 1000) {
      return LineResult::kBad;
    }
    const std::string text(rest.substr(0, last));
    const bool shown = pumpUntil(
        [&] {
          TerminalWindow* now = session();
          return now != nullptr && screenShows(now, text);
        },
        seconds * 1000);
    return shown ? LineResult::kDone : LineResult::kTimedOut;
  }
  if (verb == "screen" && rest.empty()) {
    for (const std::string& row : screenRows(w)) std::printf("%s\n", row.c_str());
    return LineResult::kDone;
  }
  if (verb == "state" && rest.empty()) {
    printState(w);
    return LineResult::kDone;
  }
  return LineResult::kBad;
}

}  // namespace

int main(int argc, char** argv) {
  int sessionIndex = 1;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--session") == 0 && i + 1 < argc &&
        parseNumber(argv[i + 1], &value) && value >= 1 && value <= kSessionCount) {
      sessionIndex = static_cast<int>(value);
      ++i;
    } else {
      std::fprintf(stderr, "usage: qorterm [--session 1-9] < script\n");
      return kExitBadLine;
    }
  }
  programInstance = QorThisModule();
  if (!startWithoutWindows()) {
    std::fprintf(stderr, "qorterm: the program's services did not start\n");
    return kExitFailed;
  }
  terminal = createFirstTerminalWindow(sessionIndex, SW_SHOWNORMAL);
  if (terminal == nullptr) {
    std::fprintf(stderr, "qorterm: the window of session %d did not open\n", sessionIndex);
    unloadLibraries();
    freeGlobalBlocks();
    return kExitFailed;
  }
  SetFocus(terminal);
  pumpWaiting();
  int status = kExitDone;
  std::string line;
  int number = 0;
  // The window serves its messages between lines too: a host's prompt
  // is answered while the next line is awaited.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  while (awaitInput() && std::getline(std::cin, line)) {
    ++number;
    const LineResult result = runLine(sessionIndex, line);
    std::fflush(stdout);
    if (result == LineResult::kDone) continue;
    if (result == LineResult::kBad) {
      std::fprintf(stderr, "qorterm: line %d: bad line: %s\n", number, line.c_str());
      status = kExitBadLine;
    } else {
      std::fprintf(stderr, "qorterm: line %d: did not finish: %s\n", number, line.c_str());
      status = kExitFailed;
    }
    break;
  }
  // The last window's close ends the program's services and posts WM_QUIT.
  if (IsWindow(terminal)) SendMessage(terminal, WM_CLOSE, 0, 0);
  MSG msg;
  while (topLevelWindowCount > 0 && GetMessage(&msg, nullptr, 0, 0) > 0) handle(msg);
  std::fflush(stdout);
  return status;
}
