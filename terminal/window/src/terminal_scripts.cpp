// The login scripts of a session: small programs that wait for patterns in
// the received text and send replies (a login when the session goes
// online, answers to recurring prompts afterwards), and the window's side
// of them (user id, password, the $ letters, the pause).
#include <cstring>
#include <ctime>

#include "records/net_entry.h"
#include "shell/event_sound.h"
#include "shell/text_functions.h"
#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal/receive_path.h"
#include "terminal/terminal_window.h"
#include "terminal_sender.h"

namespace {

// The character a backslash in a pattern stands for.
char patternEscape(char c) {
  switch (c) {
    case 'a':
      return 0x07;
    case 'e':
      return 0x1B;
    case 'n':
      return 0x0A;
    case 'r':
      return 0x0D;
    case 't':
      return 0x09;
    default:
      return c;
  }
}

time_t systemSeconds() { return std::time(nullptr); }

}  // namespace

time_t (*TerminalSession::scriptClock)() = systemSeconds;

TerminalSession::TerminalSession() = default;

int TerminalSession::addScript(LPCSTR text, int oneShot) {
  if (scriptsActive >= kScriptSlots) return 0;
  if (text == nullptr || text[0] == '\0') return 1;
  // The slot after the occupied ones; a slot freed below others is taken
  // before an occupied one is overwritten.
  int slot = scriptsActive;
  if (scripts[slot].active) {
    for (slot = 0; slot < kScriptSlots && scripts[slot].active; ++slot) {
    }
    if (slot == kScriptSlots) return 0;
  }
  LoginScript& s = scripts[slot];
  std::memset(s.text, 0, sizeof s.text);
  std::strncpy(s.text, text, sizeof s.text - 1);
  s.position = 0;
  s.patternStart = 0;
  s.matchedLength = 0;
  s.state = kScriptSending;
  s.oneShot = oneShot ? 1 : 0;
  s.active = 1;
  ++scriptsActive;
  refreshScriptState();
  return 1;
}

void TerminalSession::matchEachScript(BYTE b) {
  for (LoginScript& s : scripts) {
    if (!s.active || !(s.state & kScriptWaiting) || skipped(s)) continue;
    const char* t = s.text;
    int p = s.position;
    char c = t[p];
    if (c == '\\' && t[p + 1] != '\0') {
      ++p;
      c = patternEscape(t[p]);
      s.position = p;
    }
    if (c != '\0' && b == static_cast<BYTE>(c)) {
      s.position = p + 1;
    } else {
      s.position = s.patternStart;
    }
    if (s.position > 0 && t[s.position - 1] != '\\' && t[s.position] == ']') {
      s.matchedLength = s.position - s.patternStart;
      ++s.position;
      s.state = kScriptSending;
    }
    if (t[s.position] == '\0') {
      if (s.oneShot) {
        // A login whose text ends in its last pattern has ended here.
        s.active = 0;
        s.state = 0;
        --scriptsActive;
        loginFinished_ = true;
      } else {
        s.position = 0;
        s.state = kScriptSending;
      }
    }
  }
  refreshScriptState();
}

void TerminalSession::refreshScriptState() {
  ready_ = loginFinished_;
  matchAll_ = false;
  matchAny_ = false;
  std::memset(matchFilter_, 0, sizeof matchFilter_);
  for (const LoginScript& s : scripts) {
    if (!s.active || skipped(s)) continue;
    if (s.state & kScriptSending) ready_ = true;
    if (!(s.state & kScriptWaiting)) continue;
    // A script at the start of its pattern moves only on the pattern's
    // first character; one inside it on any byte.
    const char* t = s.text;
    char c = t[s.position];
    if (s.position != s.patternStart || c == ']' || c == '\0') {
      matchAll_ = true;
      continue;
    }
    if (c == '\\' && t[s.position + 1] != '\0') c = patternEscape(t[s.position + 1]);
    matchFilter_[static_cast<BYTE>(c)] = 1;
    matchAny_ = true;
  }
}

const BYTE* TerminalSession::scriptWatch() const {
  if (ready_ || matchAll_) return receiveWatchEvery;
  return matchAny_ ? matchFilter_ : receiveWatchNone;
}

void TerminalSession::runScripts() {
  // A run served inside a pause of the outer run only asks it to go round
  // once more: the slot being sent must not be sent twice.
  if (scriptsRunning_) {
    scriptsRunAgain_ = true;
    return;
  }
  scriptsRunning_ = true;
  bool loginDone = loginFinished_;
  loginFinished_ = false;
  do {
    scriptsRunAgain_ = false;
    for (LoginScript& s : scripts) {
      if (!s.active || !(s.state & kScriptSending) || skipped(s)) continue;
      runScript(s, &loginDone);
    }
    if (loginFinished_) {
      loginDone = true;
      loginFinished_ = false;
    }
  } while (scriptsRunAgain_);
  scriptsRunning_ = false;
  refreshScriptState();
  if (loginDone) onLoginDone();
}

void TerminalSession::runScript(LoginScript& s, bool* loginDone) {
  const char* t = s.text;
  // Every step may serve messages (the pause, a full send queue) that
  // clear the scripts: the slot is looked at again after each.
  while (s.active && (s.state & kScriptSending) && t[s.position] != '\0') {
    const char c = t[s.position++];
    switch (c) {
      case '[':
        s.state = kScriptWaiting;
        s.matchedLength = 0;
        s.patternStart = s.position;
        refreshScriptState();
        return;
      case '*':
        // Bytes received in the pause find the patterns armed so far.
        refreshScriptState();
        scriptPause();
        break;
      case '$': {
        const char letter = t[s.position];
        if (letter == '\0') {
          sendChar('$');
          break;
        }
        ++s.position;
        if (letter == 'I') {
          sendUserId();
        } else if (letter == 'P' && s.oneShot) {
          sendPassword();
        } else {
          const int rest = static_cast<int>(std::strlen(t + s.position));
          int used = scriptEscape(letter, t + s.position, s.matchedLength);
          if (used < 0) used = 0;
          if (used > rest) used = rest;
          s.position += used;
        }
        break;
      }
      case '\'':
        sendChar(0x0D);
        break;
      default:
        sendChar(static_cast<BYTE>(c));
        break;
    }
  }
  if (!s.active || !(s.state & kScriptSending)) return;
  if (s.oneShot) {
    s.active = 0;
    s.state = 0;
    --scriptsActive;
    *loginDone = true;
  } else {
    s.position = 0;
  }
}

void TerminalSession::clearScripts() {
  for (LoginScript& s : scripts) {
    s.active = 0;
    s.state = 0;
  }
  scriptsActive = 0;
  scriptsSuspended = 0;
  loginFinished_ = false;
  refreshScriptState();
}

void TerminalSession::suspendScripts() {
  scriptsSuspended = 1;
  refreshScriptState();
}

void TerminalSession::resumeScripts() {
  scriptsSuspended = 0;
  refreshScriptState();
}

void TerminalSession::cancelLoginScripts() {
  for (LoginScript& s : scripts) {
    if (s.active && s.oneShot) {
      s.active = 0;
      s.state = 0;
      --scriptsActive;
    }
  }
  loginFinished_ = false;
  refreshScriptState();
}

int TerminalSession::loginScriptActive() const {
  for (const LoginScript& s : scripts) {
    if (s.active && s.oneShot) return 1;
  }
  return 0;
}

void TerminalSession::scriptPause() {
  const time_t start = scriptClock();
  const DWORD begun = GetTickCount();
  while (scriptClock() == start) {
    MSG msg;
    // The program is ending: the pause ends with it.
    if (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      pumpMessage();
      continue;
    }
    const DWORD waited = GetTickCount() - begun;
    if (waited >= 1000) return;
    SYSTEMTIME now{};
    GetSystemTime(&now);
    DWORD wait = 1000 - now.wMilliseconds + 1;
    if (wait > 1000 - waited) wait = 1000 - waited;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
  }
}

void TerminalSession::Service::addScript(LPCSTR text, bool oneShot) {
  session->addScript(text, oneShot ? 1 : 0);
}

void TerminalSession::Service::newestFileName(LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  char name[kRecentNameBytes];
  session->newestRecentName(name);
  copyBounded(buffer, name, size);
}

// ---- The window's side --------------------------------------------------------

void TerminalWindow::onLoginDone() {
  activity.autoLogin = 0;
  refreshActivity();
  if (const NetEntry* entry = sessionRecord()) {
    char text[sizeof entry->AutoStr1 + 1];
    for (const char* field : {entry->AutoStr1, entry->AutoStr2, entry->AutoStr3}) {
      lstrcpyn(text, field, sizeof entry->AutoStr1 + 1);
      addScript(text, 0);
    }
  }
  runScripts();
}

void TerminalWindow::sendUserId() {
  if (const NetEntry* entry = sessionRecord()) {
    for (size_t k = 0; k < sizeof entry->UserID && entry->UserID[k] != '\0'; ++k) {
      sendChar(static_cast<BYTE>(entry->UserID[k]));
    }
  }
  sendChar(0x0D);
}

void TerminalWindow::sendPassword() {
  // The password never shows on the screen, local echo or not.
  const int32_t echo = sender != nullptr ? sender->path.localEcho : 0;
  if (sender != nullptr) sender->path.localEcho = 0;
  if (const NetEntry* entry = sessionRecord()) {
    for (size_t k = 0; k < sizeof entry->Password && entry->Password[k] != '\0'; ++k) {
      sendChar(static_cast<BYTE>(entry->Password[k]));
    }
  }
  sendChar(0x0D);
  if (sender != nullptr) sender->path.localEcho = echo;
}

int TerminalWindow::scriptEscape(char letter, LPCSTR rest, int matchedLength) {
  switch (letter) {
    case 'M':
      // The entry's macro is a name with its arguments, as a line: the
      // engine takes the name from it and the arguments into its slots.
      if (const NetEntry* entry = sessionRecord()) {
        char line[sizeof entry->Macro + 1];
        lstrcpyn(line, entry->Macro, sizeof line);
        runMacro(nullptr, line);
      }
      return 0;
    case 'S': {
      int digits = 0;
      int sound = 0;
      while (rest != nullptr && rest[digits] >= '0' && rest[digits] <= '9') {
        if (sound < 100000) sound = sound * 10 + (rest[digits] - '0');
        ++digits;
      }
      if (digits > 0) playEventSound(sound);
      return digits;
    }
    case 'V':
      if (screenPane != nullptr) screenPane->markText(matchedLength);
      return 0;
    case 'd':
      // The session's default protocols, as the commands take them.
      answerTransfer(CMD_DOWNLOAD, 0);
      return 0;
    case 'u':
      answerTransfer(CMD_UPLOAD, 0);
      return 0;
    default:
      return 0;
  }
}

// The pause counts as a message loop below the window: a close waits for
// its end.
void TerminalWindow::scriptPause() {
  const bool outer = !pausing_;
  pausing_ = true;
  ++pumpNesting;
  TerminalSession::scriptPause();
  --pumpNesting;
  if (!outer) return;
  pausing_ = false;
  if (closeAfterPause_) {
    closeAfterPause_ = false;
    PostMessage(window(), WM_CLOSE, 0, 0);
  }
}
