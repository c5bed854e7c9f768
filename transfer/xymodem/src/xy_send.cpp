// Sending: the start character, block 0, the data blocks and the end.
#include <cstring>

#include "xy_context.h"

namespace xymodem {

// Waits for the receiver's start character for up to kMaxAttempts rounds. Each round counts its
// passed-over bytes from zero and ends on a timeout or at the limit in readSearchByte, so a noisy
// line cannot hold one round for ever. A cancel is noticed only between rounds.
bool Session::awaitStart() {
  const uint8_t start = startCharacter();
  for (int round = 0; round < kMaxAttempts; ++round) {
    uint8_t byte = 0;
    size_t taken = 0;
    while (readSearchByte(&byte, kBlockTimeout, &taken)) {
      if (byte == start) return true;
    }
    if (cancelled()) return false;
    retry(round);
  }
  hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
  return false;
}

// Builds the whole frame in out_ before sending it: with a CRC, 128 data bytes make 133 and 1024
// make 1029. Only a length of 128 gets SOH; any other goes out as STX.
bool Session::sendBlock(int number, const uint8_t* data, int length) {
  out_[0] = length == 128 ? SOH : STX;
  // The cast keeps the low eight bits, so block 256 is sent as 0 with the complement 255.
  out_[1] = static_cast<uint8_t>(number);
  out_[2] = static_cast<uint8_t>(~number);
  std::memcpy(out_ + 3, data, static_cast<size_t>(length));
  int total = 3 + length;
  if (has(kChecksum)) {
    out_[total++] = checksum8(data, static_cast<size_t>(length));
  } else {
    const uint16_t crc = crc16(data, static_cast<size_t>(length));
    out_[total++] = static_cast<uint8_t>(crc >> 8);
    out_[total++] = static_cast<uint8_t>(crc);
  }
  return hostlink::sendBlock(window_, out_, total) != 0;
}

// Data blocks in G mode are not acknowledged: only a run of cancels that
// is already waiting is looked for.
bool Session::awaitAck(int seconds, bool endOfFile) {
  uint8_t byte = 0;
  if (has(kG) && !endOfFile) {
    // Four bytes must be waiting before one is read, so an undisturbed stream never pauses here.
    // Three are then read, and all three must be CAN to count as a cancel.
    if (hostlink::requestRecvCount(window_) <= 3) return true;
    int cans = 0;
    for (int i = 0; i < 3; ++i) {
      if (readByte(&byte, kByteTimeout) && byte == CAN) ++cans;
    }
    if (cans < 3) return true;
    hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
    c_.head.cancelFlag = 1;
    return false;
  }
  // Outside that case, false means NAK, silence or too much junk, and the caller sends again. The
  // fourth CAN in a row also gives false, but leaves XST_REMOTE_CANCEL in the status, which is how
  // callers tell the two apart.
  int cans = 0;
  size_t taken = 0;
  while (readSearchByte(&byte, seconds, &taken)) {
    if (byte == ACK) return true;
    if (byte == NAK) return false;
    if (byte != CAN) {
      cans = 0;
    } else if (++cans > 3) {
      hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
      c_.head.cancelFlag = 1;
      return false;
    }
  }
  return false;
}

bool Session::sendBlock0() {
  int length = 128;
  buildBlock0(c_.block, &length, c_.status.displayName, c_.status.fileSize, c_.status.fileTime);
  // In G mode the receiver answers block 0 with its start character instead of ACK, and that also
  // asks for the data.
  const uint8_t answer = has(kG) ? kStartG : ACK;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (!sendBlock(0, c_.block, length)) return false;
    // Start characters sent before block 0 arrived may still be on the way.
    uint8_t byte = 0;
    size_t taken = 0;
    while (readSearchByte(&byte, kByteTimeout, &taken) && byte != answer && byte != NAK) {
    }
    if (byte == answer) {
      hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
      return true;
    }
    if (cancelled()) return false;
    retry(attempt);
  }
  hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
  return false;
}

bool Session::sendFileData() {
  TransferStatus& status = c_.status;
  status.fileHandle = hostlink::openForRead(status.localPath);
  if (status.fileHandle == 0) {
    hostlink::setStatus(window_, &status, XST_CANNOT_OPEN);
    abortRun(false);
    return false;
  }
  // The block size is fixed for the whole file: 1500 bytes at 1024 a block go out as 1024 and 476,
  // the second filled up with 548 zeros. bytesDone grows by what was read, not by the padding.
  const int size = c_.blockLength;
  for (;;) {
    const int got = hostlink::readFileBytes(status.fileHandle, c_.block, static_cast<UINT>(size));
    if (got < 0) {
      hostlink::setStatus(window_, &status, XST_READ_ERROR);
      abortRun(false);
      return false;
    }
    // An empty file sends no data block and goes straight to the end.
    if (got == 0) break;
    std::memset(c_.block + got, 0, static_cast<size_t>(size - got));
    for (int attempt = 0;;) {
      if (!sendBlock(c_.blockCounter, c_.block, size)) {
        abortRun(false);
        return false;
      }
      if (awaitAck(kByteTimeout, false)) {
        status.bytesDone += static_cast<uint32_t>(got);
        break;
      }
      // This has to come before retry(), which overwrites the status code. A remote cancel ends
      // without the abort run that abortRun() sends.
      if (status.statusCode == XST_REMOTE_CANCEL) {
        remoteCancel();
        return false;
      }
      retry(attempt);
      ++attempt;
      if (cancelled() || attempt >= kMaxAttempts) {
        if (!cancelled()) hostlink::setStatus(window_, &status, XST_TOO_MANY_RETRIES);
        abortRun(false);
        return false;
      }
    }
    hostlink::setStatus(window_, &status, XST_PROGRESS);
    ++c_.blockCounter;
  }
  closeFile();
  return sendEnd();
}

bool Session::sendEnd() {
  hostlink::setStatus(window_, &c_.status, XST_END_OF_FILE);
  for (int attempt = 0;;) {
    if (!hostlink::sendChar(window_, EOT)) {
      abortRun(false);
      return false;
    }
    // The end is acknowledged in G mode too, hence true here; G mode gets only one EOT, the others
    // up to kMaxAttempts.
    if (awaitAck(kBlockTimeout, true)) return true;
    if (c_.status.statusCode == XST_REMOTE_CANCEL) {
      remoteCancel();
      return false;
    }
    retry(attempt);
    ++attempt;
    if (cancelled() || has(kG) || attempt >= kMaxAttempts) {
      hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
      abortRun(false);
      return false;
    }
  }
}

int32_t Session::upload() {
  TransferStatus& status = c_.status;
  // Nothing is flushed before the start character: a receiver that is
  // already waiting has sent it, and every other byte is passed over.
  status.startTime = now();
  for (;;) {
    if (!awaitStart()) return 0;
    hostlink::setStatus(window_, &status, XST_PROGRESS);
    // The host is asked first because block 0 is built from the name, size and time in the status.
    hostlink::requestFileInfo(window_, &status);
    if (has(kBlock0) && !sendBlock0()) return 0;
    c_.blockCounter = 1;
    c_.blockLength = has(kShort) ? 128 : 1024;
    // A Ymodem receiver asks for the data after block 0.
    if (has(kBlock0) && !has(kShort) && !has(kG) && !awaitStart()) return 0;
    if (!sendFileData()) return 0;
    if (!has(kBatch)) {
      hostlink::requestFileDone(window_, &status);
      return 1;
    }
    // A batch goes on while the host has another file to send.
    if (hostlink::requestFileDone(window_, &status) == 1 &&
        hostlink::requestChooseFile(window_, &status, 0)) {
      status.bytesDone = 0;
      status.startTime = now();
      continue;
    }
    hostlink::setStatus(window_, &status, XST_COMPLETE);
    // The batch closes with a block 0 of zeros, sent once the receiver asks for another file. Its
    // ACK is waited for but not required, since the files are already through.
    if (!awaitStart()) return 0;
    std::memset(c_.block, 0, 128);
    c_.blockCounter = 0;
    if (!sendBlock(0, c_.block, 128)) return 0;
    if (!has(kG)) awaitAck(kByteTimeout, true);
    return 1;
  }
}

}  // namespace xymodem
