// Collecting sequences byte by byte in the caller's EscapeState.
#include "decoder.h"

#include "csi.h"

namespace qoresc {
namespace {

constexpr BYTE kEsc = 0x1B;

// Every sequence that ends goes through one of these three.
Outcome release(EscapeState& s) {
  s.inSequence = 0;
  s.readPos = 0;  // count bytes of buffer are displayed
  Outcome out;
  out.display = 1;
  return out;
}

Outcome consume(EscapeState& s) {
  s.inSequence = 0;
  s.count = 0;
  s.readPos = 0;
  return Outcome{};
}

Outcome consumeWith(EscapeState& s, UINT id) {
  Outcome out = consume(s);
  out.commands[0] = Command{id, 0};
  out.commandCount = 1;
  return out;
}

Outcome stayInSequence() { return Outcome{}; }

// The byte after ESC.
Outcome secondByte(EscapeState& s, BYTE b) {
  switch (b) {
    case '*':
      return consumeWith(s, ESC_CLEAR_SCREEN);
    case '7':
      return consumeWith(s, ESC_SAVE_CURSOR);
    case '8':
      return consumeWith(s, ESC_RESTORE_CURSOR);
    case 'D':
      return consumeWith(s, ESC_INDEX);
    case 'E':
      return consumeWith(s, ESC_NEXT_LINE);
    case 'M':
      return consumeWith(s, ESC_REVERSE_INDEX);
    case '=':
    case '>':
      return consume(s);  // keypad modes: not supported, dropped
    case '[':
      s.csiSubMode = 0;
      return stayInSequence();
    default:
      return release(s);
  }
}

// After ESC [ >: only ESC [ > 5 h and ESC [ > 5 l are known.  count already
// includes b.
Outcome cursorVisibilityByte(EscapeState& s, BYTE b) {
  if (s.count == 4 && b == '5' && s.buffer[2] == '>') return stayInSequence();
  if (s.count == 5 && s.buffer[2] == '>' && s.buffer[3] == '5' && (b == 'h' || b == 'l')) {
    // "pc98" hides the cursor on h; the other types show it.
    bool hide = (b == 'h') == (s.terminalType == ESCAPE_TYPE_PC98);
    return consumeWith(s, hide ? ESC_CURSOR_HIDE : ESC_CURSOR_SHOW);
  }
  return release(s);
}

bool isDigit(BYTE b) { return b >= '0' && b <= '9'; }

// A byte after ESC [ in a plain CSI sequence.  count already includes b.
Outcome csiByte(EscapeState& s, BYTE b) {
  if (isDigit(b) || b == ';' || b == '?') return stayInSequence();
  if (b == '>') {
    s.csiSubMode = 1;
    return stayInSequence();
  }
  if (b == ' ' || b == 'R') return consume(s);  // ended silently

  Outcome out;
  const int paramLength = s.count - 3;  // between "ESC [" and the final byte
  switch (handleCsi(s, s.buffer + 2, paramLength, static_cast<char>(b), out)) {
    case CsiResult::Consumed: {
      Outcome done = consume(s);
      done.commandCount = out.commandCount;
      for (int i = 0; i < out.commandCount; ++i) done.commands[i] = out.commands[i];
      return done;
    }
    case CsiResult::Released:
    case CsiResult::Unknown:
      break;
  }
  return release(s);
}

}  // namespace

void resetState(EscapeState& s, int terminalType) {
  s.inSequence = 0;
  s.terminalType = terminalType;
  s.csiSubMode = 0;
  s.count = 0;
  s.readPos = 0;
}

Outcome decodeByte(EscapeState& s, BYTE b) {
  s.readPos = 0;
  if (s.inSequence && (s.count < 1 || s.count >= ESCAPE_BUFFER_SIZE)) {
    // Not a state this decoder leaves behind (a record never set up):
    // forget the sequence rather than index outside the buffer.
    s.inSequence = 0;
  }
  if (!s.inSequence) {
    s.buffer[0] = static_cast<char>(b);
    s.count = 1;
    if (s.terminalType != ESCAPE_TYPE_NONE && b == kEsc) {
      s.buffer[1] = '\0';
      s.inSequence = 1;
      s.csiSubMode = 0;
      return stayInSequence();
    }
    Outcome out;
    out.display = 1;
    return out;
  }

  s.buffer[s.count++] = static_cast<char>(b);
  if (s.count >= ESCAPE_BUFFER_SIZE) return release(s);  // all 40 bytes shown
  s.buffer[s.count] = '\0';
  if (s.count == 2) return secondByte(s, b);
  if (s.csiSubMode != 0) return cursorVisibilityByte(s, b);
  return csiByte(s, b);
}

}  // namespace qoresc
