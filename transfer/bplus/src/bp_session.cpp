// The opening exchange, packets, acknowledgements and the failure routine.
#include <cstring>
#include <ctime>

#include "bp_context.h"

namespace bplus {
namespace {

uint32_t now() { return static_cast<uint32_t>(std::time(nullptr)); }

bool isPlus(uint8_t type) { return type == '+'; }
bool isTransfer(uint8_t type) { return type == 'D' || type == 'U'; }

}  // namespace

void Session::noteStart() { c_.status.startTime = now(); }

// Splits the bytes into blocks of at most kXferSendBlockMax. When a later block fails, the earlier
// ones have already gone out; a length of zero succeeds without sending.
bool Session::sendBytes(const uint8_t* bytes, size_t length) {
  while (length > 0) {
    const size_t piece = length < kXferSendBlockMax ? length : kXferSendBlockMax;
    if (!hostlink::sendBlock(window_, bytes, static_cast<int>(piece))) return false;
    bytes += piece;
    length -= piece;
  }
  return true;
}

bool Session::sendTwo(uint8_t first, uint8_t second) {
  const uint8_t bytes[2] = {first, second};
  return sendBytes(bytes, 2);
}

// Each call moves c_.sequence on, so a packet is built once and resent with sendPacket alone,
// which keeps its number. Data beyond kMaxData is cut off.
void Session::buildPacket(uint8_t type, const uint8_t* data, size_t length) {
  if (length > kMaxData) length = kMaxData;
  c_.sequence = nextSequence(c_.sequence);
  c_.sendType = type;
  c_.sendLength = static_cast<int32_t>(length);
  // sendFile reads straight into c_.sendData and passes it in, so there is then nothing to copy.
  if (length > 0 && data != c_.sendData) std::memmove(c_.sendData, data, length);
  c_.packetLength = static_cast<int32_t>(bplus::buildPacket(
      c_.packet, c_.sequence, typeHasT(type), type, c_.sendData, length, c_.useCrc != 0, c_.quote));
}

bool Session::sendPacket() { return sendBytes(c_.packet, static_cast<size_t>(c_.packetLength)); }

// After readPacket c_.sequence is the number of the packet just accepted, so this must be called
// before another packet is built.
bool Session::acknowledge() { return sendTwo(DLE, c_.sequence); }

int Session::nextByte(int seconds) {
  BYTE byte = 0;
  if (!hostlink::bufRecvCharTimed(window_, &byte, &c_.recv, seconds)) return -1;
  return byte;
}

// Takes what earlier buffered reads left over before asking the line, so bytes stay in order when
// the two kinds of read are mixed. With count 3 and pos 2 it returns data[2], then sets both to 0,
// which marks the buffer empty.
int Session::directByte(int seconds) {
  HostRecvBuffer& buffer = c_.recv;
  if (buffer.count > 0) {
    const int byte = buffer.data[buffer.pos++];
    if (buffer.pos >= buffer.count) {
      buffer.count = 0;
      buffer.pos = 0;
    }
    return byte;
  }
  BYTE byte = 0;
  if (!hostlink::recvCharTimed(window_, &byte, seconds)) return -1;
  return byte;
}

int Session::waitByte(int seconds, int* taken) {
  // Counted before the read: call number kJunkLimit + 1 returns -1 without taking a byte, and so
  // does a cancel.
  if (++*taken > kJunkLimit || cancelled()) return -1;
  return nextByte(seconds);
}

int Session::directWaitByte(int seconds, int* taken) {
  if (++*taken > kJunkLimit || cancelled()) return -1;
  return directByte(seconds);
}

bool Session::answerQuery(int* taken) {
  for (;;) {
    const int byte = waitByte(5, taken);
    if (byte < 0) return false;
    if (byte == ENQ) break;
  }
  const uint8_t answer[4] = {DLE, c_.sequence, DLE, c_.sequence};
  return sendBytes(answer, sizeof answer);
}

// Finds a packet's start, unmasks its content and accepts it only if check and sequence both
// match. A false result leaves c_.sequence and the received type and length alone, though
// receivedData may be overwritten; the callers then send NAK and try again.
bool Session::readPacket() {
  // The hunt for DLE 'B'.
  int taken = 0;
  for (;;) {
    int byte = waitByte(20, &taken);
    if (byte < 0) return false;
    if (byte == ENQ) {
      if (!answerQuery(&taken)) return false;
      continue;
    }
    if (byte != DLE) continue;
    byte = waitByte(5, &taken);
    if (byte < 0) return false;
    if (byte == 'B') break;
  }
  // One value, unmasked; masked tells whether it came after a DLE.
  bool masked = false;
  // These reads are not counted against kJunkLimit, since the kMaxData limit below already bounds
  // them.
  auto value = [&]() -> int {
    int byte = nextByte(5);
    masked = false;
    if (byte == DLE) {
      byte = nextByte(10);
      if (byte < 0) return -1;
      masked = true;
      return unmaskByte(static_cast<uint8_t>(byte));
    }
    return byte;
  };
  Check check;
  check.start(c_.useCrc != 0);
  const int sequence = value();
  if (sequence < 0) return false;
  check.add(static_cast<uint8_t>(sequence));
  int type = value();
  if (type < 0) return false;
  check.add(static_cast<uint8_t>(type));
  if (type == 'T') {
    type = value();
    if (type < 0) return false;
    check.add(static_cast<uint8_t>(type));
  }
  size_t length = 0;
  for (;;) {
    const int byte = value();
    if (byte < 0) return false;
    check.add(static_cast<uint8_t>(byte));
    // Only a bare ETX ends the packet. The same value as data arrives after a DLE (DLE 0x43 for
    // 0x03) and is stored. The ETX is part of the check, so it is added before this test.
    if (byte == ETX && !masked) break;
    // Stops at kMaxData, which leaves the last element of receivedData for the terminating zero
    // that readInfo relies on.
    if (length >= kMaxData) return false;
    c_.receivedData[length++] = static_cast<uint8_t>(byte);
  }
  c_.receivedData[length] = 0;
  const int checkBytes = c_.useCrc ? 2 : 1;
  for (int i = 0; i < checkBytes; ++i) {
    const int byte = value();
    if (byte < 0) return false;
    c_.receivedCheck[i] = static_cast<uint8_t>(byte);
  }
  // The CRC comes high byte first: 0x12 then 0x34 make 0x1234.
  const uint16_t got = c_.useCrc
                           ? static_cast<uint16_t>(c_.receivedCheck[0] << 8 | c_.receivedCheck[1])
                           : c_.receivedCheck[0];
  if (got != (c_.useCrc ? check.value : (check.value & 0xFF))) return false;
  // A packet that is intact but out of turn fails like a damaged one. The number is taken over
  // only here, so a failed read leaves the expected one unchanged.
  if (sequence != nextSequence(c_.sequence)) return false;
  c_.sequence = static_cast<uint8_t>(sequence);
  c_.receivedSequence = static_cast<uint8_t>(sequence);
  c_.receivedType = static_cast<uint8_t>(type);
  c_.receivedLength = static_cast<int32_t>(length);
  return true;
}

bool Session::waitAcknowledgement(uint8_t giveUp) {
  int timeouts = 0;
  int taken = 0;  // a wait full of other bytes ends as a time-out does
  int byte = -1;
  bool haveByte = false;
  for (;;) {
    if (!haveByte) byte = waitByte(5, &taken);
    haveByte = false;
    if (byte < 0) {
      // Gives the next try a full kJunkLimit; otherwise each later wait would fail at once.
      taken = 0;
      if (cancelled()) {
        fail(kFailCancelled);
        return false;
      }
      ++timeouts;
      if (timeouts >= kMaxRetries) {
        hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
        fail(giveUp);
        return false;
      }
      hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + timeouts - 1);
      continue;
    }
    if (byte == ENQ) {
      // An ENQ without its second is passed over and the wait goes on; only a cancel ends it here.
      if (!answerQuery(&taken) && cancelled()) {
        fail(kFailCancelled);
        return false;
      }
      continue;
    }
    if (byte == DLE) {
      byte = waitByte(5, &taken);
      if (byte == c_.sequence) return true;
      // With sequence '5', the bytes DLE DLE '5' are an acknowledgement: the second DLE is kept
      // and looked at again instead of being read past.
      haveByte = byte == DLE;  // a DLE may start the acknowledgement itself
    }
  }
}

// A good packet of another type is dropped without an answer and does not count as a failure.
// Answering the wanted packet is left to the caller.
bool Session::readPacketWithRetries(bool (*wanted)(uint8_t type)) {
  int failures = 0;
  for (;;) {
    if (readPacket()) {
      if (wanted(c_.receivedType)) return true;
      continue;
    }
    if (cancelled() || !hostlink::sendChar(window_, NAK)) {
      fail(kFailCancelled);
      return false;
    }
    ++failures;
    if (failures >= kMaxRetries) {
      hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
      fail(kFailRetries);
      return false;
    }
    hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + failures - 1);
  }
}

int Session::queryReply() {
  int taken = 0;
  for (;;) {
    int byte = directWaitByte(10, &taken);
    while (byte == DLE) {
      byte = directWaitByte(10, &taken);
      // The answer carries its DLE and digit twice. The second pair stays unread; deliver's next
      // wait drops it, because it does not name the packet then awaited.
      if (byte >= '0' && byte <= '9') return byte;
    }
    if (byte < 0) return -1;
  }
}

void Session::closeFile() {
  // The zero handle makes repeated calls harmless, which receiveFile and fail() rely on when both
  // close the file.
  if (c_.status.fileHandle == 0) return;
  hostlink::closeFile(c_.status.fileHandle);
  c_.status.fileHandle = 0;
}

// Always returns 0, so that callers can report and leave in one statement. The cancel flag is read
// first, before the request to clear it, so that a cancel overrides the caller's code.
int32_t Session::fail(uint8_t code) {
  if (cancelled()) code = kFailCancelled;
  closeFile();
  hostlink::setStatus(window_, &c_.status, XST_ABORTED);
  hostlink::requestClearCancel(window_);
  sendTwo(DLE, '+');
  const uint8_t data[6] = {code, 'E', 'r', 'r', 'o', 'r'};
  buildPacket('F', data, sizeof data);
  sendPacket();
  // Until the other side acknowledges the failure packet, goes quiet, or
  // has sent as much as a wait passes over.
  BYTE byte = 0;
  bool afterDle = false;
  for (int taken = 0; taken < kJunkLimit && hostlink::recvChar(window_, &byte); ++taken) {
    // buildPacket has moved c_.sequence on, so this looks for the failure packet's own number. A
    // repeated DLE sets afterDle again and does not hide it.
    if (afterDle && byte == c_.sequence) break;
    afterDle = byte == DLE;
  }
  return 0;
}

int32_t Session::run(bool autoStarted) {
  hostlink::resetStatus(&c_.status);
  noteStart();
  c_.useCrc = 0;
  startingQuoteFlags(c_.quote);
  // The opening below acknowledges '0', so the host's first packet must carry the number that
  // follows it.
  c_.sequence = '0';
  c_.receivedSequence = '0';
  c_.blockSize = 512;
  if (!autoStarted) {
    int timeouts = 0;
    int taken = 0;  // a wait full of other bytes ends as a time-out does
    for (;;) {
      BYTE byte = 0;
      if (++taken <= kJunkLimit && hostlink::recvCharTimed(window_, &byte, 10)) {
        if (byte == ENQ) break;
        if (!cancelled()) continue;
      }
      taken = 0;
      // Nothing has been sent to the host yet, so the run ends without a failure packet.
      if (cancelled()) return 0;
      ++timeouts;
      if (timeouts >= kMaxRetries) {
        hostlink::setStatus(window_, &c_.status, XST_TOO_MANY_RETRIES);
        return 0;
      }
      hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + timeouts - 1);
    }
  }
  const uint8_t opening[5] = {DLE, '+', '+', DLE, '0'};
  if (!sendBytes(opening, sizeof opening)) return fail(kFailCancelled);

  if (!readPacketWithRetries(isPlus)) return 0;
  hostlink::setStatus(window_, &c_.status, XST_PROGRESS);
  // answerParameters fills at least kParameterCount entries, even for a shorter host list. Only as
  // many as the host sent go into the reply, while agreedFrom reads the full set.
  uint8_t answer[kMaxData + kParameterCount];
  answerParameters(c_.receivedData, static_cast<size_t>(c_.receivedLength), answer);
  buildPacket('+', answer, static_cast<size_t>(c_.receivedLength));
  if (!sendPacket()) return fail(kFailCancelled);
  if (!waitAcknowledgement(kFailRetries)) return 0;
  const Agreed agreed = agreedFrom(answer);
  // The agreed settings start only after the acknowledgement, because our '+' packet itself still
  // goes out with the checksum and the starting masks.
  c_.useCrc = agreed.useCrc ? 1 : 0;
  c_.blockSize = agreed.blockSize;
  c_.resumeAllowed = agreed.resumeAllowed ? 1 : 0;
  quoteFlagsFromSets(agreed.quoteSets, c_.quote);

  if (!readPacketWithRetries(isTransfer)) return 0;
  // The first data byte is not part of the name: six bytes received give a name of five
  // characters, and an empty packet gives an empty name.
  const size_t nameLength = c_.receivedLength > 0 ? static_cast<size_t>(c_.receivedLength - 1) : 0;
  std::memcpy(c_.remoteName, c_.receivedData + (c_.receivedLength > 0 ? 1 : 0), nameLength);
  c_.remoteName[nameLength] = 0;
  c_.status.remoteName = c_.remoteName;
  c_.status.fileSize = 0;
  c_.status.fileTime = 0;
  const bool upload = c_.receivedType == 'U';
  if (upload) {
    hostlink::requestModeUpload(window_);
  } else {
    hostlink::requestModeDownload(window_);
  }
  hostlink::requestMakePath(window_, &c_.status);
  return upload ? sendFile() : receiveFile();
}

}  // namespace bplus
