// Sending the file the host asked for.
#include "bp_context.h"

namespace bplus {

// Too many tries: a data packet fails the transfer; the end packet, when
// the whole file has gone, ends it quietly.
int32_t Session::giveUp(bool endPacket) {
  if (endPacket) return 0;
  hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
  return fail(kFailRetries);
}

int32_t Session::deliver(int32_t resendStatus, bool endPacket) {
  if (!sendPacket()) return fail(kFailCancelled);
  int counter = 0;
  for (;;) {
    // The answer: NAK or our acknowledgement; anything else is dropped.
    // A wait full of other bytes ends as a silent one does.
    bool acknowledged = false;
    int taken = 0;
    for (;;) {
      int byte = directWaitByte(20, &taken);
      if (byte < 0 || byte == NAK) break;
      while (byte == DLE) byte = directWaitByte(5, &taken);
      if (byte < 0) break;
      if (byte == c_.sequence) {
        acknowledged = true;
        break;
      }
    }
    if (acknowledged) return 1;
    if (cancelled()) return fail(kFailCancelled);
    // Ask which packet the other side has: an answer naming ours means it
    // arrived (only the acknowledgement was lost), any other means send
    // it again.
    bool resend = false;
    while (!resend) {
      if (counter >= kMaxRetries) return giveUp(endPacket);
      hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + counter);
      if (!sendTwo(ENQ, ENQ)) return fail(kFailCancelled);
      const int answer = queryReply();
      if (answer < 0 && cancelled()) return fail(kFailCancelled);
      ++counter;
      if (answer == c_.sequence) return 1;
      resend = answer >= 0;
    }
    if (counter >= kMaxRetries) return giveUp(endPacket);
    if (endPacket) hostlink::setStatus(window_, &c_.status, resendStatus);
    if (!sendPacket()) return fail(kFailCancelled);
  }
}

int32_t Session::sendFile() {
  if (!acknowledge()) return fail(kFailCancelled);
  hostlink::requestFileInfo(window_, &c_.status);
  hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
  uint32_t file = hostlink::openForRead(c_.status.localPath);
  while (file == 0) {
    if (!hostlink::requestChooseFile(window_, &c_.status, 0)) return fail(kFailNoFile);
    hostlink::requestFileInfo(window_, &c_.status);
    file = hostlink::openForRead(c_.status.localPath);
  }
  c_.status.fileHandle = file;
  noteStart();
  for (;;) {
    const int got = hostlink::readFileBytes(file, c_.sendData, static_cast<UINT>(c_.blockSize));
    if (got < 0) {
      hostlink::setStatus(window_, &c_.status, XST_READ_ERROR);
      return fail(kFailRead);
    }
    if (got == 0) break;
    buildPacket('N', c_.sendData, static_cast<size_t>(got));
    if (!deliver(XST_PROGRESS, false)) return 0;
    c_.status.bytesDone += static_cast<uint32_t>(got);
    hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
  }
  closeFile();
  buildPacket('C', nullptr, 0);
  hostlink::setStatus(window_, &c_.status, XST_END_OF_FILE);
  if (!deliver(XST_END_OF_FILE, true)) return 0;
  hostlink::requestFileDone(window_, &c_.status);
  return 1;
}

}  // namespace bplus
