// The terminal window's side of its send path.
#include "terminal_sender.h"

#include <new>

#include "shell/choosers.h"
#include "shell/core_driver.h"
#include "shell/error_box.h"
#include "terminal/pane_window.h"
#include "terminal/receive_path.h"
#include "terminal/terminal_window.h"

// Connects a SendPath to the terminal window it sends for. The path is built with this object as
// its host, and the SendHost overrides answer from the window's fields as they stand at each call,
// so port, pane and editor changes are seen at once. Port bytes go to core, echoed bytes to the
// screen pane, and optional parts that are null are skipped. Creation has two steps, the object
// and then its ring, so a caller gets either a sender with its ring or null.
TerminalSender* TerminalSender::create(TerminalWindow* window) {
  auto* sender = new (std::nothrow) TerminalSender(window);
  if (sender == nullptr) return nullptr;
  if (!sender->path.allocRing()) {
    delete sender;
    return nullptr;
  }
  return sender;
}

void TerminalSender::destroy(TerminalSender* sender) { delete sender; }

PortRecord* TerminalSender::sendPort() { return window_->port; }
bool TerminalSender::sendPortOpen() { return window_->portOpen != 0; }
BOOL TerminalSender::sendChr(PortRecord* port, BYTE byte) { return core.SendChr(port, byte); }
int TerminalSender::sendBlock(PortRecord* port, const BYTE* bytes, int length) {
  return core.SendBlock(port, bytes, length);
}
CodeConvState* TerminalSender::sendConverter() { return window_->receivePath().converter(); }
bool TerminalSender::transferRunning() { return window_->activity.transfer != 0; }

void TerminalSender::echoByte(BYTE byte) {
  if (window_->screenPane != nullptr) window_->screenPane->putChar(byte);
}

void TerminalSender::holdMacro(bool hold) {
  if (window_->macroEngine != nullptr) window_->macroEngine->setHold(hold);
}
void TerminalSender::crDelayWait(DWORD milliseconds) { Sleep(milliseconds); }

void TerminalSender::pumpMessage() {
  // The count stays raised while a message is handled, so code reached from it can tell that
  // pumping is under way; repeatBacklogStep then stops after one step.
  ++window_->pumpNesting;
  VQLWindow::pumpMessage();
  --window_->pumpNesting;
}

// The notices come as a text-file send starts and ends: the activity
// display follows.
void TerminalSender::commandIconNotice(UINT notice, UINT command) {
  if (window_->smartIconBar != nullptr) window_->smartIconBar->iconNotice(notice, command);
  window_->refreshActivity();
}
bool TerminalSender::lineEditorOpen() { return window_->lineEditorWindow != nullptr; }
void TerminalSender::lineEditorPutChar(BYTE c) {
  if (window_->lineEditorWindow != nullptr) window_->lineEditorWindow->putChar(c);
}

void TerminalSender::showErrorWithText(UINT id, LPCSTR text) { showErrorBoxWithText(id, text); }

int TerminalSender::chooseOpenFile(LPCSTR initialDir, LPCSTR title, LPSTR path) {
  // The buffer arrives as a bare pointer, so its size is checked here: changing one constant alone
  // stops the build.
  static_assert(SEND_PATH_BYTES == kChooserPathBytes);
  return ::chooseOpenFile(window_->window(), initialDir, title, path);
}

int TerminalSender::recentNameCount() { return window_->recentNameCount(); }
void TerminalSender::recentName(int n, LPSTR buffer) {
  static_assert(SEND_PATH_BYTES == kRecentNameBytes);
  window_->recentName(n, buffer);
}

HWND TerminalSender::sendWindow() { return window_->window(); }
