// The terminal window's side of its receive path.
#include "terminal_receiver.h"

#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal/terminal_window.h"

void TerminalReceiver::showBytes(const BYTE* bytes, int count) {
  if (ScreenPaneWindow* pane = window_->screenPane) pane->putChars(bytes, count);
  // The dialler reads the modem's answers; it may end at any of them.
  for (int k = 0; k < count && window_->dialerWindow != nullptr; ++k) {
    window_->dialerWindow->putChar(bytes[k]);
  }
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

// The macro interpreter comes with later work: the tap stays off.
void TerminalReceiver::macroBytes(const BYTE*, int) {}
