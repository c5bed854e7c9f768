// The Quick-VAN line of the host's side.
#include "quickvan_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qorhostemu::quickvan {

// Moves bytes over standard input and output and builds and checks the packets sent on them. Both
// packet readers take single bytes from get, which refills its buffer only once that is empty, so
// bytes left after one packet wait for the next call. The limit passed to a reader applies to each
// wait for a byte between packets, not to the whole call. The writers assemble a complete packet
// with its sum and pass it to Line::put, which loops until everything is written.
int Line::get(int milliseconds) {
  if (head_ == tail_) {
    head_ = tail_ = 0;
    pollfd in{0, POLLIN, 0};
    const int ready = poll(&in, 1, milliseconds);
    if (ready == 0) return -1;
    // A signal counts as a time-out, so it does not make the line look closed.
    if (ready < 0) return errno == EINTR ? -1 : -2;
    const ssize_t got = read(0, buffer_, sizeof buffer_);
    if (got <= 0) return -2;
    tail_ = static_cast<size_t>(got);
  }
  return buffer_[head_++];
}

bool Line::waiting() {
  if (head_ != tail_) return true;
  pollfd in{0, POLLIN, 0};
  return poll(&in, 1, 0) > 0;
}

// Each byte that arrives is thrown away and restarts the full limit. The end of the input also
// counts as quiet, so true is the only result.
bool Line::quietFor(int milliseconds) {
  for (;;) {
    const int byte = get(milliseconds);
    if (byte == -1 || byte == -2) return true;
  }
}

void Line::put(const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t put = write(1, data, length);
    if (put < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      _exit(1);  // the other side has gone
    }
    data += put;
    length -= static_cast<size_t>(put);
  }
}

void putCommand(Line& line, const std::vector<uint8_t>& text, bool damaged) {
  uint8_t packet[132] = {kSoh, 0x00};
  std::memcpy(packet + 2, text.data(), text.size() < 129 ? text.size() : 129);
  unsigned sum = 0;
  for (int i = 0; i < 131; ++i) sum += packet[i];
  packet[131] = static_cast<uint8_t>(sum + (damaged ? 1 : 0));
  line.put(packet, sizeof packet);
}

void putControl(Line& line, uint8_t type, uint8_t sequence, const std::string& text, bool damaged) {
  std::vector<uint8_t> packet = {kStx, type, sequence};
  unsigned sum = kStx + type + sequence;
  for (char c : text) {
    packet.push_back(static_cast<uint8_t>(c));
    sum += static_cast<uint8_t>(c);
  }
  // The high bit keeps the check from ever equalling CR, which would end the packet early in
  // getControl. Type 0x41, sequence 0x30 and no text add up with STX to 0x73, so the check is
  // 0xF3, or 0xF2 when damaged.
  packet.push_back(static_cast<uint8_t>((sum | 0x80) ^ (damaged ? 0x01 : 0x00)));
  packet.push_back(kCr);
  line.put(packet.data(), packet.size());
}

int getControl(Line& line, Control& packet, int milliseconds) {
  for (;;) {
    int byte = line.get(milliseconds);
    if (byte == -2) return -2;
    if (byte == -1) return 0;
    if (byte == kCan) {
      if (line.get(1000) < 0) return -2;
      continue;
    }
    if (byte == kNak) {
      if (line.get(1000) < 0) return -1;
      continue;
    }
    if (byte != kStx) continue;
    const int type = line.get(5000);
    const int sequence = line.get(5000);
    if (type < 0 || sequence < 0) continue;
    std::string body;
    bool ended = false;
    // The check is collected as the last byte of body, so the CR must come by the 128th byte or
    // the packet is dropped.
    while (body.size() < 128) {
      byte = line.get(5000);
      if (byte < 0) break;
      if (byte == kCr) {
        ended = true;
        break;
      }
      body.push_back(static_cast<char>(byte));
    }
    if (!ended || body.empty()) continue;
    const uint8_t check = static_cast<uint8_t>(body.back());
    body.pop_back();
    unsigned sum = kStx + static_cast<unsigned>(type) + static_cast<unsigned>(sequence);
    for (char c : body) sum += static_cast<uint8_t>(c);
    if (static_cast<uint8_t>(sum | 0x80) != check) continue;
    packet.type = static_cast<uint8_t>(type);
    packet.sequence = static_cast<uint8_t>(sequence);
    packet.text = body;
    return 1;
  }
}

Incoming getIncoming(Line& line, int milliseconds) {
  Incoming in;
  for (;;) {
    int byte = line.get(milliseconds);
    if (byte == -2) {
      in.kind = Incoming::Cancelled;
      return in;
    }
    if (byte == -1) {
      in.kind = Incoming::TimedOut;
      return in;
    }
    if (byte == kEot) {
      in.kind = Incoming::Eot;
      return in;
    }
    if (byte == kCan) {
      if (line.get(1000) < 0) {
        in.kind = Incoming::Cancelled;
        return in;
      }
      continue;
    }
    if (byte != kSoh) continue;
    const int first = line.get(5000);
    const int second = line.get(5000);
    in.kind = Incoming::Bad;
    if (first < 0 || second < 0) return in;
    // A block number is followed by its complement: 00 FF is block 0 and 05 FA is block 5. After
    // 00, any other second byte is already the first byte of a command's text.
    const bool command = first == 0x00 && second != 0xFF;
    if (!command && second != (first ^ 0xFF)) return in;
    const size_t length = command ? 129 : 128;
    size_t at = 0;
    if (command) in.data[at++] = static_cast<uint8_t>(second);
    for (; at < length; ++at) {
      byte = line.get(5000);
      if (byte < 0) return in;
      in.data[at] = static_cast<uint8_t>(byte);
    }
    const int check = line.get(5000);
    if (check < 0) return in;
    // A command's sum includes its SOH, as in putCommand; a block's covers only the data.
    unsigned sum = command ? kSoh : 0;
    for (size_t i = 0; i < length; ++i) sum += in.data[i];
    if (static_cast<uint8_t>(sum) != check) return in;
    in.kind = command ? Incoming::Command : Incoming::Block;
    in.number = static_cast<uint8_t>(first);
    return in;
  }
}

}  // namespace qorhostemu::quickvan
