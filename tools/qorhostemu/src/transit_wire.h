// The wire of the host's TransIt side: packets as lines of printable
// characters on a byte stream, read with a time limit per character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorhostemu::transit {

struct Frame {
  uint8_t kind = 0;  // 0 control, 1 sequenced
  uint8_t sequence = 0;
  std::string payload;
};

// The characters of a frame, CR included; sixBit selects the normal
// encoding (sum), otherwise the G encoding (CRC-16).
std::string encodeFrame(const Frame& frame, bool sixBit);
// A frame from the characters of one line without its CR; false when the
// line holds no whole frame or its check fails.
bool decodeFrame(const std::string& line, bool sixBit, Frame* frame);

class Wire {
 public:
  Wire(int in, int out) : in_(in), out_(out) {}
  enum class Got { Line, Silence, Closed };
  // One line up to CR, with at most seconds between two characters.
  Got readLine(std::string* line, int seconds);
  bool write(const std::string& chars);
  // Reads and drops what arrives until the other side closes the line or
  // is quiet for the given seconds.
  void drain(int quietSeconds);

 private:
  int fill(int seconds);  // bytes read, 0 on silence, -1 when closed
  int in_;
  int out_;
  std::vector<uint8_t> buffer_;
  size_t head_ = 0;
};

}  // namespace qorhostemu::transit
