// Sending (Upload): the opening exchange, ZFILE, streamed data, ZEOF and the
// session end, as a state machine (zm_states.h).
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
  const size_t n = encodeSubpacket(c_.out, c_.escaper,
                                   reinterpret_cast<const uint8_t*>(block.data()), length, ZCRCW);
  // resendLastHeader finds ZFILE, so the header stays the last one sent.
  c_.outFormat = 0;
  c_.outType = ZFILE;
  return sendRaw(c_.out, n);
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
  retries_ = 0;
  SendState state = autoStarted ? SendState::Begin : SendState::Opening;
  while (!isFinal(state)) change(state, step(state));
  return endUpload(state);
}

void Session::change(SendState& state, SendState next) {
#ifndef NDEBUG
  traceChange("send", stateName(state), stateName(next));
#endif
  if (watcher_) watcher_->changed(state, next);
  state = next;
}

SendState Session::step(SendState state) {
  switch (state) {
    case SendState::Opening:
      return opening();
    case SendState::Begin:
      return begin();
    case SendState::Offer:
      return offer();
    case SendState::Offered:
    case SendState::Streaming:
    case SendState::EofSent:
      return awaitReply(state);
    case SendState::OfferedAhead:
      return offeredAhead();
    case SendState::SendData:
      return sendDataStep();
    case SendState::Skipped:
      return skipped();
    case SendState::FileDone:
      return fileSent();
    case SendState::Finish:
      return finish();
    case SendState::AwaitFin:
      return awaitFin();
    case SendState::Complete:
    case SendState::Aborted:
    case SendState::RemoteCancel:
    case SendState::GaveUp:
      break;
  }
  return state;
}

int32_t Session::endUpload(SendState state) {
  switch (state) {
    case SendState::Complete:
      hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
      return 1;
    case SendState::GaveUp:
      return 0;
    case SendState::RemoteCancel:
      return remoteCancel(false);
    default:
      return abortRun(false);
  }
}

// ZRQINIT until a ZRINIT comes back; every other outcome is a failure, the
// tenth gives up.
SendState Session::opening() {
  if (!sendHexHeader(ZRQINIT, 0)) return SendState::Aborted;
  const Read result = readHeader();
  if (result == Read::Good && c_.in.type == ZRINIT) {
    c_.escaper.escapeHigh = (c_.in.data[ZF0] & ESC8) != 0;
    return SendState::Begin;
  }
  if (result == Read::Cancelled) return SendState::Aborted;
  if (result == Read::RemoteCancel) return SendState::RemoteCancel;
  if (cancelled()) return SendState::Aborted;
  retry(retries_);
  if (retries_ >= kMaxRetries) {
    hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
    return SendState::Aborted;
  }
  return SendState::Opening;
}

SendState Session::begin() {
  hostlink::requestModeUpload(window_);
  return openFileToSend(true) ? SendState::Offer : SendState::Aborted;
}

SendState Session::offer() {
  if (!sendFileHeader()) return SendState::Aborted;
  retries_ = 0;
  return SendState::Offered;
}

// Offered, Streaming and EofSent: one header from the receiver.
SendState Session::awaitReply(SendState state) {
  if (cancelled()) return SendState::Aborted;
  const Read result = readHeader();
  if (result == Read::Cancelled) return SendState::Aborted;
  if (result == Read::RemoteCancel) return SendState::RemoteCancel;
  if (result != Read::Good) return failedReply(state);
  return onReply(state);
}

SendState Session::offeredAhead() {
  if (cancelled()) return SendState::Aborted;
  return onReply(SendState::Offered);
}

// The good header in c_.in, in Offered, Streaming or EofSent.
SendState Session::onReply(SendState state) {
  retries_ = 0;
  const uint32_t position = getPosition(c_.in.data);
  switch (c_.in.type) {
    case ZRPOS:
      c_.status.bytesDone = position;
      if (hostlink::seekFile(c_.status.fileHandle, static_cast<LONG>(position), 0) !=
          static_cast<LONG>(position)) {
        return SendState::Aborted;
      }
      // A receiver that asks to go back gets a moment to settle; the first
      // position of a file asks for nothing to be repeated.
      if (state != SendState::Offered) hostlink::requestWait(window_, 2);
      return SendState::SendData;
    case ZACK:
      if (position == c_.status.bytesDone && state != SendState::EofSent) {
        return SendState::SendData;
      }
      return progress(state);
    case ZRINIT:
      if (state == SendState::EofSent) return SendState::FileDone;
      c_.escaper.escapeHigh = (c_.in.data[ZF0] & ESC8) != 0;
      // A receiver that was asked to start twice answers twice: when another
      // header follows, it answers the ZFILE already sent.
      if (state == SendState::Offered) {
        const Read next = readHeader();
        if (next == Read::Cancelled) return SendState::Aborted;
        if (next == Read::RemoteCancel) return SendState::RemoteCancel;
        if (next == Read::Good && c_.in.type != ZRINIT) return progress(SendState::OfferedAhead);
      }
      if (!sendFileHeader()) return SendState::Aborted;
      return progress(state);
    case ZNAK: {
      bool sent;
      if (c_.outType == ZFILE) {
        sent = sendFileHeader();
      } else if (c_.outType == ZDATA) {
        sent = sendHexHeader(ZNAK, 0);
      } else {
        sent = resendLastHeader();
      }
      if (!sent) return SendState::Aborted;
      return progress(state);
    }
    case ZSKIP:  // the receiver does not want this file
      return SendState::Skipped;
    case ZFERR:
    case ZABORT:
      return SendState::Aborted;
    default:
      return progress(state);
  }
}

// A pass that went well.
SendState Session::progress(SendState next) {
  hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
  return next;
}

// A pass that failed: counted, and given up at the limit.
SendState Session::failedReply(SendState again) {
  if (retries_ >= kMaxRetries) {
    hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
    return SendState::Aborted;
  }
  retry(retries_);
  return again;
}

// Data that stopped for incoming bytes counts as a failed pass.
SendState Session::sendDataStep() {
  switch (sendData()) {
    case Data::Sent:
      return progress(SendState::EofSent);
    case Data::Stopped:
      return failedReply(SendState::Streaming);
    case Data::Failed:
      break;
  }
  return SendState::Aborted;
}

// A skipped file is reported with the other side's refusal as its status.
SendState Session::skipped() {
  closeFile();
  hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
  return SendState::FileDone;
}

// A host with more files to send answers the file's end with 1 and hands
// out the next file through XFER_CHOOSE_SEND.
SendState Session::fileSent() {
  closeFile();
  const LRESULT more = hostlink::requestFileDone(window_, &c_.status);
  if (more != 1 || !openFileToSend(false)) return SendState::Finish;
  return SendState::Offer;
}

SendState Session::finish() {
  if (!sendHexHeader(ZFIN, 0)) return SendState::Aborted;
  retries_ = 0;
  return SendState::AwaitFin;
}

// ZRINIT is answered with ZFIN again; the tenth failed read gives up.
SendState Session::awaitFin() {
  if (cancelled()) return SendState::Aborted;
  const Read result = readHeader();
  if (result == Read::Cancelled) return SendState::Aborted;
  if (result == Read::RemoteCancel) return SendState::RemoteCancel;
  if (result == Read::Good) {
    if (c_.in.type == ZFIN) {
      const uint8_t over[2] = {'O', 'O'};
      sendRaw(over, 2);
      return SendState::Complete;
    }
    if (c_.in.type == ZRINIT && !sendHexHeader(ZFIN, 0)) return SendState::Aborted;
    return SendState::AwaitFin;
  }
  retry(retries_);
  if (retries_ >= kMaxRetries) {
    hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
    return SendState::GaveUp;
  }
  return SendState::AwaitFin;
}

}  // namespace zmodem
