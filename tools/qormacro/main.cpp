// qormacro: runs one macro with the program's settings and resources and a
// small terminal stand-in in place of a session's window.
//
//   qormacro [--dir FOLDER] [--trace FILE] [--limit SECONDS] [--input TEXT]...
//            NAME [ARG...]
//
// NAME and the ARGs joined by single blanks are the load line; FOLDER is
// the macro folder.  Once the macro runs, standard input is fed to it
// through the receive translation table; texts it sends go to standard
// output, texts it shows and message boxes to standard error (UTF-8).  The
// carrier is on until the input ends; other requests answer 0.  With
// --trace the debugger is open (tracing, Sync off) before the load, and
// when the macro ends its trace is saved to FILE as its Save writes it
// (FILE "-": the lines on standard error, UTF-8).  Each INPUT the macro
// runs takes the next --input TEXT (UTF-8) as if typed and confirmed; with
// none left the macro is ended (any other dialog that opens is closed the
// same way).  The limit and SIGTERM, SIGINT or SIGHUP end the macro
// wherever it is.  Exit status: 0 when the macro ended, 1 when it could not
// load, 2 on bad usage, 3 when the limit ran out, 4 when a signal ended it,
// 5 when it asked for input that no --input gave.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "macro/debugger.h"
#include "macro/engine.h"
#include "program/startup.h"
#include "resource_ids.h"
#include "shell/dialog_support.h"
#include "shell/framework.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "win.h"

namespace {

constexpr int kExitEnded = 0;
constexpr int kExitNotLoaded = 1;
constexpr int kExitUsage = 2;
constexpr int kExitLimit = 3;
constexpr int kExitSignal = 4;
constexpr int kExitNoAnswer = 5;
constexpr UINT WM_INPUT_READY = WM_APP + 1;
// To the stand-in: a dialog opened over it (it was disabled); a signal came.
constexpr UINT WM_ANSWER_DIALOG = WM_APP + 2;
constexpr UINT WM_END_REQUEST = WM_APP + 3;

std::mutex inputLock;
std::string input;        // read, not yet fed
bool inputEnded = false;  // standard input reached its end
bool closeRequested = false;
DWORD ownerThread = 0;
HWND standIn = nullptr;
MacroEngineWindow* engine = nullptr;
std::deque<std::string> answers;  // the --input texts not yet given (CP932)
int endStatus = 0;                // set when the run is ended from outside the macro
std::atomic<bool> signalled{false};

void writeAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n <= 0) return;
    bytes += n;
    count -= size_t(n);
  }
}

void showText(LPCSTR text) {
  const std::string utf8 = Cp932ToUtf8(text != nullptr ? text : "");
  writeAll(2, utf8.data(), utf8.size());
}

int presentBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  showText(caption != nullptr ? caption : "");
  showText(": ");
  showText(text);
  showText("\n");
  return (type & MB_TYPEMASK) == MB_YESNO || (type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDNO : IDOK;
}

// Ends the macro from outside it (a dialog nobody answers, a signal).
void endRun(int status) {
  if (endStatus == 0) endStatus = status;
  if (engine != nullptr && engine->isRunning()) engine->stop();
}

struct OwnedDialog {
  HWND owner;
  HWND found;
};

BOOL CALLBACK findOwnedDialog(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<OwnedDialog*>(lParam);
  char className[16] = "";
  GetClassName(window, className, sizeof className);
  if (GetWindow(window, GW_OWNER) != search->owner || !IsWindowVisible(window) ||
      std::strcmp(className, WC_DIALOG) != 0) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

// The modal dialog open over the stand-in (null for none).
HWND ownedDialog(HWND owner) {
  if (IsWindowEnabled(owner)) return nullptr;
  OwnedDialog search{owner, nullptr};
  EnumWindows(findOwnedDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The text input takes the next answer; without one, and for any other
// dialog, the run ends.
void answerDialog(HWND owner) {
  HWND dialog = ownedDialog(owner);
  if (dialog == nullptr) return;
  HWND edit = GetDlgItem(dialog, kTextInputEdit);
  if (edit != nullptr && !answers.empty()) {
    SetWindowText(edit, answers.front().c_str());
    answers.pop_front();
    PostMessage(dialog, WM_COMMAND, IDOK, 0);
    return;
  }
  std::fprintf(stderr, "qormacro: the macro asks for input and no --input answer is left\n");
  endRun(kExitNoAnswer);
  EndDialog(dialog, IDCANCEL);
}

BOOL onConsoleControl(DWORD) {
  signalled = true;
  // The stand-in hears of it in any message loop, a dialog's too.
  if (standIn == nullptr || !PostMessage(standIn, WM_END_REQUEST, 0, 0)) {
    PostThreadMessage(ownerThread, WM_END_REQUEST, 0, 0);
  }
  return TRUE;
}

LRESULT CALLBACK standInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ENABLE:
      if (wParam == FALSE) PostMessage(window, WM_ANSWER_DIALOG, 0, 0);
      return 0;
    case WM_ANSWER_DIALOG:
      answerDialog(window);
      return 0;
    case WM_END_REQUEST:
      endRun(kExitSignal);
      if (HWND dialog = ownedDialog(window)) EndDialog(dialog, IDCANCEL);
      return 0;
    default:
      break;
  }
  if (message != WM_COMMAND) return DefWindowProc(window, message, wParam, lParam);
  switch (LOWORD(wParam)) {
    case CMD_SEND_STRING_NO_DELAY: {
      const auto* text = reinterpret_cast<const char*>(lParam);
      if (text != nullptr) writeAll(1, text, std::strlen(text));
      return 0;
    }
    case CMD_SHOW_TEXT:
      showText(reinterpret_cast<LPCSTR>(lParam));
      return 0;
    case CMD_QUERY_CARRIER: {
      std::lock_guard<std::mutex> hold(inputLock);
      return inputEnded ? 0 : 1;
    }
    case CMD_CLOSE:
      closeRequested = true;
      return 0;
    default:
      return 0;
  }
}

void readInput() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;  // a signal, handled on its own thread
    std::lock_guard<std::mutex> hold(inputLock);
    if (n <= 0) {
      inputEnded = true;
    } else {
      input.append(buffer, size_t(n));
    }
    PostThreadMessage(ownerThread, WM_INPUT_READY, 0, 0);
    if (n <= 0) return;
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: qormacro [--dir FOLDER] [--trace FILE] [--limit SECONDS] [--input TEXT]...\n"
               "                NAME [ARG...]\n");
  return kExitUsage;
}

// The debugger's trace as its Save writes it, to the file or (for "-")
// to standard error.
void saveTrace(MacroDebugWindow* debugger, const std::string& path) {
  if (path != "-") {
    if (!debugger->saveTraceTo(path.c_str())) {
      std::fprintf(stderr, "qormacro: the trace could not be written to %s\n", path.c_str());
    }
    return;
  }
  for (const std::string& line : debugger->lines()) {
    showText(macroSavedTraceLine(line).c_str());
    showText("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, tracePath;
  long limitSeconds = 0;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      folder = argv[++i];
    } else if (std::strcmp(argv[i], "--trace") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
      tracePath = argv[++i];
    } else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
      char* end = nullptr;
      limitSeconds = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || limitSeconds <= 0) return usage();
    } else if (std::strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
      answers.push_back(Utf8ToCp932(argv[++i]));
    } else {
      return usage();
    }
  }
  if (i >= argc) return usage();
  std::string line = argv[i];
  for (++i; i < argc; ++i) line += std::string(" ") + argv[i];

  // Before the toolkit starts: the signals are the tool's.
  ownerThread = GetCurrentThreadId();
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
  programInstance = QorThisModule();
  if (!startWithoutWindows()) {
    std::fprintf(stderr, "qormacro: the program's services did not start\n");
    return kExitNotLoaded;
  }
  SetMessageBoxPresenter(presentBox);
  if (!folder.empty()) {
    if (folder.back() != '/') folder += '/';
    if (folder.size() >= sizeof Settings.Directory.Macro) return usage();
    std::strcpy(Settings.Directory.Macro, folder.c_str());
  }
  registerProgramClass();
  WNDCLASS wc{};
  wc.lpfnWndProc = standInProc;
  wc.lpszClassName = "QorMacroStandIn";
  RegisterClass(&wc);
  HWND owner = CreateWindow("QorMacroStandIn", "qormacro", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, nullptr);
  standIn = owner;
  engine = owner != nullptr ? MacroEngineWindow::createEngine(owner, 1) : nullptr;
  if (engine == nullptr) {
    std::fprintf(stderr, "qormacro: the engine's window did not open\n");
    return kExitNotLoaded;
  }
  MacroDebugWindow* debugger = nullptr;
  if (!tracePath.empty()) {
    debugger = MacroDebugWindow::open(engine, 1);
    if (debugger == nullptr) {
      std::fprintf(stderr, "qormacro: the debugger's window did not open\n");
      return kExitNotLoaded;
    }
    engine->setTracer(debugger);
    debugger->tracing = 1;
  }
  const DWORD start = GetTickCount();
  const DWORD limitMs = DWORD(limitSeconds) * 1000;
  if (signalled) endRun(kExitSignal);
  if (endStatus == 0 && engine->load(nullptr, line.c_str()) == 0) return kExitNotLoaded;
  std::thread(readInput).detach();
  // One message at a time: a macro that never waits posts its next step
  // itself, and the limit and the signals are looked at between steps.
  MSG msg;
  while (engine->isRunning() && !closeRequested && endStatus == 0) {
    if (signalled) {
      endRun(kExitSignal);
      break;
    }
    const DWORD spent = GetTickCount() - start;
    if (limitMs > 0 && spent >= limitMs) {
      endRun(kExitLimit);
      break;
    }
    // Received bytes wait while the macro gives way to the message loop.
    if (!engine->executing()) {
      std::string bytes;
      {
        std::lock_guard<std::mutex> hold(inputLock);
        bytes.swap(input);
      }
      for (size_t k = 0; k < bytes.size() && engine->isRunning(); ++k) {
        const BYTE c = receiveTranslation[BYTE(bytes[k])];
        if (c != 0) engine->onReceivedChar(c);
      }
    }
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        endRun(kExitSignal);
        break;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      continue;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, limitMs > 0 ? limitMs - spent : INFINITE,
                              QS_ALLINPUT);
  }
  const int status = endStatus;
  if (engine->isRunning()) engine->stop();
  if (debugger != nullptr && engine->tracer() == debugger) saveTrace(debugger, tracePath);
  DestroyWindow(owner);
  std::fflush(stdout);
  std::fflush(stderr);
  // The reader thread may still be blocked on the input.
  std::_Exit(status);
}
