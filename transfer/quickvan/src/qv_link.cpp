// The session's reading and writing of packets through the host.
#include <cstring>
#include <ctime>

#include "qv_context.h"

namespace quickvan {

Session::Session(QuickVanContext& context) : c_(context), window_(context.head.hostWindow) {}

bool Session::recvByte(uint8_t* byte, int seconds) {
  return hostlink::bufRecvCharTimed(window_, byte, &c_.recv, seconds) != 0;
}

// The host's buffer and the direct block read are two paths for one stream, so the buffer must be
// empty before recvBlock is used; otherwise later bytes would land ahead of earlier ones. With 30
// bytes buffered and a 128-byte block wanted, 30 are copied and the other 98 no longer make a
// whole block, so they go through recvByte and the buffer.
bool Session::recvBytes(uint8_t* out, size_t n, int seconds) {
  HostRecvBuffer& buffer = c_.recv;
  while (n > 0) {
    if (buffer.count > 0) {  // what the buffer still holds goes first
      size_t take = static_cast<size_t>(buffer.count - buffer.pos);
      if (take > n) take = n;
      std::memcpy(out, buffer.data + buffer.pos, take);
      buffer.pos += static_cast<int32_t>(take);
      // The test above looks at count alone. A drained buffer that kept its count would give a
      // take of 0 on each round and the loop would not end.
      if (buffer.pos >= buffer.count) {
        buffer.count = 0;
        buffer.pos = 0;
      }
      out += take;
      n -= take;
    } else if (n >= kBlockSize) {
      // The host waits for the whole block, ending on a silent line.
      if (!hostlink::recvBlock(window_, out, static_cast<int>(kBlockSize))) return false;
      out += kBlockSize;
      n -= kBlockSize;
    } else {
      if (!recvByte(out, seconds)) return false;
      ++out;
      --n;
    }
  }
  return true;
}

bool Session::sendBytes(const uint8_t* data, size_t length) {
  return hostlink::sendBlock(window_, data, static_cast<int>(length)) != 0;
}

bool Session::sendControl(uint8_t type, uint8_t sequence, const char* text) {
  uint8_t packet[4 + kControlTextMax];
  const size_t length = buildControl(packet, type, sequence, text);
  return sendBytes(packet, length);
}

void Session::showStatus(int32_t code) { hostlink::setStatus(window_, &c_.status, code); }

// The clamp keeps the code between XST_RETRY_BASE and XST_RETRY_BASE + 10; a third failure shows
// XST_RETRY_BASE + 2.
void Session::showRetry(int failure) {
  if (failure < 1) failure = 1;
  if (failure > 11) failure = 11;
  showStatus(XST_RETRY_BASE + failure - 1);
}

uint32_t Session::now() const { return static_cast<uint32_t>(std::time(nullptr)); }

Session::Read Session::readControl(int seconds) {
  // Every byte counts, those of skipped packets too: a wait full of them
  // fails without the cancel flag, and the caller sends again.
  int taken = 0;
  const auto next = [&](uint8_t* byte, int limit) {
    ++taken;
    return recvByte(byte, limit);
  };
  for (;;) {
    if (c_.head.cancelFlag || taken >= kJunkLimit) return Read::Failed;
    uint8_t byte = 0;
    // The flag is what separates the two kinds of failure: exchangeCommand and takeAnswer give up
    // when it is set and may go on when it is clear.
    if (!next(&byte, seconds)) {  // a silent line ends the transfer
      c_.head.cancelFlag = 1;
      return Read::Failed;
    }
    // CAN counts as a cancel only when a second of silence follows. If another byte arrives, both
    // are passed over as noise.
    if (byte == CAN) {
      if (next(&byte, 1)) continue;
      c_.head.cancelFlag = 1;
      return Read::Failed;
    }
    // NAK is judged by the same second of silence, but the cancel flag stays clear, so
    // exchangeCommand repeats its command.
    if (byte == NAK) {
      if (next(&byte, 1)) continue;
      return Read::Failed;  // the caller sends again
    }
    if (byte != STX) continue;
    uint8_t type = 0;
    uint8_t sequence = 0;
    if (!next(&type, 5) || !next(&sequence, 5)) continue;
    size_t length = 0;
    bool ended = false;
    // Text and check byte are collected together up to the CR, since the length is not sent. The
    // check is therefore the last byte before the CR.
    while (length < kControlTextMax) {
      if (!next(&byte, 5)) break;
      if (byte == CR) {
        ended = true;
        break;
      }
      c_.text[length++] = byte;
    }
    if (!ended || length == 0) continue;
    const uint8_t check = c_.text[length - 1];
    // The terminator replaces the check byte, which lets upload hand the text to parseDecimal as a
    // string.
    c_.text[length - 1] = 0;
    if (controlCheck(type, sequence, c_.text, length - 1) != check) continue;
    // These fields change only once the check has matched. The text buffer is different: a damaged
    // packet has already overwritten it by now.
    c_.packetType = type;
    c_.packetSequence = sequence;
    c_.packetCheck = check;
    c_.textLength = static_cast<int32_t>(length - 1);
    return Read::Ok;
  }
}

Session::Read Session::waitControl(uint8_t type, int seconds) {
  for (;;) {
    if (readControl(seconds) != Read::Ok) return Read::Failed;
    // A matching A, N or T has its high bit stripped in packetSequence itself. Packets that do not
    // match are passed over without a resend, and each new readControl starts its junk count
    // again.
    if (c_.packetType == type && sequenceFits(type, &c_.packetSequence)) return Read::Ok;
  }
}

bool Session::readCommandRest(uint8_t first) {
  c_.text[0] = first;
  if (!recvBytes(c_.text + 1, kCommandText - 1, 5)) return false;
  uint8_t check = 0;
  if (!recvByte(&check, 5)) return false;
  // The sum covers the whole packet as buildCommand makes it. SOH is added by hand because it was
  // read earlier, and the 0x00 after it adds nothing.
  const uint8_t sum = static_cast<uint8_t>(SOH + sum8(c_.text, kCommandText));
  if (sum != check) return false;
  c_.packetCheck = check;
  c_.textLength = static_cast<int32_t>(kCommandText);
  c_.text[kCommandText] = 0;
  return true;
}

Session::Incoming Session::readIncoming(int seconds, bool takeBlocks) {
  int taken = 0;  // bytes passed over: a wait full of them fails
  for (;;) {
    if (c_.head.cancelFlag || taken >= kJunkLimit) return Incoming::Failed;
    uint8_t byte = 0;
    ++taken;
    if (!recvByte(&byte, seconds)) return Incoming::Failed;
    if (byte == CAN) {
      ++taken;
      if (recvByte(&byte, 1)) continue;
      showStatus(XST_REMOTE_CANCEL);
      c_.head.cancelFlag = 1;
      return Incoming::RemoteCancel;
    }
    if (byte == EOT) return Incoming::Eot;
    if (byte != SOH) continue;
    uint8_t number = 0;
    uint8_t complement = 0;
    if (!recvByte(&number, 5) || !recvByte(&complement, 5)) return Incoming::Failed;
    // Block 256 is SOH 0x00 0xFF; a command packet has its digit there.
    if (number == 0x00 && complement != 0xFF) {
      return readCommandRest(complement) ? Incoming::Command : Incoming::Failed;
    }
    if (complement != (number ^ 0xFF)) return Incoming::Failed;
    // Data is read straight into the next free slot. A damaged or dropped block leaves outstanding
    // as it was, so the next block overwrites it. The bound keeps the write inside blocks even
    // when all slots are held.
    int32_t slot = c_.outstanding;
    if (slot < 0 || slot >= kMaxWindow) slot = kMaxWindow - 1;
    uint8_t* data = c_.blocks[slot];
    if (!recvBytes(data, kBlockSize, 5)) return Incoming::Failed;
    uint8_t sum = 0;
    if (!recvByte(&sum, 5)) return Incoming::Failed;
    if (sum != sum8(data, kBlockSize)) return Incoming::Failed;
    heldNumber_ = number;
    // Only the low 8 bits travel, so block 257 arrives as 1 and matches an expected 257. A repeat
    // of an earlier block differs here and is not stored twice.
    if (!takeBlocks || number != static_cast<uint8_t>(c_.blockNumber)) return Incoming::Dropped;
    if (c_.outstanding < kMaxWindow) ++c_.outstanding;
    ++c_.blockNumber;
    return Incoming::Block;
  }
}

}  // namespace quickvan
