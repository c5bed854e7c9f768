// The decoder proper: one received byte in, the state advanced, and what the
// caller has to do (display bytes, send up to two commands) out.  Nothing
// here sends messages, so the state is complete before any receiver runs.
#pragma once

#include "escape.h"

namespace qoresc {

struct Command {
  UINT id;
  DWORD param;  // lParam, at most 32 bits
};

struct Outcome {
  int display = 0;  // 1: bytes wait in the state's buffer
  int commandCount = 0;
  Command commands[2] = {};
};

Outcome decodeByte(EscapeState& state, BYTE b);
void resetState(EscapeState& state, int terminalType);

// Hands out the next byte to display; false when none is left.
inline bool takeByte(EscapeState& s, BYTE& out) {
  if (s.inSequence || s.count <= 0) return false;
  // readPos + count never passes the buffer's end; a record that says
  // otherwise was never set up by this decoder and hands out nothing.
  const uint32_t pos = static_cast<uint32_t>(s.readPos);
  if (pos >= ESCAPE_BUFFER_SIZE || static_cast<uint32_t>(s.count) > ESCAPE_BUFFER_SIZE - pos) {
    s.count = 0;
    return false;
  }
  out = static_cast<BYTE>(s.buffer[pos]);
  s.readPos = static_cast<int32_t>(pos + 1);
  --s.count;
  return true;
}

}  // namespace qoresc
