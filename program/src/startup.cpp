// Start-up in its fixed order, the message loop and the shutdown sequence.
#include "program/startup.h"

#include <string>

#include "directory/call_log.h"
#include "directory/session_records.h"
#include "program/first_windows.h"
#include "settings/settings_dialogs.h"
#include "shell/core_driver.h"
#include "shell/error_box.h"
#include "shell/font_metrics.h"
#include "shell/framework.h"
#include "shell/key_assignments.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/capture_log.h"
#include "terminal/services.h"
#include "win/instance_display.h"

int (*globalBlockAllocator)() = allocGlobalBlocks;

namespace {

constexpr UINT kInstanceRequest = WM_USER + 1;
constexpr DWORD kStderrWaitMs = 1000;
constexpr const char* kInstanceClass = "QorInstanceWindow";
HWND instanceWindow = nullptr;

LRESULT CALLBACK instanceProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kInstanceRequest) return answerInstanceRequest(static_cast<UINT>(wParam));
  return DefWindowProc(window, message, wParam, lParam);
}

// A hidden window on this thread that answers later starts of the program.
void listenForLaterStarts() {
  WNDCLASS wc{};
  wc.lpfnWndProc = instanceProcedure;
  wc.hInstance = ownInstance();
  wc.lpszClassName = kInstanceClass;
  RegisterClass(&wc);
  instanceWindow = CreateWindowEx(0, kInstanceClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  ownInstance(), nullptr);
  if (instanceWindow != nullptr && !QorListenInstance(instanceWindow, kInstanceRequest)) {
    DestroyWindow(instanceWindow);
    instanceWindow = nullptr;
  }
}

void stopListening() {
  if (instanceWindow == nullptr) return;
  QorStopInstanceListener();
  DestroyWindow(instanceWindow);
  instanceWindow = nullptr;
}

int exitCode = 0;

// The start-up steps that fail, in their order.
enum class StartStep { kStarted, kGlobalBlocks, kCore, kCoreTimer };

// What every start does once the resource library is loaded: the services
// the terminal windows call (directory, call records, capture log,
// settings dialogs), the global blocks, the core and its timer, the
// window makers, the key table, the settings, the charge tables and the
// fonts.  The step that failed, or kStarted.
StartStep startProgramServices() {
  terminalServices.directory = programDirectory();
  terminalServices.records = programSessionRecords();
  terminalServices.captureLog = makeSessionCaptureLog;
  settingsDialogs = programSettingsDialogs();
  if (!globalBlockAllocator()) return StartStep::kGlobalBlocks;
  readDriverName();
  if (!bindCoreDriver()) return StartStep::kCore;
  installWindowMakers();
  if (!startCoreTimer()) return StartStep::kCoreTimer;
  loadKeyAssignments();
  loadSettings();
  loadChargeTables();
  measureConfiguredFonts();
  return StartStep::kStarted;
}

// A running instance whose windows are on another display cannot show
// them here: the person is told (a box here and a line on the standard
// error) instead of seeing nothing at all.
void tellRunningElsewhere() {
  char text[256];
  loadText(IDS_RUNNING_ON_OTHER_DISPLAY, text, sizeof text);
  const std::string line = Cp932ToUtf8(text) + "\n";
  QorStreamWrite(2, line.data(), static_cast<int>(line.size()), kStderrWaitMs);
  showErrorText(text);
}

// Another instance of this user answered: it shows its tray menu or comes
// to the front, or it runs on another display; 1 when it answered.
int askRunningInstance() {
  LRESULT hidden = 0;
  if (!QorCallInstance(INSTANCE_QUERY_HIDDEN, &hidden)) return 0;
  BOOL sameDisplay = TRUE;
  if (QorInstanceOnThisDisplay(&sameDisplay) && !sameDisplay) {
    exitCode = kExitRunningElsewhere;
    tellRunningElsewhere();
    return 1;
  }
  QorCallInstance(hidden != 0 ? INSTANCE_POPUP : INSTANCE_TO_FRONT, nullptr);
  return 1;
}

// The first main window of this instance, searched as a later start
// would: terminal windows by session (serial title first), then the
// directory window.
HWND findMainWindow() {
  char className[128];
  char format[80];
  char title[80];
  loadText(IDS_TERMINAL_CLASS, className, sizeof className);
  if (className[0] != '\0') {
    for (int session = 1; session <= 9; ++session) {
      for (UINT id : {IDS_SERIAL_TITLE_NT4, IDS_NETWORK_TITLE_NT4}) {
        loadText(id, format, sizeof format);
        if (format[0] == '\0') continue;
        wsprintf(title, format, session);
        if (HWND found = FindWindow(className, title)) return found;
      }
    }
  }
  loadText(IDS_NET_SELECT_CLASS, className, sizeof className);
  loadText(IDS_NET_SELECT_TITLE, title, sizeof title);
  if (className[0] == '\0') return nullptr;
  return FindWindow(className, title);
}

// Ends a start-up that failed after the libraries were loaded.
int abandonStartUp() {
  stopListening();
  unloadLibraries();
  freeGlobalBlocks();
  return 0;
}

int openFirstWindow(int show, LPSTR commandLine) {
  if (takeOption(commandLine, 'T')) return openNetSelectInTray() != nullptr ? 1 : 0;
  if (Settings.Startup.AllwaysNetSelect || takeOption(commandLine, 'N')) {
    if (openNetSelect() == nullptr) return 0;
    if (stripOptions(commandLine) != 0) openNetSelectAndConnect(commandLine);
    return 1;
  }
  HWND terminal = createFirstTerminalWindow(Settings.Startup.Port, show);
  if (terminal == nullptr) return 0;
  if (Settings.Mail.Used && Settings.Mail.Startup) {
    core.LogOnMail(terminal, Settings.Mail.UserName, Settings.Mail.Password);
  }
  connectCommandLineEntries(terminal, commandLine);
  return 1;
}

}  // namespace

void notifyStartUp() {}
void notifyQuit() {}

LRESULT answerInstanceRequest(UINT request) {
  HWND found = findMainWindow();
  if (found == nullptr) return 0;
  switch (request) {
    case INSTANCE_QUERY_HIDDEN:
      return SendMessage(found, WM_COMMAND, 6158, 0);
    case INSTANCE_POPUP:
      return SendMessage(found, WM_COMMAND, 6159, 0);
    case INSTANCE_TO_FRONT: {
      HWND popup = GetLastActivePopup(found);
      SetForegroundWindow(found);
      if (popup != nullptr && popup != found) BringWindowToTop(popup);
      return 0;
    }
    default:
      return 0;
  }
}

int registerProgramClass() { return registerDefaultClass(); }

int startUpExitCode() { return exitCode; }

int startUp(int show, LPSTR commandLine) {
  exitCode = 0;
  if (!loadResourceLibrary()) return 0;
  if (askRunningInstance()) {
    unloadLibraries();
    return 0;
  }
  topLevelWindowCount = 0;
  programEnd = shutDown;
  listenForLaterStarts();
  switch (startProgramServices()) {
    case StartStep::kStarted:
      break;
    case StartStep::kGlobalBlocks:
      showErrorText("Global heap 確保失敗");
      return abandonStartUp();
    case StartStep::kCore:
      return abandonStartUp();  // the core's loader showed why
    case StartStep::kCoreTimer:
      showErrorText("タイマ 初期化失敗");
      return abandonStartUp();
  }
  notifyStartUp();
  if (!openFirstWindow(show, commandLine)) {
    notifyQuit();
    return abandonStartUp();
  }
  return 1;
}

int runMessageLoop() {
  MSG msg{};
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    if (translateWindowAccelerator(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

void shutDown() {
  notifyQuit();
  stopListening();
  saveSettings();
  unloadLibraries();
  freeGlobalBlocks();
  PostQuitMessage(0);
}

bool startWithoutWindows() {
  if (!registerProgramClass()) return false;
  if (!loadResourceLibrary()) return false;
  topLevelWindowCount = 0;
  return startProgramServices() == StartStep::kStarted;
}
