// Services a terminal window calls that live elsewhere: the call records
// of the connection directory, the directory window (program-wide, in
// terminalServices), and the session's login scripts and capture log (one
// each per window, held by the window).  Each is filled in by the work
// that brings it; while a pointer is null the window skips the step and a
// request that needs it answers 0 (a text request an empty text).
#pragma once

#include <cstdint>

#include "win.h"

// The call log and the directory's access stamps.
struct SessionRecords {
  // Appends the call record of a session going offline (session - 1).
  virtual void writeAccessLog(int sessionSlot) = 0;
  // Stamps LastAccess of the directory entry with this id.
  virtual void recordLastAccess(int32_t entryId) = 0;

 protected:
  ~SessionRecords() = default;
};

// The connection directory's window.
struct Directory {
  virtual HWND openNetSelect() = 0;
  // Opens the directory (when needed) and connects the named entry; 1 when
  // the directory window had to be created.
  virtual int openNetSelectAndConnect(LPCSTR entryName) = 0;

 protected:
  ~Directory() = default;
};

// The login scripts and the received file-name catcher of one session.
struct LoginScripts {
  virtual void addScript(LPCSTR text, bool oneShot) = 0;
  virtual void runScripts() = 0;
  virtual void clearScripts() = 0;
  virtual void cancelLoginScripts() = 0;
  // A one-shot login script is active.
  virtual bool loginScriptActive() = 0;
  virtual void resumeScripts() = 0;
  virtual void suspendScripts() = 0;
  // The newest received file name into `buffer` (size bytes with the
  // terminator, whole characters); empty when none.
  virtual void newestFileName(LPSTR buffer, int size) = 0;
  virtual void clearFileNames() = 0;

 protected:
  ~LoginScripts() = default;
};

// The capture log of one session.
struct CaptureLog {
  // Restarts the log under a file-name template.
  virtual void start(LPCSTR nameTemplate) = 0;
  // Writes the buffer out and stops.
  virtual void stop() = 0;
  // Appends text to the log's buffer while a log runs.
  virtual void write(LPCSTR text) = 0;
  // The running log's path into `buffer` (size bytes with the
  // terminator, whole characters); empty when none runs.
  virtual void logName(LPSTR buffer, int size) = 0;

 protected:
  ~CaptureLog() = default;
};

// The program-wide services; null while absent.
struct TerminalServices {
  SessionRecords* records = nullptr;
  Directory* directory = nullptr;
};
extern TerminalServices terminalServices;
