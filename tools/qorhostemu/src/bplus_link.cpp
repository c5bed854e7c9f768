// The host's end of a B Plus line.
#include "bplus_link.h"

#include "win.h"

namespace qorhostemu::bplus {

// Frames, escapes and checks packets on a byte stream. Link::packet advances sequence, computes
// the check over the unescaped bytes, escapes them by the quote table and sends the result;
// Link::next sorts incoming bytes into events and, after DLE 'B', lets readPacket undo the escapes
// and compare the check. useCrc picks sum or CRC for both directions, so it has to agree with the
// other side. Reading leaves sequence alone: a caller that accepts a packet stores its number
// there, since queries are answered from it.
uint16_t crc16(const uint8_t* data, size_t length, uint16_t crc) {
  for (size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

namespace {

// Rotates the sum left by one bit, then adds with the carry brought back in at the bottom: 0x80
// and 0xFF give 0x01 + 0xFF = 0x100, which becomes 0x01.
uint8_t addToSum(uint8_t sum, uint8_t byte) {
  unsigned total = static_cast<uint8_t>(sum << 1 | sum >> 7);
  total += byte;
  if (total > 0xFF) total = (total & 0xFF) + 1;
  return static_cast<uint8_t>(total);
}

}  // namespace

void Link::startingQuotes() {
  for (int byte = 0; byte < 256; ++byte) quote[byte] = byte < 0x20 || (byte >= 0x80 && byte < 0xA0);
}

// The first four sets cover 0x00 to 0x1F, the last four 0x80 to 0x9F, the high bit standing for
// the lowest code: 0x80 in sets[2] quotes 0x10. ETX and DLE have to stay quoted, or data could
// pass for framing.
void Link::quoteSets(const uint8_t sets[8]) {
  for (int i = 0; i < 8; ++i) {
    const int base = (i < 4 ? 0 : 0x80) + 8 * (i % 4);
    for (int bit = 0; bit < 8; ++bit) quote[base + bit] = (sets[i] & (0x80 >> bit)) != 0;
  }
}

void Link::send(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const int put =
        QorStreamWrite(out_, bytes.data() + done, static_cast<int>(bytes.size() - done), 1000);
    if (put < 0) return;
    done += static_cast<size_t>(put);
  }
}

std::vector<uint8_t> Link::packet(uint8_t type, const std::vector<uint8_t>& data, bool hold) {
  sequence = following(sequence);
  std::vector<uint8_t> plain;
  plain.push_back(sequence);
  if (type != '+' && type != 'F' && type != 'N') plain.push_back('T');
  plain.push_back(type);
  plain.insert(plain.end(), data.begin(), data.end());
  plain.push_back(kEtx);
  std::vector<uint8_t> check;
  // The check covers the plain bytes from the sequence through ETX, without DLE 'B', so quoting
  // does not change it.
  if (useCrc) {
    const uint16_t crc = crc16(plain.data(), plain.size());
    check = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  } else {
    uint8_t sum = 0;
    for (uint8_t byte : plain) sum = addToSum(sum, byte);
    check = {sum};
  }
  std::vector<uint8_t> wire = {kDle, 'B', sequence};
  auto put = [&](uint8_t byte) {
    if (!quote[byte]) {
      wire.push_back(byte);
    } else if (byte < 0x20) {
      wire.insert(wire.end(), {kDle, static_cast<uint8_t>(byte + 0x40)});
    } else {
      wire.insert(wire.end(), {kDle, static_cast<uint8_t>(byte - 0x20)});
    }
  };
  // Skips the sequence, already in wire, and the ETX, which must go out bare because a quoted one
  // reads as data.
  for (size_t i = 1; i + 1 < plain.size(); ++i) put(plain[i]);
  wire.push_back(kEtx);
  for (uint8_t byte : check) put(byte);
  if (!hold) send(wire);
  return wire;
}

int Link::get(int timeoutMs) {
  if (head_ < buffer_.size()) return buffer_[head_++];
  if (ended_) return -2;
  buffer_.resize(4096);
  head_ = 0;
  const int got = QorStreamRead(in_, buffer_.data(), static_cast<int>(buffer_.size()),
                                static_cast<DWORD>(timeoutMs));
  if (got < 0) {
    ended_ = true;
    buffer_.clear();
    return -2;
  }
  buffer_.resize(static_cast<size_t>(got));
  if (got == 0) return -1;
  return buffer_[head_++];
}

bool Link::expect(const std::vector<uint8_t>& wanted, int timeoutMs) {
  size_t matched = 0;
  while (matched < wanted.size()) {
    const int byte = get(timeoutMs);
    if (byte < 0) return false;
    if (byte == wanted[matched]) {
      ++matched;
    } else {
      // The byte that breaks a match may itself begin the next one.
      matched = byte == wanted[0] ? 1 : 0;
    }
  }
  return true;
}

int Link::value(bool* masked) {
  int byte = get(10000);
  *masked = false;
  if (byte != kDle) return byte;
  byte = get(10000);
  if (byte < 0) return byte;
  *masked = true;
  // DLE 0x43 gives back 0x03, DLE 0x63 gives 0x83.
  return byte < 0x60 ? (byte & 0x1F) : ((byte & 0x1F) | 0x80);
}

Event Link::readPacket() {
  Event event;
  // Each early return below leaves this kind in place, so a packet cut short counts as bad.
  event.kind = Event::BadPacket;
  std::vector<uint8_t> plain;
  bool masked = false;
  int byte = value(&masked);
  if (byte < 0) return event;
  event.sequence = static_cast<uint8_t>(byte);
  plain.push_back(event.sequence);
  byte = value(&masked);
  if (byte < 0) return event;
  plain.push_back(static_cast<uint8_t>(byte));
  if (byte == 'T') {
    byte = value(&masked);
    if (byte < 0) return event;
    plain.push_back(static_cast<uint8_t>(byte));
  }
  event.type = static_cast<uint8_t>(byte);
  for (;;) {
    byte = value(&masked);
    if (byte < 0) return event;
    plain.push_back(static_cast<uint8_t>(byte));
    if (byte == kEtx && !masked) break;
    if (event.data.size() > 2048) return event;
    event.data.push_back(static_cast<uint8_t>(byte));
  }
  uint16_t got = 0;
  for (int i = 0; i < (useCrc ? 2 : 1); ++i) {
    byte = value(&masked);
    if (byte < 0) return event;
    got = static_cast<uint16_t>(got << 8 | byte);
  }
  uint16_t want = 0;
  if (useCrc) {
    want = crc16(plain.data(), plain.size());
  } else {
    uint8_t sum = 0;
    for (uint8_t b : plain) sum = addToSum(sum, b);
    want = sum;
  }
  // Spoils the expected value, not the data, and for one packet only.
  if (damageNext) {
    damageNext = false;
    want = static_cast<uint16_t>(want ^ 1);
  }
  if (got == want) event.kind = Event::Packet;
  return event;
}

Event Link::next(int timeoutMs) {
  for (;;) {
    Event event;
    int byte = get(timeoutMs);
    if (byte == -2) {
      event.kind = Event::End;
      return event;
    }
    if (byte == -1) return event;  // Timeout
    if (byte == kNak) {
      event.kind = Event::Nak;
      return event;
    }
    if (byte == kEnq) {
      if (get(5000) == kEnq) send({kDle, sequence, kDle, sequence});
      continue;
    }
    if (byte != kDle) continue;
    byte = get(5000);
    if (byte == 'B') return readPacket();
    if (byte >= '0' && byte <= '9') {
      event.kind = Event::Ack;
      event.sequence = static_cast<uint8_t>(byte);
      return event;
    }
    if (byte == kDle) {
      // get has just moved head_ past this byte, so stepping back stays inside the buffer; DLE DLE
      // 'B' still opens a packet.
      --head_;  // a DLE may start what follows
      continue;
    }
  }
}

}  // namespace qorhostemu::bplus
