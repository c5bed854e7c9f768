// The terminal window's receive side: applying port settings, the receive
// pump over the receive path, transfer starts and the carrier watch.
#include <algorithm>
#include <cstring>

#include "shell/core_driver.h"
#include "shell/error_box.h"
#include "shell/event_sound.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal/terminal_window.h"
#include "terminal_receiver.h"
#include "terminal_sender.h"
#include "terminal/terminal_observer.h"

namespace {

constexpr DWORD kYieldIntervalMs = 1000;
// The pump looks at the clock after the first byte and then after every
// this many (a clock read costs as much as a few bytes' way to the screen,
// and each read from the core has its own cost).
constexpr int kClockEveryBytes = 256;
constexpr int kDisconnectSound = 2;

// Messages that mean the user is waiting for the window: keys, the mouse
// (menus and clicks) and paint.  A steady stream yields to any of them.
bool userInputWaiting(HWND window) {
  MSG msg;
  return PeekMessage(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) ||
         PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE) ||
         PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
}

DWORD WINAPI tickCount() { return GetTickCount(); }

}  // namespace

DWORD (*TerminalWindow::receiveClock)() = tickCount;

int TerminalWindow::applyPortSettings(const PortSettings* record, int restoreOnFailure) {
  if (settingsGuard) return 1;
  settingsGuard = 1;
  struct Release {
    int32_t& guard;
    ~Release() { guard = 0; }
  } release{settingsGuard};

  const bool lineChanges = record->Baudrate != lineBaud || record->Parity != lineParity ||
                           record->ByteSize != lineByteSize || record->StopBits != lineStopBits ||
                           record->Flow != lineFlow;
  if (lineChanges && Settings.Task.ResetDelay > 0) {
    // The modem's settle time before the line changes.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(Settings.Task.ResetDelay)) Sleep(1);
  }
  if (record->Baudrate != lineBaud) {
    if (!core.SetBaudrate(port, static_cast<DWORD>(record->Baudrate)) &&
        Settings.Startup.BaudrateCheck) {
      showErrorBox(IDS_FAILURE_SET_UP_BAUDRATE);
      if (restoreOnFailure) PostMessage(window(), WM_COMMAND, CMD_RESTORE_PORT_SETTINGS, 0);
      return 0;
    }
    lineBaud = record->Baudrate;
  }
  if (record->Parity != lineParity || record->ByteSize != lineByteSize ||
      record->StopBits != lineStopBits) {
    if (!core.SetSerialStatus(port, record->ByteSize, record->Parity, record->StopBits)) {
      showErrorBox(IDS_FAILURE_SET_UP_SERIAL);
      if (restoreOnFailure) PostMessage(window(), WM_COMMAND, CMD_RESTORE_PORT_SETTINGS, 0);
      return 0;
    }
    lineParity = record->Parity;
    lineByteSize = record->ByteSize;
    lineStopBits = record->StopBits;
  }
  if (screenPane != nullptr) {
    char name[ESCAPE_NAME_SIZE] = "";
    GetEscapeName(name, record->Escape);
    const int32_t fixed = fixedLines();
    const int lines = fixed != 0 ? fixed : screenPane->lastRow();
    if (!core.SetTerminalType(port, name, screenPane->columnCount(), lines)) {
      showErrorBox(IDS_FAILURE_SET_UP_SERIAL);
      return 0;
    }
  }
  if (record->Flow != lineFlow) {
    core.SetFlow(port, record->Flow);
    lineFlow = record->Flow;
  }
  ReceivePath& path = receiver->path;
  path.setCode(record->DBCS, record->SISO, record->RecvCR, record->RecvLF, record->SendCR,
               record->SendLF);
  path.setTerminalType(record->Escape);
  downloadProtocol = record->Download;
  uploadProtocol = record->Upload;
  path.bplusAuto = record->BplusAuto;
  path.zmodemAuto = record->ZmodemAuto;
  localEcho = record->LocalEcho;
  if (sender != nullptr) sender->path.localEcho = localEcho;
  PortSettings& own = Settings.Port[session - 1];
  if (record != &own) own.stringBox = record->stringBox;
  if (Settings.View.StringBox && stringBox != nullptr) stringBox->relayout();
  return 1;
}

void TerminalWindow::pollReceive() {
  if (receiveGuard) return;
  receiveGuard = 1;
  receiveYielded_ = false;
  while (portOpen && !receivePaused && !activity.transfer &&
         (receiver->holding() || core.GetRecvSize(port) != 0)) {
    if (receiveAndDispatch() == 0) break;
  }
  // Bytes held back while a macro computes (it gave way to the message
  // loop) or its debugger pauses it are read once it waits again; the line
  // announces nothing more for bytes it has announced: the timer looks at
  // the line again.
  if (receivePaused || (macroEngine != nullptr && macroEngine->executing())) {
    receiveYielded_ = true;
  }
  if (port != nullptr) {
    const int32_t now = (core.CDCheck(port) != 0 || Settings.Port[session - 1].CDTrue != 0) ? 1 : 0;
    const bool changed = now != carrier;
    carrier = now;
    if (changed && !now && (online || activity.logging)) onCarrierLoss();
  }
  if (terminalObserver != nullptr) terminalObserver->received(this);
  receiveGuard = 0;
}

void TerminalWindow::onCarrierLoss() {
  // A log that runs while the session never went online stops as well
  // (going offline alone would leave it running).
  if (online) {
    goOffline();
  } else {
    stopCaptureLog();
  }
  SendMessage(window(), WM_COMMAND, CMD_RESTORE_PORT_SETTINGS, 0);
  if (Settings.Sound.Connect) playEventSound(kDisconnectSound);
  if (fitted) {
    MoveWindow(window(), savedRect[0], savedRect[1], savedRect[2], savedRect[3], TRUE);
    fitted = 0;
    if (backlogPane != nullptr) backlogPane->restorePaneSize();
  }
  // A dialler with entries left goes on with the next one.
  if (dialerWindow != nullptr) dialerWindow->nextEntry();
}

// Until the transfer window comes, a transfer's start is only noted.
void TerminalWindow::startTransfer(UINT command) {
  lastTransfer_ = command;
  if (screenPane != nullptr) screenPane->flushScreen();
}

int TerminalWindow::receiveAndDispatch() {
  ReceivePath& path = receiver->path;
  path.escapeCut = Settings.Startup.EscapeCut;
  path.logTap = activity.logging && captureLog != nullptr ? 1 : 0;
  DWORD deadline = receiveClock() + kYieldIntervalMs;
  bool read = false;
  int sinceClock = kClockEveryBytes - 1;
  BYTE block[kClockEveryBytes];
  while (portOpen && !receivePaused && !activity.transfer &&
         !(macroEngine != nullptr && macroEngine->executing())) {
    // RecvChr fills the core's buffer of a serial line; the rest of the
    // bytes up to the next look at the clock come from that buffer.  A
    // transfer that a detector starts reads the bytes after its start
    // request from the line: while one may start, a byte at a time.  Bytes
    // a finished transfer read from the line and left come first.
    const bool armed = path.bplusAuto || path.zmodemAuto;
    const int room = armed ? 1 : kClockEveryBytes - sinceClock;
    int got = 0;
    if (receiver->holding()) {
      got = static_cast<int>(receiver->takeHeld(block, static_cast<size_t>(room)));
    } else {
      if (!core.RecvChr(port, block)) break;
      got = 1;
      if (room > 1) got += std::max(0, core.RecvBlock(port, block + 1, room - 1));
    }
    read = true;
    path.receive(block, static_cast<size_t>(got));
    sinceClock += got;
    if (sinceClock < kClockEveryBytes) continue;
    sinceClock = 0;
    const DWORD now = receiveClock();
    if (static_cast<LONG>(now - deadline) >= 0) {
      deadline = now + kYieldIntervalMs;
      if (userInputWaiting(window())) {
        path.flush();
        if (screenPane != nullptr) screenPane->flushScreen();
        receiveYielded_ = true;
        return 0;
      }
      // Rates, lamps and clock once a second while bytes keep coming.
      if (smartIconBar != nullptr) smartIconBar->tick();
    }
  }
  path.flush();
  if (screenPane != nullptr) screenPane->flushScreen();
  return read ? 1 : 0;
}
