// The line of the test host: bytes in from one descriptor, out to another,
// with a receive buffer and time limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win.h"

namespace qorxfer {

class Line {
 public:
  static constexpr size_t kCapacity = 1 << 18;  // bytes held before reading pauses
  Line(int inDescriptor, int outDescriptor) : in_(inDescriptor), out_(outDescriptor) {}

  // Reads what has arrived, waiting at most timeoutMs for something (after
  // a read that found nothing, the wait comes first).  False once the input
  // has ended (the other side went away).
  bool fill(DWORD timeoutMs);
  size_t available() const { return tail_ - head_; }
  // Takes up to n bytes out of the buffer.
  size_t take(uint8_t* out, size_t n);
  int takeByte();  // -1 when empty
  // Puts back the byte last taken, when it is still in the buffer: false
  // when it is not.
  bool untakeByte();
  void discard();
  bool ended() const { return ended_; }

  // Writes what the line takes within timeoutMs: the count, -1 when the line
  // is gone.
  int write(const uint8_t* data, size_t length, DWORD timeoutMs);

  // Bytes taken for sending and not yet written (a transmit buffer).
  void queue(const uint8_t* data, size_t length) {
    outQueue_.insert(outQueue_.end(), data, data + length);
  }
  size_t queued() const { return outQueue_.size() - outHead_; }
  // Writes queued bytes within timeoutMs: the count written, -1 when the
  // line is gone.
  int writeQueued(DWORD timeoutMs);

 private:
  int in_;
  int out_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kCapacity);
  size_t head_ = 0;  // next byte to hand out
  size_t tail_ = 0;  // end of the bytes read
  bool ended_ = false;
  bool lastReadEmpty_ = false;  // the last read found nothing
  std::vector<uint8_t> outQueue_;
  size_t outHead_ = 0;
};

}  // namespace qorxfer
