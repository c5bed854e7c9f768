// Receiving: block 0, the data blocks of a file and their acknowledgements.
#include <cstring>

#include "xy_context.h"

namespace xymodem {

uint8_t Session::startCharacter() const {
  if (has(kG)) return kStartG;
  if (has(kChecksum)) return NAK;
  return kStartCrc;
}

Session::Got Session::receiveBlock(int seconds) {
  uint8_t byte = 0;
  int length = 0;
  size_t taken = 0;
  while (length == 0) {  // look for the start of a block
    if (!readSearchByte(&byte, seconds, &taken)) return Got::Fail;
    if (byte == SOH) length = 128;
    if (byte == STX) length = 1024;
    if (byte == EOT) {
      c_.blockLength = 0;
      return Got::Eot;
    }
    if (byte == CAN) {
      c_.blockLength = -1;
      uint8_t next = 0;
      if (readByte(&next, 1)) {
        if (next == CAN) return Got::RemoteCancel;
        pushedBack_ = next;
      }
      return Got::Cancel;
    }
  }
  c_.blockLength = length;
  if (!readByte(&c_.recvNumber, kByteTimeout)) return Got::Fail;
  if (!readByte(&c_.recvComplement, kByteTimeout)) return Got::Fail;
  if (!hostlink::recvBlock(window_, c_.block, length)) return Got::Fail;
  c_.block[length] = 0;  // a name in block 0 ends inside the buffer
  bool good = false;
  if (has(kChecksum)) {
    if (!readByte(&c_.recvChecksum, kByteTimeout)) return Got::Fail;
    good = c_.recvChecksum == checksum8(c_.block, static_cast<size_t>(length));
  } else {
    if (!readByte(&c_.recvCrcHigh, kByteTimeout)) return Got::Fail;
    if (!readByte(&c_.recvCrcLow, kByteTimeout)) return Got::Fail;
    const uint16_t crc = static_cast<uint16_t>((c_.recvCrcHigh << 8) | c_.recvCrcLow);
    good = crc == crc16(c_.block, static_cast<size_t>(length));
  }
  if (!good || c_.recvComplement != static_cast<uint8_t>(~c_.recvNumber)) return Got::Fail;
  const auto expected = static_cast<uint8_t>(c_.blockCounter);
  if (c_.recvNumber == expected) {
    ++c_.blockCounter;
    return Got::Block;
  }
  // The block before again: our acknowledgement was lost on the way.
  if (c_.recvNumber == static_cast<uint8_t>(expected - 1) && !has(kG | kFlying)) return Got::Repeat;
  return Got::Fail;
}

// Up to ten attempts; ends the run itself (Fail, RemoteCancel) when they fail.
Session::Got Session::receiveDataBlock() {
  for (int attempt = 0;;) {
    const Got got = receiveBlock(kBlockTimeout);
    if (got == Got::Block) return got;
    if (got == Got::Eot && (c_.status.fileSize == 0 || c_.status.bytesDone >= c_.status.fileSize)) {
      return got;
    }
    if (got == Got::RemoteCancel) {
      remoteCancel();
      return got;
    }
    if (cancelled()) {
      abortRun(true);
      return Got::Fail;
    }
    retry(attempt);
    ++attempt;
    if (attempt >= kMaxAttempts) {
      abortRun(true);
      hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
      return Got::Fail;
    }
    if (got == Got::Repeat) {
      if (!hostlink::sendChar(window_, ACK)) attempt = kMaxAttempts - 1;
      continue;
    }
    if (has(kG | kFlying)) {
      abortRun(true);
      return Got::Fail;
    }
    // Until the first data block a CRC receiver asks with its start
    // character: a NAK would tell the sender to use checksums.
    const uint8_t answer = dataBlockCame_ ? NAK : startCharacter();
    hostlink::sendChar(window_, answer);
  }
}

bool Session::receiveBlock0() {
  hostlink::setStatus(window_, &c_.status, XST_WAITING);
  for (int attempt = 0;;) {
    hostlink::sendChar(window_, startCharacter());
    const Got got = receiveBlock(kBlockTimeout);
    if (got == Got::Block) {
      if (!has(kG)) hostlink::sendChar(window_, ACK);
      hostlink::setStatus(window_, &c_.status, XST_CONNECTED);
      return true;
    }
    if (got == Got::RemoteCancel) {
      remoteCancel();
      return false;
    }
    if (cancelled()) {
      abortRun(true);
      return false;
    }
    retry(attempt);
    if (++attempt >= kMaxAttempts) {
      abortRun(true);
      hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
      return false;
    }
  }
}

bool Session::acknowledge() {
  if (has(kG)) return true;
  if (!has(kFlying)) return hostlink::sendChar(window_, ACK) != 0;
  const int burst = c_.flyingBurst;
  if (burst <= 0 || c_.blockCounter % burst != 2) return true;
  uint8_t acks[kXferSendBlockMax];
  std::memset(acks, ACK, sizeof acks);
  for (int left = burst; left > 0;) {
    const int n = left < static_cast<int>(sizeof acks) ? left : static_cast<int>(sizeof acks);
    if (!hostlink::sendBlock(window_, acks, n)) return false;
    left -= n;
  }
  return true;
}

bool Session::openReceived() {
  const char* path = c_.status.localPath;
  // An older file of that name is moved aside, never overwritten.
  if (hostlink::fileExists(path) && !hostlink::requestBackup(window_, path)) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
    abortRun(true);
    return false;
  }
  c_.status.fileHandle = hostlink::openForCreate(path);
  if (c_.status.fileHandle == 0) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
    abortRun(true);
    return false;
  }
  return true;
}

bool Session::writeReceived(const uint8_t* data, size_t length) {
  if (unwritten_.size() + length > kWritePiece && !flushReceived()) return false;
  if (unwritten_.capacity() < kWritePiece) unwritten_.reserve(kWritePiece);
  unwritten_.insert(unwritten_.end(), data, data + length);
  return true;
}

bool Session::flushReceived() {
  if (unwritten_.empty()) return true;
  const bool written = c_.status.fileHandle != 0 &&
                       hostlink::writeFileBytes(c_.status.fileHandle, unwritten_.data(),
                                                static_cast<UINT>(unwritten_.size())) == 0;
  unwritten_.clear();
  return written;
}

Session::File Session::writeFailed() {
  closeFile();
  hostlink::setStatus(window_, &c_.status, XST_WRITE_ERROR);
  abortRun(true);
  return File::Failed;
}

Session::File Session::receiveFile(bool first) {
  TransferStatus& status = c_.status;
  if (has(kBlock0)) {
    hostlink::resetStatus(&status);
    c_.blockCounter = 0;
    status.startTime = now();
    // The pause gives a sender started by hand the time to get ready.  A
    // sender whose file of this batch has just ended waits for our start
    // character already: a pause there would only hold up the line.
    if (first && !hostlink::requestWait(window_, 3) && cancelled()) {
      abortRun(true);
      return File::Failed;
    }
    if (!receiveBlock0()) return File::Failed;
    if (c_.block[0] == 0) return File::BatchEnd;
    status.remoteName = reinterpret_cast<char*>(c_.block);
    hostlink::requestMakePath(window_, &status);
    // The status is packed: its fields are filled from locals.
    uint32_t size = 0;
    int32_t time = 0;
    parseBlock0(c_.block, static_cast<size_t>(c_.blockLength), &size, &time);
    status.fileSize = size;
    status.fileTime = time;
  } else {
    c_.blockCounter = 1;
  }
  hostlink::setStatus(window_, &status, XST_PROGRESS);
  if (!openReceived()) return File::Failed;
  status.startTime = now();
  dataBlockCame_ = false;
  hostlink::sendChar(window_, startCharacter());
  for (;;) {
    const Got got = receiveDataBlock();
    if (got == Got::Eot) break;
    if (got != Got::Block) return File::Failed;
    dataBlockCame_ = true;
    c_.writeLength = c_.blockLength;
    if (status.fileSize != 0 &&
        status.bytesDone + static_cast<uint32_t>(c_.writeLength) > status.fileSize) {
      c_.writeLength = static_cast<int32_t>(status.fileSize - status.bytesDone);
    }
    if (!writeReceived(c_.block, static_cast<size_t>(c_.writeLength))) return writeFailed();
    status.bytesDone += static_cast<uint32_t>(c_.writeLength);
    hostlink::requestDataNotify(window_, &c_.notice, c_.writeLength, c_.block);
    hostlink::setStatus(window_, &status, XST_PROGRESS);
    if (!acknowledge()) {
      abortRun(true);
      return File::Failed;
    }
  }
  // The end is acknowledged only once the whole file is written: a sender
  // told that it has arrived would not hear of a failure after that.
  if (!flushReceived()) return writeFailed();
  if (!hostlink::sendChar(window_, ACK)) {
    abortRun(true);
    return File::Failed;
  }
  hostlink::setStatus(window_, &status, XST_END_OF_FILE);
  hostlink::requestSetFileTime(window_, &status);
  closeFile();
  hostlink::requestFileDone(window_, &status);
  return File::Done;
}

int32_t Session::download() {
  for (bool first = true;; first = false) {
    const File file = receiveFile(first);
    if (file == File::Failed) return 0;
    if (file == File::BatchEnd || !has(kBatch) || cancelled()) return 1;
  }
}

}  // namespace xymodem
