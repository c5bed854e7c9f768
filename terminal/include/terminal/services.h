// Services a terminal window calls that live elsewhere and come with their
// own work: the settings dialogs, the call records of the connection
// directory, the directory window, the external programs, macros and mail
// (program-wide), and the session's login scripts and capture log (one
// each per window, held by the window).  While a pointer is null the
// window skips the step and a request that needs it answers 0 (a text
// request an empty text); an operation a service does not take does
// nothing (and answers 0).
#pragma once

#include <cstdint>

#include "shell/port_settings.h"
#include "win.h"

// The settings dialogs, each modal over `owner`: true when closed with OK
// (the settings then hold the changes).
struct SettingsDialogs {
  virtual ~SettingsDialogs() = default;
  virtual bool runPortDialog(HWND /*owner*/, int /*portIndex*/) { return false; }
  virtual bool runViewDialog(HWND /*owner*/) { return false; }
  virtual bool runDirectorySettingsDialog(HWND /*owner*/) { return false; }
  virtual bool runSoundDialog(HWND /*owner*/) { return false; }
  virtual bool runStartupDialog(HWND /*owner*/) { return false; }
  virtual bool runModemSettingsDialog(HWND /*owner*/) { return false; }
  virtual bool runBacklogDialog(HWND /*owner*/) { return false; }
  virtual bool runKeyAssignDialog(HWND /*owner*/) { return false; }
  virtual bool runExecuteDialog(HWND /*owner*/) { return false; }
  virtual bool runMailDialog(HWND /*owner*/) { return false; }
  virtual bool runRedialDialog(HWND /*owner*/) { return false; }
  virtual bool runSmartIconSetupDialog(HWND /*owner*/) { return false; }
};

// One flag per session (index session - 1), set by the port dialog for
// each record it stored: that session's window applies its record again on
// CMD_APPLY_PORT_SETTINGS and clears the flag when that succeeded.
extern int portApplyPending[kSessionCount];

// The call log, the transfer log and the directory's access stamps.
struct SessionRecords {
  virtual ~SessionRecords() = default;
  // Appends the call record of a session going offline (session - 1).
  virtual void writeAccessLog(int /*sessionSlot*/) {}
  // Appends the transfer record of a finished file (session - 1): its
  // name, start (seconds since 1970), bytes, direction and protocol.
  virtual void writeTransferLog(int /*sessionSlot*/, LPCSTR /*fileName*/, int32_t /*start*/,
                                int32_t /*bytes*/, int /*receiving*/, int /*protocol*/) {}
  // Stamps LastAccess of the directory entry with this id.
  virtual void recordLastAccess(int32_t /*entryId*/) {}
};

// The connection directory's window.
struct Directory {
  virtual ~Directory() = default;
  virtual HWND openNetSelect() { return nullptr; }
  // Opens the directory (when needed) and connects the named entry; 1 when
  // the directory window had to be created.
  virtual int openNetSelectAndConnect(LPCSTR /*entryName*/) { return 0; }
  virtual bool isNetSelectOpen() { return false; }
  // WM_CLOSE to the directory window (in tray mode that only hides it).
  virtual void closeNetSelect() {}
};

// The login scripts and the received file-name catcher of one session.
struct LoginScripts {
  virtual ~LoginScripts() = default;
  virtual void addScript(LPCSTR /*text*/, bool /*oneShot*/) {}
  virtual void runScripts() {}
  virtual void clearScripts() {}
  virtual void cancelLoginScripts() {}
  // A one-shot login script is active.
  virtual bool loginScriptActive() { return false; }
  virtual void resumeScripts() {}
  virtual void suspendScripts() {}
  // The newest received file name into `buffer` (size bytes with the
  // terminator, whole characters); empty when none.
  virtual void newestFileName(LPSTR /*buffer*/, int /*size*/) {}
  virtual void clearFileNames() {}
};

// The capture log of one session.
struct CaptureLog {
  virtual ~CaptureLog() = default;
  // Asks for a file name and starts the log.
  virtual void startLogDialog() {}
  // Restarts the log under a file-name template.
  virtual void start(LPCSTR /*nameTemplate*/) {}
  // Writes the buffer out and stops.
  virtual void stop() {}
  // Appends text to the log's buffer while a log runs.
  virtual void write(LPCSTR /*text*/) {}
  // The running log's path into `buffer` (size bytes with the
  // terminator, whole characters); empty when none runs.
  virtual void logName(LPSTR /*buffer*/, int /*size*/) {}
  // Received bytes to append while a log runs.
  virtual void append(const BYTE* /*bytes*/, int /*count*/) {}
  // Writes the buffered bytes out (the log goes on).
  virtual void flush() {}
  // The window got the log's kCaptureLogNotice: a block written on the
  // log's thread failed; the box shows and the log stops.
  virtual void writerNotice() {}
};

// External programs, macro files and mail started from the session.
struct SessionPrograms {
  virtual ~SessionPrograms() = default;
  virtual void runExecuteEntry(int /*n*/) {}
  virtual void editLog() {}
  virtual void runEditor() {}
  virtual void editAndSend() {}
  virtual void commandShell() {}
  virtual void runProgram() {}
  virtual void runMacroDialog() {}
  virtual void sendMail() {}
};

struct LineEditor;
class LineHistory;
// Creates a line editor for a terminal window's session, recalling from
// its history (null when its window cannot be created; the object is then
// gone).
using LineEditorFactory = LineEditor* (*)(HWND terminal, int session, LineHistory* history);

class TerminalWindow;

// The program-wide services; null while absent.
struct TerminalServices {
  SessionRecords* records = nullptr;
  Directory* directory = nullptr;
  // Makes the capture log of a window being created (the window owns it).
  CaptureLog* (*captureLog)(TerminalWindow* window) = nullptr;
};
extern TerminalServices terminalServices;
extern SettingsDialogs* settingsDialogs;
extern LineEditorFactory lineEditorFactory;
