// The test host's requests.
#include "host.h"

#include <cstring>

#include "names.h"
#include "received_name.h"

namespace qorxfer {

void TransferHost::setFolders(std::string download, std::string upload) {
  downloadFolder_ = std::move(download);
  uploadFolder_ = std::move(upload);
}

void TransferHost::setFilesToSend(const std::vector<std::string>& files) {
  toSend_.assign(files.begin(), files.end());
  if (!toSend_.empty()) toSend_.pop_front();  // the first goes to Initialize
}

void TransferHost::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  stopped_ = true;
  if (cancelHook_) cancelHook_();
}

void TransferHost::pump() {
  if (pump_) pump_();
}

int TransferHost::interrupts() { return interruptCount_ ? interruptCount_() : 0; }

bool TransferHost::stopRequested() {
  const int count = interrupts();
  if (count != interruptsSeen_) {
    interruptsSeen_ = count;
    cancel();
  }
  return cancelled_;
}

// Reads from the line; a line that has ended cancels the transfer.
bool TransferHost::readLine(DWORD timeoutMs) {
  const size_t before = line_.available();
  if (!line_.fill(timeoutMs)) {
    cancel();
    return false;
  }
  lastReadGot_ = line_.available() != before;
  return true;
}

LRESULT TransferHost::serve(UINT id, LPARAM lParam) {
  auto* status = reinterpret_cast<TransferStatus*>(lParam);
  if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) {
    return sendBytes(reinterpret_cast<const BYTE*>(lParam), id - XFER_SEND_BLOCK);
  }
  // Only the byte of the request just before can be put back.
  const bool charWasRead = charRead_;
  charRead_ = false;
  switch (id) {
    case XFER_FILE_DONE:
      return fileDone(status);
    case XFER_RECV_CHAR: {
      const LRESULT reply = recvChar(lParam);
      charRead_ = reply != 0;
      return reply;
    }
    case XFER_UNREAD_CHAR:
      return charWasRead && line_.untakeByte() ? 1 : 0;
    case XFER_SEND_CHAR: {
      const BYTE byte = static_cast<BYTE>(lParam);
      return sendBytes(&byte, 1);
    }
    case XFER_SHOW_STATUS:
      noteProgress();
      return 0;
    case XFER_IDLE:
      pump();
      return 0;
    case XFER_RECV_128:
      return recvBlock(reinterpret_cast<BYTE*>(lParam), 128);
    case XFER_RECV_1024:
      return recvBlock(reinterpret_cast<BYTE*>(lParam), 1024);
    case XFER_MAKE_PATH:
      makePath(status);
      return 0;
    case XFER_SET_FILE_TIME:
      setFileTime(status);
      return 0;
    case XFER_BACKUP_FILE:
      return renameToNumberedBackup(reinterpret_cast<const char*>(lParam)) ? 1 : 0;
    case XFER_CHOOSE_SEND:
      return chooseSend(status);
    case XFER_CHOOSE_SAVE:
      return chooseSave(status);
    case XFER_FILE_INFO:
      fileInfo(status);
      return 1;
    case XFER_SEND_128:
      return sendBytes(reinterpret_cast<const BYTE*>(lParam), 128);
    case XFER_SEND_1024:
      return sendBytes(reinterpret_cast<const BYTE*>(lParam), 1024);
    case XFER_FLUSH_RECV:
      line_.discard();
      if (line_.fill(0)) line_.discard();
      return 0;
    case XFER_RECV_COUNT:
      return recvCount();
    case XFER_WAIT:
      return wait(lParam);
    case XFER_DRAIN:
      return drain();
    case XFER_PUT_CHAR: {
      const BYTE byte = static_cast<BYTE>(lParam);
      if (line_.queued() == 0) {
        line_.write(&byte, 1, 0);
      } else {
        line_.queue(&byte, 1);  // behind what is held
      }
      return 0;
    }
    case XFER_MODE_UPLOAD:
      receiving_ = false;
      return 0;
    case XFER_MODE_DOWNLOAD:
      receiving_ = true;
      return 0;
    case XFER_DATA_NOTIFY:
      return 1;
    case XFER_CLEAR_CANCEL:
      cancelled_ = false;
      return 0;
    default:
      return 0;  // no terminal window behind this host
  }
}

LRESULT TransferHost::recvChar(LPARAM seconds) {
  // A stop ends the read even while bytes keep arriving: a receiver that
  // never catches up with a fast line would otherwise never see it.
  if (stopRequested()) return 0;
  // Bytes already here are handed out first: what they say (a cancel, say)
  // may matter more than what waits to be sent.
  if (line_.available() > 0) {
    sendWaiting();
    return 0x10000 | line_.takeByte();
  }
  flush();
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    const int byte = line_.takeByte();
    if (byte >= 0) return 0x10000 | byte;
    if (stopRequested()) return 0;
    const DWORD spent = GetTickCount() - start;
    if (seconds != 0 && spent >= limit) return 0;
    DWORD slice = kSliceMs;
    if (seconds != 0 && limit - spent < slice) slice = limit - spent;
    if (!readLine(slice)) return 0;
    if (line_.available() == 0) pump();
  }
}

LRESULT TransferHost::recvBlock(BYTE* buffer, size_t length) {
  if (stopRequested()) return 0;
  if (line_.available() >= length) {
    sendWaiting();
    line_.take(buffer, length);
    return 1;
  }
  flush();
  DWORD lastProgress = GetTickCount();
  size_t before = line_.available();
  while (line_.available() < length) {
    if (stopRequested()) return 0;
    if (!readLine(kSliceMs)) return 0;
    if (line_.available() != before) {
      before = line_.available();
      lastProgress = GetTickCount();
    } else if (GetTickCount() - lastProgress >= kStallMs) {
      return 0;
    }
    pump();
  }
  line_.take(buffer, length);
  return 1;
}

LRESULT TransferHost::sendBytes(const BYTE* data, size_t length) {
  if (stopRequested()) return 0;
  line_.queue(data, length);
  if (line_.queued() >= kTransmitBuffer && !flush()) return 0;
  return 1;
}

void TransferHost::sendWaiting() {
  const size_t held = line_.queued();
  if (held == 0) return;
  // An answer waits while a kilobyte or more is still to be handed out,
  // to go with the answers to it; data waits until it makes a batch.
  // Either goes out at the latest before the next wait for the line.
  const bool answer = held < kAnswerMax;
  if (answer ? line_.available() >= kDataBatch : held < kDataBatch) return;
  if (line_.writeQueued(0) < 0) cancel();  // the line is gone
}

bool TransferHost::flush() {
  DWORD lastProgress = GetTickCount();
  while (line_.queued() > 0) {
    const int put = line_.writeQueued(kSliceMs);
    if (put < 0) {  // the line is gone
      cancel();
      return false;
    }
    if (put > 0) {
      lastProgress = GetTickCount();
      continue;
    }
    if (stopRequested()) return false;
    if (GetTickCount() - lastProgress >= kStallMs) {  // nothing taken: the line is stuck
      cancel();
      return false;
    }
    pump();
  }
  return true;
}

LRESULT TransferHost::recvCount() {
  // A plug-in that takes bytes one at a time asks before each: the pump
  // runs on every kPumpEvery-th query, enough to keep messages moving.
  if (++countQueries_ % kPumpEvery == 0) pump();
  // A stream that always has a block waiting never waits in a receive, so
  // the user's stop is looked at here as well.
  stopRequested();
  // The line is read at once while bytes keep arriving (the last read, here
  // or in a receive, found some) and less than a whole block waits, so that
  // a stream is handed out in blocks rather than byte by byte; otherwise at
  // most every kCountPollMs, the clock being
  // looked at on every query only while nothing is held (bytes held are
  // being taken one by one, each after a query).
  const bool look = lastReadGot_ || line_.available() == 0 || countQueries_ % 16 == 0;
  if (line_.available() < 0xFFFF && look) {
    const bool eager = lastReadGot_ && line_.available() < kBlockMax;
    const DWORD now = eager ? lastCountPoll_ : GetTickCount();
    if (eager || now - lastCountPoll_ >= kCountPollMs) {
      readLine(0);
      lastCountPoll_ = now;
    }
  }
  const size_t waiting = line_.available();
  return static_cast<LRESULT>(waiting < 0xFFFF ? waiting : 0xFFFF);
}

LRESULT TransferHost::wait(LPARAM seconds) {
  flush();
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    if (stopRequested()) return 0;
    const DWORD spent = GetTickCount() - start;
    if (spent >= limit) return 1;
    pump();
    Sleep(limit - spent < kSliceMs ? limit - spent : kSliceMs);
  }
}

LRESULT TransferHost::drain() {
  flush();
  const DWORD start = GetTickCount();
  const int interruptsBefore = interrupts();
  for (;;) {
    line_.discard();
    const DWORD spent = GetTickCount() - start;
    if (spent >= kDrainMaxMs || interrupts() != interruptsBefore) return 0;
    if (!line_.fill(kSliceMs)) return 0;  // nothing more will come
    if (line_.available() == 0 && spent >= kDrainQuietMs) return 0;
    pump();
  }
}

void TransferHost::startFile(const std::string& name, const std::string& path) {
  endOpenFile("not finished");
  reports_.push_back(FileReport{name, 0, false, std::string()});
  fileOpen_ = true;
  openPath_ = path;
}

void TransferHost::watchStatus(const TransferStatus* status) {
  noteProgress();
  status_ = status;
}

void TransferHost::noteProgress() {
  if (fileOpen_ && status_ != nullptr) reports_.back().bytes = status_->bytesDone;
}

void TransferHost::endOpenFile(const char* reason) {
  if (!fileOpen_) return;
  reports_.back().reason = reason;
  fileOpen_ = false;
}

void TransferHost::makePath(TransferStatus* status) {
  const char* remote = status->remoteName ? status->remoteName : "";
  const std::string path =
      hostlink::receivedFilePath((receiving_ ? downloadFolder_ : uploadFolder_).c_str(), remote);
  const std::string name = hostlink::receivedFileName(remote);
  lstrcpyn(status->localPath, path.c_str(), sizeof status->localPath);
  lstrcpyn(status->displayName, name.c_str(), sizeof status->displayName);
  startFile(name.empty() ? std::string(remote) : name, path);
  if (path.empty()) endOpenFile("refused name");
}

void TransferHost::fileInfo(TransferStatus* status) {
  const std::string name = hostlink::receivedFileName(status->localPath);
  lstrcpyn(status->displayName, name.c_str(), sizeof status->displayName);
  status->fileSize = 0;
  status->fileTime = 0;
  HANDLE file = CreateFile(status->localPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    status->fileSize = high != 0 ? 0xFFFFFFFFu : low;
    FILETIME written;
    if (GetFileTime(file, nullptr, nullptr, &written)) {
      status->fileTime = static_cast<int32_t>(FileTimeToUnixTime(&written));
    }
    CloseHandle(file);
  }
  // The file whose path was just made (a receive asking about a file it
  // will resume or move aside) or named keeps its one report.
  const bool known = fileOpen_ && !reports_.empty() &&
                     (reports_.back().name == status->localPath || openPath_ == status->localPath);
  if (!known) startFile(status->localPath, status->localPath);
}

LRESULT TransferHost::chooseSend(TransferStatus* status) {
  if (toSend_.empty()) return 0;
  endOpenFile("cannot open");
  lstrcpyn(status->localPath, toSend_.front().c_str(), sizeof status->localPath);
  toSend_.pop_front();
  return 1;
}

LRESULT TransferHost::chooseSave(TransferStatus* status) {
  if (saveName_.empty()) return 0;  // no one to ask
  const std::string path = hostlink::receivedFilePath(downloadFolder_.c_str(), saveName_.c_str());
  const std::string name = hostlink::receivedFileName(saveName_.c_str());
  lstrcpyn(status->localPath, path.c_str(), sizeof status->localPath);
  lstrcpyn(status->displayName, name.c_str(), sizeof status->displayName);
  startFile(name, path);
  if (path.empty()) endOpenFile("refused name");
  return 1;
}

LRESULT TransferHost::fileDone(TransferStatus* status) {
  if (!fileOpen_) startFile(receiving_ ? status->displayName : status->localPath);
  FileReport& report = reports_.back();
  report.bytes = status->bytesDone;
  report.ok = true;
  if (status->statusCode == XST_REMOTE_CANCEL) {
    report.ok = false;
    report.reason = "skipped by the other side";
  } else if (!receiving_ && status->bytesDone != status->fileSize) {
    report.ok = false;
    report.reason = "incomplete";
  }
  fileOpen_ = false;
  // A sender with more files in this run is told to ask for the next.
  return !receiving_ && !toSend_.empty() ? 1 : 0;
}

void TransferHost::setFileTime(TransferStatus* status) {
  if (status->fileHandle == 0 || status->fileTime == 0) return;
  const FILETIME time = UnixTimeToFileTime(status->fileTime);
  SetFileTimeOfHFILE(static_cast<HFILE>(status->fileHandle), &time);
}

std::vector<FileReport> TransferHost::finish() {
  if (!cancelled_) flush();
  // A plug-in clears its cancel once it has told the other side; the
  // transfer was still stopped.
  endOpenFile(stopped_ || line_.ended() ? "cut off" : "not finished");
  for (const std::string& name : toSend_)
    reports_.push_back(FileReport{name, 0, false, "not sent"});
  toSend_.clear();
  return reports_;
}

}  // namespace qorxfer
