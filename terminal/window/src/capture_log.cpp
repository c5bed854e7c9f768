// The capture log of a terminal window: starting, appending, writing out
// and stopping, over the window's log fields (logBuffer, logFill, logName
// and the activity L).  A full buffer is written out by the log's writer
// thread: the window's buffer is swapped with a second one of the same
// size and appending goes on while the thread writes.
#include "terminal/capture_log.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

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
  if (length + 2 > size) return false;
  lstrcpyn(out, Settings.Directory.Log, size);
  appendBackslash(out, size);
  return true;
}

bool joinFits(LPCSTR folder, LPCSTR name, int size) {
  return lstrlen(folder) + lstrlen(name) < size;
}

// What stopped a write: the id of its text (0 when none did) and the
// system's reason.
struct WriteFailure {
  UINT text = 0;
  std::string reason;
};

WriteFailure failedWith(UINT text, int error) {
  return {text, std::error_code(error, std::generic_category()).message()};
}

// Appends count bytes to the file at path, opened for this write alone
// (its folder made when missing).
WriteFailure appendToFile(LPCSTR path, const BYTE* bytes, int count) {
  if (!ensureFolderOf(path)) return {IDS_CANNOT_CREATE_FILE, systemErrorText(GetLastError())};
  FILE* file = std::fopen(path, "ab");
  if (file == nullptr) return failedWith(IDS_CANNOT_CREATE_FILE, errno);
  // Unbuffered: a write that does not fit shows at once, not at the close.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const size_t written =
      bytes != nullptr ? std::fwrite(bytes, 1, static_cast<size_t>(count), file) : 0;
  const int writeError = errno;
  const int closed = std::fclose(file);
  if (written != static_cast<size_t>(count)) return failedWith(IDS_CANNOT_WRITE_FILE, writeError);
  if (closed != 0) return failedWith(IDS_CANNOT_WRITE_FILE, errno);
  return {};
}

class SessionCaptureLog final : public CaptureLog {
 public:
  explicit SessionCaptureLog(TerminalWindow& w) : w_(w) {}
  ~SessionCaptureLog() override;

  void startLogDialog() override;
  void start(LPCSTR nameTemplate) override;
  void stop() override;
  void write(LPCSTR text) override;
  void logName(LPSTR buffer, int size) override;
  void append(const BYTE* bytes, int count) override;
  void flush() override { flushLog(); }
  void writerNotice() override { collect(false); }

 private:
  void setLogging(bool on);
  // Writes the buffer out synchronously, after the writer's block.
  int flushLog();
  // Hands the full buffer to the writer thread; false when there is no
  // thread or second buffer to do it with (the caller writes it itself).
  bool handOver();
  // The writer's last block once it has none (waiting for that when
  // `wait`): false when the block failed (the log has then stopped with
  // the box).
  bool collect(bool wait);
  bool waitForWriter() { return collect(true); }
  // The writer's failure, taken once: the log stops and the box shows.
  bool reportFailure(const WriteFailure& failure, LPCSTR path);
  // Ends the writer thread after its block.
  void endWriter();
  void runWriter();
  // Refuses a log whose name does not fit: the box names what was asked.
  void refuse(LPCSTR name);

  TerminalWindow& w_;

  // The second buffer: while the writer has a block, the one it writes.
  HGLOBAL spare_ = nullptr;
  const BYTE* spareBytes_ = nullptr;  // locked while the writer has it
  HWND window_ = nullptr;             // told of a failed block
  std::thread writer_;
  std::mutex lock_;
  std::condition_variable wake_;  // a block to write, or the end
  std::condition_variable done_;  // the block written
  // Under lock_:
  bool pending_ = false;  // the writer has a block
  bool quit_ = false;
  int blockBytes_ = 0;
  char blockPath_[kLogPathBytes] = "";
  WriteFailure failure_;  // the last block's failure (text 0 if none)
};

SessionCaptureLog::~SessionCaptureLog() {
  endWriter();
  if (spare_ != nullptr) GlobalFree(spare_);
}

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
  if (w_.activity.logging) flushLog();
  endWriter();
  w_.logFill = 0;
  setLogging(false);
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
  if (!captureLogPath(w_.logName, path, sizeof path)) {
    refuse(w_.logName);
    return;
  }
  setLogging(true);
}

void SessionCaptureLog::startLogDialog() {
  char title[kLogTitleBytes] = "";
  loadText(IDS_LOG_SAVE_TITLE, title, sizeof title);
  if (title[0] == '\0') lstrcpyn(title, "Save Log", sizeof title);
  char path[kChooserPathBytes] = "";
  if (w_.activity.logging) copyBounded(path, w_.logName, sizeof path);
  if (!chooseSaveFile(w_.window(), Settings.Directory.Log, title, path)) return;
  start(path);
}

void SessionCaptureLog::stop() {
  if (w_.activity.logging) flushLog();
  endWriter();
  w_.logFill = 0;
  setLogging(false);
}

void SessionCaptureLog::append(const BYTE* bytes, int count) {
  if (!w_.activity.logging || w_.logBuffer == nullptr || count <= 0) return;
  const int capacity = static_cast<int>(GlobalSize(w_.logBuffer));
  if (capacity <= 0) return;
  while (count > 0 && w_.activity.logging) {
    if (w_.logFill >= capacity) {
      if (!handOver()) flushLog();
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

bool SessionCaptureLog::handOver() {
  const SIZE_T capacity = GlobalSize(w_.logBuffer);
  if (spare_ != nullptr && GlobalSize(spare_) != capacity) return false;
  if (spare_ == nullptr) {
    spare_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, capacity);
    if (spare_ == nullptr) return false;
  }
  if (!writer_.joinable()) {
    window_ = w_.window();
    try {
      writer_ = std::thread([this] { runWriter(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  // The writer's previous block is written first.
  if (!waitForWriter()) return true;
  char path[kLogPathBytes];
  if (!captureLogPath(w_.logName, path, sizeof path)) return false;
  const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(w_.logBuffer));
  if (bytes == nullptr) return false;
  const HGLOBAL full = w_.logBuffer;
  w_.logBuffer = spare_;
  spare_ = full;
  spareBytes_ = bytes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    blockBytes_ = w_.logFill;
    lstrcpyn(blockPath_, path, sizeof blockPath_);
    pending_ = true;
  }
  w_.logFill = 0;
  wake_.notify_one();
  return true;
}

void SessionCaptureLog::runWriter() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return pending_ || quit_; });
    if (!pending_) return;
    char path[kLogPathBytes];
    std::memcpy(path, blockPath_, sizeof path);
    const int count = blockBytes_;
    const BYTE* bytes = spareBytes_;
    hold.unlock();
    WriteFailure failure = appendToFile(path, bytes, count);
    hold.lock();
    const bool failed = failure.text != 0;
    failure_ = std::move(failure);
    pending_ = false;
    done_.notify_all();
    // Told at once, also when no byte follows.
    if (failed) PostMessage(window_, TerminalWindow::kCaptureLogNotice, 0, 0);
  }
}

bool SessionCaptureLog::collect(bool wait) {
  if (!writer_.joinable()) return true;
  WriteFailure failure;
  char path[kLogPathBytes];
  {
    std::unique_lock<std::mutex> hold(lock_);
    if (wait) {
      done_.wait(hold, [this] { return !pending_; });
    } else if (pending_) {
      // A block handed over since took the failure in already.
      return true;
    }
    failure = std::move(failure_);
    failure_ = WriteFailure{};
    std::memcpy(path, blockPath_, sizeof path);
  }
  if (spareBytes_ != nullptr) {
    GlobalUnlock(spare_);
    spareBytes_ = nullptr;
  }
  return reportFailure(failure, path);
}

bool SessionCaptureLog::reportFailure(const WriteFailure& failure, LPCSTR path) {
  if (failure.text == 0) return true;
  // Nothing more reaches the file: the bytes held are dropped.
  endWriter();
  w_.logFill = 0;
  setLogging(false);
  showFileErrorBoxWithReason(failure.text, path, failure.reason.c_str());
  return false;
}

void SessionCaptureLog::endWriter() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  wake_.notify_one();
  writer_.join();
  quit_ = false;
  if (spareBytes_ != nullptr) {
    GlobalUnlock(spare_);
    spareBytes_ = nullptr;
  }
}

int SessionCaptureLog::flushLog() {
  if (!w_.activity.logging) return 0;
  if (!waitForWriter()) return 0;
  if (w_.logFill <= 0) return 0;
  const int fill = w_.logFill;
  w_.logFill = 0;
  char path[kLogPathBytes];
  if (!captureLogPath(w_.logName, path, sizeof path)) {
    // The log folder changed under a running log.
    endWriter();
    setLogging(false);
    showErrorBoxWithText(IDS_CANNOT_CREATE_FILE, w_.logName);
    return 0;
  }
  const BYTE* buffer = static_cast<const BYTE*>(GlobalLock(w_.logBuffer));
  const WriteFailure failure = appendToFile(path, buffer, fill);
  if (buffer != nullptr) GlobalUnlock(w_.logBuffer);
  if (failure.text != 0) {
    endWriter();
    setLogging(false);
    showFileErrorBoxWithReason(failure.text, path, failure.reason.c_str());
    return 0;
  }
  return 1;
}

}  // namespace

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

CaptureLog* makeSessionCaptureLog(TerminalWindow* window) {
  return window != nullptr ? new SessionCaptureLog(*window) : nullptr;
}
