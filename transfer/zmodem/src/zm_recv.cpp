// Receiving (Download): ZRINIT, ZFILE, the resume check, data and the
// session end, as a state machine (zm_states.h).
#include <cstring>

#include "zm_context.h"

namespace zmodem {

uint8_t Session::receiverCapabilities() const {
  return static_cast<uint8_t>(CANFDX | CANOVIO | (c_.in.data[ZF0] & CANFC32));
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

int32_t Session::download() {
  c_.status.startTime = now();
  if (c_.receiving) hostlink::resetStatus(&c_.status);
  c_.escaper = Escaper{};
  RecvState state = RecvState::Invite;
  while (!isFinal(state)) change(state, step(state));
  return endDownload(state);
}

void Session::change(RecvState& state, RecvState next) {
#ifndef NDEBUG
  traceChange("receive", stateName(state), stateName(next));
#endif
  if (watcher_) watcher_->changed(state, next);
  state = next;
}

RecvState Session::step(RecvState state) {
  switch (state) {
    case RecvState::Invite:
      return invite();
    case RecvState::AwaitFile:
      return awaitFile();
    case RecvState::Nak:
      return nak();
    case RecvState::OpenFile:
      return openFile();
    case RecvState::CheckFile:
      return checkFile();
    case RecvState::MoveAside:
      return moveAside();
    case RecvState::Create:
      return create();
    case RecvState::Skip:
      return skip();
    case RecvState::AskPosition:
      return askPosition();
    case RecvState::AwaitData:
      return awaitData();
    case RecvState::Data:
      return data();
    case RecvState::FileDone:
      return fileReceived();
    case RecvState::EndSession:
      return endSession();
    case RecvState::Complete:
    case RecvState::Aborted:
    case RecvState::RemoteCancel:
      break;
  }
  return state;
}

int32_t Session::endDownload(RecvState state) {
  switch (state) {
    case RecvState::Complete:
      hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
      return 1;
    case RecvState::RemoteCancel:
      return remoteCancel(true);
    default:
      return abortRun(true);
  }
}

// A pass that failed: counted, and given up at the limit.
RecvState Session::failedPass(RecvState again) {
  if (retries_ >= kMaxRetries) {
    hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
    return RecvState::Aborted;
  }
  retry(retries_);
  return again;
}

// A header or subpacket that was not read: the cancel on either side ends
// the run, anything else is a failed pass.
RecvState Session::readFailed(Read result, RecvState again) {
  if (result == Read::Cancelled) return RecvState::Aborted;
  if (result == Read::RemoteCancel) return RecvState::RemoteCancel;
  return failedPass(again);
}

Read Session::readData(bool textMode) {
  Subpacket packet;
  const Read result = readSubpacket(in_, c_.in.format == ZBIN32, textMode, c_.data, packet);
  if (result == Read::Good) {
    c_.frameEnd = packet.frameEnd;
    c_.subCount = static_cast<int32_t>(packet.count);
    c_.storedLength = static_cast<int32_t>(packet.stored);
  }
  return result;
}

RecvState Session::invite() {
  hostlink::resetStatus(&c_.status);
  retries_ = 0;
  const uint8_t init[4] = {0, 0, 0, receiverCapabilities()};
  if (!sendHexHeaderData(ZRINIT, init)) return RecvState::Aborted;
  return RecvState::AwaitFile;
}

RecvState Session::awaitFile() {
  if (cancelled()) return RecvState::Aborted;
  Read result = readHeader();
  if (result == Read::Good) {
    retries_ = 0;
    switch (c_.in.type) {
      case ZRQINIT: {
        const uint8_t again[4] = {0, 0, 0, receiverCapabilities()};
        if (!sendHexHeaderData(ZRINIT, again)) return RecvState::Aborted;
        return RecvState::AwaitFile;
      }
      case ZSINIT:
        // Its subpacket (the attention string) is read and not used.
        result = readData(false);
        if (result != Read::Good) break;
        if (!sendHexHeader(ZACK, c_.status.bytesDone)) return RecvState::Aborted;
        return RecvState::AwaitFile;
      case ZNAK:
        if (!resendLastHeader()) return RecvState::Aborted;
        return RecvState::AwaitFile;
      case ZFILE:
        c_.textMode = c_.in.data[ZF0] == ZCNL ? 1 : 0;
        result = readData(false);
        if (result != Read::Good) break;
        c_.data[c_.storedLength] = 0;
        c_.data[c_.storedLength + 1] = 0;
        return RecvState::OpenFile;
      case ZFIN:
        return RecvState::EndSession;
      default:
        return RecvState::AwaitFile;
    }
  }
  return readFailed(result, RecvState::Nak);
}

RecvState Session::nak() {
  if (!sendHexHeader(ZNAK, 0)) return RecvState::Aborted;
  return RecvState::AwaitFile;
}

RecvState Session::openFile() {
  c_.status.remoteName = reinterpret_cast<char*>(c_.data);
  hostlink::requestMakePath(window_, &c_.status);
  const FileInfo info = parseFileInfo(c_.data, static_cast<size_t>(c_.storedLength) + 1);
  c_.status.fileSize = info.size;
  c_.status.fileTime = info.time;
  // A name that leaves nothing usable, or names a folder, is refused: the
  // file is skipped and nothing in the download folder is touched.
  c_.status.localPath[sizeof c_.status.localPath - 1] = 0;
  if (c_.status.localPath[0] == 0) return RecvState::Skip;
  const DWORD attributes = GetFileAttributes(c_.status.localPath);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return RecvState::Skip;
  }
  if (!hostlink::fileExists(c_.status.localPath)) return RecvState::Create;
  return c_.textMode ? RecvState::MoveAside : RecvState::CheckFile;
}

RecvState Session::checkFile() { return resumeCheck() ? fileReady() : RecvState::MoveAside; }

// Never write over a file that could not be moved aside.
RecvState Session::moveAside() {
  if (!hostlink::requestBackup(window_, c_.status.localPath) ||
      hostlink::fileExists(c_.status.localPath)) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
    return RecvState::Aborted;
  }
  return RecvState::Create;
}

RecvState Session::create() {
  c_.status.fileHandle = hostlink::openForCreate(c_.status.localPath);
  if (c_.status.fileHandle == 0) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
    return RecvState::Aborted;
  }
  return fileReady();
}

// The file is open (created, or kept for resuming): its data is asked for.
RecvState Session::fileReady() {
  c_.status.startTime = now();
  retries_ = 0;
  return RecvState::AskPosition;
}

RecvState Session::skip() {
  hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
  if (!sendHexHeader(ZSKIP, 0)) return RecvState::Aborted;
  hostlink::resetStatus(&c_.status);
  retries_ = 0;
  return RecvState::AwaitFile;
}

RecvState Session::askPosition() {
  if (cancelled()) return RecvState::Aborted;
  if (!sendHexHeader(ZRPOS, c_.status.bytesDone)) return RecvState::Aborted;
  return onDataHeader();
}

RecvState Session::awaitData() {
  if (cancelled()) return RecvState::Aborted;
  return onDataHeader();
}

// A header while the file's data is awaited.  A failure asks for the
// position again.
RecvState Session::onDataHeader() {
  const Read result = readHeader();
  if (result != Read::Good) return readFailed(result, RecvState::AskPosition);
  const uint32_t position = getPosition(c_.in.data);
  switch (c_.in.type) {
    case ZDATA:  // not where we are: ask again
      return position == c_.status.bytesDone ? RecvState::Data : failedPass(RecvState::AskPosition);
    case ZEOF:
      return position == c_.status.bytesDone ? RecvState::FileDone
                                             : failedPass(RecvState::AskPosition);
    case ZNAK:
      if (!resendLastHeader()) return RecvState::Aborted;
      return RecvState::AwaitData;
    default:
      return RecvState::AwaitData;
  }
}

// One subpacket of a ZDATA frame; the frame end says whether another
// follows.
RecvState Session::data() {
  const Read result = readData(c_.textMode != 0);
  if (result != Read::Good) return readFailed(result, RecvState::AskPosition);
  if (!writeReceived(c_.data, static_cast<size_t>(c_.storedLength))) {
    closeFile();
    hostlink::setStatus(window_, &c_.status, XST_WRITE_ERROR);
    return RecvState::Aborted;
  }
  if (cancelled()) return RecvState::Aborted;
  hostlink::requestDataNotify(window_, &c_.notice, c_.storedLength, c_.data);
  c_.status.bytesDone += static_cast<uint32_t>(c_.subCount);
  retries_ = 0;
  const uint8_t end = c_.frameEnd;
  if ((end == ZCRCQ || end == ZCRCW) && !sendHexHeader(ZACK, c_.status.bytesDone)) {
    return RecvState::Aborted;
  }
  hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
  return end == ZCRCE || end == ZCRCW ? RecvState::AwaitData : RecvState::Data;
}

// Everything is in the file before its time is set.
RecvState Session::fileReceived() {
  if (!flushReceived()) {
    closeFile();
    hostlink::setStatus(window_, &c_.status, XST_WRITE_ERROR);
    return RecvState::Aborted;
  }
  hostlink::requestSetFileTime(window_, &c_.status);
  closeFile();
  hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
  hostlink::requestFileDone(window_, &c_.status);
  return RecvState::Invite;
}

// The other side's "OO"; a few stray bytes before it are passed over.
// The end of a receive: our ZFIN, then the sender's "OO".  Only 'O' bytes
// are taken there (after the line end of a hex ZFIN from the sender): a
// sender may leave "OO" out (lrzsz's sz often does), and what follows at
// once is the host's own text, a shell's prompt say.  The first byte that
// is not 'O' goes back to the host unread, for the terminal window to show;
// a host that cannot take it back loses it.
RecvState Session::endSession() {
  if (!sendHexHeader(ZFIN, 0)) return RecvState::Aborted;
  bool lineEnd = c_.in.format == ZHEX;  // the sender's ZFIN may still end its line
  for (int oes = 0; oes < 2;) {
    BYTE byte = 0;
    bool fromHost = false;
    if (!endByte(&byte, &fromHost)) break;
    if (lineEnd && (byte == 0x0A || byte == 0x8A)) {
      lineEnd = false;
      continue;
    }
    lineEnd = false;
    if (byte != 'O') {
      if (fromHost) hostlink::unreadChar(window_);
      break;
    }
    ++oes;
  }
  return RecvState::Complete;
}

// One byte of the session's end: from the bytes already fetched while any
// are left, else a single byte from the host (never a block, which would
// take the host's text behind the transfer).
bool Session::endByte(BYTE* byte, bool* fromHost) {
  HostRecvBuffer& buffer = c_.recv;
  *fromHost = buffer.count == 0;
  if (*fromHost) return hostlink::recvCharTimed(window_, byte, kByteSeconds) != 0;
  *byte = buffer.data[buffer.pos++];
  if (buffer.pos >= buffer.count) {
    buffer.count = 0;
    buffer.pos = 0;
  }
  return true;
}

}  // namespace zmodem
