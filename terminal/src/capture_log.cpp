// The capture log of a terminal window: starting, appending, writing out
// and stopping, over the window's log fields (logBuffer, logFill, logName
// and the activity L).
#include "terminal/capture_log.h"

#include <cstdio>
#include <cstring>

#include "shell/choosers.h"
#include "shell/error_box.h"
#include "shell/paths.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/receive_path.h"
#include "terminal/terminal_window.h"

namespace {

// The log folder, with a separator at its end.
bool folderWithSeparator(LPSTR out, int size) {
  const int length = lstrlen(Settings.Directory.Log);
  // Leaves room for the separator and the terminator: a folder of 10 characters needs 12 bytes.
  if (length + 2 > size) return false;
  lstrcpyn(out, Settings.Directory.Log, size);
  appendBackslash(out, size);
  return true;
}

// Strictly less, to keep a byte for the terminator: 6 and 7 characters need a size of 14.
bool joinFits(LPCSTR folder, LPCSTR name, int size) {
  return lstrlen(folder) + lstrlen(name) < size;
}

class SessionCaptureLog final : public CaptureLog {
 public:
  explicit SessionCaptureLog(TerminalWindow& w) : w_(w) {}

  void startLogDialog() override;
  void start(LPCSTR nameTemplate) override;
  void stop() override;
  void write(LPCSTR text) override;
  void logName(LPSTR buffer, int size) override;
  void append(const BYTE* bytes, int count) override;
  void flush() override { flushLog(); }

 private:
  void setLogging(bool on);
  int flushLog();
  // Refuses a log whose name does not fit: the box names what was asked.
  void refuse(LPCSTR name);

  TerminalWindow& w_;
};

// The window's flag and the receive path's tap are changed together here, so that they cannot
// disagree about whether a log is running.
void SessionCaptureLog::setLogging(bool on) {
  w_.activity.logging = on ? 1 : 0;
  w_.receivePath().logTap = on ? 1 : 0;
  w_.refreshActivity();
}

void SessionCaptureLog::refuse(LPCSTR name) {
  w_.logFill = 0;
  setLogging(false);
  showErrorBoxWithText(IDS_CANNOT_CREATE_FILE, name);
}

void SessionCaptureLog::start(LPCSTR nameTemplate) {
  // Has to come before the new name is expanded: flushLog writes to the file that logName still
  // names.
  if (w_.activity.logging) flushLog();
  w_.logFill = 0;
  setLogging(false);
  // An empty template therefore just ends the running log.
  if (nameTemplate == nullptr || nameTemplate[0] == '\0') return;
  if (w_.logBuffer == nullptr) {
    // The window has no buffer to log into.
    showErrorBox(IDS_NOT_ENOUGH_MEMORY);
    return;
  }
  // The expansion is never longer than the template.
  if (lstrlen(nameTemplate) >= static_cast<int>(sizeof w_.logName)) {
    refuse(nameTemplate);
    return;
  }
  expandFileNameTemplate(w_.logName, nameTemplate, w_.sessionIndex());
  char path[kLogPathBytes];
  // The path is built only to see that it fits, and is then thrown away. No file is created here;
  // the first flush does that.
  if (!captureLogPath(w_.logName, path, sizeof path)) {
    refuse(w_.logName);
    return;
  }
  // Comes last, because append ignores bytes until logging is on.
  setLogging(true);
}

void SessionCaptureLog::startLogDialog() {
  char title[kLogTitleBytes] = "";
  loadText(IDS_LOG_SAVE_TITLE, title, sizeof title);
  if (title[0] == '\0') lstrcpyn(title, "Save Log", sizeof title);
  char path[kChooserPathBytes] = "";
  // Offers the running log's name in a local copy, so start does not expand a name that lies in
  // the buffer it is writing to.
  if (w_.activity.logging) copyBounded(path, w_.logName, sizeof path);
  // A cancelled chooser leaves a running log going.
  if (!chooseSaveFile(w_.window(), Settings.Directory.Log, title, path)) return;
  start(path);
}

void SessionCaptureLog::stop() {
  // flushLog does nothing once logging is off, so the remaining bytes are written first.
  if (w_.activity.logging) flushLog();
  w_.logFill = 0;
  setLogging(false);
}

// Fills the buffer and writes it out only when more bytes need room. With a capacity of 100, a
// fill of 90 and 25 new bytes, 10 are copied, the 100 are flushed, and the other 15 start the next
// fill.
void SessionCaptureLog::append(const BYTE* bytes, int count) {
  if (!w_.activity.logging || w_.logBuffer == nullptr || count <= 0) return;
  const int capacity = static_cast<int>(GlobalSize(w_.logBuffer));
  if (capacity <= 0) return;
  // A failed flush turns logging off, which ends the loop and drops the bytes not yet copied.
  while (count > 0 && w_.activity.logging) {
    if (w_.logFill >= capacity) {
      flushLog();
      continue;
    }
    const int room = capacity - w_.logFill;
    const int n = count < room ? count : room;
    BYTE* buffer = static_cast<BYTE*>(GlobalLock(w_.logBuffer));
    if (buffer == nullptr) return;
    std::memcpy(buffer + w_.logFill, bytes, static_cast<size_t>(n));
    GlobalUnlock(w_.logBuffer);
    w_.logFill += n;
    bytes += n;
    count -= n;
  }
}

void SessionCaptureLog::write(LPCSTR text) {
  if (text == nullptr) return;
  append(reinterpret_cast<const BYTE*>(text), lstrlen(text));
}

void SessionCaptureLog::logName(LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  // The buffer stays empty when no log runs or the name does not fit, so the caller does not get a
  // shortened name.
  buffer[0] = '\0';
  if (!w_.activity.logging) return;
  if (hasPathSeparator(w_.logName)) {
    if (lstrlen(w_.logName) < size) lstrcpyn(buffer, w_.logName, size);
    return;
  }
  char folder[kLogPathBytes];
  if (!folderWithSeparator(folder, sizeof folder) || !joinFits(folder, w_.logName, size)) return;
  lstrcpyn(buffer, folder, size);
  lstrcat(buffer, w_.logName);
}

// Returns 1 only after bytes were written. 0 covers both nothing to write and a failure; a failure
// also turns logging off and shows a box.
int SessionCaptureLog::flushLog() {
  if (!w_.activity.logging || w_.logFill <= 0) return 0;
  const int fill = w_.logFill;
  // Emptied before anything can fail, so every way out leaves an empty buffer, and bytes that
  // could not be written are not tried again.
  w_.logFill = 0;
  char path[kLogPathBytes];
  if (!captureLogPath(w_.logName, path, sizeof path)) {
    // The log folder changed under a running log.
    setLogging(false);
    showErrorBoxWithText(IDS_CANNOT_CREATE_FILE, w_.logName);
    return 0;
  }
  // Append mode keeps what earlier flushes wrote. The file is opened and closed for each flush, so
  // none is held open in between.
  FILE* file = std::fopen(path, "ab");
  if (file == nullptr) {
    setLogging(false);
    showErrorBoxWithText(IDS_CANNOT_CREATE_FILE, path);
    return 0;
  }
  // Unbuffered: a write that does not fit shows at once, not at the close.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const BYTE* buffer = static_cast<const BYTE*>(GlobalLock(w_.logBuffer));
  // A buffer that cannot be locked counts as zero bytes written and is reported below as a write
  // error.
  const size_t written =
      buffer != nullptr ? std::fwrite(buffer, 1, static_cast<size_t>(fill), file) : 0;
  if (buffer != nullptr) GlobalUnlock(w_.logBuffer);
  const int closed = std::fclose(file);
  if (written != static_cast<size_t>(fill) || closed != 0) {
    setLogging(false);
    showErrorBoxWithText(IDS_CANNOT_WRITE_FILE, path);
    return 0;
  }
  return 1;
}

}  // namespace

// Gives 1 and the full path, or 0 and an empty path when the result does not fit or there is no
// name. A name that starts with the separator is used as it stands; others go under the log
// folder.
int captureLogPath(LPCSTR name, LPSTR path, int size) {
  if (path == nullptr || size <= 0) return 0;
  path[0] = '\0';
  if (name == nullptr) return 0;
  if (name[0] == kPathSeparator) {
    if (lstrlen(name) >= size) return 0;
    lstrcpyn(path, name, size);
    return 1;
  }
  char folder[kLogPathBytes];
  if (!folderWithSeparator(folder, sizeof folder) || !joinFits(folder, name, size)) return 0;
  lstrcpyn(path, folder, size);
  lstrcat(path, name);
  return 1;
}

// The caller owns the returned object, which keeps a reference to the window and so must not be
// used after the window is gone.
CaptureLog* makeSessionCaptureLog(TerminalWindow* window) {
  return window != nullptr ? new SessionCaptureLog(*window) : nullptr;
}
