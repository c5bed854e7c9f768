/*
 * Turns the calls a terminal window makes on its panes and services into text lines of one shared
 * transcript, so a test can compare what happened and in which order. StandIns::install() plugs
 * the fakes into a window and into the program-wide terminalServices and paneMakers, and remove()
 * takes them out again. Fakes whose real counterpart would report back do so with SendMessage,
 * which returns only after the window has handled the command. A test empties the transcript with
 * take(), acts, and compares the next take().
 */
#include "terminal_standins.h"

#include "shell/text_functions.h"
#include "terminal/commands.h"

namespace termtest {
namespace {

// The maker lambdas capture nothing, so they find the installed StandIns through this pointer. The
// latest install() wins.
StandIns* current = nullptr;

// Pads to at least four uppercase digits, so 0x522 becomes "0522".
std::string hex(UINT value) {
  char text[16];
  wsprintf(text, "%04X", value);
  return text;
}

}  // namespace

void FakeDialer::abort() {
  log.push_back("dialer abort");
  // As the dialler does: a break, then the window forgets it.
  SendMessage(window->window(), WM_COMMAND, CMD_SEND_BREAK, 0);
  SendMessage(window->window(), WM_COMMAND, CMD_DIALER_CLOSED, 0);
}

// Entries match by address; an equal copy of an entry is not held.
bool FakeDialer::holdsEntry(const NetEntry* entry) {
  for (const NetEntry* e : entries) {
    if (e == entry) return true;
  }
  return false;
}

void FakeBacklog::showPane() {
  log.push_back("backlog show");
  shown = true;
}

void FakeBacklog::hidePane() {
  log.push_back("backlog hide");
  shown = false;
}

void FakeBacklog::setRecording(bool on) {
  log.push_back(on ? "backlog record on" : "backlog record off");
}

// Unlike the dialler, it sends the window no notice: only the flag and the transcript change.
void FakeMacro::stop() {
  log.push_back("macro stop");
  running = false;
}

void FakeMacro::setHold(bool hold) { log.push_back(hold ? "macro hold" : "macro go on"); }

LRESULT FakeMacro::onCommand(UINT command, LPARAM) {
  log.push_back("macro command " + hex(command));
  return 0;
}

void FakeBar::iconNotice(UINT notice, UINT command) {
  log.push_back((notice == CMD_ICON_DOWN ? "bar icon down " : "bar icon up ") + hex(command));
}

void FakeLineEditor::putChar(BYTE c) { log.push_back(std::string("editor char ") + char(c)); }

void FakeLineEditor::close() {
  log.push_back("editor close");
  SendMessage(window->window(), WM_COMMAND, CMD_LINE_EDITOR_CLOSED, 0);
}

void FakeSelector::close() {
  log.push_back("selector close");
  SendMessage(window->window(), WM_COMMAND, CMD_CANCEL_SELECTOR_CLOSED, 0);
}

int FakeTransfer::download(int protocol, LPCSTR fileName, int autoStart) {
  return run("download", protocol, fileName, autoStart);
}

int FakeTransfer::upload(int protocol, LPCSTR fileName, int autoStart) {
  return run("upload", protocol, fileName, autoStart);
}

// Each suffix notes a state of the window during the call: " B" for the transfer flag, " greyed"
// for the menu at position 2, " held" when the window already points at this object.
int FakeTransfer::run(const char* direction, int protocol, LPCSTR fileName, int autoStart) {
  const UINT state = GetMenuState(GetMenu(window->window()), 2, MF_BYPOSITION);
  log.push_back(std::string(direction) + " " + std::to_string(protocol) + " " +
                (fileName != nullptr ? fileName : "(ask)") + (autoStart ? " auto" : "") +
                (window->activity.transfer ? " B" : "") +
                ((state & MF_GRAYED) != 0 ? " greyed" : "") +
                (window->transferWindow == this ? " held" : ""));
  return result;
}

void FakeRecords::writeAccessLog(int slot) { log.push_back("access log " + std::to_string(slot)); }

void FakeRecords::recordLastAccess(int32_t id) {
  log.push_back("last access " + std::to_string(id));
}

HWND FakeDirectory::openNetSelect() {
  log.push_back("directory open");
  return nullptr;
}

// The name is appended to a std::string, so it must not be null.
int FakeDirectory::openNetSelectAndConnect(LPCSTR name) {
  log.push_back(std::string("directory connect ") + name);
  return created;
}

void FakeScripts::addScript(LPCSTR text, bool oneShot) {
  log.push_back(std::string("scripts add ") + text + (oneShot ? " once" : ""));
}

void FakeScripts::cancelLoginScripts() {
  log.push_back("scripts cancel");
  active = false;
}

void FakeScripts::newestFileName(LPSTR buffer, int size) {
  log.push_back("file name " + std::to_string(size));
  copyBounded(buffer, newest.c_str(), size);
}

void FakeCaptureLog::start(LPCSTR nameTemplate) {
  log.push_back(std::string("log start ") + nameTemplate);
}

void FakeCaptureLog::write(LPCSTR text) { log.push_back(std::string("log write ") + text); }

void FakeCaptureLog::logName(LPSTR buffer, int size) {
  log.push_back("log name " + std::to_string(size));
  copyBounded(buffer, path.c_str(), size);
}

void StandIns::install(TerminalWindow* w) {
  current = this;
  w->backlogPane = &backlog;
  w->macroEngine = &macro;
  w->smartIconBar = &bar;
  w->stringBox = &stringBox;
  w->loginScripts = &scripts;
  w->captureLog = &captureLog;
  terminalServices.records = &records;
  terminalServices.directory = &directory;
  // The request is noted before the answer, so a test sees it even when nextDialer is null.
  paneMakers.dialer = [](TerminalWindow*, DialRequest* request) -> DialerPane* {
    current->log.push_back("dialer made");
    current->dialRequest = request;
    return current->nextDialer;
  };
  paneMakers.cancelSelector = [](TerminalWindow*) -> CancelSelector* {
    current->log.push_back("selector made");
    return current->nextSelector;
  };
  paneMakers.transferWindow = [](TerminalWindow*, int32_t*) -> TransferWindow* {
    current->log.push_back("transfer made");
    return current->nextTransfer;
  };
}

// A null window is accepted because TearDown() also runs when SetUp() stopped before opening one;
// the globals are reset either way.
void StandIns::remove(TerminalWindow* w) {
  if (w != nullptr) {
    w->backlogPane = nullptr;
    w->macroEngine = nullptr;
    w->smartIconBar = nullptr;
    w->stringBox = nullptr;
    w->loginScripts = nullptr;
    w->captureLog = nullptr;
    w->dialerWindow = nullptr;
    w->cancelSelector = nullptr;
    w->lineEditorWindow = nullptr;
    w->transferWindow = nullptr;
  }
  terminalServices = TerminalServices{};
  // The makers go before current is cleared, since they dereference it.
  paneMakers = PaneMakers{};
  current = nullptr;
}

Transcript StandIns::take() {
  Transcript out;
  // Swapping keeps the log object itself in place, so the references the fakes hold stay valid.
  out.swap(log);
  return out;
}

}  // namespace termtest
