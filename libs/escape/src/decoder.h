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
// Hands out the next byte to display; false when none is left.
bool takeByte(EscapeState& state, BYTE& out);
void resetState(EscapeState& state, int terminalType);

}  // namespace qoresc
