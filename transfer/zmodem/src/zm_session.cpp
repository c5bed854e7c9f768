// What sending and receiving share: the byte source, header sending, the
// abort run and the retry display.
#include <cstring>

#include "zm_context.h"

namespace zmodem {

// A byte that has arrived is returned as 0 to 255, even when a cancel is pending: the cancel flag
// is looked at only after the timed read has delivered nothing, to tell a cancel from a plain
// timeout.
int HostSource::fetch(int seconds) {
  BYTE byte = 0;
  if (hostlink::bufRecvCharTimed(context_.head.hostWindow, &byte, &context_.recv, seconds)) {
    return byte;
  }
  return context_.head.cancelFlag ? kCancelled : kTimeout;
}

// Zero length sends nothing and succeeds. On false, earlier pieces may already have gone out.
bool Session::sendRaw(const uint8_t* bytes, size_t length) {
  while (length > 0) {
    const size_t piece = length < kXferSendBlockMax ? length : kXferSendBlockMax;
    if (!hostlink::sendBlock(window_, bytes, static_cast<int>(piece))) return false;
    bytes += piece;
    length -= piece;
  }
  return true;
}

// The header is recorded before it is sent, so resendLastHeader can rebuild it even after a send
// that failed.
bool Session::sendHexHeaderData(uint8_t type, const uint8_t data[4]) {
  c_.outFormat = 1;
  c_.outType = type;
  std::memcpy(c_.outData, data, 4);
  uint8_t bytes[kHexHeaderMax];
  return sendRaw(bytes, encodeHexHeader(bytes, type, data));
}

bool Session::sendHexHeader(uint8_t type, uint32_t position) {
  uint8_t data[4];
  putPosition(data, position);
  return sendHexHeaderData(type, data);
}

// Unlike the hex form, this runs through c_.escaper, whose lastSent then carries on into the
// subpacket that follows.
bool Session::sendBinHeader(uint8_t type, const uint8_t data[4]) {
  c_.outFormat = 0;
  c_.outType = type;
  std::memcpy(c_.outData, data, 4);
  uint8_t bytes[kBinHeaderMax];
  return sendRaw(bytes, encodeBinHeader(bytes, c_.escaper, type, data));
}

bool Session::resendLastHeader() {
  uint8_t data[4];
  // Both senders copy their data into c_.outData, so passing that array itself would make memcpy's
  // source and target overlap.
  std::memcpy(data, c_.outData, 4);
  if (c_.outFormat) return sendHexHeaderData(c_.outType, data);
  // ZFILE means nothing without its file block, so header and block are sent again together.
  if (c_.outType == ZFILE) return sendFileHeader();
  return sendBinHeader(c_.outType, data);
}

Read Session::readHeader() {
  const Read result = zmodem::readHeader(in_, c_.in);
  // After a timeout or a bad header the cancel run is kept and goes on into the next read.
  if (result == Read::Good) in_.resetCancelRun();
  return result;
}

bool Session::flushReceived() {
  if (held_ == 0) return true;
  const bool written =
      hostlink::writeFileBytes(c_.status.fileHandle, toWrite_, static_cast<UINT>(held_)) == 0;
  held_ = 0;
  return written;
}

bool Session::writeReceived(const uint8_t* data, size_t length) {
  // Held bytes go first, to keep the file in order. A piece of kWriteBuffer or more always finds
  // the buffer empty below: with anything held, the sum exceeds the limit and forces the flush.
  if (held_ + length > kWriteBuffer && !flushReceived()) return false;
  if (length >= kWriteBuffer) {
    return hostlink::writeFileBytes(c_.status.fileHandle, data, static_cast<UINT>(length)) == 0;
  }
  std::memcpy(toWrite_ + held_, data, length);
  held_ += length;
  return true;
}

void Session::closeFile() {
  if (c_.status.fileHandle != 0) {
    flushReceived();  // what arrived stays in the file, for a later resume
    hostlink::closeFile(c_.status.fileHandle);
    // Zero marks the file as closed, so a second call does nothing; skipped() closes the file and
    // fileSent() calls this again.
    c_.status.fileHandle = 0;
  }
}

// The status shows the count before this failure: the first one reports XST_RETRY_BASE + 0 and
// leaves the counter at 1.
void Session::retry(int& counter) {
  hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + counter);
  ++counter;
}

uint32_t Session::now() const {
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  return static_cast<uint32_t>(FileTimeToUnixTime(&time));
}

int32_t Session::abortRun(bool drain) {
  closeFile();
  hostlink::setStatus(window_, &c_.status, XST_ABORTED);
  hostlink::requestClearCancel(window_);
  hostlink::abortRun(window_, kCancels, kBackspaces);
  if (drain) hostlink::requestDrain(window_);
  return 0;
}

// Ends like abortRun but sends no cancel sequence, since the other side has already cancelled.
int32_t Session::remoteCancel(bool drain) {
  closeFile();
  hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
  hostlink::requestClearCancel(window_);
  if (drain) hostlink::requestDrain(window_);
  return 0;
}

}  // namespace zmodem
