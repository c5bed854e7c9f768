// The host of the transfer plug-ins: the requests over a line.
#include "transfer_host.h"

#include <algorithm>
#include <cstring>

#include "received_name.h"

namespace hostlink {

void HostLine::discardInput() {
  uint8_t scratch[65536];
  for (size_t dropped = 0; dropped < TransferHost::kReceiveBuffer;) {
    const int got = read(scratch, sizeof scratch, 0);
    if (got <= 0) return;
    dropped += static_cast<size_t>(got);
  }
}

void TransferHost::idle(DWORD ms) { Sleep(ms); }

LRESULT TransferHost::backup(const char* path) { return renameToNumberedBackup(path) ? 1 : 0; }

void TransferHost::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  stopped_ = true;
  cancelPlugin();
}

void TransferHost::noteLineGone() {
  lineGone_ = true;
  cancel();
}

bool TransferHost::stopRequested() {
  const int count = interrupts();
  if (count != interruptsSeen_) {
    interruptsSeen_ = count;
    cancel();
  }
  return cancelled_ || lineGone_;
}

void TransferHost::holdReceived(const uint8_t* data, size_t length) {
  if (head_ == tail_) head_ = tail_ = 0;
  length = std::min(length, kReceiveBuffer - tail_);
  std::memcpy(buffer_.get() + tail_, data, length);
  tail_ += length;
}

std::vector<uint8_t> TransferHost::takeUnread() {
  std::vector<uint8_t> unread(buffer_.get() + head_, buffer_.get() + tail_);
  head_ = tail_ = 0;
  return unread;
}

// Reads from the line; a line that has ended, or dropped with nothing more
// to give, cancels the transfer.
bool TransferHost::readLine(DWORD timeoutMs, size_t most) {
  if (lineGone_) return false;
  if (head_ == tail_) {
    head_ = 0;
    tail_ = 0;
  } else if (tail_ == kReceiveBuffer && head_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + head_, tail_ - head_);
    tail_ -= head_;
    head_ = 0;
  }
  if (tail_ == kReceiveBuffer) return true;  // full: the plug-in takes first
  size_t room = kReceiveBuffer - tail_;
  if (most != 0 && most < room) room = most;
  const int got = line_.read(buffer_.get() + tail_, room, timeoutMs);
  if (got < 0 || (got == 0 && line_.dropped())) {
    noteLineGone();
    return false;
  }
  tail_ += static_cast<size_t>(got);
  lastReadGot_ = got > 0;
  return true;
}

void TransferHost::queue(const uint8_t* data, size_t length) {
  out_.insert(out_.end(), data, data + length);
}

int TransferHost::writeQueued(DWORD timeoutMs) {
  if (queued() == 0) return 0;
  const int put = line_.write(out_.data() + outHead_, queued(), timeoutMs);
  if (put > 0) outHead_ += static_cast<size_t>(put);
  if (outHead_ == out_.size()) {
    out_.clear();
    outHead_ = 0;
  }
  return put;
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
      return status != nullptr ? fileDone(status) : 0;
    case XFER_RECV_CHAR: {
      const LRESULT reply = recvChar(lParam);
      charRead_ = reply != 0;
      return reply;
    }
    case XFER_UNREAD_CHAR:
      if (!charWasRead || head_ == 0) return 0;
      --head_;
      return 1;
    case XFER_SEND_CHAR: {
      const BYTE byte = static_cast<BYTE>(lParam);
      return sendBytes(&byte, 1);
    }
    case XFER_SHOW_STATUS:
      showStatus();
      return 0;
    case XFER_IDLE:
      pump();
      return 0;
    case XFER_RECV_128:
      return recvBlock(reinterpret_cast<BYTE*>(lParam), 128);
    case XFER_RECV_1024:
      return recvBlock(reinterpret_cast<BYTE*>(lParam), 1024);
    case XFER_MAKE_PATH:
      if (status != nullptr) makePath(status);
      return 0;
    case XFER_SET_FILE_TIME:
      if (status != nullptr) setFileTime(status);
      return 0;
    case XFER_BACKUP_FILE:
      return lParam != 0 ? backup(reinterpret_cast<const char*>(lParam)) : 0;
    case XFER_CHOOSE_SEND:
      return status != nullptr ? chooseSend(status) : 0;
    case XFER_CHOOSE_SAVE:
      return status != nullptr ? chooseSave(status) : 0;
    case XFER_FILE_INFO:
      if (status != nullptr) fileInfo(status);
      return 1;
    case XFER_SEND_128:
      return sendBytes(reinterpret_cast<const BYTE*>(lParam), 128);
    case XFER_SEND_1024:
      return sendBytes(reinterpret_cast<const BYTE*>(lParam), 1024);
    case XFER_FLUSH_RECV:
      flushRecv();
      return 0;
    case XFER_RECV_COUNT:
      return recvCount();
    case XFER_WAIT:
      return wait(lParam);
    case XFER_DRAIN:
      return drain();
    case XFER_PUT_CHAR:
      return putChar(static_cast<BYTE>(lParam));
    case XFER_MODE_UPLOAD:
    case XFER_MODE_DOWNLOAD:
      receiving_ = id == XFER_MODE_DOWNLOAD;
      modeChanged();
      return 0;
    case XFER_DATA_NOTIFY:
      return 1;
    case XFER_CLEAR_CANCEL:
      cancelled_ = false;
      return 0;
    default:
      return 0;
  }
}

LRESULT TransferHost::recvChar(LPARAM seconds) {
  // A stop ends the read even while bytes keep arriving: a receiver that
  // never catches up with a fast line would otherwise never see it.
  if (stopRequested()) return 0;
  // Bytes already here are handed out first: what they say (a cancel, say)
  // may matter more than what waits to be sent.
  if (available() == 0) {
    flush();
    // A line that counts is read a byte at a time here, so that what
    // follows the transfer's last byte stays in it.
    const size_t most = countingLine() ? 1 : 0;
    const DWORD start = now();
    const DWORD limit = static_cast<DWORD>(seconds) * 1000;
    while (available() == 0) {
      if (stopRequested()) return 0;
      const DWORD spent = now() - start;
      if (seconds != 0 && spent >= limit) return 0;
      DWORD slice = kSliceMs;
      if (seconds != 0 && limit - spent < slice) slice = limit - spent;
      if (!readLine(slice, most)) return 0;
      if (available() == 0) pump();
    }
    charsHanded_ = 0;
  } else {
    sendWaiting();
  }
  const int byte = takeByte();
  // A plug-in that takes a stream a byte at a time still lets messages in.
  if (++charsHanded_ >= kCharsPerPump) {
    charsHanded_ = 0;
    pump();
  }
  return 0x10000 | byte;
}

LRESULT TransferHost::recvBlock(BYTE* buffer, size_t length) {
  if (buffer == nullptr || stopRequested()) return 0;
  if (available() >= length) {
    sendWaiting();
  } else {
    flush();
    DWORD lastProgress = now();
    size_t before = available();
    while (available() < length) {
      if (stopRequested()) return 0;
      if (!readLine(kSliceMs)) return 0;
      if (available() != before) {
        before = available();
        lastProgress = now();
      } else if (now() - lastProgress >= kStallMs) {
        return 0;
      }
      pump();
    }
  }
  std::memcpy(buffer, buffer_.get() + head_, length);
  head_ += length;
  return 1;
}

LRESULT TransferHost::sendBytes(const BYTE* data, size_t length) {
  if (data == nullptr && length != 0) return 0;
  if (stopRequested()) return 0;
  queue(data, length);
  if (queued() >= kTransmitBuffer && !flush()) return 0;
  return 1;
}

// The abort run's bytes go behind what is held, and out at once.
LRESULT TransferHost::putChar(BYTE byte) {
  queue(&byte, 1);
  if (!lineGone_ && writeQueued(0) < 0) noteLineGone();
  return 0;
}

void TransferHost::sendWaiting() {
  const size_t held = queued();
  if (held == 0) return;
  // An answer waits while a kilobyte or more is still to be handed out,
  // to go with the answers to it; data waits until it makes a batch.
  // Either goes out at the latest before the next wait for the line.
  const bool answer = held < kAnswerMax;
  if (answer ? available() >= kDataBatch : held < kDataBatch) return;
  if (writeQueued(0) < 0) noteLineGone();
}

bool TransferHost::flush() {
  DWORD lastProgress = now();
  while (queued() > 0) {
    if (lineGone_) return false;
    const int put = writeQueued(kSliceMs);
    if (put < 0) {
      noteLineGone();
      return false;
    }
    if (put > 0) {
      lastProgress = now();
      continue;
    }
    if (stopRequested()) return false;
    if (line_.dropped()) {
      noteLineGone();
      return false;
    }
    if (now() - lastProgress >= kStallMs) {  // nothing taken: the line is stuck
      cancel();
      return false;
    }
    pump();
  }
  return true;
}

LRESULT TransferHost::recvCount() {
  const int lineHolds = line_.waiting();
  if (lineHolds >= 0) {
    // A line that counts is not read here: what it holds is added to what
    // is here until a whole largest block is.
    if (available() == 0 || ++countQueries_ >= kCountsPerPump) {
      countQueries_ = 0;
      pump();
    }
    stopRequested();
    size_t waiting = available();
    if (waiting < kBlockMax) waiting += static_cast<size_t>(std::max(line_.waiting(), 0));
    // A plug-in that polls learns of a dropped line by its cancel.
    if (waiting == 0 && !lineGone_ && line_.dropped()) noteLineGone();
    return static_cast<LRESULT>(std::min<size_t>(waiting, 0xFFFF));
  }
  // A plug-in that takes bytes one at a time asks before each: the pump
  // runs on every kPumpEvery-th query, enough to keep messages moving.
  if (++countQueries_ % kPumpEvery == 0) pump();
  // A stream that always has a block waiting never waits in a receive, so
  // the user's stop is looked at here as well.
  stopRequested();
  // The line is read at once while bytes keep arriving (the last read, here
  // or in a receive, found some) and less than a whole block waits, so that
  // a stream is handed out in blocks rather than byte by byte; otherwise at
  // most every kCountPollMs, the clock being looked at on every query only
  // while nothing is held (bytes held are being taken one by one, each
  // after a query).
  const bool look = lastReadGot_ || available() == 0 || countQueries_ % 16 == 0;
  if (available() < 0xFFFF && look) {
    const bool eager = lastReadGot_ && available() < kBlockMax;
    const DWORD tick = eager ? lastCountPoll_ : now();
    if (eager || tick - lastCountPoll_ >= kCountPollMs) {
      readLine(0);
      lastCountPoll_ = tick;
    }
  }
  const size_t waiting = available();
  return static_cast<LRESULT>(waiting < 0xFFFF ? waiting : 0xFFFF);
}

void TransferHost::flushRecv() {
  head_ = 0;
  tail_ = 0;
  if (!lineGone_) line_.discardInput();
}

LRESULT TransferHost::wait(LPARAM seconds) {
  flush();
  const DWORD start = now();
  const DWORD limit = static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    if (stopRequested()) return 0;
    if (line_.dropped()) {
      noteLineGone();
      return 0;
    }
    const DWORD spent = now() - start;
    if (spent >= limit) return 1;
    pump();
    idle(limit - spent < kSliceMs ? limit - spent : kSliceMs);
  }
}

LRESULT TransferHost::drain() {
  flush();
  const DWORD start = now();
  const int interruptsBefore = interrupts();
  for (;;) {
    head_ = 0;
    tail_ = 0;
    const DWORD spent = now() - start;
    if (spent >= kDrainMaxMs || interrupts() != interruptsBefore) return 0;
    if (!readLine(kSliceMs)) return 0;  // nothing more will come
    if (available() == 0 && spent >= kDrainQuietMs) return 0;
    pump();
  }
}

// A name the other side gives becomes a path in the transfer folder, or an
// empty path when it is refused (see receivedFilePath): the plug-in then
// finds no file to create or read, and no folder is ever moved aside or
// written.
void TransferHost::makePath(TransferStatus* status) {
  const char* remote = status->remoteName != nullptr ? status->remoteName : "";
  const std::string folder = transferFolder(receiving_);
  const std::string path = receivedFilePath(folder.c_str(), remote);
  lstrcpyn(status->localPath, path.c_str(), sizeof status->localPath);
  lstrcpyn(status->displayName, receivedFileName(remote).c_str(), sizeof status->displayName);
  pathMade(status, remote);
}

void TransferHost::fileInfo(TransferStatus* status) {
  const std::string name = receivedFileName(status->localPath);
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
  fileAskedAbout(*status);
}

// The time is the file's own: seconds since 1970, applied as they are.
void TransferHost::setFileTime(const TransferStatus* status) {
  if (status->fileHandle == 0 || status->fileTime == 0) return;
  const FILETIME time = UnixTimeToFileTime(status->fileTime);
  SetFileTimeOfHFILE(static_cast<HFILE>(status->fileHandle), &time);
}

}  // namespace hostlink
