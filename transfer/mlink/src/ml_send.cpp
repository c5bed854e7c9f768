// Sending (Upload): wait for 'M', the header line, wait for 'M' (or 'A'),
// the raw data, wait for 'E'.  A host with more files answers the file's end
// with 1 and hands out the next through XFER_CHOOSE_SEND; after the last
// file the receiver's next 'M' is answered with the empty line that ends
// the batch.
#include <ctime>

#include "ml_context.h"

namespace mlink {
namespace {

constexpr int kFirstAskSeconds = 60;
constexpr int kAnswerSeconds = 10;
// Bytes one wait for the receiver's answer may pass over before it fails.
// Each byte has its own time limit, so without this a peer that keeps
// sending bytes that answer nothing (a receiver that gave up and the shell
// behind it echoing, line noise) would hold the wait open for ever.  A good
// receiver sends its one-byte answers and, at most, the echo of the line
// that started it.
constexpr int kAwaitJunkLimit = 16384;

class Sender {
 public:
  explicit Sender(MLinkContext& context) : c_(context), window_(context.head.hostWindow) {}

  int32_t run() {
    hostlink::bufFlushRecv(window_, &c_.recv);
    for (;;) {
      const int32_t sent = sendFile();
      if (sent != 1) return sent;
      if (hostlink::requestFileDone(window_, &c_.status) != 1 || !nextFile()) break;
    }
    hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
    endBatch();
    return 1;
  }

 private:
  static uint32_t now() { return static_cast<uint32_t>(std::time(nullptr)); }

  bool nextFile() {
    hostlink::resetStatus(&c_.status);
    c_.status.startTime = now();
    return hostlink::requestChooseFile(window_, &c_.status, 0) != 0;
  }

  // One file: 1 when the receiver confirmed it with 'E'; otherwise the
  // result of the run (0).
  int32_t sendFile() {
    hostlink::requestFileInfo(window_, &c_.status);
    c_.status.fileHandle = hostlink::openForRead(c_.status.localPath);
    if (c_.status.fileHandle == 0) {
      hostlink::setStatus(window_, &c_.status, XST_CANNOT_OPEN);
      return 0;
    }
    c_.status.startTime = now();
    if (awaitAny(kAsk, 0, kFirstAskSeconds) != kAsk) return abort();

    hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
    hostlink::bufFlushRecv(window_, &c_.recv);
    const int length =
        formatHeader(c_.status.displayName, c_.status.fileSize, c_.status.fileTime, c_.line);
    if (!hostlink::sendBlock(window_, reinterpret_cast<const BYTE*>(c_.line), length)) {
      return abort();
    }
    if (awaitAny(kAsk, kAbandon, kAnswerSeconds) != kAsk) return abort();

    c_.status.startTime = now();
    // The header promised fileSize bytes: no more are sent, so that a file
    // growing meanwhile cannot run into the next header.  The file is read
    // kFilePiece bytes ahead and sent in pieces of up to kLineMax.
    int have = 0;
    int at = 0;
    while (c_.status.bytesDone < c_.status.fileSize) {
      if (at == have) {
        const uint32_t left = c_.status.fileSize - c_.status.bytesDone;
        const UINT want = left < static_cast<uint32_t>(kFilePiece) ? left : kFilePiece;
        const int n = hostlink::readFileBytes(c_.status.fileHandle, c_.data, want);
        if (n < 0) {
          hostlink::setStatus(window_, &c_.status, XST_READ_ERROR);
          return abort();
        }
        if (n == 0) break;
        have = n;
        at = 0;
      }
      const int n = have - at < kLineMax ? have - at : kLineMax;
      if (!hostlink::sendBlock(window_, c_.data + at, n)) {
        hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
        return abort();
      }
      at += n;
      c_.status.bytesDone += static_cast<uint32_t>(n);
      hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
    }
    closeFile();
    hostlink::setStatus(window_, &c_.status, XST_END_OF_FILE);
    if (awaitAny(kEnd, 0, kAnswerSeconds) != kEnd) return abort();
    return 1;
  }

  // Reads until one of the two bytes (0: none) arrives, skipping up to
  // kAwaitJunkLimit others; the byte, or -1 on a time-out, too many other
  // bytes or cancel.
  int awaitAny(BYTE first, BYTE second, int seconds) {
    for (int taken = 0; taken < kAwaitJunkLimit; ++taken) {
      BYTE byte = 0;
      if (!hostlink::recvCharTimed(window_, &byte, seconds)) return -1;
      if (byte == first || (second != 0 && byte == second)) return byte;
    }
    return -1;
  }

  // The batch's end: the receiver's next 'M' gets the empty line, and its
  // 'E' is taken off the line.  The files are already counted as sent, so
  // a receiver that does not ask is no failure.
  void endBatch() {
    if (awaitAny(kAsk, 0, kAnswerSeconds) != kAsk) return;
    if (!hostlink::sendChar(window_, kCr)) return;
    awaitAny(kEnd, 0, kAnswerSeconds);
  }

  void closeFile() {
    if (c_.status.fileHandle == 0) return;
    hostlink::closeFile(c_.status.fileHandle);
    c_.status.fileHandle = 0;
  }

  int32_t abort() {
    closeFile();
    hostlink::setStatus(window_, &c_.status, XST_ABORTED);
    hostlink::requestClearCancel(window_);
    hostlink::abortRun(window_, kCancels, kBackspaces);
    return 0;
  }

  MLinkContext& c_;
  HWND window_;
};

}  // namespace

int32_t upload(MLinkContext& context) { return Sender(context).run(); }

}  // namespace mlink
