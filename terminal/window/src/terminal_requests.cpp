// The requests the terminal window answers for its panes, the directory
// and the dialler, the other session windows, the macro interpreter and
// its debugger, and the cancel selector and popup.  A request whose pane
// or service is absent does nothing and answers 0.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "records/net_entry.h"
#include "shell/core_driver.h"
#include "shell/event_sound.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/activity.h"
#include "terminal/commands.h"
#include "terminal/pane_window.h"
#include "terminal/terminal_window.h"
#include "terminal_sender.h"

namespace {

// Bound for the weekday text from the resources: loadText gets this size, so the name holds at
// most 31 bytes before its terminator.
constexpr int kWeekdayBytes = 32;

// The partner of each popup cancel command: the same action without the
// click-taken flag.
struct CancelPair {
  UINT popup;
  UINT partner;
};
// runSessionCommand looks for both columns here and passes only the partner on, so a new cancel
// command needs a row in this table and a case in answerCancel.
constexpr CancelPair kCancelPairs[] = {
    {CMD_POPUP_CANCEL_BACKLOG, CMD_CANCEL_BACKLOG},
    {CMD_POPUP_CANCEL_MACRO, CMD_CANCEL_MACRO},
    {CMD_POPUP_CANCEL_DIAL, CMD_CANCEL_DIAL},
    {CMD_POPUP_CANCEL_TRANSFER, CMD_CANCEL_TRANSFER},
    {CMD_POPUP_CANCEL_LOGIN, CMD_CANCEL_LOGIN},
    {CMD_POPUP_CANCEL_TEXT_SEND, CMD_CANCEL_TEXT_SEND},
};

// A text into the caller's buffer: kRequestTextBytes at most with the
// terminator, whole characters; null text gives an empty one.
void fillRequestText(LPARAM buffer, LPCSTR text) {
  if (buffer == 0) return;
  copyBounded(reinterpret_cast<LPSTR>(buffer), text != nullptr ? text : "", kRequestTextBytes);
}

// A text field of a record, which need not end inside the field.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  // strnlen stops at N, so an 8-byte field filled with 8 characters and no terminator gives all 8
  // and never runs into the next field.
  return std::string(field, strnlen(field, N));
}

// "%y/%m/%d(" weekday ") %H:%M:%S" in local time.
void formatAccessTime(int32_t when, LPSTR out, int size) {
  // localtime_r reads a whole time_t through its pointer, so the 32-bit record value is widened
  // into a time_t of its own first.
  const time_t t = when;
  struct tm local {};
  localtime_r(&t, &local);
  char weekday[kWeekdayBytes] = "";
  // tm_wday counts from 0 for Sunday to 6 for Saturday, so the seven weekday texts must have
  // consecutive ids from IDS_WEEKDAY in that order.
  loadText(IDS_WEEKDAY + static_cast<UINT>(local.tm_wday), weekday, sizeof weekday);
  // The weekday comes from the resources, so the date and time are formatted apart and joined
  // around it. "24/03/05(" needs 10 bytes with its terminator and ") 14:02:09" needs 11, so 16
  // hold either.
  char date[16];
  char time[16];
  std::strftime(date, sizeof date, "%y/%m/%d(", &local);
  std::strftime(time, sizeof time, ") %H:%M:%S", &local);
  std::snprintf(out, static_cast<size_t>(size), "%s%s%s", date, weekday, time);
}

}  // namespace

// Returns whether the command belongs here; the answer itself goes through result. A known request
// whose pane or service is absent still returns true with 0, while false leaves the command to the
// caller. Transfer ids are tested first, then the cancel pairs, then the single commands.
bool TerminalWindow::runSessionCommand(UINT command, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // One range test covers four id blocks, which must stay in the order download, upload, download
  // with file, upload with file; answerTransfer relies on the same order.
  if (command >= CMD_DOWNLOAD_FIRST && command < CMD_UPLOAD_FILE_FIRST + kUploadProtocols) {
    // Ids between the last upload protocol and the first download-with-file id are no transfers.
    // They are declined at once, so a command numbered in this gap would never reach the switch
    // below.
    if (command >= CMD_UPLOAD_FIRST + kUploadProtocols && command < CMD_DOWNLOAD_FILE_FIRST) {
      return false;
    }
    *result = answerTransfer(command, lParam);
    return true;
  }
  for (const CancelPair& pair : kCancelPairs) {
    if (command == pair.popup || command == pair.partner) {
      if (command == pair.popup) clickTaken = 0;
      *result = answerCancel(pair.partner);
      return true;
    }
  }
  switch (command) {
    case CMD_DOWNLOAD:
    case CMD_UPLOAD:
      *result = answerTransfer(command, lParam);
      return true;
    // lParam is a mask of ACTIVITY_ bits: the answer is nonzero when at least one of the asked
    // activities runs, and holds just those bits.
    case CMD_QUERY_ACTIVITY:
      *result = activityBits() & lParam;
      return true;
    case CMD_LINE_EDITOR_CLOSED:
      lineEditorWindow = nullptr;
      return true;
    case CMD_LINE_EDITOR_CLOSE:
      if (LineEditor* editor = lineEditorWindow) {
        // The pointer is cleared before the call, so a request that comes in while the editor
        // closes finds none and does not close it a second time.
        lineEditorWindow = nullptr;
        editor->close();
      }
      return true;
    case CMD_CANCEL_SELECTOR_CLOSED:
      cancelSelector = nullptr;
      return true;
    case CMD_DIAL:
      // While a transfer runs the request stays with its sender.
      if (activity.transfer) return true;
      *result = dialEntry(reinterpret_cast<DialRequest*>(lParam));
      return true;
    case CMD_DIALER_CLOSED:
      // The receive side tests this pointer before each byte it hands to the dialler, so clearing
      // it ends the feed even in the middle of a run. The activity flag must drop before
      // refreshActivity looks at it.
      dialerWindow = nullptr;
      activity.dialling = 0;
      refreshActivity();
      return true;
    case CMD_ONLINE:
      goOnline();
      return true;
    case CMD_OFFLINE:
      goOffline();
      return true;
    case CMD_CALL_HOST: {
      // Only an entry of the open dialler's own request: the dialler
      // frees its request when the dial is cancelled.
      const auto* entry = reinterpret_cast<const NetEntry*>(lParam);
      // holdsEntry gets the pointer only for comparison with the dialler's own entries; the fields
      // are read after it has agreed, since lParam may name an entry already freed.
      if (dialerWindow == nullptr || entry == nullptr || port == nullptr ||
          !dialerWindow->holdsEntry(entry)) {
        return true;
      }
      // The temporary strings last until the call returns, so these pointers are good only during
      // CallHost.
      core.CallHost(dialerWindow->dialerWindow(), port, fieldText(entry->TelNo).c_str(),
                    fieldText(entry->portSettings.telnetPort).c_str());
      return true;
    }
    case CMD_DONE_CALL_HOST:
      if (dialerWindow != nullptr && port != nullptr) {
        core.DoneCallHost(dialerWindow->dialerWindow(), port, lParam != 0 ? TRUE : FALSE);
      }
      return true;
    case CMD_TAPI_DIAL:
      if (dialerWindow == nullptr || port == nullptr || lParam == 0) return true;
      *result = core.TAPIDial(port, dialerWindow->dialerWindow(), reinterpret_cast<LPCSTR>(lParam));
      return true;
    case CMD_STRING_BOX_REBUILD:
      if (stringBox != nullptr) stringBox->rebuild();
      return true;
    case CMD_STRING_BOX_RELOAD:
      // The saved string box is put back only while offline; an online session keeps its present
      // one. Sessions count from 1 and the settings arrays from 0, hence the index session - 1.
      if (Settings.View.StringBox && !online) {
        Settings.Port[session - 1].stringBox = Settings.SavedStringBox[session - 1];
        if (stringBox != nullptr) stringBox->relayout();
      }
      return true;
    case CMD_ICONS_CLOSE:
      if (smartIconBar != nullptr) smartIconBar->destroyButtons();
      return true;
    case CMD_ICONS_REBUILD:
      if (smartIconBar != nullptr) smartIconBar->rebuildButtons();
      return true;
    case CMD_SET_LINE_FORMAT: {
      // Parity, byte size, stop bits; the line copy stays as it was.
      const auto* format = reinterpret_cast<const BYTE*>(lParam);
      if (format != nullptr && port != nullptr) {
        // The caller's order is parity, byte size, stop bits, but the core takes the byte size
        // first. applyPortSettings goes on comparing with the values it last set itself, not with
        // these.
        core.SetSerialStatus(port, format[1], format[0], format[2]);
      }
      return true;
    }
    case CMD_PLAY_SOUND:
      playEventSound(LOWORD(lParam));
      return true;
    case CMD_GET_ENTRY_NAME:
    case CMD_GET_ENTRY_USERID:
    case CMD_GET_ENTRY_PASSWORD:
    case CMD_GET_LAST_ACCESS:
      *result = answerEntryText(command, lParam);
      return true;
    case CMD_GET_LOG_NAME:
      if (lParam == 0) return true;
      // The buffer is emptied first, so the caller reads an empty name rather than old contents
      // when there is no capture log.
      fillRequestText(lParam, "");
      if (captureLog != nullptr) {
        captureLog->logName(reinterpret_cast<LPSTR>(lParam), kRequestTextBytes);
      }
      return true;
    case CMD_GET_RECENT_FILE_NAME:
      if (lParam == 0) return true;
      fillRequestText(lParam, "");
      if (loginScripts != nullptr) {
        loginScripts->newestFileName(reinterpret_cast<LPSTR>(lParam), kRequestTextBytes);
      }
      return true;
    case CMD_CLEAR_RECENT_FILE_NAMES:
      if (loginScripts != nullptr) loginScripts->clearFileNames();
      return true;
    case CMD_SCRIPTS_RESUME:
      if (loginScripts != nullptr) loginScripts->resumeScripts();
      return true;
    case CMD_SCRIPTS_SUSPEND:
      if (loginScripts != nullptr) loginScripts->suspendScripts();
      return true;
    case CMD_LOG_START:
      if (captureLog != nullptr && lParam != 0) {
        captureLog->start(reinterpret_cast<LPCSTR>(lParam));
      }
      return true;
    case CMD_LOG_STOP:
      stopCaptureLog();
      refreshActivity();
      return true;
    case CMD_LOG_WRITE:
      if (captureLog != nullptr && lParam != 0) {
        captureLog->write(reinterpret_cast<LPCSTR>(lParam));
      }
      return true;
    case CMD_CONNECT_BY_NAME:
      if (terminalServices.directory != nullptr && lParam != 0) {
        *result = terminalServices.directory->openNetSelectAndConnect(
                      reinterpret_cast<LPCSTR>(lParam)) != 0
                      ? 1
                      : 0;
      }
      return true;
    case CMD_BACKLOG_RECORD_ON:
    case CMD_BACKLOG_RECORD_OFF:
      if (backlogPane != nullptr) backlogPane->setRecording(command == CMD_BACKLOG_RECORD_ON);
      return true;
    case CMD_BACKLOG_SHOW:
      if (backlogPane != nullptr) backlogPane->showPane();
      return true;
    case CMD_BACKLOG_HIDE:
      // A running search keeps the pane open against this request; CMD_CANCEL_BACKLOG hides it
      // without asking.
      if (backlogPane != nullptr && !backlogPane->searchRunning()) backlogPane->hidePane();
      return true;
    case CMD_MACRO_STARTED:
    case CMD_MACRO_ENDED: {
      const bool started = command == CMD_MACRO_STARTED;
      if (smartIconBar != nullptr) {
        smartIconBar->iconNotice(started ? CMD_ICON_DOWN : CMD_ICON_UP, CMD_RUN_MACRO_DIALOG);
      }
      activity.macro = started ? 1 : 0;
      refreshActivity();
      return true;
    }
    case CMD_MACRO_PAUSE:
      // Both receive loops test this flag before each block, so the pump stops after the block in
      // hand and further bytes wait in the core. It is set before the engine hears of the pause,
      // so nothing more is read while the engine handles it.
      receivePaused = 1;
      if (macroEngine != nullptr) macroEngine->onCommand(command, lParam);
      return true;
    case CMD_MACRO_RESUME:
      // This only lifts the hold; the waiting bytes are read at the next pollReceive.
      receivePaused = 0;
      if (macroEngine != nullptr) macroEngine->onCommand(command, lParam);
      return true;
    case CMD_MACRO_DEBUG_CLOSED:
      if (macroEngine != nullptr) macroEngine->onCommand(command, lParam);
      // Closing the debugger also ends a pause it left on, as no resume command need follow. The
      // engine handles the close first, with receiving still held.
      receivePaused = 0;
      return true;
    default:
      return false;
  }
}

// Takes the partner ids only: a popup id would fall to the default and cancel nothing. The answer
// is 0 in every case, so it does not tell whether something was cancelled.
LRESULT TerminalWindow::answerCancel(UINT command) {
  switch (command) {
    case CMD_CANCEL_BACKLOG:
      if (backlogPane != nullptr) backlogPane->hidePane();
      return 0;
    case CMD_CANCEL_MACRO:
      cancelActivity(ACTIVITY_MACRO);
      return 0;
    case CMD_CANCEL_DIAL:
      cancelDial(true);
      return 0;
    case CMD_CANCEL_TRANSFER:
      if (transferWindow != nullptr) transferWindow->cancelTransfer();
      return 0;
    case CMD_CANCEL_LOGIN:
      cancelActivity(ACTIVITY_LOGIN);
      return 0;
    case CMD_CANCEL_TEXT_SEND:
      cancelActivity(ACTIVITY_TEXT_SEND);
      return 0;
    default:
      return 0;
  }
}

// The transfer ids: the default protocols (1-based; 0, or a number beyond
// the protocols of that direction, starts nothing), the menus' ids with a
// protocol index, and the macro interpreter's ids with a file name.
LRESULT TerminalWindow::answerTransfer(UINT command, LPARAM lParam) {
  if (command == CMD_DOWNLOAD) {
    if (downloadProtocol < 1 || downloadProtocol > kDownloadProtocols) return 0;
    // A setting of 3 gives CMD_DOWNLOAD_FIRST + 2, the third protocol. The last argument is 0 for
    // a transfer asked for by command; the receive path's detectors pass 1.
    return startDownload(CMD_DOWNLOAD_FIRST + static_cast<UINT>(downloadProtocol) - 1, nullptr, 0);
  }
  if (command == CMD_UPLOAD) {
    if (uploadProtocol < 1 || uploadProtocol > kUploadProtocols) return 0;
    return startUpload(CMD_UPLOAD_FIRST + static_cast<UINT>(uploadProtocol) - 1, nullptr, 0);
  }
  const auto* fileName = reinterpret_cast<LPCSTR>(lParam);
  // The blocks are tested from the highest ids down, so each test needs only a lower bound;
  // another order would take file ids for menu ids. CMD_UPLOAD_FILE_FIRST + 2 becomes
  // CMD_UPLOAD_FIRST + 2 with the file name.
  if (command >= CMD_UPLOAD_FILE_FIRST) {
    return startUpload(CMD_UPLOAD_FIRST + (command - CMD_UPLOAD_FILE_FIRST), fileName, 0);
  }
  if (command >= CMD_DOWNLOAD_FILE_FIRST) {
    return startDownload(CMD_DOWNLOAD_FIRST + (command - CMD_DOWNLOAD_FILE_FIRST), fileName, 0);
  }
  if (command >= CMD_UPLOAD_FIRST) return startUpload(command, nullptr, 0);
  return startDownload(command, nullptr, 0);
}

// The session entry's texts for the macro interpreter, while online;
// empty otherwise.
LRESULT TerminalWindow::answerEntryText(UINT command, LPARAM lParam) {
  if (lParam == 0) return 0;
  // Offline and a session without a record end alike: the caller's buffer is set to an empty text.
  const NetEntry* entry = online ? sessionRecord() : nullptr;
  if (entry == nullptr) {
    fillRequestText(lParam, "");
    return 0;
  }
  switch (command) {
    case CMD_GET_ENTRY_NAME:
      fillRequestText(lParam, fieldText(entry->Name).c_str());
      return 0;
    case CMD_GET_ENTRY_USERID:
      fillRequestText(lParam, fieldText(entry->UserID).c_str());
      return 0;
    case CMD_GET_ENTRY_PASSWORD:
      fillRequestText(lParam, fieldText(entry->Password).c_str());
      return 0;
    // runSessionCommand sends four ids here, so what remains is CMD_GET_LAST_ACCESS. A new entry
    // text needs its own case, or it would be answered with the access time.
    default: {
      char text[kRequestTextBytes * 2];
      formatAccessTime(entry->prevAccess, text, sizeof text);
      fillRequestText(lParam, text);
      return 0;
    }
  }
}
