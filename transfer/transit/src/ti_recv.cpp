// The receiver: a window offer per file, the file header, then data
// packets acknowledged every third one, until the sender ends the batch.
#include <cstring>

#include "ti_context.h"

namespace transit {

int32_t Session::download() {
  // Set here and not per file: once a header or a sender's line has turned G on, it stays on for
  // the files that follow.
  c_.gMode = 0;
  c_.gOffered = 1;  // every window offer holds G
  c_.window = kWindowMax;
  for (;;) {
    switch (receiveFile()) {
      case Next::File:
        break;
      case Next::Done:
        return 1;
      case Next::Failed:
        return 0;
    }
  }
}

Session::Next Session::receiveFile() {
  hostlink::resetStatus(&c_.status);
  // base is 0 again for each file, so the header carries sequence 0 and the first data packet 1.
  resetCounters();
  c_.status.startTime = currentTime();
  hostlink::setStatus(window_, &c_.status, XST_WAITING);
  static const uint8_t kOffer[] = {'W', kWindowMax, 'G', 1};
  Packet& first = c_.recvSlots[0];
  bool got = false;
  for (int failures = 0; failures < kMaxRetries;) {
    if (cancelled()) break;
    // Each failed attempt sends the offer again, in case the sender missed it.
    if (!sendControl(kOffer, sizeof kOffer)) break;
    // Only a sequenced packet with the expected sequence is a header or the
    // end of the batch: an echo of the offer, or an empty line, is neither.
    if (receivePacket(&first)) {
      if (first.kind == kSequenced && first.sequence == static_cast<uint8_t>(c_.base)) {
        got = true;
        break;
      }
      // The sender has ended the run itself, so no terminate packet goes back, unlike the failures
      // that call abortRun.
      if (isTerminate(first)) {
        hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
        return Next::Failed;
      }
    }
    retry(++failures);
  }
  if (!got) {
    if (!cancelled()) hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
    abortRun();
    return Next::Failed;
  }
  // A sender already in G (it switched once it had the offer) is answered
  // in G from its header on.
  if (lastLineG_) c_.gMode = 1;
  if (!sendAnswer('A', c_.base)) {
    abortRun();
    return Next::Failed;
  }
  ++c_.base;
  // An empty sequenced packet in the header's place ends the batch; receiveData reads the same
  // packet as the end of a file.
  if (first.length == 0) {
    hostlink::requestWait(window_, kBatchEndWait);
    hostlink::setStatus(window_, &c_.status, XST_COMPLETE);
    return Next::Done;
  }
  if (!takeHeader(first)) return Next::Failed;
  return receiveData();
}

// Reads the name, a NUL, the decimal size, one byte, then the letters. With "A.TXT", NUL, "1234",
// NUL, "bG" the name ends at 5, the digits run from 6 to 9, and 'b' is at 11 and 'G' at 12. A
// header cut short is accepted: each read is bounded by length, and a missing size counts as 0.
bool Session::takeHeader(const Packet& header) {
  const uint8_t* payload = header.payload;
  const size_t length = header.length;
  size_t at = 0;
  while (at < length && payload[at] != 0) ++at;
  std::memcpy(c_.remoteName, payload, at);
  c_.remoteName[at] = 0;
  c_.status.remoteName = c_.remoteName;
  hostlink::requestMakePath(window_, &c_.status);
  ++at;  // the name's NUL
  uint32_t size = 0;
  for (; at < length && payload[at] >= '0' && payload[at] <= '9'; ++at) {
    const uint32_t digit = payload[at] - '0';
    // A size beyond 32 bits stays at the maximum instead of wrapping: at 429496729 a further 5
    // still fits, a 6 does not.
    size = size > (0xFFFFFFFFu - digit) / 10 ? 0xFFFFFFFFu : size * 10 + digit;
  }
  c_.status.fileSize = size;
  c_.status.fileTime = 0;
  ++at;  // the byte after the digits
  if (at < length) {
    if (payload[at] == 't') c_.textFlag = 1;
    // The header has been answered by now, so this affects the answers from the first data packet
    // on.
    if (at + 1 < length && payload[at + 1] == 'G') c_.gMode = 1;
  }
  hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
  if (hostlink::fileExists(c_.status.localPath) &&
      !hostlink::requestBackup(window_, c_.status.localPath)) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
    abortRun();
    return false;
  }
  behind_.drop();
  c_.status.fileHandle = hostlink::openForCreate(c_.status.localPath);
  if (c_.status.fileHandle == 0) {
    hostlink::setStatus(window_, &c_.status, XST_CANNOT_CREATE);
    abortRun();
    return false;
  }
  c_.status.startTime = currentTime();
  return true;
}

Session::Next Session::receiveData() {
  c_.slotPos = 0;
  for (;;) {
    Packet& packet = c_.recvSlots[c_.slotPos];
    bool accepted = false;
    for (int failures = 0; failures < kMaxRetries && !cancelled();) {
      if (receivePacket(&packet)) {
        if (packet.kind == kSequenced) {
          // base has 16 bits and the packet's sequence 8, so only the low byte is compared: after
          // 255 the sender goes on with 0.
          if (packet.sequence == static_cast<uint8_t>(c_.base)) {
            accepted = true;
            break;
          }
          failures = 0;  // a repeat of a packet already taken: no answer
          continue;
        }
        if (isTerminate(packet)) {
          hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
          closeFile();
          return Next::Failed;
        }
      }
      retry(++failures);
      // The N names the packet wanted; the sender takes it to mean that those before it arrived,
      // and sends that one again.
      if (!sendAnswer('N', c_.base)) break;
    }
    if (!accepted) {
      closeFile();
      if (!cancelled()) hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
      abortRun();
      return Next::Failed;
    }
    if (packet.length > 0) {
      // The bytes may only be buffered here, so a write error can show up at a later packet or at
      // the final flush.
      if (!behind_.put(c_.status.fileHandle, packet.payload, packet.length)) {
        closeFile();
        hostlink::setStatus(window_, &c_.status, XST_WRITE_ERROR);
        abortRun();
        return Next::Failed;
      }
      hostlink::requestDataNotify(window_, &c_.notice, packet.length, packet.payload);
      c_.status.bytesDone += packet.length;
    }
    // With a window of 4 an answer goes out for every third data packet and covers those before
    // it, which leaves the sender room for one more while it travels. The empty packet is answered
    // at once, because the sender waits for that before it goes on.
    if (++c_.slotPos >= c_.window - 1 || packet.length == 0) {
      c_.slotPos = 0;
      if (!sendAnswer('A', c_.base)) {
        closeFile();
        abortRun();
        return Next::Failed;
      }
    }
    ++c_.base;
    hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
    if (packet.length > 0) continue;
    // closeFile flushes too but ignores the result, so a failure has to be caught here.
    if (!behind_.flush(c_.status.fileHandle)) {
      closeFile();
      hostlink::setStatus(window_, &c_.status, XST_WRITE_ERROR);
      abortRun();
      return Next::Failed;
    }
    // This comes after the last write and before closeFile sets the handle in the status to 0.
    hostlink::requestSetFileTime(window_, &c_.status);
    closeFile();
    hostlink::requestFileDone(window_, &c_.status);
    if (cancelled()) {
      abortRun();
      return Next::Failed;
    }
    return Next::File;
  }
}

}  // namespace transit
