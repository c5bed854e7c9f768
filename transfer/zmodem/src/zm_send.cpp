// Sending (Upload): the opening exchange, ZFILE, streamed data, ZEOF and the
// session end.
#include <cstring>

#include "zm_context.h"

namespace zmodem {

bool Session::sendFileHeader() {
  char name[sizeof c_.status.displayName];
  std::memcpy(name, c_.status.displayName, sizeof name);
  name[sizeof name - 1] = 0;
  CharLowerBuff(name, static_cast<DWORD>(std::strlen(name)));
  const std::string block =
      encodeFileInfo(name, c_.status.fileSize, static_cast<uint32_t>(c_.status.fileTime));
  const uint8_t data[4] = {0, 0, 4, ZCBIN};
  if (!sendBinHeader(ZFILE, data)) return false;
  // A name longer than a subpacket is cut; the block always ends in NULs.
  size_t length = block.size();
  if (length > kPieceSize) length = kPieceSize;
  const size_t n = encodeSubpacket(c_.out, c_.escaper, reinterpret_cast<const uint8_t*>(block.data()),
                                   length, ZCRCW);
  // resendLastHeader finds ZFILE, so the header stays the last one sent.
  c_.outFormat = 0;
  c_.outType = ZFILE;
  return sendRaw(c_.out, n);
}

Read Session::openingExchange() {
  for (int failures = 0;;) {
    if (!sendHexHeader(ZRQINIT, 0)) return Read::Cancelled;
    const Read result = readHeader();
    if (result == Read::Good && c_.in.type == ZRINIT) break;
    if (result == Read::Cancelled || result == Read::RemoteCancel) return result;
    if (cancelled()) return Read::Cancelled;
    ++failures;
    hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + failures - 1);
    if (failures >= kMaxRetries) {
      hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
      return Read::Failed;
    }
  }
  c_.escaper.escapeHigh = (c_.in.data[ZF0] & ESC8) != 0;
  return Read::Good;
}

// Opens the file named in the status; when it will not open, the host is
// asked for another.  With first false the host is asked for the next file
// of a batch first.  False: no file (the user cancelled or the batch ended).
bool Session::openFileToSend(bool first) {
  if (!first) {
    hostlink::resetStatus(&c_.status);
    c_.status.startTime = now();
    if (!hostlink::requestChooseFile(window_, &c_.status, 0)) return false;
  }
  for (;;) {
    hostlink::requestFileInfo(window_, &c_.status);
    c_.status.fileHandle = hostlink::openForRead(c_.status.localPath);
    if (c_.status.fileHandle != 0) return true;
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_OPEN);
    if (!hostlink::requestChooseFile(window_, &c_.status, 0)) return false;
  }
}

Session::Data Session::sendData() {
  bool headerSent = false;
  uint8_t lastEnd = 0;
  for (;;) {
    if (cancelled()) return Data::Failed;
    const int n = hostlink::readFileBytes(c_.status.fileHandle, c_.data, kPieceSize);
    if (n < 0) {
      hostlink::setStatus(window_, &c_.status, XST_READ_ERROR);
      return Data::Failed;
    }
    if (n > 0) {
      if (!headerSent) {
        uint8_t position[4];
        putPosition(position, c_.status.bytesDone);
        if (!sendBinHeader(ZDATA, position)) return Data::Failed;
        headerSent = true;
      }
      const uint64_t reached = static_cast<uint64_t>(c_.status.bytesDone) + n;
      lastEnd = (c_.status.fileSize != 0 && reached >= c_.status.fileSize) ? ZCRCE : ZCRCG;
      const size_t length = encodeSubpacket(c_.out, c_.escaper, c_.data, n, lastEnd);
      if (!sendRaw(c_.out, length)) return Data::Failed;
      c_.status.bytesDone += n;
      hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
    }
    if (n == 0 || lastEnd == ZCRCE) {
      // A frame left open by ZCRCG (the file ended early) is closed first.
      if (headerSent && lastEnd == ZCRCG) {
        const size_t length = encodeSubpacket(c_.out, c_.escaper, c_.data, 0, ZCRCE);
        if (!sendRaw(c_.out, length)) return Data::Failed;
      }
      if (!sendHexHeader(ZEOF, c_.status.bytesDone)) return Data::Failed;
      hostlink::setStatus(window_, &c_.status, XST_END_OF_FILE);
      return Data::Sent;
    }
    if (hostlink::bufRecvCount(window_, &c_.recv) > 4) {
      // The frame is closed, so that the next header is not taken for data.
      const size_t length = encodeSubpacket(c_.out, c_.escaper, c_.data, 0, ZCRCE);
      if (!sendRaw(c_.out, length)) return Data::Failed;
      return Data::Stopped;
    }
  }
}

int32_t Session::upload(bool autoStarted) {
  c_.status.startTime = now();
  c_.escaper = Escaper{};
  c_.textMode = 0;
  if (!autoStarted) {
    const Read opened = openingExchange();
    if (opened == Read::RemoteCancel) return remoteCancel(false);
    if (opened != Read::Good) return abortRun(false);
  }
  hostlink::requestModeUpload(window_);
  if (!openFileToSend(true)) return abortRun(false);

  for (;;) {  // one file
    if (!sendFileHeader()) return abortRun(false);
    bool eofSent = false;
    bool skipped = false;
    bool started = false;  // data of this file has gone out
    int counter = 0;
    bool reprocess = false;  // a header read ahead is waiting to be handled
    for (bool done = false; !done;) {
      if (cancelled()) return abortRun(false);
      const Read result = reprocess ? Read::Good : readHeader();
      reprocess = false;
      if (result == Read::Cancelled) return abortRun(false);
      if (result == Read::RemoteCancel) return remoteCancel(false);
      bool failed = result != Read::Good;
      Data data = Data::Sent;
      bool dataSent = false;
      if (!failed) {
        counter = 0;
        const uint32_t position = getPosition(c_.in.data);
        switch (c_.in.type) {
          case ZRPOS:
            c_.status.bytesDone = position;
            if (hostlink::seekFile(c_.status.fileHandle, static_cast<LONG>(position), 0) !=
                static_cast<LONG>(position)) {
              return abortRun(false);
            }
            // A receiver that asks to go back gets a moment to settle; the
            // first position of a file asks for nothing to be repeated.
            if (started) hostlink::requestWait(window_, 2);
            started = true;
            eofSent = false;
            data = sendData();
            dataSent = true;
            break;
          case ZACK:
            if (position == c_.status.bytesDone && !eofSent) {
              started = true;
              data = sendData();
              dataSent = true;
            }
            break;
          case ZRINIT:
            if (eofSent) {
              done = true;
              break;
            }
            c_.escaper.escapeHigh = (c_.in.data[ZF0] & ESC8) != 0;
            // A receiver that was asked to start twice answers twice: when
            // another header follows, it answers the ZFILE already sent.
            if (!started) {
              const Read next = readHeader();
              if (next == Read::Cancelled) return abortRun(false);
              if (next == Read::RemoteCancel) return remoteCancel(false);
              if (next == Read::Good && c_.in.type != ZRINIT) {
                reprocess = true;
                break;
              }
            }
            if (!sendFileHeader()) return abortRun(false);
            break;
          case ZNAK: {
            bool sent;
            if (c_.outType == ZFILE) {
              sent = sendFileHeader();
            } else if (c_.outType == ZDATA) {
              sent = sendHexHeader(ZNAK, 0);
            } else {
              sent = resendLastHeader();
            }
            if (!sent) return abortRun(false);
            break;
          }
          case ZSKIP:  // the receiver does not want this file
            skipped = true;
            done = true;
            break;
          case ZFERR:
          case ZABORT:
            return abortRun(false);
          default:
            break;
        }
      }
      if (dataSent) {
        if (data == Data::Failed) return abortRun(false);
        if (data == Data::Sent) eofSent = true;
        if (data == Data::Stopped) failed = true;
      }
      if (done) break;
      if (failed) {
        if (counter >= kMaxRetries) {
          hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
          return abortRun(false);
        }
        retry(counter);
      } else {
        hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
      }
    }
    closeFile();
    // A skipped file is reported with the other side's refusal as its status.
    // A host with more files to send answers the file's end with 1 and
    // hands out the next file through XFER_CHOOSE_SEND.
    if (skipped) hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
    const LRESULT more = hostlink::requestFileDone(window_, &c_.status);
    if (more != 1 || !openFileToSend(false)) break;
  }
  return finishSession();
}

int32_t Session::finishSession() {
  if (!sendHexHeader(ZFIN, 0)) return abortRun(false);
  for (int failures = 0;;) {
    if (cancelled()) return abortRun(false);
    const Read result = readHeader();
    if (result == Read::Cancelled) return abortRun(false);
    if (result == Read::RemoteCancel) return remoteCancel(false);
    if (result == Read::Good) {
      if (c_.in.type == ZFIN) break;
      if (c_.in.type == ZRINIT && !sendHexHeader(ZFIN, 0)) return abortRun(false);
      continue;
    }
    ++failures;
    hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + failures - 1);
    if (failures >= kMaxRetries) {
      hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
      return 0;
    }
  }
  const uint8_t over[2] = {'O', 'O'};
  sendRaw(over, 2);
  hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
  return 1;
}

}  // namespace zmodem
