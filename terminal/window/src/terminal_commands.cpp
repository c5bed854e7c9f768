// The terminal window's commands: layout requests of its panes, the escape
// decoder's results, the core's notices and the requests of the receive
// and send paths.  Commands whose panes or services come with later work
// are ignored (0), as unknown ids are.
#include <cstdio>

#include "shell/core_driver.h"
#include "shell/routing.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal/services.h"
#include "terminal/terminal_window.h"
#include "terminal_receiver.h"
#include "terminal_sender.h"

// Runs the commands that reach the terminal window, in a chain: escape results, key ids, user and
// session commands, the sender's own commands, then one switch. The first handler that takes an id
// ends the chain, so the order of the tests decides who sees it. The switch works on state the
// whole window shares: the reserves, the panes, the port and the focus child, and a missing pane
// or port usually makes a command do nothing. Per-session arrays, such as these flags for port
// settings still to be applied, are indexed with session - 1.
int portApplyPending[kSessionCount];

// The control handle is only a carrier for the command's lParam: callers cast a number or pointer
// to HWND and it is cast back here. The result is the command's answer, 0 when there is none.
LRESULT TerminalWindow::onCommand(WPARAM, WPARAM id, UINT, HWND control) {
  const UINT command = LOWORD(id);
  const LPARAM lParam = reinterpret_cast<LPARAM>(control);
  if (command >= ESC_FIRST && command <= ESC_LAST) return answerEscape(command, lParam);
  if (command >= static_cast<UINT>(KEY_FIRST) && command < KEY_FIRST + KEY_COUNT)
    return runKey(command);
  // Both handlers report separately whether they took the command and what it answers, so an
  // answer of 0 still ends the chain.
  if (LRESULT result = 0; runUserCommand(command, lParam, &result)) return result;
  if (LRESULT result = 0; runSessionCommand(command, lParam, &result)) return result;
  if (sender != nullptr) {
    LRESULT result = 0;
    if (sender->path.onCommand(command, lParam, &result)) {
      // The delay is kept here and in the send path. The path may have changed its copy while
      // running the command, so it is copied back before returning.
      crDelay = sender->path.crDelay;
      return result;
    }
  }
  switch (command) {
    case CMD_GET_TERMINAL_RECT:
    case CMD_RESERVE_TOP:
    case CMD_RESERVE_BOTTOM:
    case CMD_RELEASE_BOTTOM:
    case CMD_SET_FOCUS_CHILD:
      return answerLayout(command, lParam);
    case CMD_QUERY_CLICK_TAKEN:
      return clickTaken;
    case CMD_CLEAR_CLICK_TAKEN:
      clickTaken = 0;
      return 0;
    case CORE_RX_READY:
      if (portOpen && !activity.transfer) pollReceive();
      return 0;
    case CORE_TAPI_WAIT:
      // Only the outermost wait pumps a message. If that message leads to another wait, the raised
      // counter stops it from pumping again, and so does the wait for an editor, which raises the
      // same counter.
      if (pumpNesting == 0) {
        ++pumpNesting;
        pumpMessage();
        --pumpNesting;
      }
      return 0;
    case CMD_BRING_TO_TOP:
      BringWindowToTop(window());
      return 0;
    case CMD_CLOSE:
      // Posted, not sent, so this command returns before the window begins to close.
      PostMessage(window(), WM_CLOSE, 0, 0);
      return 0;
    case CMD_RESTORE_PORT_SETTINGS: {
      PortSettings& own = Settings.Port[session - 1];
      // The string box and the delay, in both its copies, are put back before the record is
      // applied to the port.
      own.stringBox = Settings.SavedStringBox[session - 1];
      crDelay = own.SendDelay;
      if (sender != nullptr) sender->path.crDelay = crDelay;
      return applyPortSettings(&own, 0);
    }
    case CMD_APPLY_ENTRY_SETTINGS:
      if (lParam == 0) return 0;
      return applyPortSettings(reinterpret_cast<const PortSettings*>(lParam), 1);
    case CMD_APPLY_PORT_SETTINGS:
      // Only the pending flag: the record's flag for the save at exit stays.
      if (portApplyPending[session - 1] && applyPortSettings(&Settings.Port[session - 1], 0)) {
        portApplyPending[session - 1] = 0;
      }
      return 0;
    case CMD_SET_ENTRY_CONVERSION: {
      if (lParam == 0) return 0;
      const auto* r = reinterpret_cast<const PortSettings*>(lParam);
      // Only the receive path's conversion and terminal type change; neither the port nor the
      // stored settings are touched.
      receiver->path.setCode(r->DBCS, r->SISO, r->RecvCR, r->RecvLF, r->SendCR, r->SendLF);
      receiver->path.setTerminalType(r->Escape);
      return 0;
    }
    case CMD_SEND_BREAK:
    case CMD_POPUP_SEND_BREAK:
      if (command == CMD_POPUP_SEND_BREAK) clickTaken = 0;
      if (port != nullptr) core.SendBreak(port);
      return 0;
    case CMD_HANG_UP:
      if (port != nullptr) core.OffSerialLine(port);
      return 0;
    case CMD_RESET_PORT:
      if (port != nullptr) core.ResetSerial(port);
      return 0;
    case CMD_QUERY_CARRIER:
      if (port == nullptr) return 0;
      // CDTrue is or-ed in, so a nonzero setting reports a carrier whatever the line says: a check
      // of 0 with CDTrue 1 answers 1.
      return LOWORD(core.CDCheck(port) | Settings.Port[session - 1].CDTrue);
    case CMD_QUERY_DSR:
      return port != nullptr ? LOWORD(core.DRCheck(port)) : 0;
    case CMD_SHOW_TEXT:
    case CMD_SHOW_KEY_CHARS: {
      if (screenPane == nullptr) return 0;
      // For key characters lParam holds the text itself, low byte first: 0x4241 shows "AB". The
      // third byte ends the string, and a zero second byte leaves one character.
      BYTE chars[3] = {static_cast<BYTE>(lParam), static_cast<BYTE>(lParam >> 8), 0};
      const BYTE* text = command == CMD_SHOW_TEXT ? reinterpret_cast<const BYTE*>(lParam) : chars;
      if (text == nullptr) return 0;
      receiver->path.show(text);
      if (command == CMD_SHOW_TEXT) screenPane->flushScreen();
      return 0;
    }
    case CMD_SCREEN_FLUSH:
      if (screenPane != nullptr) screenPane->flushScreen();
      return 0;
    case CMD_DISPLAY_ON:
      if (screenPane != nullptr) screenPane->displayOn();
      return 0;
    case CMD_DISPLAY_OFF:
      if (screenPane != nullptr) screenPane->displayOff();
      return 0;
    case CMD_GET_CURSOR_COLUMN:
    case CMD_GET_CURSOR_ROW:
      // Without a pane nothing is written, so the caller's variable keeps the value it had.
      if (screenPane != nullptr && lParam != 0) {
        *reinterpret_cast<int32_t*>(lParam) = command == CMD_GET_CURSOR_COLUMN
                                                  ? screenPane->model().column()
                                                  : screenPane->model().row();
      }
      return 0;
    case CMD_SET_FOCUS:
      SetFocus(window());
      return 0;
    case CMD_SWAP_SESSION_VALUE: {
      const int32_t previous = spareValue;
      spareValue = static_cast<int32_t>(lParam);
      return previous;
    }
    default:
      // The ids from CMD_SESSION_FIRST count from 0 and sessions from 1: CMD_SESSION_FIRST + 2
      // reaches session 3.
      if (command >= CMD_SESSION_FIRST && command < CMD_SESSION_FIRST + kSessionCount) {
        // The session's window to the front, created when it has none.
        sendToPortWindow(static_cast<int>(command - CMD_SESSION_FIRST) + 1, CMD_BRING_TO_TOP, 0, 1);
      }
      return 0;
  }
}

LRESULT TerminalWindow::answerLayout(UINT id, LPARAM lParam) {
  switch (id) {
    case CMD_GET_TERMINAL_RECT: {
      if (lParam == 0) return 0;
      RECT client{};
      GetClientRect(window(), &client);
      auto* out = reinterpret_cast<RECT*>(lParam);
      out->left = 0;
      out->top = topReserve;
      out->right = client.right;
      // A client height of 400 with reserves of 30 and 20 gives rows 30 to 380. At a height of 40
      // the bottom would be 20, above the top, so it becomes 31 and the height stays positive.
      out->bottom = client.bottom - bottomReserve;
      if (out->bottom < topReserve) out->bottom = topReserve + 1;
      return 0;
    }
    case CMD_RESERVE_TOP:
      // Reserves add up over the requests: 30 and then 20 leave the panes starting at 50.
      topReserve += LOWORD(lParam);
      if (screenPane != nullptr) screenPane->relayoutScreen();
      if (backlogPane != nullptr) backlogPane->relayoutPane();
      return 0;
    case CMD_RESERVE_BOTTOM:
    case CMD_RELEASE_BOTTOM:
      // A release must name the amount that was reserved, since just the sum is kept: reserving 24
      // and releasing 24 returns to the earlier value.
      bottomReserve +=
          id == CMD_RESERVE_BOTTOM ? LOWORD(lParam) : -static_cast<int>(LOWORD(lParam));
      if (screenPane != nullptr) screenPane->relayoutScreen();
      if (backlogPane != nullptr) backlogPane->relayoutPane();
      if (lineEditorWindow != nullptr) lineEditorWindow->redock();
      if (cancelSelector != nullptr) cancelSelector->relayout();
      return 0;
    case CMD_SET_FOCUS_CHILD: {
      HWND previous = focusChild;
      HWND child = reinterpret_cast<HWND>(lParam);
      if (previous != child) {
        // Sent, so the old child has dealt with losing the focus before focusChild names the new
        // one.
        if (previous != nullptr) SendMessage(previous, WM_COMMAND, CMD_FOCUS_LOST, 0);
        focusChild = child;
        SetFocus(window());
      }
      // SetFocus runs message handlers before it returns, and they may change focusChild; the
      // requested child is set again so that it wins.
      focusChild = child;
      return reinterpret_cast<LRESULT>(previous);
    }
    default:
      return 0;
  }
}

void TerminalWindow::layoutChildren() {
  if (stringBox != nullptr) stringBox->relayout();
  if (screenPane != nullptr) screenPane->relayoutScreen();
  if (backlogPane != nullptr) backlogPane->relayoutPane();
  if (smartIconBar != nullptr) smartIconBar->fitToTerminal();
  if (lineEditorWindow != nullptr) lineEditorWindow->redock();
  if (cancelSelector != nullptr) cancelSelector->relayout();
}

LRESULT TerminalWindow::answerEscape(UINT id, LPARAM lParam) {
  return receiver->path.escapeCommand(id, lParam);
}

// The status request 6 is answered with the screen's size, not the
// cursor position (hosts use it to learn the window size).
void TerminalWindow::answerDeviceStatus(LPARAM lParam) {
  if (LOWORD(lParam) != 6 || screenPane == nullptr) return;
  char answer[32];
  const int32_t fixed = fixedLines();
  // Both sources are one below the row count: a lastRow of 23 reports 24 rows. A nonzero fixed
  // line count takes precedence over the pane.
  const int rows = fixed != 0 ? fixed + 1 : screenPane->lastRow() + 1;
  // 24 rows and 80 columns are sent as ESC [24;80R.
  std::snprintf(answer, sizeof answer, "\033[%d;%dR", rows, screenPane->columnCount());
  for (const char* p = answer; *p != '\0'; ++p) sendChar(static_cast<BYTE>(*p));
}

void TerminalWindow::sendChar(BYTE c) {
  if (sender == nullptr) return;
  sender->path.sendChar(c);
  // Echoed bytes are drawn with the character that made them.
  if (sender->path.localEcho && screenPane != nullptr) screenPane->flushScreen();
}

// Uses the send path's typing entry, unlike sendChar, which the status answer uses for bytes meant
// for the host.
void TerminalWindow::typeChar(BYTE c) {
  if (sender == nullptr) return;
  sender->path.typeChar(c);
  if (sender->path.localEcho && screenPane != nullptr) screenPane->flushScreen();
}

void TerminalWindow::flushSendQueue() {
  if (sender != nullptr) sender->path.flushSendQueue();
}

// The pointer refers into the pane, so it must not be kept beyond the pane's life.
const ScreenPane* TerminalWindow::screenModel() const {
  return screenPane != nullptr ? &screenPane->model() : nullptr;
}

HWND TerminalWindow::screenWindow() const {
  return screenPane != nullptr ? screenPane->hwnd() : nullptr;
}
