// The receive path: applying port settings, the receive pump, the
// auto-start detectors and the carrier watch.
#include <cstring>

#include "shell/core_driver.h"
#include "shell/error_box.h"
#include "shell/event_sound.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal/terminal_window.h"
#include "terminal_sender.h"
#include "terminal_test_hooks.h"

namespace {

// Configures a session's line and moves its received bytes to the screen. applyPortSettings() sets
// up the port, converter, escape decoder and detector switches that the pump relies on.
// pollReceive() calls receiveAndDispatch() until the port is empty, receiving is paused, a
// transfer starts or the user needs the window, and then checks the carrier. Released bytes pass
// the two auto-start detectors before they reach the pane. settingsGuard and receiveGuard turn
// away nested calls.
constexpr BYTE kLf = 0x0A;
constexpr BYTE kCr = 0x0D;
constexpr BYTE kEnq = 0x05;
constexpr BYTE kCan = 0x18;
constexpr DWORD kYieldIntervalMs = 1000;
constexpr int kDisconnectSound = 2;

// Messages that mean the user is waiting for the window: keys, the mouse
// (menus and clicks) and paint.  A steady stream yields to any of them.
bool userInputWaiting(HWND window) {
  MSG msg;
  // PM_NOREMOVE leaves the message for the normal loop. Keys count for this window only, mouse and
  // paint messages for any window of the thread.
  return PeekMessage(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) ||
         PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE) ||
         PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
}

DWORD WINAPI tickCount() { return GetTickCount(); }

}  // namespace

// receiveAndDispatch() reads the time through this pointer alone, so its yield interval can be run
// from another clock.
DWORD (*TerminalWindow::receiveClock)() = tickCount;

// Sends the core only what differs from the line* fields, which hold the values last put in force.
// A failure returns 0 at once: earlier steps stay in effect and later ones are not reached. A
// nested call returns 1 without applying anything.
int TerminalWindow::applyPortSettings(const PortSettings* record, int restoreOnFailure) {
  if (settingsGuard) return 1;
  settingsGuard = 1;
  struct Release {
    int32_t& guard;
    ~Release() { guard = 0; }
  } release{settingsGuard};

  const bool lineChanges = record->Baudrate != lineBaud || record->Parity != lineParity ||
                           record->ByteSize != lineByteSize ||
                           record->StopBits != lineStopBits || record->Flow != lineFlow;
  if (lineChanges && Settings.Task.ResetDelay > 0) {
    // The modem's settle time before the line changes.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(Settings.Task.ResetDelay)) Sleep(1);
  }
  if (record->Baudrate != lineBaud) {
    // With BaudrateCheck off a refused rate is not an error: the code goes on and records the rate
    // as current.
    if (!core.SetBaudrate(port, static_cast<DWORD>(record->Baudrate)) &&
        Settings.Startup.BaudrateCheck) {
      showErrorBox(IDS_FAILURE_SET_UP_BAUDRATE);
      // Posted rather than sent, so the restore runs after settingsGuard is released; a nested
      // call would be turned away by it.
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
    // Recorded only after the core accepted them, so a refused setting still counts as a change
    // next time.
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
  if (codeConvState != nullptr) {
    SetDBCSCode(codeConvState, record->DBCS, record->SISO, record->RecvCR, record->RecvLF,
                record->SendCR, record->SendLF);
  }
  InitESC(&escapeState, record->Escape);
  downloadProtocol = record->Download;
  uploadProtocol = record->Upload;
  bplusAuto = record->BplusAuto;
  zmodemAuto = record->ZmodemAuto;
  localEcho = record->LocalEcho;
  if (sender != nullptr) sender->path.localEcho = localEcho;
  // Sessions count from 1, the settings array from 0.
  PortSettings& own = Settings.Port[session - 1];
  if (record != &own) own.stringBox = record->stringBox;
  return 1;
}

void TerminalWindow::pollReceive() {
  if (receiveGuard) return;
  receiveGuard = 1;
  receiveYielded_ = false;
  // A return of 0 ends the loop even if bytes still wait; they stay in the core for a later poll.
  while (portOpen && !receivePaused && !activity.transfer && core.GetRecvSize(port) != 0) {
    if (receiveAndDispatch() == 0) break;
  }
  if (port != nullptr) {
    const int32_t now =
        (core.CDCheck(port) != 0 || Settings.Port[session - 1].CDTrue != 0) ? 1 : 0;
    // Only a change counts: going from 1 to 0 reports the loss once, and the next poll, 0 to 0,
    // does nothing. CDTrue holds the value at 1.
    const bool changed = now != carrier;
    carrier = now;
    if (changed && !now && (online || activity.logging)) onCarrierLoss();
  }
  testHookReceived(this);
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
  // Sent, not posted, so the restore has been handled before the sound and the window move.
  SendMessage(window(), WM_COMMAND, CMD_RESTORE_PORT_SETTINGS, 0);
  if (Settings.Sound.Connect) playEventSound(kDisconnectSound);
  if (fitted) {
    MoveWindow(window(), savedRect[0], savedRect[1], savedRect[2], savedRect[3], TRUE);
    fitted = 0;
  }
}

// Until the transfer window comes, a transfer's start is only noted.
void TerminalWindow::startTransfer(UINT command) {
  lastTransfer_ = command;
  if (screenPane != nullptr) screenPane->flushScreen();
}

// Looks for ENQ directly after LF: LF ENQ starts the download, LF 'A' ENQ does not. A return of 0
// passes the byte on.
int TerminalWindow::bplusAutoStart(BYTE d) {
  if (d == kLf) {
    bplusAfterLf = 1;
    return 0;
  }
  if (d == kEnq && bplusAfterLf) {
    if (!bplusAuto) return 0;
    bplusAfterLf = 0;
    startDownload(CMD_DOWNLOAD_FIRST + kProtocolBplus, nullptr, 1);
    return 1;
  }
  bplusAfterLf = 0;
  return 0;
}

int TerminalWindow::zmodemAutoStart(BYTE d) {
  if (!zmodemAuto) return 0;
  const int state = zmodemState;
  // Cleared first, so a byte that does not fit the sequence drops the match. CR * * CAN B 0 walks
  // the state from 1 to 6; a final '0' then starts a download and '1' an upload.
  zmodemState = 0;
  if ((d == kCr || d == kLf) && state <= 1) {
    zmodemState = 1;
  } else if (d == '*' && (state == 1 || state == 2)) {
    zmodemState = state + 1;
  } else if (d == kCan && state == 3) {
    zmodemState = 4;
  } else if (d == 'B' && state == 4) {
    zmodemState = 5;
  } else if (d == '0' && state == 5) {
    zmodemState = 6;
  } else if (state == 6 && (d == '0' || d == '1')) {
    if (screenPane != nullptr) screenPane->flushScreen();
    if (d == '0') {
      startDownload(CMD_DOWNLOAD_FIRST + kProtocolZmodem, nullptr, 1);
    } else {
      startUpload(CMD_UPLOAD_FIRST + kProtocolZmodem, nullptr, 1);
    }
    return 1;
  }
  return 0;
}

// One byte the decoder released for display.
void TerminalWindow::dispatchReleased(BYTE d, bool* stop) {
  // The byte that completes a match is not shown, though the ones before it already were. When the
  // first detector fires, the second does not see the byte.
  if (bplusAutoStart(d) || zmodemAutoStart(d)) {
    *stop = true;
    return;
  }
  if (screenPane != nullptr) screenPane->putChar(d);
}

int TerminalWindow::receiveAndDispatch() {
  DWORD deadline = receiveClock() + kYieldIntervalMs;
  int count = 0;
  BYTE r;
  while (portOpen && !receivePaused && !activity.transfer && core.RecvChr(port, &r)) {
    ++count;
    if (DecodeChar(r, codeConvState)) {
      for (DWORD n = codeConvState->decCount; n != 0; --n) {
        BYTE c;
        if (DecodeCharBack(&c, codeConvState) == 0) break;
        // Once a transfer runs, the converter's remaining bytes are still taken out but dropped.
        if (activity.transfer) continue;
        const BYTE entry = receiveTranslation[c];
        // A zero entry leaves the byte as it is, so the decoder still sees control bytes that the
        // second lookup below would drop.
        if (!Settings.Startup.EscapeCut && entry != 0) c = entry;
        if (CheckESC(&escapeState, c, window()) == 0) continue;
        bool stop = false;
        for (int m = escapeState.count; m > 0; --m) {
          BYTE d;
          if (GetStringESC(&escapeState, &d) == 0) break;
          // After a detection the rest of this byte's output is not shown,
          // but it is taken from the decoder all the same.
          if (stop || activity.transfer) continue;
          const BYTE shown = receiveTranslation[d];
          if (shown == 0) continue;
          dispatchReleased(shown, &stop);
        }
      }
    }
    const DWORD now = receiveClock();
    // The signed difference survives the tick counter's wrap: deadline 0x10 and now 0xFFFFFFF0
    // give -32, which is not yet due.
    if (static_cast<LONG>(now - deadline) >= 0) {
      deadline = now + kYieldIntervalMs;
      if (userInputWaiting(window())) {
        if (screenPane != nullptr) screenPane->flushScreen();
        receiveYielded_ = true;
        return 0;
      }
    }
  }
  if (screenPane != nullptr) screenPane->flushScreen();
  // 0 when no byte was read, so pollReceive() cannot spin on a port that reports bytes but yields
  // none.
  return count > 0 ? 1 : 0;
}
