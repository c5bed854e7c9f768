// Receiving a batch: parameters, then per file the header, the resume
// point and the blocks, acknowledged every eight.
#include <cstdio>
#include <cstring>

#include "qv_context.h"

namespace quickvan {

namespace {

constexpr int kWaitSeconds = 20;  // per byte, waiting for the sender
constexpr int kDrainSeconds = 10;
constexpr int kAckEvery = 8;

}  // namespace

int32_t Session::download() {
  TransferStatus& s = c_.status;
  hostlink::resetStatus(&s);
  c_.blockNumber = 0;
  s.startTime = now();
  hostlink::requestWait(window_, 4);
  showStatus(XST_WAITING);
  char answer[8];
  if (!waitParameters(answer)) return failReceive();
  for (bool first = true;; first = false) {
    const Incoming header = waitHeader(answer, first);
    if (header == Incoming::Eot) {
      showStatus(XST_COMPLETE);
      hostlink::sendChar(window_, ACK);
      uint8_t byte = 0;
      recvByte(&byte, 1);
      return 1;
    }
    if (header != Incoming::Command) return failReceive();
    const HeaderFields fields =
        parseHeaderText(c_.text, kCommandText, c_.remoteName, sizeof c_.remoteName);
    // A header without its size (a name that fills the text) leaves the
    // file's length unknown: it is refused before any file is made, moved
    // aside or written over.
    if (!fields.complete) {
      showStatus(XST_CANNOT_CREATE);
      return failReceive();
    }
    s.remoteName = c_.remoteName;
    s.bytesDone = 0;
    hostlink::requestMakePath(window_, &s);
    s.fileSize = fields.size;
    s.fileTime = fields.time;
    showStatus(XST_PROGRESS);
    if (!openReceived()) {
      showStatus(XST_CANNOT_CREATE);
      return failReceive();
    }
    const Incoming start = startData();
    if (start == Incoming::Command) {  // nothing to send: the end of the file at once
      if (!endFile()) return failReceive();
      continue;
    }
    if (start != Incoming::Block || !receiveData()) return failReceive();
  }
}

bool Session::waitParameters(char* answer) {
  for (int failure = 1;; ++failure) {
    if (!hostlink::sendChar(window_, NAK)) return false;
    const Incoming got = readIncoming(kWaitSeconds, false);
    if (got == Incoming::RemoteCancel) return false;
    if (got == Incoming::Command && c_.text[0] == kParameters) {
      uint8_t first = c_.text[1];
      uint8_t second = c_.text[2];
      if (first >= '2') first = '1';
      if (second > '0') second = '0';
      const auto digit = [](uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
      int window = digit(c_.text[3]) * 10 + digit(c_.text[4]);
      if (window > kMaxWindow) window = kMaxWindow;
      if (window < 1) window = 1;
      c_.window = window;
      std::snprintf(answer, 8, "%c%c%02d0", first, second, window);
      showStatus(XST_CONNECTED);
      return true;
    }
    if (c_.head.cancelFlag) return false;
    if (failure >= kMaxRetries) {
      showStatus(XST_TOO_MANY_RETRIES);
      return false;
    }
    showRetry(failure);
  }
}

Session::Incoming Session::waitHeader(const char* answer, bool first) {
  showStatus(XST_WAITING);
  for (int failure = 1;; ++failure) {
    const bool sent = first ? sendControl('R', controlSequence('R', 0), answer)
                            : sendControl('T', controlSequence('T', c_.blockNumber), "0");
    if (!sent) return Incoming::Failed;
    // Blocks of the file before, sent again, are passed over.
    Incoming got;
    do {
      got = readIncoming(kWaitSeconds, false);
    } while (got == Incoming::Dropped);
    if (got == Incoming::RemoteCancel) return got;
    if (got == Incoming::Command && c_.text[0] == kFileHeader) return got;
    if (got == Incoming::Eot && !first) return got;
    if (c_.head.cancelFlag) return Incoming::Failed;
    if (failure >= kMaxRetries) {
      showStatus(XST_TOO_MANY_RETRIES);
      return Incoming::Failed;
    }
    showRetry(failure);
  }
}

// Creates the file; one that is there is moved aside first, unless it holds
// less than a block, which is written over from the start.
bool Session::openReceived() {
  TransferStatus& s = c_.status;
  if (s.localPath[0] == '\0') return false;
  if (!hostlink::fileExists(s.localPath)) {
    file_ = hostlink::openForCreate(s.localPath);
  } else {
    // The file's own name, size and time stay out of the status: the
    // header's are the ones shown and set.
    char displayName[sizeof s.displayName];
    std::memcpy(displayName, s.displayName, sizeof displayName);
    const uint32_t size = s.fileSize;
    const int32_t time = s.fileTime;
    hostlink::requestFileInfo(window_, &s);
    const uint32_t existing = s.fileSize;
    std::memcpy(s.displayName, displayName, sizeof displayName);
    s.fileSize = size;
    s.fileTime = time;
    // A resume point other than 0 is read by some senders as a count of
    // blocks and by others as a byte offset, and a sender that reads it
    // the other way would write its blocks at the wrong place: a file
    // holding a whole block is moved aside like a larger one and received
    // anew from 0, which both readings agree on.
    if (size < existing || existing >= kBlockSize) {
      if (!hostlink::requestBackup(window_, s.localPath)) return false;
      file_ = hostlink::openForCreate(s.localPath);
    } else {
      s.bytesDone = 0;
      file_ = hostlink::openForReadWrite(s.localPath);
    }
  }
  s.fileHandle = file_;
  return file_ != 0;
}

Session::Incoming Session::startData() {
  TransferStatus& s = c_.status;
  c_.blockNumber = 1;
  c_.outstanding = 0;
  char resume[16];
  std::snprintf(resume, sizeof resume, "%lu", static_cast<unsigned long>(s.bytesDone / kBlockSize));
  for (int failure = 1;; ++failure) {
    if (!sendControl('P', controlSequence('P', 0), resume)) return Incoming::Failed;
    const Incoming got = readIncoming(kWaitSeconds, true);
    if (got == Incoming::Block) {
      s.startTime = now();
      return got;
    }
    if (got == Incoming::RemoteCancel) return got;
    if (got == Incoming::Command && endCountFits()) return got;
    if (c_.head.cancelFlag) return Incoming::Failed;
    if (failure >= kMaxRetries) {
      showStatus(XST_TOO_MANY_RETRIES);
      return Incoming::Failed;
    }
    showRetry(failure);
  }
}

bool Session::receiveData() {
  int failures = 0;
  for (;;) {
    if (c_.outstanding % kAckEvery == 0 || c_.outstanding >= c_.window) {
      if (!flushBlocks(true)) return false;
    }
    // EOT is passed over, as many as a wait takes; then it is a failed read.
    Incoming got;
    int eots = 0;
    do {
      got = readIncoming(kWaitSeconds, true);
    } while (got == Incoming::Eot && ++eots < kJunkLimit);
    switch (got) {
      case Incoming::Block:
      case Incoming::Dropped:
        failures = 0;
        break;
      case Incoming::Command:
        if (endCountFits()) return endFile();
        if (!failedRead(++failures)) return false;
        break;
      case Incoming::RemoteCancel:
        return false;
      default:
        if (!failedRead(++failures)) return false;
        break;
    }
  }
}

// The end of the file, naming as many blocks as have been taken (low 8
// bits): an end that comes after a lost block is a failed read instead.
bool Session::endCountFits() const {
  return c_.text[0] == kEndOfFile && c_.text[1] == static_cast<uint8_t>(c_.blockNumber - 1);
}

// A damaged or missing block: ask for it again from the block expected.
bool Session::failedRead(int failures) {
  const bool sent = sendControl('N', controlSequence('N', c_.blockNumber), "");
  if (!sent || !flushBlocks(false)) return false;
  if (c_.head.cancelFlag || failures >= kMaxRetries) {
    showStatus(XST_TOO_MANY_RETRIES);
    return false;
  }
  showRetry(failures);
  return true;
}

// Writes the blocks held (no further than the size the header gave),
// then acknowledges them when asked.
bool Session::flushBlocks(bool acknowledge) {
  TransferStatus& s = c_.status;
  uint32_t bytes = static_cast<uint32_t>(c_.outstanding) * kBlockSize;
  if (s.fileSize != 0) {
    const uint32_t left = s.fileSize > s.bytesDone ? s.fileSize - s.bytesDone : 0;
    if (bytes > left) bytes = left;
  }
  if (c_.outstanding > 0) {
    // The file is written a few acknowledgements at a time rather than at
    // each.
    if (!behind_.put(file_, &c_.blocks[0][0], bytes)) {
      showStatus(XST_WRITE_ERROR);
      return false;
    }
    hostlink::requestDataNotify(window_, &c_.notice, static_cast<int32_t>(bytes), &c_.blocks[0][0]);
    s.bytesDone += bytes;
  }
  c_.outstanding = 0;
  if (!acknowledge) return true;
  if (!sendControl('A', controlSequence('A', c_.blockNumber), "")) return false;
  showStatus(XST_PROGRESS);
  return true;
}

bool Session::endFile() {
  TransferStatus& s = c_.status;
  if (!flushBlocks(false)) return false;
  if (!behind_.flush(file_)) {
    showStatus(XST_WRITE_ERROR);
    return false;
  }
  showStatus(XST_END_OF_FILE);
  hostlink::requestSetFileTime(window_, &s);
  hostlink::closeFile(file_);
  file_ = 0;
  s.fileHandle = 0;
  hostlink::requestFileDone(window_, &s);
  c_.blockNumber -= 1;
  return true;
}

int32_t Session::failReceive() {
  if (file_ != 0) {
    behind_.flush(file_);
    hostlink::closeFile(file_);
    file_ = 0;
  }
  c_.status.fileHandle = 0;
  showStatus(XST_ABORTED);
  hostlink::requestClearCancel(window_);
  hostlink::abortRun(window_, 1, 0);
  // Let the sender run out: up to ten seconds or as many bytes as a wait
  // takes, or until an EOT is followed by a second of silence (a silent
  // line ends it at once).
  c_.recv.count = 0;
  c_.recv.pos = 0;
  const uint32_t start = now();
  for (int taken = 0; taken < kJunkLimit && now() - start < kDrainSeconds; ++taken) {
    BYTE byte = 0;
    if (!hostlink::recvChar(window_, &byte)) break;
    if (byte == EOT && !hostlink::recvCharTimed(window_, &byte, 1)) break;
  }
  return 0;
}

}  // namespace quickvan
