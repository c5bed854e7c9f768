// Encoding, decoding and line reading for the host's TransIt side.
#include "transit_wire.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qorhostemu::transit {

namespace {

// Bitwise CRC with polynomial 0x1021 and start value 0, high bit first. Both directions run it
// over length, kind, sequence and payload.
uint16_t crcXmodem(const std::string& bytes) {
  uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
  }
  return crc;
}

std::string frameBytes(const Frame& frame) {
  std::string bytes;
  // The length is a single byte, so a payload can hold at most 255 bytes. It counts the payload
  // alone.
  bytes += static_cast<char>(frame.payload.size());
  bytes += static_cast<char>(frame.kind);
  bytes += static_cast<char>(frame.sequence);
  bytes += frame.payload;
  return bytes;
}

}  // namespace

std::string encodeFrame(const Frame& frame, bool sixBit) {
  std::string bytes = frameBytes(frame);
  if (sixBit) {
    unsigned sum = 0;
    for (unsigned char byte : bytes) sum += byte;
    bytes += static_cast<char>(sum & 0xFF);
  } else {
    const uint16_t crc = crcXmodem(bytes);
    bytes += static_cast<char>(crc >> 8);
    bytes += static_cast<char>(crc & 0xFF);
  }
  // The bits, most significant first, taken a group at a time.
  const size_t width = sixBit ? 6 : 7;
  const size_t bitCount = bytes.size() * 8;
  std::string out;
  for (size_t start = 0; start < bitCount; start += width) {
    unsigned group = 0;
    for (size_t bit = start; bit < start + width; ++bit) {
      unsigned value = 0;
      // Bits past the end count as 0 and fill the last group: 8 bytes in six-bit groups are 64
      // bits, so 11 characters with 2 padding bits.
      if (bit < bitCount) value = (static_cast<unsigned char>(bytes[bit / 8]) >> (7 - bit % 8)) & 1;
      group = (group << 1) | value;
    }
    // Groups map to 0x30-0x6F and, from 0x40 up, to 0xA0-0xDF, so a CR can't occur inside a frame.
    // In six-bit form the bytes 02 00 start with groups 0 and 0x20, sent as 0x30 0x50.
    out += static_cast<char>(group < 0x40 ? 0x30 + group : 0x60 + group);
  }
  out += '\r';
  return out;
}

bool decodeFrame(const std::string& line, bool sixBit, Frame* frame) {
  const size_t width = sixBit ? 6 : 7;
  std::vector<int> bits;
  for (unsigned char c : line) {
    int group = -1;
    if (c >= 0x30 && c <= 0x6F) group = c - 0x30;
    if (!sixBit && c >= 0xA0 && c <= 0xDF) group = c - 0x60;
    // Characters outside the alphabet are skipped and add no bits.
    if (group < 0) continue;
    for (int i = static_cast<int>(width) - 1; i >= 0; --i) bits.push_back((group >> i) & 1);
  }
  std::string bytes;
  // The encoder pads with fewer than 8 bits, so the padding never makes up a byte and drops out
  // here.
  for (size_t at = 0; at + 8 <= bits.size(); at += 8) {
    int value = 0;
    for (size_t i = 0; i < 8; ++i) value = (value << 1) | bits[at + i];
    bytes += static_cast<char>(value);
  }
  const size_t check = sixBit ? 1 : 2;
  if (bytes.size() < 3 + check) return false;
  const std::string body = bytes.substr(0, bytes.size() - check);
  if (sixBit) {
    unsigned sum = 0;
    for (unsigned char byte : body) sum += byte;
    if (static_cast<unsigned char>(bytes.back()) != (sum & 0xFF)) return false;
  } else {
    const uint16_t crc = crcXmodem(body);
    if (static_cast<unsigned char>(bytes[body.size()]) != (crc >> 8) ||
        static_cast<unsigned char>(bytes[body.size() + 1]) != (crc & 0xFF)) {
      return false;
    }
  }
  // The size test above keeps body at 3 bytes or more, so the subtraction can't wrap. The frame is
  // written only after this last check; on false it keeps its old contents.
  if (static_cast<unsigned char>(body[0]) != body.size() - 3) return false;
  frame->kind = static_cast<uint8_t>(body[1]);
  frame->sequence = static_cast<uint8_t>(body[2]);
  frame->payload = body.substr(3);
  return true;
}

int Wire::fill(int seconds) {
  if (head_ == buffer_.size()) {
    buffer_.clear();
    head_ = 0;
  }
  pollfd watch{in_, POLLIN, 0};
  const int ready = poll(&watch, 1, seconds * 1000);
  // An interrupted wait counts as silence, not as a closed line.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  uint8_t chunk[4096];
  const ssize_t n = read(in_, chunk, sizeof chunk);
  if (n <= 0) return -1;
  buffer_.insert(buffer_.end(), chunk, chunk + n);
  return static_cast<int>(n);
}

Wire::Got Wire::readLine(std::string* line, int seconds) {
  line->clear();
  for (;;) {
    while (head_ < buffer_.size()) {
      const char c = static_cast<char>(buffer_[head_++]);
      if (c == '\r') return Got::Line;
      line->push_back(c);
      // A run without CR is dropped at 256 characters, which bounds the memory; what follows it
      // starts the line afresh.
      if (line->size() >= 256) line->clear();
    }
    const int n = fill(seconds);
    if (n < 0) return Got::Closed;
    if (n == 0) return Got::Silence;
  }
}

bool Wire::write(const std::string& chars) {
  size_t done = 0;
  while (done < chars.size()) {
    // The call may take only part of the data, so the loop goes on from done.
    const ssize_t n = ::write(out_, chars.data() + done, chars.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void Wire::drain(int quietSeconds) {
  // Marking all as read lets the next fill empty the buffer; each arrival restarts the quiet time.
  head_ = buffer_.size();
  while (fill(quietSeconds) > 0) head_ = buffer_.size();
}

}  // namespace qorhostemu::transit
