// The terminal window's side of its receive path.
#include "terminal_receiver.h"

#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal/panes.h"
#include "terminal/services.h"
#include "terminal/terminal_window.h"

// The screen first, then the file-name catcher, the dialler and the login
// scripts, byte by byte; a script's reply goes out after the byte that
// armed it, so the screen is given the bytes up to it first.
void TerminalReceiver::showBytes(const BYTE* bytes, int count) {
  int shown = 0;
  for (int k = 0; k < count; ++k) {
    const BYTE b = bytes[k];
    window_->feedRecentName(b);
    window_->matchScripts(b);
    if (window_->scriptsReady()) {
      showOnScreen(bytes + shown, k + 1 - shown);
      shown = k + 1;
      window_->runScripts();
    }
  }
  showOnScreen(bytes + shown, count - shown);
}

void TerminalReceiver::showOnScreen(const BYTE* bytes, int count) {
  if (count <= 0) return;
  if (BacklogPane* backlog = window_->backlogPane) backlog->putBytes(bytes, count);
  if (ScreenPaneWindow* pane = window_->screenPane) pane->putChars(bytes, count);
  // The dialler reads the modem's answers; it may end at any of them.
  for (int k = 0; k < count && window_->dialerWindow != nullptr; ++k) {
    window_->dialerWindow->putChar(bytes[k]);
  }
}

// Shown text is no received text: the backlog, the file-name catcher, the
// dialler and the login scripts never see it.
void TerminalReceiver::screenBytes(const BYTE* bytes, int count) {
  if (ScreenPaneWindow* pane = window_->screenPane) pane->putChars(bytes, count);
}

void TerminalReceiver::screenCommand(UINT id, LPARAM lParam) {
  if (window_->screenPane != nullptr) window_->screenPane->escCommand(id, lParam);
}

void TerminalReceiver::setAttributes(BYTE background, BYTE foreground) {
  if (window_->screenPane != nullptr) window_->screenPane->setAttributes(background, foreground);
}

void TerminalReceiver::swapAttributes() {
  if (window_->screenPane != nullptr) window_->screenPane->swapAttributes();
}

void TerminalReceiver::setCursorKeys(bool application) {
  window_->applicationCursorKeys = application ? 1 : 0;
}

void TerminalReceiver::answerScreenSize() {
  window_->answerDeviceStatus(RECEIVE_STATUS_SCREEN_SIZE);
}

void TerminalReceiver::startTransfer(ReceiveTransfer transfer) {
  switch (transfer) {
    case ReceiveTransfer::BplusDownload:
      window_->startDownload(CMD_DOWNLOAD_FIRST + kProtocolBplus, nullptr, 1);
      break;
    case ReceiveTransfer::ZmodemDownload:
      window_->startDownload(CMD_DOWNLOAD_FIRST + kProtocolZmodem, nullptr, 1);
      break;
    case ReceiveTransfer::ZmodemUpload:
      window_->startUpload(CMD_UPLOAD_FIRST + kProtocolZmodem, nullptr, 1);
      break;
  }
}

bool TerminalReceiver::transferRunning() { return window_->activity.transfer != 0; }

void TerminalReceiver::macroBytes(const BYTE* bytes, int count) {
  for (int i = 0; i < count && window_->macroEngine != nullptr;) {
    i += window_->macroEngine->receivedChars(bytes + i, count - i);
  }
}

void TerminalReceiver::logBytes(const BYTE* bytes, int count) {
  if (window_->captureLog != nullptr) window_->captureLog->append(bytes, count);
}
