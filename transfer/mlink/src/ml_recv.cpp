// Receiving (Download): 'M' asks for a header line, 'M' again for the data,
// 'E' confirms the file; an empty header line ends the batch, and so does a
// line that stays silent after a file (a sender that ends its batch without
// the empty line).
#include <cstring>
#include <ctime>

#include "ml_context.h"

namespace mlink {
namespace {

constexpr int kOpeningWaitSeconds = 6;
constexpr int kHeaderByteSeconds = 6;
// Questions for a header met by silence, after a file has been taken, that
// end the batch: the files are all there.
constexpr int kQuietAsksAfterAFile = 2;

class Receiver {
 public:
  explicit Receiver(MLinkContext& context) : c_(context), window_(context.head.hostWindow) {}

  int32_t run() {
    hostlink::resetStatus(&c_.status);
    hostlink::bufFlushRecv(window_, &c_.recv);
    hostlink::requestWait(window_, kOpeningWaitSeconds);
    for (;;) {
      hostlink::resetStatus(&c_.status);
      c_.status.startTime = now();
      hostlink::setStatus(window_, &c_.status, XST_WAITING);
      int length = 0;
      const int32_t header = readHeader(length);
      if (header == kQuietEnd) {
        hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
        return 1;
      }
      if (header != 1) return header;
      hostlink::setStatus(window_, &c_.status, XST_CONNECTED);
      if (length == 0) {
        hostlink::sendChar(window_, kEnd);
        return 1;
      }
      if (!receiveFile(length)) return abort();
      fileTaken_ = true;
    }
  }

 private:
  static uint32_t now() { return static_cast<uint32_t>(std::time(nullptr)); }

  static constexpr int32_t kQuietEnd = 2;

  // Asks for the header line until one arrives: 1 with the line in
  // c_.line, kQuietEnd when the line has stayed silent after a file, 0 when
  // the run ends here (the abort run only when the line would not take the
  // question: nothing else would show why it ended).
  int32_t readHeader(int& length) {
    for (int failures = 0, quiet = 0;;) {
      if (!hostlink::sendChar(window_, kAsk)) return abort();
      length = 0;
      bool heard = false;
      for (;;) {
        BYTE byte = 0;
        if (!hostlink::bufRecvCharTimed(window_, &byte, &c_.recv, kHeaderByteSeconds)) break;
        heard = true;
        if (byte == kCr) return 1;
        if (length == kLineMax) break;  // a line too long counts as none
        c_.line[length++] = static_cast<char>(byte);
      }
      if (c_.head.cancelFlag) {
        hostlink::setStatus(window_, &c_.status, XST_CANCELLED);
        return 0;
      }
      quiet = heard ? 0 : quiet + 1;
      if (fileTaken_ && quiet >= kQuietAsksAfterAFile) return kQuietEnd;
      if (++failures >= kHeaderAttempts) {
        hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + 10);
        return 0;
      }
      hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + failures - 1);
    }
  }

  // One file after its header line; false when the abort run is due.
  bool receiveFile(int length) {
    const Header header = parseHeader(c_.line, length);
    // A line without a size leaves the file's end unknown: what follows
    // would be taken as further header lines, each making a file.  It is
    // refused before any file is made or moved aside.
    if (!header.complete) {
      hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
      return false;
    }
    c_.status.remoteName = header.name;
    c_.status.fileSize = header.size;
    c_.status.fileTime = headerTime(header);
    hostlink::requestMakePath(window_, &c_.status);
    hostlink::setStatus(window_, &c_.status, XST_PROGRESS);

    if (hostlink::fileExists(c_.status.localPath) &&
        !hostlink::requestBackup(window_, c_.status.localPath)) {
      hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
      return false;
    }
    c_.status.fileHandle = hostlink::openForCreate(c_.status.localPath);
    if (c_.status.fileHandle == 0) {
      hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
      return false;
    }

    c_.status.startTime = now();
    if (!hostlink::sendChar(window_, kAsk) || !receiveData()) {
      closeFile();
      return false;
    }
    hostlink::requestSetFileTime(window_, &c_.status);
    closeFile();
    hostlink::sendChar(window_, kEnd);
    hostlink::requestFileDone(window_, &c_.status);
    return true;
  }

  // Exactly fileSize bytes, written in pieces of up to kFilePiece.  A file
  // cut off by a time-out keeps the whole kLineMax pieces taken before it,
  // as if each had been written when it was complete.
  bool receiveData() {
    // The name in the line buffer is not needed past this point.
    c_.status.remoteName = nullptr;
    uint32_t left = c_.status.fileSize;
    int held = 0;
    while (left > 0) {
      const int room = kFilePiece - held;
      const int want = left < static_cast<uint32_t>(room) ? static_cast<int>(left) : room;
      const int got = take(c_.data + held, want);
      if (got == 0) {
        const int whole = held - held % kLineMax;
        if (whole > 0 && !write(whole)) return false;
        hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
        return false;
      }
      held += got;
      left -= static_cast<uint32_t>(got);
      if (held == kFilePiece || left == 0) {
        if (!write(held)) return false;
        held = 0;
      }
    }
    return true;
  }

  // Up to want bytes: those already fetched into the receive buffer, else
  // one through the buffered receive (5 seconds).  0 on a time-out.
  int take(BYTE* out, int want) {
    HostRecvBuffer& buffer = c_.recv;
    if (buffer.count > 0) {
      int n = buffer.count - buffer.pos;
      if (n > want) n = want;
      std::memcpy(out, buffer.data + buffer.pos, static_cast<size_t>(n));
      buffer.pos += n;
      if (buffer.pos >= buffer.count) {
        buffer.count = 0;
        buffer.pos = 0;
      }
      return n;
    }
    return hostlink::bufRecvChar(window_, out, &buffer) ? 1 : 0;
  }

  bool write(int n) {
    const BYTE* data = c_.data;
    if (hostlink::writeFileBytes(c_.status.fileHandle, data, static_cast<UINT>(n)) != 0) {
      hostlink::setStatus(window_, &c_.status, XST_WRITE_ERROR);
      return false;
    }
    hostlink::requestDataNotify(window_, &c_.notice, n, data);
    c_.status.bytesDone += static_cast<uint32_t>(n);
    hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
    return true;
  }

  void closeFile() {
    if (c_.status.fileHandle == 0) return;
    hostlink::closeFile(c_.status.fileHandle);
    c_.status.fileHandle = 0;
  }

  int32_t abort() {
    hostlink::setStatus(window_, &c_.status, XST_ABORTED);
    hostlink::requestClearCancel(window_);
    hostlink::sendChar(window_, kAbandon);
    hostlink::requestDrain(window_);
    hostlink::sendChar(window_, kAbandon);
    hostlink::abortRun(window_, kCancels, kBackspaces);
    return 0;
  }

  MLinkContext& c_;
  HWND window_;
  bool fileTaken_ = false;  // a file has been taken in this run
};

}  // namespace

int32_t download(MLinkContext& context) { return Receiver(context).run(); }

}  // namespace mlink
