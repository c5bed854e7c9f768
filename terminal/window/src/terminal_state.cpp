// Session state of the terminal window: going online and offline, starting
// a dial and a transfer, the activities that run in the session and how
// the user cancels one of them.
#include <ctime>

#include "records/net_entry.h"
#include "shell/core_driver.h"
#include "shell/event_sound.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/activity.h"
#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal/terminal_window.h"
#include "terminal/receive_path.h"
#include "terminal_sender.h"

// Moves a terminal window between online and offline, and starts, tracks and cancels what runs in
// it. Panes and services are reached through these two globals, whose members are tested for null
// before use. Starting or ending a dial or transfer sets a field of activity and calls
// refreshActivity, which updates the cancel selector and the icon bar. activityBits builds the
// running set partly from those fields and partly from the live objects; chooseCancel turns the
// set into a direct cancel, a popup or a selector, and cancelActivity does the stopping.
PaneMakers paneMakers;
TerminalServices terminalServices;

// The order of the rows is the order of the popup's items, since cancelMenu walks the table and
// adds a line for each set bit.
const CancelEntry cancelEntries[kCancelEntryCount] = {
    {ACTIVITY_LOGIN, CMD_POPUP_CANCEL_LOGIN, IDS_CANCEL_LOGIN},
    {ACTIVITY_BACKLOG, CMD_POPUP_CANCEL_BACKLOG, IDS_CANCEL_BACKLOG},
    {ACTIVITY_MACRO, CMD_POPUP_CANCEL_MACRO, IDS_CANCEL_MACRO},
    {ACTIVITY_DIAL, CMD_POPUP_CANCEL_DIAL, IDS_CANCEL_DIAL},
    {ACTIVITY_TRANSFER, CMD_POPUP_CANCEL_TRANSFER, IDS_CANCEL_TRANSFER},
    {ACTIVITY_TEXT_SEND, CMD_POPUP_CANCEL_TEXT_SEND, IDS_CANCEL_TEXT_SEND},
};

namespace {

constexpr int kConnectSound = 1;
// The menu-bar items a transfer greys: by position.
constexpr UINT kTransferMenuItems[] = {2, 3};

}  // namespace

void TerminalWindow::goOnline() {
  if (online) return;
  fitWindowToEntry();
  // The carrier counts as present when the driver reports it or when the port's CDTrue setting is
  // nonzero. Sessions count from 1 and Settings.Port from 0.
  carrier = port != nullptr && (core.CDCheck(port) != 0 || Settings.Port[session - 1].CDTrue != 0)
                ? 1
                : 0;
  connectTime = static_cast<int32_t>(std::time(nullptr));
  online = 1;
  if (smartIconBar != nullptr) smartIconBar->startConnectionClock();
  if (Settings.Sound.Connect) playEventSound(kConnectSound);
  const NetEntry* entry = sessionRecord();
  const bool autoLogin = entry != nullptr && entry->AutoLogin[0] != '\0';
  if (autoLogin) {
    activity.autoLogin = 1;
    refreshActivity();
  }
  if (loginScripts != nullptr) {
    // The entry's script must be in the list before runScripts is called; without one, runScripts
    // is still called for what the list already holds.
    if (autoLogin) loginScripts->addScript(entry->AutoLogin, true);
    loginScripts->runScripts();
  }
}

void TerminalWindow::goOffline() {
  if (!online) return;
  // Cleared before the rest, so a call that comes back here during the teardown returns at once
  // and the access log is written once per connection.
  online = 0;
  activity.autoLogin = 0;
  refreshActivity();
  stopCaptureLog();
  refreshActivity();
  if (loginScripts != nullptr) loginScripts->clearScripts();
  if (terminalServices.records != nullptr) {
    terminalServices.records->writeAccessLog(session - 1);
    const NetEntry* entry = sessionRecord();
    if (entry != nullptr && entry->id >= 0) {
      terminalServices.records->recordLastAccess(entry->id);
    }
  }
  if (smartIconBar != nullptr) smartIconBar->stopConnectionClock();
  // Sessions above the serial ports use the network slots, counted from 0: with serialPortCount 4,
  // session 5 frees slot 0.
  if (session > serialPortCount && session <= kSessionCount) {
    networkSlots[session - serialPortCount - 1].busy = 0;
  }
  applicationCursorKeys = 0;
  if (screenPane != nullptr) screenPane->resetAttributes();
  // The next call starts with the decoder's colours and character sets too.
  receivePath().setTerminalType(receivePath().escapeState().terminalType);
  if (port != nullptr) core.ResetTerminal(port, session);
}

// The capture log is written out and stopped; its mark goes.
void TerminalWindow::stopCaptureLog() {
  if (captureLog != nullptr) captureLog->stop();
  activity.logging = 0;
  logFill = 0;
  receivePath().logTap = 0;
}

// Ends the present connection and any running dial before the new dialer pane is made. It returns
// 1 once the pane exists; on 0 from a failed maker the old connection is already gone, while a
// null request changes nothing.
int TerminalWindow::dialEntry(DialRequest* request) {
  if (request == nullptr) return 0;
  goOffline();
  // goOffline returns early when the window is already offline, so the scripts have to be cleared
  // here for that case.
  if (loginScripts != nullptr) loginScripts->clearScripts();
  if (DialerPane* running = dialerWindow) {
    // The field is emptied before abort, so code that runs during the abort no longer finds this
    // dialer as the current one.
    dialerWindow = nullptr;
    running->abort();
    activity.dialling = 0;
    refreshActivity();
    SendMessage(window(), WM_COMMAND, CMD_RESTORE_PORT_SETTINGS, 0);
  }
  DialerPane* made = paneMakers.dialer != nullptr ? paneMakers.dialer(this, request) : nullptr;
  if (made == nullptr) return 0;
  dialerWindow = made;
  activity.dialling = 1;
  refreshActivity();
  return 1;
}

int TerminalWindow::startDownload(UINT command, LPCSTR fileName, int autoStart) {
  return runTransfer(true, command, fileName, autoStart);
}

int TerminalWindow::startUpload(UINT command, LPCSTR fileName, int autoStart) {
  return runTransfer(false, command, fileName, autoStart);
}

// Returns the protocol call's result, and 0 also for a command outside the range, a transfer
// already running or no transfer window. The protocol number is the distance from the first
// command of the range, so the second download command gives protocol 1. The state set before the
// call is undone after it, so no return may be added between the two.
int TerminalWindow::runTransfer(bool download, UINT command, LPCSTR fileName, int autoStart) {
  const UINT first = download ? CMD_DOWNLOAD_FIRST : CMD_UPLOAD_FIRST;
  const UINT count = download ? kDownloadProtocols : kUploadProtocols;
  if (command < first || command >= first + count) return 0;
  // One transfer at a time: the port belongs to the running one.
  if (transferWindow != nullptr || activity.transfer) return 0;
  // With no maker set, the command goes to startTransfer instead and none of the transfer state
  // below is touched.
  if (paneMakers.transferWindow == nullptr) {
    startTransfer(command);
    return 0;
  }
  if (screenPane != nullptr) screenPane->flushScreen();
  TransferWindow* made = paneMakers.transferWindow(this, &pumpNesting);
  if (made == nullptr) return 0;
  transferWindow = made;
  const UINT button = download ? CMD_DOWNLOAD : CMD_UPLOAD;
  activity.transfer = 1;
  HMENU menu = GetMenu(window());
  for (UINT item : kTransferMenuItems) {
    EnableMenuItem(menu, item, MF_BYPOSITION | MF_GRAYED | MF_DISABLED);
  }
  DrawMenuBar(window());
  if (smartIconBar != nullptr) smartIconBar->iconNotice(CMD_ICON_DOWN, button);
  refreshActivity();
  const int protocol = static_cast<int>(command - first);
  const int result = download ? made->download(protocol, fileName, autoStart)
                              : made->upload(protocol, fileName, autoStart);
  activity.transfer = 0;
  if (smartIconBar != nullptr) smartIconBar->iconNotice(CMD_ICON_UP, button);
  refreshActivity();
  transferWindow = nullptr;
  // Fetched again, so that the items enabled are those of the menu the window has now.
  menu = GetMenu(window());
  for (UINT item : kTransferMenuItems) EnableMenuItem(menu, item, MF_BYPOSITION | MF_ENABLED);
  DrawMenuBar(window());
  if (closeAfterTransfer_) {
    // The flag is dropped first, so one request closes once. WM_CLOSE is posted, not sent, which
    // lets this function return its result before the window handles the close.
    closeAfterTransfer_ = false;
    PostMessage(window(), WM_CLOSE, 0, 0);
  }
  return result;
}

uint16_t TerminalWindow::activityBits(int* count) {
  uint16_t bits = 0;
  if (macroEngine != nullptr && macroEngine->isRunning()) bits |= ACTIVITY_MACRO;
  if (dialerWindow != nullptr) bits |= ACTIVITY_DIAL;
  if (backlogPane != nullptr && backlogPane->isShown()) bits |= ACTIVITY_BACKLOG;
  if (activity.transfer) bits |= ACTIVITY_TRANSFER;
  if (loginScripts != nullptr && loginScripts->loginScriptActive()) bits |= ACTIVITY_LOGIN;
  if (sender != nullptr && sender->path.textSending != 0) {
    bits |= ACTIVITY_TEXT_SEND;
  }
  if (count != nullptr) {
    int n = 0;
    // Each round clears the lowest set bit, so the rounds count the activities: binary 10100
    // becomes 10000, then 0, and n is 2.
    for (uint16_t b = bits; b != 0; b &= static_cast<uint16_t>(b - 1)) ++n;
    *count = n;
  }
  return bits;
}

void TerminalWindow::refreshActivity() {
  if (cancelSelector != nullptr) {
    int count = 0;
    activityBits(&count);
    if (count == 0) {
      CancelSelector* selector = cancelSelector;
      // Emptied before close, so a refresh that arrives while the selector is closing does not
      // close it a second time.
      cancelSelector = nullptr;
      selector->close();
    } else {
      cancelSelector->relayout();
    }
  }
  if (smartIconBar != nullptr) smartIconBar->drawActivity();
}

// Returns 0 when a selector is already open, nothing is running or no selector could be made.
// Callers use that 0 to give the key or click its other meaning: CMD_ESCAPE types the character,
// the right button opens the terminal popup.
int TerminalWindow::chooseCancel(int popupAllowed) {
  if (cancelSelector != nullptr) return 0;
  int count = 0;
  const uint16_t bits = activityBits(&count);
  if (count == 0) return 0;
  const StartupSettings& startup = Settings.Startup;
  const bool backlogShown = (bits & ACTIVITY_BACKLOG) != 0;
  if (startup.OneKeyBacklog && backlogShown) {
    cancelActivity(ACTIVITY_BACKLOG);
  } else if (startup.OneKeyCancel &&
             (count == 1 || (startup.BacklogFilter && backlogShown && count == 2))) {
    // With BacklogFilter on, a shown backlog does not compete with one other activity: backlog
    // plus macro gives count 2, the backlog bit is masked off and the macro is cancelled. With
    // count 1, bits is already the single bit that cancelActivity needs.
    cancelActivity(count == 1 ? bits : static_cast<uint16_t>(bits & ~ACTIVITY_BACKLOG));
  } else if (popupAllowed) {
    showCancelPopup(bits);
  } else {
    CancelSelector* made =
        paneMakers.cancelSelector != nullptr ? paneMakers.cancelSelector(this) : nullptr;
    if (made == nullptr) return 0;
    cancelSelector = made;
  }
  return 1;
}

// The caller owns the returned menu and must destroy it.
HMENU TerminalWindow::cancelMenu(uint16_t bits) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  for (const CancelEntry& entry : cancelEntries) {
    if ((bits & entry.bit) == 0) continue;
    char caption[kCancelCaptionBytes] = "";
    loadText(entry.caption, caption, sizeof caption);
    AppendMenu(menu, MF_STRING, entry.command, caption);
  }
  return menu;
}

void TerminalWindow::showCancelPopup(uint16_t bits) {
  HMENU menu = cancelMenu(bits);
  if (menu == nullptr) return;
  POINT at{};
  GetCursorPos(&at);
  // The click that closes the popup is not the user's next click.
  clickTaken = 1;
  // Without TPM_RETURNCMD the choice reaches the window as a WM_COMMAND with the table's command,
  // so the return value is not needed.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window(), nullptr);
  DestroyMenu(menu);
}

// The command that restores the port settings is sent even when no dialer is open; resetPort adds
// a terminal reset in the driver before it.
void TerminalWindow::cancelDial(bool resetPort) {
  if (dialerWindow != nullptr) {
    DialerPane* dialer = dialerWindow;
    dialerWindow = nullptr;
    dialer->abort();
  }
  activity.dialling = 0;
  if (resetPort && port != nullptr) core.ResetTerminal(port, session);
  SendMessage(window(), WM_COMMAND, CMD_RESTORE_PORT_SETTINGS, 0);
  refreshActivity();
}

// Takes exactly one activity bit. A combination of bits matches no case and cancels nothing, so
// chooseCancel has to reduce the set first.
void TerminalWindow::cancelActivity(uint16_t bit) {
  switch (bit) {
    case ACTIVITY_MACRO:
      if (macroEngine != nullptr) macroEngine->stop();
      activity.macro = 0;
      refreshActivity();
      return;
    case ACTIVITY_DIAL:
      cancelDial(false);
      return;
    case ACTIVITY_BACKLOG:
      if (backlogPane != nullptr) backlogPane->hidePane();
      return;
    case ACTIVITY_TRANSFER:
      if (transferWindow != nullptr) transferWindow->cancelTransfer();
      return;
    case ACTIVITY_LOGIN:
      if (loginScripts != nullptr) loginScripts->cancelLoginScripts();
      activity.autoLogin = 0;
      refreshActivity();
      return;
    case ACTIVITY_TEXT_SEND:
      // activityBits reads this same field, so clearing it also takes the text send out of the
      // running set.
      if (sender != nullptr) sender->path.textSending = 0;
      return;
    default:
      return;
  }
}

// The right button: an open cancel selector closes; otherwise the cancel
// choice with the popup allowed.  (Nothing to offer leaves the click.)
void TerminalWindow::onRightButton(UINT message) {
  if (message == WM_RBUTTONDBLCLK) {
    showTerminalPopup();
    return;
  }
  if (message != WM_RBUTTONUP) return;
  if (cancelSelector != nullptr) {
    CancelSelector* selector = cancelSelector;
    cancelSelector = nullptr;
    selector->close();
    return;
  }
  if (chooseCancel(1) == 0) showTerminalPopup();
}
