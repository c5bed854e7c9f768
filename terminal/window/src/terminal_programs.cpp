// External program entries, the external editor, the command interpreter,
// a program typed by the user, macro files and dropped files.
#include <cstring>
#include <string>

#include "shell/choosers.h"
#include "shell/core_driver.h"
#include "shell/error_box.h"
#include "shell/dialog_support.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/session_programs.h"
#include "terminal/terminal_window.h"
#include "terminal_sender.h"
#include "win.h"
#include "win/process.h"
#include "win/programs.h"

namespace {

// Starts outside programs and macros for the window, and turns dropped files and the popup menu
// into actions. WindowPrograms does the work behind the SessionPrograms interface, reading command
// lines and folders from the settings and reaching the sender, line editor and macro engine
// through its window. File names are added to a command line by appendCommandWord, which quotes
// them. Most programs are started and left alone; editAndSend instead waits for the editor while
// messages go on being served, then sends the text.
constexpr char kTerminalProgram[] = "x-terminal-emulator";
constexpr char kRunProgramTitle[] = "起動ファイル名";
constexpr int kRunProgramChars = 257;
constexpr int kTempPathChars = 514;
constexpr int kMacroTitleBytes = 80;

// Keeps a plain pointer to the window and does not own it, so the window must outlive this object.
class WindowPrograms : public SessionPrograms {
 public:
  explicit WindowPrograms(TerminalWindow* window) : window_(window) {}

  void runExecuteEntry(int n) override {
    if (n < 0 || n >= kExecuteCount || Settings.Execute == nullptr) return;
    const ExecuteEntry& entry = Settings.Execute[n];
    char name[kPathValueBytes];
    lstrcpyn(name, entry.name, sizeof name);
    if (name[0] == '\0') return;
    // Kind 0 is a command line to start; other kinds name a macro, with its arguments in the same
    // string.
    if (entry.kind == 0) {
      WinExec(name, SW_SHOW);
    } else {
      window_->runMacro(nullptr, name);
    }
  }

  void editLog() override {
    const char* editor = Settings.FileName.Editor;
    if (editor[0] == '\0' || window_->logName[0] == '\0') return;
    std::string path;
    // A log name containing a slash is used as it stands. Otherwise the log folder goes in front,
    // with a slash added if needed: "logs" and "a.txt" give "logs/a.txt".
    if (std::strchr(window_->logName, '/') == nullptr) {
      path = Settings.Directory.Log;
      if (!path.empty() && path.back() != '/') path += '/';
    }
    path += window_->logName;
    // A path no file can have is not handed on.
    if (path.size() >= MAX_PATH) return;
    std::string line = editor;
    // Only the path is quoted. The editor setting is a command line and may carry options of its
    // own.
    appendCommandWord(line, path);
    WinExec(line.c_str(), SW_SHOW);
  }

  void runEditor() override {
    if (Settings.FileName.Editor[0] != '\0') WinExec(Settings.FileName.Editor, SW_SHOW);
  }

  void editAndSend() override {
    if (Settings.FileName.Editor[0] == '\0') return;
    char folder[kTempPathChars] = "";
    if (GetTempPath(sizeof folder, folder) == 0) return;
    char name[kTempPathChars] = "";
    // With 0 as the number this call also creates the file, so later exits have to delete it.
    if (GetTempFileName(folder, "tmp", 0, name) == 0) return;
    std::string line = Settings.FileName.Editor;
    appendCommandWord(line, name);
    STARTUPINFO startup;
    GetStartupInfo(&startup);
    PROCESS_INFORMATION process{};
    // CreateProcess needs a writable command line, hence line.data() and not c_str().
    if (!CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
      DeleteFile(name);
      return;
    }
    CloseHandle(process.hThread);
    // The window goes on serving its messages, one at a time, until the
    // editor has ended.
    ++window_->pumpNesting;
    // A message served during the wait can start a second edit. Only the outermost call resets the
    // shared flag and acts on a close request.
    const bool outer = !window_->waitingForEditor;
    window_->waitingForEditor = true;
    // WAIT_OBJECT_0 + 1 means a message is waiting. The process handle gives WAIT_OBJECT_0 when
    // the editor ends, which leaves the loop, as a failed wait does.
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
      window_->pumpMessage();
    }
    if (outer) window_->waitingForEditor = false;
    --window_->pumpNesting;
    CloseHandle(process.hProcess);
    if (outer && window_->closeAfterEditor) {
      // The window was closed meanwhile: it closes now and sends nothing.
      window_->closeAfterEditor = false;
      DeleteFile(name);
      PostMessage(window_->window(), WM_CLOSE, 0, 0);
      return;
    }
    // The editor may have removed or renamed the file; then there is nothing to send or delete.
    if (GetFileAttributes(name) == INVALID_FILE_ATTRIBUTES) return;
    if (window_->sender != nullptr) window_->sender->path.sendTextFile(name);
    DeleteFile(name);
  }

  void commandShell() override { WinExec(kTerminalProgram, SW_SHOW); }

  void runProgram() override {
    char text[kRunProgramChars + 1] = "";
    if (runTextInput(window_->window(), kRunProgramChars, text, kRunProgramTitle) != IDOK) return;
    WinExec(text, SW_SHOW);
  }

  void sendMail() override {
    HGLOBAL subject = nullptr, body = nullptr;
    // The blocks filled in here belong to this method, which frees them after the mail call
    // whether it succeeded or not. Without a line editor both stay null, and null texts are passed
    // on.
    if (window_->lineEditorWindow != nullptr) window_->lineEditorWindow->takeText(&subject, &body);
    const auto* subjectText =
        subject != nullptr ? static_cast<const char*>(GlobalLock(subject)) : nullptr;
    const auto* bodyText = body != nullptr ? static_cast<const char*>(GlobalLock(body)) : nullptr;
    const MailSettings& mail = Settings.Mail;
    const BOOL sent =
        coreInstance != nullptr && core.SendMail(window_->window(), mail.Address, mail.UserName,
                                                 mail.Password, subjectText, bodyText);
    if (subject != nullptr) {
      GlobalUnlock(subject);
      GlobalFree(subject);
    }
    if (body != nullptr) {
      GlobalUnlock(body);
      GlobalFree(body);
    }
    if (!sent) showErrorBox(IDS_FAILURE_SEND_MAIL);
  }

  void runMacroDialog() override {
    char title[kMacroTitleBytes] = "";
    if (XLoadString != nullptr) XLoadString(IDS_MACRO_FILE_TITLE, title, sizeof title);
    // The buffer goes in holding the file pattern and comes back holding the chosen path.
    char path[kPathValueBytes] = "*.mbc";
    if (!chooseOpenFile(window_->window(), Settings.Directory.Macro, title, path)) return;
    path[sizeof path - 1] = '\0';
    window_->runMacro(path, nullptr);
  }

 private:
  TerminalWindow* window_;
};

}  // namespace

// The caller owns the new object.
SessionPrograms* makeSessionPrograms(TerminalWindow* window) { return new WindowPrograms(window); }

// Adds a space and the word in quotes so that the usual Windows argument rules read it back as one
// argument. Backslashes matter there only before a quote, so they are counted and doubled just in
// that place.
void appendCommandWord(std::string& line, std::string_view word) {
  line += " \"";
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // For a\"b the one backslash is already in the line; two more make three, which are read
      // back as one backslash and a literal quote.
      line.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    line += c;
  }
  line.append(backslashes, '\\');
  line += '"';
}

// Callers give either a file path or a name with arguments and pass null for the other.
int TerminalWindow::runMacro(LPCSTR fileName, LPCSTR nameAndArguments) {
  if (macroEngine == nullptr) return 0;
  return macroEngine->load(fileName, nameAndArguments);
}

// The action of a dropped file comes from the extension table by the
// extension of its name.
int TerminalWindow::openDroppedFile(LPCSTR path) {
  if (path == nullptr || path[0] == '\0') return 0;
  const char* slash = std::strrchr(path, '/');
  const char* fileName = slash != nullptr ? slash + 1 : path;
  // Searched only after the last slash, so the dot in "v1.2/readme" does not count as an
  // extension.
  const char* dot = std::strrchr(fileName, '.');
  int entry = 0;
  if (dot != nullptr) {
    char extension[5];
    lstrcpyn(extension, dot + 1, sizeof extension);
    // Entry 0 serves names without a dot, and entry 1 is the fallback for an extension the table
    // does not list.
    entry = 1;
    for (int i = 0; i < kExtensionCount; ++i) {
      // One byte longer than the field, so an extension that fills it completely still gets its
      // terminator. The dropped name's extension is cut to four characters: "html5" is compared as
      // "html".
      char known[sizeof Settings.Extension[i].ext + 1];
      lstrcpyn(known, Settings.Extension[i].ext, sizeof known);
      if (lstrcmpi(extension, known) == 0) {
        entry = i;
        break;
      }
    }
  }
  switch (Settings.Extension[entry].exec) {
    case 1:
      runMacro(path, nullptr);
      break;
    case 2:
      if (sender != nullptr) sender->path.sendTextFile(path);
      break;
    default:
      break;
  }
  // Says that a path was given, not that something was done with it: an entry with no action also
  // returns 1.
  return 1;
}

HMENU TerminalWindow::terminalPopupMenu() {
  struct Item {
    UINT command, caption;
  };
  static constexpr Item kItems[] = {
      {CMD_POPUP_SEND_BREAK, 0x6600}, {CMD_HANG_UP, 0x6601}, {CMD_PASTE, 0x6602}};
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  for (const Item& item : kItems) {
    char caption[64] = "";
    loadText(item.caption, caption, sizeof caption);
    AppendMenu(menu, MF_STRING, item.command, caption);
  }
  // The caller must destroy the menu.
  return menu;
}

void TerminalWindow::showTerminalPopup() {
  HMENU menu = terminalPopupMenu();
  if (menu == nullptr) return;
  POINT at{};
  GetCursorPos(&at);
  // Set before the menu opens because TrackPopupMenu serves messages until the menu closes, and a
  // query during that time must already see the click as taken.
  clickTaken = 1;
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window(), nullptr);
  DestroyMenu(menu);
}
