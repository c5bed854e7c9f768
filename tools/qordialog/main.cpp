// qordialog NAME [--lang jp|en] [--port N] [--section S] [--path P]
//           [--png FILE] [ACTION...]
//
// Runs one of the program's dialogs over the settings the program loads at
// start-up, with that language's resource library (default: as the
// settings choose).  NAME: directory, filenames, view, backlog,
// startup, execute, sound, mail, modem, redial, stringbox, folder, file,
// port, icons, keys.
// --port is the session (1-9) whose string box is edited, --section the
// connection directory's section that gets it instead; --path starts a
// chooser; --png saves the dialog as first shown.  port: the line settings
// of the session given by --port (default: the start-up port).  Then the
// actions, in order, as input to the dialog on top:
//
//   set:ID=TEXT    the text (UTF-8) typed over an edit row or a combo box's edit
//   check:ID       a click on a check box or radio button that is not checked
//   uncheck:ID     a click on a check box that is checked
//   select:ID=ROW  a list or combo box row selected, with its notification
//   open:ID=ROW    a list row selected and double-clicked
//   focus:ID       the keyboard focus to the control
//   press:ID       a click on the control (1 OK, 2 Cancel)
//   dump           a line per control on standard output, "ID TAB
//                  enabled|disabled TAB visible|hidden TAB value" (text,
//                  check state, or selected row, -1 none), with "TAB focus"
//                  after the one that has the keyboard focus, then an
//                  empty line
//   record         port: the line settings record of the dialog's session
//                  as the program holds it now (the string box left out),
//                  "record: HEX" on standard output
//
// Message boxes go to standard error as "box: TEXT", sounds played as
// "sound: NAME", beeps as "beep: TYPE", the commands the icon dialog sends
// its owner as "command: 0xID max N" (N the icon count then in the
// settings).  When the dialog ends the settings are saved as at exit; a
// chooser ended with OK prints the chosen path.  Exit status: 1 OK, 0
// Cancel, 3 still open after the actions (it is then cancelled), 2 bad
// usage, 4 when the program's start-up or the dialog failed.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "directory/net_file.h"
#include "program/startup.h"
#include "settings/settings_dialogs.h"
#include "shell/port_settings.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "win.h"
#include "win/testing.h"

namespace {

constexpr int kExitCancel = 0;
constexpr int kExitOk = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStillOpen = 3;
constexpr int kExitFailed = 4;
constexpr UINT kStepMessage = WM_APP + 1;
constexpr UINT_PTR kStepTimer = 1;
constexpr int kTextBytes = 1024;

struct Action {
  std::string verb;
  int id = 0;
  std::string argument;
};

struct Run {
  std::vector<Action> actions;
  std::string png;
  bool stillOpen = false;
  bool failed = false;
  unsigned long clickTime = 1000;
};
Run run;

char chooserPath[kChooserBytes] = "";
// The window that drives the actions; the icon dialog's owner, which
// reports the commands it is sent.
HWND driverWindow = nullptr;
int session = 0;  // 0: the start-up port
std::string section;

// The saved string box of the session's port, or with a section the one
// of that directory section (its missing keys from the port's).
int runStringBox(HWND parent) {
  const int port = session != 0 ? session : Settings.Startup.Port;
  StringBoxSet* saved = &Settings.SavedStringBox[port - 1];
  if (section.empty()) return runStringBoxDialog(parent, port - 1, saved, nullptr, 0);
  char path[kPathValueBytes * 2];
  makeNetFilePath(path, sizeof path);
  static StringBoxSet entry;
  iniReadStringBox(section.c_str(), &entry, saved, path);
  return runStringBoxDialog(parent, port - 1, &entry, section.c_str(), 1);
}

// The line settings of the session's record (the start-up port's without
// --port).
int runPort(HWND parent) {
  return runPortDialog(parent, (session != 0 ? session : Settings.Startup.Port) - 1);
}

int usage() {
  std::fprintf(stderr,
               "usage: qordialog NAME [--lang jp|en] [--port N] [--section S] [--path P] "
               "[--png FILE] [ACTION...]\n");
  return kExitUsage;
}

struct DialogEntry {
  const char* name;
  int (*open)(HWND parent);
  bool chooser;
};

const DialogEntry kDialogs[] = {
    {"directory", runDirectorySettingsDialog, false},
    {"filenames", runFileNameDialog, false},
    {"view", runViewDialog, false},
    {"backlog", runBacklogDialog, false},
    {"startup", runStartupDialog, false},
    {"execute", runExecuteDialog, false},
    {"sound", runSoundDialog, false},
    {"mail", runMailDialog, false},
    {"modem", runModemSettingsDialog, false},
    {"redial", runRedialDialog, false},
    {"stringbox", runStringBox, false},
    {"folder", [](HWND parent) { return runFolderChooser(parent, chooserPath); }, true},
    {"file", [](HWND parent) { return runFileChooser(parent, chooserPath, "*.*"); }, true},
    {"port", runPort, false},
    {"icons", [](HWND) { return runSmartIconSetupDialog(driverWindow); }, false},
    {"keys", runKeyAssignDialog, false},
};

int boxToStandardError(HWND, LPCSTR text, LPCSTR, UINT) {
  std::fprintf(stderr, "box: %s\n", Cp932ToUtf8(text != nullptr ? text : "").c_str());
  std::fflush(stderr);
  return IDOK;
}

void beepToStandardError(UINT type) {
  std::fprintf(stderr, "beep: %d\n", static_cast<int>(type));
  std::fflush(stderr);
}

bool parseNumber(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || parsed < -1 || parsed > 0xFFFF) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// VERB:ID, VERB:ID=TEXT or dump.
bool parseAction(const std::string& word, Action* action) {
  if (word == "dump" || word == "record") {
    action->verb = word;
    return true;
  }
  const size_t colon = word.find(':');
  if (colon == std::string::npos) return false;
  action->verb = word.substr(0, colon);
  std::string rest = word.substr(colon + 1);
  const bool withArgument =
      action->verb == "set" || action->verb == "select" || action->verb == "open";
  const bool plain = action->verb == "check" || action->verb == "uncheck" ||
                     action->verb == "focus" || action->verb == "press";
  if (withArgument) {
    const size_t equals = rest.find('=');
    if (equals == std::string::npos) return false;
    action->argument = rest.substr(equals + 1);
    rest = rest.substr(0, equals);
    int row = 0;
    if (action->verb != "set" && !parseNumber(action->argument, &row)) return false;
  } else if (!plain) {
    return false;
  }
  return parseNumber(rest, &action->id);
}

// The dialog that has the input: the active window when it is one of ours,
// else the last enabled, shown dialog.
HWND topDialog() {
  char className[16] = "";
  HWND active = GetActiveWindow();
  if (active != nullptr && GetClassName(active, className, sizeof className) > 0 &&
      std::strcmp(className, WC_DIALOG) == 0 && IsWindowEnabled(active))
    return active;
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        char name[16] = "";
        if (GetClassName(window, name, sizeof name) > 0 && std::strcmp(name, WC_DIALOG) == 0 &&
            IsWindowVisible(window) && IsWindowEnabled(window))
          *reinterpret_cast<HWND*>(data) = window;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string classOf(HWND control) {
  char name[64] = "";
  GetClassName(control, name, sizeof name);
  return name;
}

bool isCheckable(HWND control) {
  if (lstrcmpi(classOf(control).c_str(), "BUTTON") != 0) return false;
  switch (GetWindowLong(control, GWL_STYLE) & 0x0F) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
      return true;
    default:
      return false;
  }
}

void click(HWND dialog, HWND control) {
  RECT box{};
  GetWindowRect(control, &box);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  const int x = (box.left + box.right) / 2 - origin.x;
  const int y = (box.top + box.bottom) / 2 - origin.y;
  run.clickTime += 1000;  // never taken as a double click
  SimulateMouse(dialog, 0, 0, x, y, run.clickTime);
  SimulateMouse(dialog, 1, 1, x, y, run.clickTime);
  SimulateMouse(dialog, 2, 1, x, y, run.clickTime + 10);
}

void dump(HWND dialog) {
  std::vector<HWND> controls;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  for (HWND control : controls) {
    if (GetParent(control) != dialog) continue;
    const std::string kind = classOf(control);
    std::string value;
    if (lstrcmpi(kind.c_str(), "LISTBOX") == 0) {
      value = std::to_string(static_cast<int>(SendMessage(control, LB_GETCURSEL, 0, 0)));
    } else if (lstrcmpi(kind.c_str(), "COMBOBOX") == 0 &&
               (GetWindowLong(control, GWL_STYLE) & 0x03) == CBS_DROPDOWNLIST) {
      value = std::to_string(static_cast<int>(SendMessage(control, CB_GETCURSEL, 0, 0)));
    } else if (isCheckable(control)) {
      value = std::to_string(static_cast<int>(SendMessage(control, BM_GETCHECK, 0, 0)));
    } else {
      char text[kTextBytes] = "";
      GetWindowText(control, text, sizeof text);
      value = Cp932ToUtf8(text);
    }
    // The control with the keyboard focus (or the combo box whose edit
    // field has it) is marked in a fifth column.
    HWND focus = GetFocus();
    const bool focused = focus != nullptr && (focus == control || GetParent(focus) == control);
    std::printf("%d\t%s\t%s\t%s%s\n", GetDlgCtrlID(control),
                IsWindowEnabled(control) ? "enabled" : "disabled",
                IsWindowVisible(control) ? "visible" : "hidden", value.c_str(),
                focused ? "\tfocus" : "");
  }
  std::printf("\n");
  std::fflush(stdout);
}

void setText(HWND dialog, HWND control, int id, const std::string& utf8) {
  const std::string text = Utf8ToCp932(utf8);
  SetFocus(control);
  if (lstrcmpi(classOf(control).c_str(), "COMBOBOX") == 0) {
    SetWindowText(control, text.c_str());
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE),
                reinterpret_cast<LPARAM>(control));
    return;
  }
  SendMessage(control, EM_SETSEL, 0, -1);
  SendMessage(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void selectRow(HWND dialog, HWND control, int id, int row, bool open) {
  const bool combo = lstrcmpi(classOf(control).c_str(), "COMBOBOX") == 0;
  SendMessage(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  const WORD notice = combo ? CBN_SELCHANGE : open ? LBN_DBLCLK : LBN_SELCHANGE;
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, notice), reinterpret_cast<LPARAM>(control));
}

void savePicture(HWND dialog) {
  UpdateWindow(dialog);
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM) -> BOOL {
        UpdateWindow(child);
        return TRUE;
      },
      0);
  if (!SaveWindowImage(dialog, run.png)) {
    std::fprintf(stderr, "qordialog: the picture %s was not written\n", run.png.c_str());
    run.failed = true;
  }
}

// The bytes of the session's record before its string box, in hex.
void printRecord() {
  const int index = (session != 0 ? session : Settings.Startup.Port) - 1;
  std::string hex;
  if (Settings.Port != nullptr && index >= 0 && index < kSessionCount) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&Settings.Port[index]);
    char pair[3];
    for (size_t i = 0; i < offsetof(PortSettings, stringBox); ++i) {
      std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
      hex += pair;
    }
  }
  std::printf("record: %s\n", hex.c_str());
  std::fflush(stdout);
}

void perform(HWND dialog, const Action& action) {
  if (action.verb == "dump") {
    dump(dialog);
    return;
  }
  if (action.verb == "record") {
    printRecord();
    return;
  }
  HWND control = GetDlgItem(dialog, action.id);
  if (control == nullptr) {
    std::fprintf(stderr, "qordialog: no control %d\n", action.id);
    run.failed = true;
    return;
  }
  const int checked = static_cast<int>(SendMessage(control, BM_GETCHECK, 0, 0));
  if (!IsWindowEnabled(control) && action.verb != "focus") {
    // No input reaches a disabled control.
    std::fprintf(stderr, "qordialog: control %d is disabled\n", action.id);
    return;
  }
  if (action.verb == "set") {
    setText(dialog, control, action.id, action.argument);
  } else if (action.verb == "select" || action.verb == "open") {
    selectRow(dialog, control, action.id, std::atoi(action.argument.c_str()),
              action.verb == "open");
  } else if (action.verb == "focus") {
    SetFocus(control);
  } else if (action.verb == "press" || (action.verb == "check" && checked != BST_CHECKED) ||
             (action.verb == "uncheck" && checked != BST_UNCHECKED)) {
    click(dialog, control);
  }
}

// Input, or a command a control posted, still waiting in the queue.
bool inputPending() {
  MSG waiting{};
  const UINT ranges[][2] = {{WM_COMMAND, WM_COMMAND},
                            {WM_KEYFIRST, WM_KEYLAST},
                            {WM_MOUSEFIRST, WM_MOUSELAST},
                            {WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK}};
  for (const auto& range : ranges)
    if (PeekMessage(&waiting, nullptr, range[0], range[1], PM_NOREMOVE)) return true;
  return false;
}

// One step: the picture before the first, then action `index`; after the
// last the dialogs still open are cancelled, the top one first.  A step
// waits until the last action's input (clicks arrive as mouse messages,
// read after posted ones) and what it posted in turn are handled, so it
// runs in whatever dialog the action opens: it comes back on a timer,
// which the queue serves only when nothing else waits.
LRESULT CALLBACK driverProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static size_t waitingStep = 0;
  if (message == WM_COMMAND) {
    std::fprintf(stderr, "command: 0x%04X max %d\n", LOWORD(wParam), Settings.SmartIcon.Max);
    std::fflush(stderr);
    return 0;
  }
  if (message == WM_TIMER && wParam == kStepTimer) {
    KillTimer(window, kStepTimer);
    PostMessage(window, kStepMessage, waitingStep, 0);
    return 0;
  }
  if (message != kStepMessage) return DefWindowProc(window, message, wParam, lParam);
  const size_t index = wParam;
  if (inputPending()) {
    waitingStep = index;
    SetTimer(window, kStepTimer, 1, nullptr);
    return 0;
  }
  HWND dialog = topDialog();
  if (dialog == nullptr) return 0;
  if (index == 0 && !run.png.empty()) savePicture(dialog);
  if (index < run.actions.size()) {
    perform(dialog, run.actions[index]);
  } else {
    run.stillOpen = true;
    PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  PostMessage(window, kStepMessage, index + 1, 0);
  return 0;
}

// The other language's library in place of the one the settings chose.
bool useLanguage(const std::string& language) {
  const int japanese = language == "jp" ? 1 : 0;
  if (japanese == Settings.Startup.Japanese) return true;
  HMODULE module = LoadLibrary(japanese ? "qorresjp.dll" : "qorreseg.dll");
  if (module == nullptr) return false;
  HMODULE previous = resourceInstance;
  unbindResourceLibrary();
  if (previous != nullptr) FreeLibrary(previous);
  return bindResourceLibrary(module) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const DialogEntry* entry = nullptr;
  for (const DialogEntry& candidate : kDialogs)
    if (std::strcmp(argv[1], candidate.name) == 0) entry = &candidate;
  if (entry == nullptr) return usage();
  std::string language;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    const bool withValue = word == "--lang" || word == "--port" || word == "--section" ||
                           word == "--path" || word == "--png";
    if (withValue) {
      if (i + 1 >= argc) return usage();
      const std::string value = argv[++i];
      if (word == "--lang") {
        if (value != "jp" && value != "en") return usage();
        language = value;
      } else if (word == "--port") {
        if (!parseNumber(value, &session) || session < 1 || session > kSessionCount) return usage();
      } else if (word == "--section") {
        section = Utf8ToCp932(value);
      } else if (word == "--png") {
        run.png = value;
      } else if (word == "--path") {
        const std::string path = Utf8ToCp932(value);
        if (path.size() >= kChooserBytes) return usage();
        std::strcpy(chooserPath, path.c_str());
      }
      continue;
    }
    Action action;
    if (!parseAction(word, &action)) {
      std::fprintf(stderr, "qordialog: bad action %s\n", word.c_str());
      return usage();
    }
    run.actions.push_back(action);
  }

  SetMessageBoxPresenter(boxToStandardError);
  SetMessageBeepPresenter(beepToStandardError);
  programInstance = QorThisModule();
  if (!startWithoutWindows()) {
    std::fprintf(stderr, "qordialog: the program's services did not start\n");
    return kExitFailed;
  }
  if (!language.empty() && !useLanguage(language)) {
    std::fprintf(stderr, "qordialog: the %s resources were not loaded\n", language.c_str());
    unloadLibraries();
    freeGlobalBlocks();
    return kExitFailed;
  }
  WNDCLASS driverClass{};
  driverClass.lpfnWndProc = driverProcedure;
  driverClass.hInstance = programInstance;
  driverClass.lpszClassName = "QorDialogDriver";
  RegisterClass(&driverClass);
  driverWindow = CreateWindow("QorDialogDriver", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              programInstance, nullptr);
  PostMessage(driverWindow, kStepMessage, 0, 0);
  const int result = entry->open(nullptr);
  DestroyWindow(driverWindow);

  if (result >= 0) saveSettings();
  for (const SoundRecord& sound : TakeSoundRecords())
    std::fprintf(stderr, "sound: %s\n", Cp932ToUtf8(sound.name).c_str());
  if (entry->chooser && result == 1) std::printf("%s\n", Cp932ToUtf8(chooserPath).c_str());
  unloadLibraries();
  freeGlobalBlocks();
  if (result < 0 || run.failed) return kExitFailed;
  if (run.stillOpen) return kExitStillOpen;
  return result == 1 ? kExitOk : kExitCancel;
}
