// Sending one file: parameters, header, the blocks in a window, the end of
// the file and the end of the batch.
#include <cstring>

#include "qv_context.h"

namespace quickvan {

namespace {

constexpr int kOpeningSeconds = 120;  // per byte, waiting for the receiver's start and answers
constexpr int kDataSeconds = 20;      // per byte, waiting for a control packet in the data loop
constexpr int kAckSeconds = 10;       // for the ACK of EOT

const uint8_t kParameterText[] = {kParameters, '1', '0', '3', '0', '0'};

}  // namespace

bool Session::sendCommand(const uint8_t* text, size_t length) {
  uint8_t packet[kCommandPacket];
  buildCommand(packet, text, length);
  return sendBytes(packet, sizeof packet);
}

bool Session::exchangeCommand(const uint8_t* text, size_t length, uint8_t answer) {
  for (int failure = 1;; ++failure) {
    if (!sendCommand(text, length)) return false;
    if (waitControl(answer, kOpeningSeconds) == Read::Ok) return true;
    if (c_.head.cancelFlag) return false;
    if (failure >= kMaxRetries) {
      showStatus(XST_TOO_MANY_RETRIES);
      return false;
    }
    showRetry(failure);
  }
}

int32_t Session::upload() {
  TransferStatus& s = c_.status;
  hostlink::requestFileInfo(window_, &s);
  s.startTime = now();
  // The header is made first: a name too long for it fails the file before
  // anything is sent.
  uint8_t header[kCommandText];
  const size_t headerLength = buildHeaderText(header, s.displayName, s.fileSize, s.fileTime);
  if (headerLength == 0) {
    showStatus(XST_CANNOT_OPEN);
    return 0;
  }

  // Other bytes are passed over, as many as a wait takes.
  for (int taken = 0;; ++taken) {
    uint8_t byte = 0;
    if (taken >= kJunkLimit || !recvByte(&byte, kOpeningSeconds)) return failSend();
    if (byte == NAK) break;
    if (byte == CAN) {
      showStatus(XST_REMOTE_CANCEL);
      return failSend();
    }
    if (c_.head.cancelFlag) return failSend();
  }
  showStatus(XST_PROGRESS);

  if (!exchangeCommand(kParameterText, sizeof kParameterText, 'R')) return failSend();
  const uint8_t tens = c_.text[2];
  const uint8_t units = c_.text[3];
  if (tens < '0' || tens > '9' || units < '0' || units > '9') return failSend();
  c_.window = (tens - '0') * 10 + (units - '0');
  if (c_.window > kMaxWindow) return failSend();
  if (c_.window < 1) c_.window = 1;

  if (!exchangeCommand(header, headerLength, 'P')) return failSend();
  // The resume point counts whole blocks; block 1 starts there.
  uint64_t base =
      static_cast<uint64_t>(parseDecimal(reinterpret_cast<const char*>(c_.text))) * kBlockSize;
  if (base > 0x7FFFFF80u) base = 0x7FFFFF80u;
  resumeBase_ = static_cast<uint32_t>(base);
  s.bytesDone = resumeBase_ < s.fileSize ? resumeBase_ : s.fileSize;

  file_ = hostlink::openForRead(s.localPath);
  if (file_ == 0) {
    showStatus(XST_CANNOT_OPEN);
    return failSend();
  }
  s.fileHandle = file_;
  dropReadAhead();
  if (resumeBase_ != 0 && hostlink::seekFile(file_, static_cast<LONG>(resumeBase_), 0) < 0) {
    showStatus(XST_READ_ERROR);
    return failSend();
  }
  c_.blockNumber = 0;
  c_.acknowledged = 0;
  c_.outstanding = 0;
  s.startTime = now();

  bool endSent = false;
  bool done = false;
  while (!done) {
    if (c_.head.cancelFlag) return failSend();
    if (!endSent && c_.outstanding < c_.window) {
      if (!sendNext(&endSent)) return failSend();
      // Stream on while the window allows and the line back is quiet.
      if (!endSent && c_.outstanding < c_.window &&
          hostlink::bufRecvCount(window_, &c_.recv) == 0) {
        continue;
      }
    }
    if (!takeAnswer(&endSent, &done)) return failSend();
  }

  hostlink::closeFile(file_);
  file_ = 0;
  s.fileHandle = 0;
  s.bytesDone = s.fileSize;  // the receiver has taken the whole file
  showStatus(XST_END_OF_FILE);
  if (!sendEndOfBatch()) return failSend();
  return 1;
}

// The file is read a few blocks at a time rather than one: a block costs
// no request to the system of its own.
bool Session::readBlock(uint8_t* data, size_t* got) {
  *got = 0;
  while (*got < kBlockSize) {
    if (aheadPos_ == aheadEnd_) {
      aheadPos_ = aheadEnd_ = 0;
      const int n = hostlink::readFileBytes(file_, ahead_, static_cast<UINT>(kReadAhead));
      if (n < 0) return false;
      if (n == 0) break;
      aheadEnd_ = static_cast<size_t>(n);
    }
    size_t take = aheadEnd_ - aheadPos_;
    if (take > kBlockSize - *got) take = kBlockSize - *got;
    std::memcpy(data + *got, ahead_ + aheadPos_, take);
    aheadPos_ += take;
    *got += take;
  }
  return true;
}

bool Session::sendNext(bool* endSent) {
  uint8_t data[kBlockSize];
  size_t got = 0;
  if (!readBlock(data, &got)) {
    showStatus(XST_READ_ERROR);
    return false;
  }
  if (got == 0) {
    const uint8_t text[] = {kEndOfFile, static_cast<uint8_t>(c_.blockNumber), '0'};
    if (!sendCommand(text, sizeof text)) return false;
    *endSent = true;
    return true;
  }
  std::memset(data + got, 0, kBlockSize - got);
  ++c_.blockNumber;
  uint8_t packet[kBlockPacket];
  buildBlock(packet, c_.blockNumber, data);
  if (!sendBytes(packet, kBlockPacket)) return false;
  ++c_.outstanding;
  return true;
}

// 'A' names the next block expected: the blocks before it are taken.  An
// answer that would take more than is out is an old one and changes
// nothing.
void Session::acknowledge(uint8_t next) {
  const int32_t taken = (next - 1 - c_.acknowledged) & 0x7F;
  if (taken > c_.outstanding) return;
  c_.acknowledged += taken;
  c_.outstanding -= taken;
  TransferStatus& s = c_.status;
  const uint64_t done =
      static_cast<uint64_t>(s.bytesDone) + static_cast<uint64_t>(taken) * kBlockSize;
  s.bytesDone = done < s.fileSize ? static_cast<uint32_t>(done) : s.fileSize;
  showStatus(XST_PROGRESS);
}

// 'N' names the block to send again from; the file is read again from
// there.
bool Session::resendFrom(uint8_t next) {
  int32_t taken = (next - 1 - c_.acknowledged) & 0x7F;
  if (taken > c_.outstanding) taken = 0;
  c_.acknowledged += taken;
  c_.blockNumber = c_.acknowledged;
  c_.outstanding = 0;
  TransferStatus& s = c_.status;
  const uint64_t offset =
      static_cast<uint64_t>(resumeBase_) + static_cast<uint64_t>(c_.blockNumber) * kBlockSize;
  s.bytesDone = offset < s.fileSize ? static_cast<uint32_t>(offset) : s.fileSize;
  dropReadAhead();
  if (offset > 0x7FFFFFFFu || hostlink::seekFile(file_, static_cast<LONG>(offset), 0) < 0) {
    showStatus(XST_READ_ERROR);
    return false;
  }
  showStatus(XST_RETRY_BASE);
  return true;
}

bool Session::takeAnswer(bool* endSent, bool* done) {
  for (int counter = 0;;) {
    if (readControl(kDataSeconds) == Read::Ok) {
      const uint8_t type = c_.packetType;
      uint8_t sequence = c_.packetSequence;
      const bool fits = sequenceFits(type, &sequence);
      if (fits && type == 'A') {
        acknowledge(sequence);
        return true;
      }
      if (fits && type == 'N') {
        *endSent = false;
        return resendFrom(sequence);
      }
      if (fits && type == 'T' && *endSent) {
        *done = true;
        return true;
      }
    } else if (!c_.head.cancelFlag && c_.outstanding < c_.window && !*endSent) {
      return true;  // go on sending
    }
    if (c_.head.cancelFlag) return false;
    showStatus(XST_RETRY_BASE + counter);
    if (++counter >= kMaxRetries) return false;
  }
}

bool Session::sendEndOfBatch() {
  for (int failure = 1;; ++failure) {
    if (!hostlink::sendChar(window_, EOT)) return false;
    uint8_t byte = 0;
    for (int taken = 0; taken < kJunkLimit && recvByte(&byte, kAckSeconds); ++taken) {
      if (byte == ACK) {
        showStatus(XST_COMPLETE);
        hostlink::requestFileDone(window_, &c_.status);
        return true;
      }
      if (c_.head.cancelFlag) return false;
    }
    if (c_.head.cancelFlag) return false;
    if (failure >= kMaxRetries) return false;
    showRetry(failure);
  }
}

int32_t Session::failSend() {
  if (file_ != 0) {
    hostlink::closeFile(file_);
    file_ = 0;
  }
  c_.status.fileHandle = 0;
  showStatus(XST_ABORTED);
  hostlink::requestClearCancel(window_);
  hostlink::abortRun(window_, 1, 0);
  return 0;
}

}  // namespace quickvan
