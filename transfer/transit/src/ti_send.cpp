// The sender: the receiver's window offer, the file header, data packets
// under the window, the end of the file, and the end of the batch.
#include <cstring>

#include "ti_context.h"

namespace transit {

int32_t Session::upload() {
  c_.gMode = 0;
  c_.window = kWindowMax;
  if (handshake() != Handshake::Done) return abortRun();
  return sendFiles();
}

Session::Handshake Session::handshake() {
  resetCounters();
  c_.status.startTime = currentTime();
  hostlink::setStatus(window_, &c_.status, XST_WAITING);
  for (int attempt = 1; attempt <= kMaxRetries && !cancelled(); ++attempt) {
    Packet& packet = c_.recvSlots[0];
    if (receivePacket(&packet) && packet.kind == kControl) {
      bool whole = true;
      for (size_t at = 0; at < packet.length; at += 2) {
        const uint8_t letter = packet.payload[at];
        if (letter == 'T') {
          hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
          return Handshake::Terminated;
        }
        if (at + 1 >= packet.length) {
          whole = false;  // a byte left over
          break;
        }
        const uint8_t value = packet.payload[at + 1];
        if (letter == 'W' && value >= 1 && value < c_.window) c_.window = value;
        if (letter == 'G') c_.gOffered = value != 0 ? 1 : 0;
      }
      if (whole) return Handshake::Done;
    }
    retry(attempt);
  }
  if (!cancelled()) hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
  return Handshake::Failed;
}

int32_t Session::sendFiles() {
  for (;;) {
    hostlink::requestFileInfo(window_, &c_.status);
    if (!sendHeader()) return abortRun();
    // The header's acknowledgement comes in the normal encoding (or in G
    // from a receiver that switches at the header: either is taken).
    if (!drainReplies()) {
      closeFile();
      return abortRun();
    }
    if (c_.gOffered) c_.gMode = 1;  // and it stays for the rest of the call
    c_.status.startTime = currentTime();
    const size_t piece = c_.gMode ? kDataMaxG : kDataMax;
    const uint32_t progressEvery = static_cast<uint32_t>(16 * piece);
    uint8_t data[kDataMaxG];
    for (;;) {
      if (cancelled()) {
        closeFile();
        return abortRun();
      }
      const int n = readData(data, piece);
      if (n < 0) {
        hostlink::setStatus(window_, &c_.status, XST_READ_ERROR);
        closeFile();
        return abortRun();
      }
      if (n == 0) break;
      if (!sendSequenced(data, static_cast<size_t>(n))) {
        closeFile();
        return abortRun();
      }
      if (!keepWindow()) {
        closeFile();
        return 0;
      }
      c_.status.bytesDone += static_cast<uint32_t>(n);
      if (c_.status.bytesDone % progressEvery == 0) {
        hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
      }
    }
    closeFile();
    hostlink::setStatus(window_, &c_.status, XST_END_OF_FILE);
    if (!sendSequenced(nullptr, 0)) return abortRun();
    if (!drainReplies()) return 0;
    const LRESULT more = hostlink::requestFileDone(window_, &c_.status);
    if (handshake() != Handshake::Done) return abortRun();
    if (more == 1) {
      // A host with more files to send names the next one.
      hostlink::resetStatus(&c_.status);
      if (hostlink::requestChooseFile(window_, &c_.status, 0)) continue;
    }
    if (!sendSequenced(nullptr, 0)) return abortRun();
    if (!drainReplies()) return 0;
    hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
    return 1;
  }
}

// The header names the file, its size and the encoding to use; a name too
// long for it, or a file that will not open, fails before it is sent.
bool Session::sendHeader() {
  char sizeText[16];
  wsprintf(sizeText, "%lu", static_cast<unsigned long>(c_.status.fileSize));
  const size_t nameLength = std::strlen(c_.status.displayName);
  const size_t sizeLength = std::strlen(sizeText);
  const size_t length = nameLength + 1 + sizeLength + 1 + 1 + (c_.gOffered ? 1 : 0);
  if (length > kHeaderPayloadMax) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_OPEN);
    return false;
  }
  aheadPos_ = aheadEnd_ = 0;
  c_.status.fileHandle = hostlink::openForRead(c_.status.localPath);
  if (c_.status.fileHandle == 0) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_OPEN);
    return false;
  }
  uint8_t payload[kHeaderPayloadMax];
  size_t at = 0;
  std::memcpy(payload, c_.status.displayName, nameLength + 1);
  at += nameLength + 1;
  std::memcpy(payload + at, sizeText, sizeLength + 1);
  at += sizeLength + 1;
  payload[at++] = 'b';
  if (c_.gOffered) payload[at++] = 'G';
  if (sendSequenced(payload, at)) return true;
  closeFile();
  return false;
}

bool Session::sendSequenced(const uint8_t* payload, size_t length) {
  SendSlot& slot = c_.sendSlots[c_.slotPos];
  slot.count = static_cast<int32_t>(encodePacket(
      slot.chars, c_.gMode != 0, kSequenced, static_cast<uint8_t>(c_.sendCount), payload, length));
  if (slot.count == 0 || !hostlink::sendBlock(window_, slot.chars, slot.count)) return false;
  ++c_.sendCount;
  ++c_.outstanding;
  c_.slotPos = (c_.slotPos + 1) % c_.window;
  return true;
}

bool Session::resendOldest() {
  if (c_.outstanding <= 0) return true;
  const int index = ((c_.slotPos - c_.outstanding) % c_.window + c_.window) % c_.window;
  const SendSlot& slot = c_.sendSlots[index];
  return hostlink::sendBlock(window_, slot.chars, slot.count) != 0;
}

// Sends on while the window has room and the receiver is quiet; otherwise
// takes one reply.
bool Session::keepWindow() {
  if (c_.outstanding == 0) return true;
  if (c_.outstanding < c_.window && hostlink::bufRecvCount(window_, &c_.recv) < kBusyChars) {
    return true;
  }
  return takeReply() == Reply::Taken;
}

bool Session::drainReplies() {
  while (c_.outstanding > 0) {
    if (takeReply() != Reply::Taken) return false;
  }
  return true;
}

Session::Reply Session::takeReply() {
  for (int attempt = 1; attempt <= kMaxRetries && !cancelled(); ++attempt) {
    Packet& packet = c_.recvSlots[0];
    if (receivePacket(&packet)) {
      if (packet.kind == kControl) {
        if (isTerminate(packet)) {
          hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
          return Reply::Failed;
        }
        continue;  // another control packet: ignored
      }
      const int offset = static_cast<int8_t>(packet.sequence - static_cast<uint8_t>(c_.base));
      const uint8_t letter = packet.length > 0 ? packet.payload[0] : 0;
      if (letter == 'A' && offset >= 0 && offset < c_.outstanding) {
        c_.base = static_cast<uint16_t>(c_.base + offset + 1);
        c_.outstanding = static_cast<uint16_t>(c_.sendCount - c_.base);
        return Reply::Taken;
      }
      if (letter == 'A' && offset < 0) continue;  // an old acknowledgement
      if (letter == 'N' && offset > 0 && offset < c_.outstanding) {
        // The packets before the one asked for have arrived.
        c_.base = static_cast<uint16_t>(c_.base + offset);
        c_.outstanding = static_cast<uint16_t>(c_.sendCount - c_.base);
        if (!resendOldest()) break;
        return Reply::Taken;
      }
    }
    retry(attempt);
    if (!resendOldest()) break;
  }
  if (!cancelled()) hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
  abortRun();
  return Reply::Failed;
}

}  // namespace transit
