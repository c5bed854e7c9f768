// qornet dial [--file PATH] [--session N] [--no-redial] NAME...: the
// program's dialler connects the named entries (those the directory offers
// at this hour) on one session's terminal window, as the directory's
// connect does.  Each change of the dialler's state is a line on standard
// error ("dial NAME: N TEXT"), then "online NAME" and "offline".  Once the
// session is online the bytes pass unchanged between the line and standard
// input and output, until the input ends or the carrier goes; the session
// then goes offline as it does in the program (call log, last access).
// With entries left the dialler goes on with the next one after a lost
// carrier.  --no-redial gives up instead of dialling an entry again.
//
// Exit 0 when an entry connected, 1 when none did, 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "commands.h"
#include "directory/call_log.h"
#include "directory/dial_request.h"
#include "directory/dialer.h"
#include "directory/net_file.h"
#include "directory/session_records.h"
#include "program/first_windows.h"
#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/font_metrics.h"
#include "shell/framework.h"
#include "shell/home.h"
#include "shell/key_assignments.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/services.h"
#include "terminal/terminal_observer.h"
#include "terminal/terminal_window.h"
#include "win.h"

namespace {

constexpr int kExitNoneConnected = 1;
// Posted to the terminal window by the reader of standard input.
constexpr UINT kInputMessage = WM_APP + 0x2D1;
constexpr size_t kReadBytes = 4096;

// Standard input, read on its own thread and handed to the window's thread.
struct InputQueue {
  std::mutex lock;
  std::deque<char> bytes;
  bool ended = false;
};

// The call records of a session going offline, with the directory file
// given on the command line (null: the program's own).
struct FileSessionRecords : SessionRecords {
  std::string path;
  void writeAccessLog(int sessionSlot) override { ::writeAccessLog(sessionSlot); }
  void recordLastAccess(int32_t entryId) override {
    ::recordLastAccess(entryId, path.empty() ? nullptr : path.c_str());
  }
};

// Watches the session's window: moves the bytes while it is online.
struct DialObserver : TerminalObserver {
  InputQueue* input = nullptr;
  bool passing = false;  // online and not yet ended
  std::string pending;   // input not yet taken by the line

  void opened(TerminalWindow*) override {}
  bool message(TerminalWindow* window, UINT message, LPARAM) override {
    if (message != kInputMessage) return false;
    if (passing) sendPending(window);
    return true;
  }
  void received(TerminalWindow* window) override {
    if (!passing) return;
    drainLine(window);
    sendPending(window);
  }
  void drainLine(TerminalWindow* window) {
    if (window->port == nullptr) return;
    BYTE block[kReadBytes];
    while (core.GetRecvSize(window->port) != 0) {
      const int got = core.RecvBlock(window->port, block, sizeof block);
      if (got <= 0) break;
      std::fwrite(block, 1, static_cast<size_t>(got), stdout);
    }
    std::fflush(stdout);
  }
  void sendPending(TerminalWindow* window) {
    {
      std::lock_guard<std::mutex> hold(input->lock);
      pending.append(input->bytes.begin(), input->bytes.end());
      input->bytes.clear();
    }
    while (!pending.empty() && window->port != nullptr) {
      const int put = core.SendBlock(window->port, reinterpret_cast<const BYTE*>(pending.data()),
                                     static_cast<int>(pending.size()));
      if (put <= 0) break;  // the line is full: the next notice goes on
      pending.erase(0, static_cast<size_t>(put));
    }
  }
  bool inputDone() {
    std::lock_guard<std::mutex> hold(input->lock);
    return input->ended && input->bytes.empty() && pending.empty();
  }
};

bool parseSession(const char* text, int* session) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > kSessionCount) return false;
  *session = static_cast<int>(value);
  return true;
}

// The ids of the named entries offered now, in the order named; the first
// name not found is reported.
bool findEntries(const std::string& file, const std::vector<std::string>& names,
                 std::vector<int32_t>* ids) {
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  std::vector<NetListItem> items;
  scanNetFile(file.c_str(), local.tm_hour, [&](const NetListItem& item) { items.push_back(item); });
  for (const std::string& name : names) {
    const std::string wanted = Utf8ToCp932(name);
    bool found = false;
    for (const NetListItem& item : items) {
      if (wanted == item.Name) {
        ids->push_back(item.id);
        found = true;
        break;
      }
    }
    if (!found) {
      std::fprintf(stderr, "qornet: no entry named %s\n", name.c_str());
      return false;
    }
  }
  return true;
}

void handle(MSG& msg) {
  if (translateWindowAccelerator(&msg)) return;
  TranslateMessage(&msg);
  DispatchMessage(&msg);
}

// Handles one message, waiting for it; false when WM_QUIT came.
bool handleOne() {
  MSG msg;
  if (GetMessage(&msg, nullptr, 0, 0) <= 0) return false;
  handle(msg);
  return true;
}

std::string stateText(int state) {
  char text[128] = "";
  loadText(IDS_DIAL_STATE + static_cast<UINT>(state), text, sizeof text);
  return Cp932ToUtf8(text);
}

// What the dialler shows; notes each change on standard error.
struct StateReporter {
  int lastState = -1;
  int lastEntry = -1;
  void report(const DialerWindow* dialer) {
    if (dialer == nullptr || dialer->request() == nullptr) return;
    const int state = dialer->state();
    const int entry = dialer->current();
    if (state == lastState && entry == lastEntry) return;
    lastState = state;
    lastEntry = entry;
    const NetEntry& e = dialer->request()->entries()[entry];
    std::fprintf(stderr, "dial %s: %d %s\n", Cp932ToUtf8(e.Name).c_str(), state,
                 stateText(state).c_str());
  }
};

DialerWindow* dialerOf(TerminalWindow* window) {
  return window != nullptr ? dynamic_cast<DialerWindow*>(window->dialerWindow) : nullptr;
}

}  // namespace

int runDial(int argc, char** argv) {
  std::string file;
  int session = 0;
  bool noRedial = false;
  std::vector<std::string> names;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      file = Utf8ToCp932(argv[++i]);
    } else if (std::strcmp(argv[i], "--session") == 0 && i + 1 < argc) {
      if (!parseSession(argv[++i], &session)) return kExitBadArguments;
    } else if (std::strcmp(argv[i], "--no-redial") == 0) {
      noRedial = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return kExitBadArguments;
    } else {
      names.emplace_back(argv[i]);
    }
  }
  if (names.empty()) return kExitBadArguments;

  computeHomeDirectory();
  programInstance = QorThisModule();
  if (!startWithoutWindows()) {
    std::fprintf(stderr, "qornet: the program's services did not start\n");
    return kExitNoneConnected;
  }
  std::string netFile = file;
  if (netFile.empty()) {
    char path[kNetPathBytes];
    makeNetFilePath(path, sizeof path);
    netFile = path;
  }
  std::vector<int32_t> ids;
  if (!findEntries(netFile, names, &ids)) {
    unloadLibraries();
    return kExitBadArguments;
  }
  DialRequest* request = allocDialRequest(static_cast<int>(ids.size()));
  if (request == nullptr) {
    unloadLibraries();
    return kExitNoneConnected;
  }
  for (size_t k = 0; k < ids.size(); ++k) {
    readNetEntry(ids[k], &request->entries()[k], file.empty() ? nullptr : file.c_str());
    resolveDefaultPort(request->entries()[k]);
  }
  if (session == 0) {
    // The first entry's port, outside 1-9 the nearest of them, as the
    // directory's connect routes it.
    const int32_t port = request->entries()[0].Port;
    session = port < 1 ? 1 : port > kSessionCount ? kSessionCount : port;
  }

  static FileSessionRecords records;
  records.path = file;
  terminalServices.records = &records;
  // The reader of standard input may still wait when the program ends: it
  // keeps its queue for the rest of the process.
  static InputQueue* const input = new InputQueue;
  static DialObserver observer;
  observer.input = input;
  terminalObserver = &observer;

  HWND terminal = createFirstTerminalWindow(session, SW_SHOWNORMAL);
  if (terminal == nullptr) {
    std::fprintf(stderr, "qornet: the window of session %d did not open\n", session);
    freeDialRequest(request);
    unloadLibraries();
    freeGlobalBlocks();
    return kExitNoneConnected;
  }
  std::thread([terminal] {
    char block[kReadBytes];
    for (;;) {
      const ssize_t got = read(0, block, sizeof block);
      std::lock_guard<std::mutex> hold(input->lock);
      if (got <= 0) {
        input->ended = true;
      } else {
        input->bytes.insert(input->bytes.end(), block, block + got);
      }
      PostMessage(terminal, kInputMessage, 0, 0);
      if (got <= 0) return;
    }
  }).detach();

  TerminalWindow* window = terminalWindowOf(terminal);
  if (SendMessage(terminal, WM_COMMAND, CMD_DIAL, reinterpret_cast<LPARAM>(request)) == 0) {
    freeDialRequest(request);
    std::fprintf(stderr, "qornet: the session did not take the dial\n");
  }
  StateReporter reporter;
  bool connected = false;
  std::set<int> dialled;  // entries whose dial was answered
  // Until nothing dials nor passes bytes any more.
  while (IsWindow(terminal)) {
    window = terminalWindowOf(terminal);
    DialerWindow* dialer = dialerOf(window);
    reporter.report(dialer);
    if (dialer != nullptr) {
      const int state = dialer->state();
      if (state == DIAL_WAIT_RESULT) dialled.insert(dialer->current());
      const bool again =
          state == DIAL_REDIAL || (state == DIAL_START && dialled.count(dialer->current()) != 0);
      if (noRedial && again && !window->online) {
        std::fprintf(stderr, "qornet: no redial\n");
        SendMessage(terminal, WM_COMMAND, CMD_CANCEL_DIAL, 0);
        continue;
      }
    }
    if (window->online && !observer.passing) {
      connected = true;
      observer.passing = true;
      window->receivePaused = 1;
      const NetEntry* e = window->sessionRecord();
      std::fprintf(stderr, "online %s\n", e != nullptr ? Cp932ToUtf8(e->Name).c_str() : "");
      observer.drainLine(window);
      observer.sendPending(window);
    } else if (!window->online && observer.passing) {
      observer.passing = false;
      window->receivePaused = 0;
      std::fprintf(stderr, "offline\n");
    }
    if (observer.passing && observer.inputDone()) {
      SendMessage(terminal, WM_COMMAND, CMD_OFFLINE, 0);
      continue;
    }
    if (!observer.passing && connected && dialerOf(window) != nullptr && observer.inputDone()) {
      // The input has ended: no further entry is dialled for it.
      SendMessage(terminal, WM_COMMAND, CMD_CANCEL_DIAL, 0);
      continue;
    }
    if (!observer.passing && dialerOf(window) == nullptr) {
      // The dial ended: connected and gone offline, or given up.
      if (!window->online) break;
    }
    if (!handleOne()) break;
  }
  if (IsWindow(terminal)) SendMessage(terminal, WM_CLOSE, 0, 0);
  MSG msg;
  while (topLevelWindowCount > 0 && GetMessage(&msg, nullptr, 0, 0) > 0) handle(msg);
  // What was posted before the end is handled, as the program's loop does
  // before it quits: a dialler that connected closes itself by a posted
  // WM_CLOSE, which a call gone offline at once (its input already ended)
  // has not reached yet.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) handle(msg);
  }
  std::fflush(stdout);
  terminalObserver = nullptr;
  return connected ? kExitOk : kExitNoneConnected;
}
