// The host's end of a B Plus line on standard input and output: packets
// built and read, acknowledgements, queries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorhostemu::bplus {

constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kNak = 0x15;

uint16_t crc16(const uint8_t* data, size_t length, uint16_t crc = 0xFFFF);

// What the line brought.
struct Event {
  enum Kind { Packet, BadPacket, Ack, Nak, Timeout, End } kind = Timeout;
  uint8_t sequence = 0;  // of a packet or an acknowledgement
  uint8_t type = 0;      // the byte after 'T' for a 'T' packet
  std::vector<uint8_t> data;
};

class Link {
 public:
  Link(int in, int out) : in_(in), out_(out) {}

  void send(const std::vector<uint8_t>& bytes);
  void send(std::initializer_list<uint8_t> bytes) { send(std::vector<uint8_t>(bytes)); }
  // A whole packet with the next sequence character; returns its bytes
  // (already sent unless hold is set).
  std::vector<uint8_t> packet(uint8_t type, const std::vector<uint8_t>& data, bool hold = false);
  void acknowledge(uint8_t sequence) { send({kDle, sequence}); }

  // The next thing on the line within timeoutMs.  A query (ENQ ENQ) is
  // answered here with the current acknowledgement twice, a wait signal
  // (DLE ';') and DLE '+' are skipped; both restart the time.  damageNext
  // spoils the check of the next packet read.
  Event next(int timeoutMs);
  // Raw bytes until the given sequence has passed; false at the time
  // limit or the end of the line.
  bool expect(const std::vector<uint8_t>& sequence, int timeoutMs);

  uint8_t sequence = '0';  // of the last packet sent or accepted
  bool useCrc = false;
  bool damageNext = false;
  int quote[256] = {};
  void quoteSets(const uint8_t sets[8]);
  void startingQuotes();

 private:
  int get(int timeoutMs);  // a byte, -1 at the time limit, -2 at the end
  int value(bool* masked);
  Event readPacket();

  int in_;
  int out_;
  std::vector<uint8_t> buffer_;
  size_t head_ = 0;
  bool ended_ = false;
};

inline uint8_t following(uint8_t sequence) {
  return static_cast<uint8_t>(sequence >= '9' ? '0' : sequence + 1);
}

}  // namespace qorhostemu::bplus
