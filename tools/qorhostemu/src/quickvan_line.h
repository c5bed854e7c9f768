// The host's Quick-VAN line: bytes on standard input and output with time
// limits, and the packets of the protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorhostemu::quickvan {

constexpr uint8_t kSoh = 0x01, kStx = 0x02, kEot = 0x04, kAck = 0x06, kCr = 0x0D, kNak = 0x15,
                  kCan = 0x18;

// What one side is told to do wrong, from the command line.
struct Faults {
  int window = -1;              // window offered (send) or answered (receive); -1: 30
  int damageBlock = 0;          // send: the first sending of this block has a bad sum
  int loseBlock = 0;            // send: the first sending of this block is left out
  bool damagePacket = false;    // send: the first header's check; receive: the first 'A'
  bool losePacket = false;      // receive: the first 'A' is not sent
  bool nakSilence = false;      // receive: the first parameters are answered by NAK and silence
  bool ackAfterHeader = false;  // receive: an 'A' before the 'P'
  int cancelAfter = 0;          // after this many blocks: CAN and the end
  int quitAfter = 0;            // after this many blocks: the program ends at once
  bool resumeInBytes = false;   // send: the resume point is taken as a byte offset
};

class Line {
 public:
  // A byte within the time, -1 on time-out, -2 when the input has ended.
  int get(int milliseconds);
  bool quietFor(int milliseconds);  // nothing arrives for that long
  void put(const uint8_t* data, size_t length);
  void put(uint8_t byte) { put(&byte, 1); }
  bool waiting();  // a byte can be read at once

 private:
  uint8_t buffer_[65536];
  size_t head_ = 0;
  size_t tail_ = 0;
};

// A command packet: SOH 0x00, 129 bytes of text (zero-filled), sum.
void putCommand(Line& line, const std::vector<uint8_t>& text, bool damaged = false);
// A control packet: STX type sequence text check CR.
void putControl(Line& line, uint8_t type, uint8_t sequence, const std::string& text,
                bool damaged = false);

struct Control {
  uint8_t type = 0;
  uint8_t sequence = 0;
  std::string text;
};
// The next control packet with a good check; bytes outside packets are
// skipped.  Returns 1 with a packet, 0 on time-out, -1 on a NAK followed by
// silence, -2 on a CAN followed by silence or the end of the input.
int getControl(Line& line, Control& packet, int milliseconds);

struct Incoming {
  enum Kind { Command, Block, Eot, Bad, TimedOut, Cancelled } kind = TimedOut;
  uint8_t number = 0;
  uint8_t data[129] = {};  // a block's 128 bytes or a command's text
};
// The next command packet, data block or EOT; other bytes are skipped.
Incoming getIncoming(Line& line, int milliseconds);

}  // namespace qorhostemu::quickvan
