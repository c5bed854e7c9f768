// The terminal window's side of its receive path.
#include "terminal_receiver.h"

#include <array>

#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal/panes.h"
#include "terminal/services.h"
#include "terminal/terminal_window.h"

namespace {

// The dialler acts at the end of a modem's line.
constexpr BYTE kModemLineEnd = 0x0D;

constexpr std::array<BYTE, 256> lineEndWatch() {
  std::array<BYTE, 256> table{};
  table[kModemLineEnd] = 1;
  return table;
}
constexpr std::array<BYTE, 256> kDialerWatch = lineEndWatch();

}  // namespace

// Each byte goes to the screen, the file-name catcher, the backlog, the
// dialler and the login scripts, in that order, before the next byte.  A
// byte that may make a consumer act ends the path's batch, so the bytes
// before it reach each consumer as runs: one consumer after the other
// sees them as it would one by one.  While a dialler reads the modem the
// runs end at each watched byte here too; otherwise the scripts are
// matched byte by byte (the file-name catcher beside them) and the screen,
// the backlog and the dialler are given the bytes up to one that made a
// script ready before it sends.
void TerminalReceiver::showBytes(const BYTE* bytes, int count) {
  if (window_->dialerWindow != nullptr) {
    const BYTE* watch = shownWatch();
    int shown = 0;
    for (int k = 0; k < count; ++k) {
      if (!watch[bytes[k]]) continue;
      showRun(bytes + shown, k + 1 - shown);
      shown = k + 1;
      watch = shownWatch();
    }
    showRun(bytes + shown, count - shown);
    return;
  }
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

void TerminalReceiver::showRun(const BYTE* bytes, int count) {
  if (count <= 0) return;
  if (ScreenPaneWindow* pane = window_->screenPane) pane->putChars(bytes, count);
  for (int k = 0; k < count; ++k) window_->feedRecentName(bytes[k]);
  if (BacklogPane* backlog = window_->backlogPane) backlog->putBytes(bytes, count);
  for (int k = 0; k < count && window_->dialerWindow != nullptr; ++k) {
    window_->dialerWindow->putChar(bytes[k]);
  }
  for (int k = 0; k < count; ++k) window_->matchScripts(bytes[k]);
  if (window_->scriptsReady()) window_->runScripts();
}

void TerminalReceiver::showOnScreen(const BYTE* bytes, int count) {
  if (count <= 0) return;
  if (ScreenPaneWindow* pane = window_->screenPane) pane->putChars(bytes, count);
  if (BacklogPane* backlog = window_->backlogPane) backlog->putBytes(bytes, count);
  // A dialler opened by a script's reply reads the bytes after it.
  for (int k = 0; k < count && window_->dialerWindow != nullptr; ++k) {
    window_->dialerWindow->putChar(bytes[k]);
  }
}

const BYTE* TerminalReceiver::shownWatch() {
  const BYTE* scripts = window_->scriptWatch();
  if (window_->dialerWindow == nullptr) return scripts;
  return scripts == receiveWatchNone ? kDialerWatch.data() : receiveWatchEvery;
}

const BYTE* TerminalReceiver::macroWatch() {
  MacroEngine* engine = window_->macroEngine;
  if (engine == nullptr) return receiveWatchNone;
  const BYTE* waking = engine->wakingBytes();
  return waking != nullptr ? waking : receiveWatchEvery;
}

bool TerminalReceiver::macroTakesBytes() {
  MacroEngine* engine = window_->macroEngine;
  return engine != nullptr && engine->takesBytes();
}

int TerminalReceiver::macroTakeQuiet(const BYTE* bytes, int count) {
  MacroEngine* engine = window_->macroEngine;
  return engine != nullptr ? engine->takeQuietBytes(bytes, count) : count;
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
