// Receiving (Download): ZRINIT, ZFILE, the resume check, data and the
// session end.
#include <cstring>

#include "zm_context.h"

namespace zmodem {

uint8_t Session::receiverCapabilities() const {
  return static_cast<uint8_t>(CANFDX | CANOVIO | (c_.in.data[ZF0] & CANFC32));
}

Session::FileStart Session::waitForFile(bool sendInit) {
  hostlink::resetStatus(&c_.status);
  const uint8_t init[4] = {0, 0, 0, receiverCapabilities()};
  if (sendInit && !sendHexHeaderData(ZRINIT, init)) return FileStart::Abort;
  int counter = 0;
  for (;;) {
    if (cancelled()) return FileStart::Abort;
    const Read result = readHeader();
    if (result == Read::Cancelled) return FileStart::Abort;
    if (result == Read::RemoteCancel) return FileStart::RemoteCancel;
    bool failed = result != Read::Good;
    if (!failed) {
      counter = 0;
      switch (c_.in.type) {
        case ZRQINIT: {
          const uint8_t again[4] = {0, 0, 0, receiverCapabilities()};
          if (!sendHexHeaderData(ZRINIT, again)) return FileStart::Abort;
          break;
        }
        case ZSINIT: {
          // Its subpacket (the attention string) is read and not used.
          Subpacket packet;
          const Read sub = readSubpacket(in_, c_.in.format == ZBIN32, false, c_.data, packet);
          if (sub == Read::Cancelled) return FileStart::Abort;
          if (sub == Read::RemoteCancel) return FileStart::RemoteCancel;
          if (sub != Read::Good) {
            failed = true;
            break;
          }
          if (!sendHexHeader(ZACK, c_.status.bytesDone)) return FileStart::Abort;
          break;
        }
        case ZNAK:
          if (!resendLastHeader()) return FileStart::Abort;
          break;
        case ZFILE: {
          c_.textMode = c_.in.data[ZF0] == ZCNL ? 1 : 0;
          Subpacket packet;
          const Read sub = readSubpacket(in_, c_.in.format == ZBIN32, false, c_.data, packet);
          if (sub == Read::Cancelled) return FileStart::Abort;
          if (sub == Read::RemoteCancel) return FileStart::RemoteCancel;
          if (sub != Read::Good) {
            failed = true;
            break;
          }
          c_.frameEnd = packet.frameEnd;
          c_.subCount = static_cast<int32_t>(packet.count);
          c_.storedLength = static_cast<int32_t>(packet.stored);
          c_.data[packet.stored] = 0;
          c_.data[packet.stored + 1] = 0;
          return FileStart::Got;
        }
        case ZFIN:
          return FileStart::Finished;
        default:
          break;
      }
    }
    if (failed) {
      if (counter >= kMaxRetries) {
        hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
        return FileStart::Abort;
      }
      retry(counter);
      if (!sendHexHeader(ZNAK, 0)) return FileStart::Abort;
    }
  }
}

bool Session::resumeCheck() {
  c_.status.fileHandle = hostlink::openForReadWrite(c_.status.localPath);
  if (c_.status.fileHandle == 0) return false;
  uint32_t crc = 0xFFFFFFFFu;
  c_.status.bytesDone = 0;
  for (;;) {
    const int n = hostlink::readFileBytes(c_.status.fileHandle, c_.out, kPieceSize);
    if (n < 0) {
      c_.status.bytesDone = 0;
      closeFile();
      hostlink::setStatus(window_, &c_.status, XST_READ_ERROR);
      return false;
    }
    if (n == 0) break;
    crc = crc32(c_.out, static_cast<size_t>(n), crc);
    c_.status.bytesDone += static_cast<uint32_t>(n);
    hostlink::requestIdle(window_);
    hostlink::setStatus(window_, &c_.status, XST_CHECKING);
  }
  const uint32_t length = c_.status.bytesDone + (c_.exactResume ? 0 : 1);
  bool resumed = false;
  if (sendHexHeader(ZCRC, length)) {
    // The answer is awaited with the header reader's own time limits.
    hostlink::setStatus(window_, &c_.status, XST_WAITING);
    resumed = !cancelled() && readHeader() == Read::Good && c_.in.type == ZCRC &&
              getPosition(c_.in.data) == ~crc;
  }
  if (!resumed) {
    c_.status.bytesDone = 0;
    closeFile();
  }
  return resumed;
}

Session::Open Session::openReceivedFile() {
  c_.status.remoteName = reinterpret_cast<char*>(c_.data);
  hostlink::requestMakePath(window_, &c_.status);
  const FileInfo info = parseFileInfo(c_.data, static_cast<size_t>(c_.storedLength) + 1);
  c_.status.fileSize = info.size;
  c_.status.fileTime = info.time;
  // A name that leaves nothing usable, or names a folder, is refused: the
  // file is skipped and nothing in the download folder is touched.
  c_.status.localPath[sizeof c_.status.localPath - 1] = 0;
  if (c_.status.localPath[0] == 0) return Open::Skip;
  const DWORD attributes = GetFileAttributes(c_.status.localPath);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Open::Skip;
  }
  bool kept = false;
  if (hostlink::fileExists(c_.status.localPath)) {
    if (!c_.textMode && resumeCheck()) {
      kept = true;
    } else if (!hostlink::requestBackup(window_, c_.status.localPath) ||
               hostlink::fileExists(c_.status.localPath)) {
      // Never write over a file that could not be moved aside.
      hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
      return Open::Abort;
    }
  }
  if (!kept) {
    c_.status.fileHandle = hostlink::openForCreate(c_.status.localPath);
    if (c_.status.fileHandle == 0) {
      hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
      return Open::Abort;
    }
  }
  c_.status.startTime = now();
  return Open::Ready;
}

Session::FileEnd Session::receiveData() {
  int counter = 0;
  bool sendPosition = true;
  for (;;) {
    if (cancelled()) return FileEnd::Abort;
    if (sendPosition) {
      if (!sendHexHeader(ZRPOS, c_.status.bytesDone)) return FileEnd::Abort;
      sendPosition = false;
    }
    const Read result = readHeader();
    if (result == Read::Cancelled) return FileEnd::Abort;
    if (result == Read::RemoteCancel) return FileEnd::RemoteCancel;
    bool failed = result != Read::Good;
    bool ended = false;
    if (!failed) {
      const uint32_t position = getPosition(c_.in.data);
      switch (c_.in.type) {
        case ZDATA: {
          if (position != c_.status.bytesDone) {  // not where we are: ask again
            failed = true;
            break;
          }
          const bool crc32Mode = c_.in.format == ZBIN32;
          for (;;) {
            Subpacket packet;
            const Read sub = readSubpacket(in_, crc32Mode, c_.textMode != 0, c_.data, packet);
            if (sub == Read::Cancelled) return FileEnd::Abort;
            if (sub == Read::RemoteCancel) return FileEnd::RemoteCancel;
            if (sub != Read::Good) {
              failed = true;
              break;
            }
            c_.frameEnd = packet.frameEnd;
            c_.subCount = static_cast<int32_t>(packet.count);
            c_.storedLength = static_cast<int32_t>(packet.stored);
            if (!writeReceived(c_.data, packet.stored)) {
              closeFile();
              hostlink::setStatus(window_, &c_.status, XST_WRITE_ERROR);
              return FileEnd::Abort;
            }
            if (cancelled()) return FileEnd::Abort;
            hostlink::requestDataNotify(window_, &c_.notice, c_.storedLength, c_.data);
            c_.status.bytesDone += static_cast<uint32_t>(packet.count);
            counter = 0;
            if ((packet.frameEnd == ZCRCQ || packet.frameEnd == ZCRCW) &&
                !sendHexHeader(ZACK, c_.status.bytesDone)) {
              return FileEnd::Abort;
            }
            hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
            if (packet.frameEnd == ZCRCE || packet.frameEnd == ZCRCW) break;
          }
          break;
        }
        case ZEOF:
          if (position == c_.status.bytesDone) {
            ended = true;
          } else {
            failed = true;
          }
          break;
        case ZNAK:
          if (!resendLastHeader()) return FileEnd::Abort;
          break;
        default:
          break;
      }
    }
    if (ended) break;
    if (failed) {
      if (counter >= kMaxRetries) {
        hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
        return FileEnd::Abort;
      }
      retry(counter);
      sendPosition = true;
    }
  }
  // Everything is in the file before its time is set.
  if (!flushReceived()) {
    closeFile();
    hostlink::setStatus(window_, &c_.status, XST_WRITE_ERROR);
    return FileEnd::Abort;
  }
  hostlink::requestSetFileTime(window_, &c_.status);
  closeFile();
  hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
  hostlink::requestFileDone(window_, &c_.status);
  return FileEnd::Done;
}

int32_t Session::endOfSession() {
  if (!sendHexHeader(ZFIN, 0)) return abortRun(true);
  BYTE byte = 0;
  // The other side's "OO"; a few stray bytes before it are passed over.
  for (int i = 0; i < 64; ++i) {
    if (!hostlink::recvCharTimed(window_, &byte, kByteSeconds)) break;
    if (byte == 'O') {
      hostlink::recvChar(window_, &byte);
      break;
    }
  }
  hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
  return 1;
}

int32_t Session::download() {
  c_.status.startTime = now();
  if (c_.receiving) hostlink::resetStatus(&c_.status);
  c_.escaper = Escaper{};
  bool sendInit = true;
  for (;;) {
    switch (waitForFile(sendInit)) {
      case FileStart::Finished:
        return endOfSession();
      case FileStart::Abort:
        return abortRun(true);
      case FileStart::RemoteCancel:
        return remoteCancel(true);
      case FileStart::Got:
        break;
    }
    switch (openReceivedFile()) {
      case Open::Abort:
        return abortRun(true);
      case Open::Skip:
        hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
        if (!sendHexHeader(ZSKIP, 0)) return abortRun(true);
        sendInit = false;
        continue;
      case Open::Ready:
        break;
    }
    switch (receiveData()) {
      case FileEnd::Abort:
        return abortRun(true);
      case FileEnd::RemoteCancel:
        return remoteCancel(true);
      case FileEnd::Done:
        sendInit = true;
        break;
    }
  }
}

}  // namespace zmodem
