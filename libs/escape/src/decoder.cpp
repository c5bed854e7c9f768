// Collecting sequences byte by byte in the caller's EscapeState.
#include "decoder.h"

#include "csi.h"

namespace qoresc {
namespace {

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kShiftOut = 0x0E;
constexpr BYTE kShiftIn = 0x0F;

// The line-drawing set's bytes 0x5F-0x7E as one-cell ASCII look-alikes:
// blank, diamond, checkerboard, four control pictures, degree, plus-minus,
// two control pictures, the corners, the cross, five scan lines (the middle
// one is the horizontal line), the tees, the vertical line, less-equal,
// greater-equal, pi, not-equal, pound and centred dot.
constexpr char kLineDrawing[] = " +:    '#  +++++~---_++++|<>*!fo";
static_assert(sizeof kLineDrawing - 1 == 0x7F - 0x5F);

bool isSjisTrail(BYTE b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Recomputes which set is in use after a designation or a shift.
void settleCharsets(EscapeState& s) {
  const bool shifted = (s.charsets & ESCAPE_CHARSET_SHIFT_OUT) != 0;
  const uint8_t lines = shifted ? ESCAPE_CHARSET_G1_LINES : ESCAPE_CHARSET_G0_LINES;
  s.charsets = static_cast<uint8_t>(s.charsets & ~(ESCAPE_CHARSET_LINES | ESCAPE_CHARSET_LEAD));
  if ((s.charsets & lines) != 0) s.charsets |= ESCAPE_CHARSET_LINES;
}

// A displayed byte while the line-drawing set is in use (buffer[0] holds
// it): Shift-JIS pairs pass whole, the set's bytes become look-alikes.
void drawLines(EscapeState& s, BYTE b) {
  if ((s.charsets & ESCAPE_CHARSET_LEAD) != 0) {
    s.charsets = static_cast<uint8_t>(s.charsets & ~ESCAPE_CHARSET_LEAD);
    if (isSjisTrail(b)) return;
  }
  if (QorIsLeadByte(b)) {
    s.charsets |= ESCAPE_CHARSET_LEAD;
  } else if (b >= 0x5F && b <= 0x7E) {
    s.buffer[0] = kLineDrawing[b - 0x5F];
  }
}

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
    case '(':
    case ')':
      if (s.terminalType == ESCAPE_TYPE_VT100) return stayInSequence();
      return release(s);
    default:
      return release(s);
  }
}

// ESC ( F or ESC ) F ("vt100"): G0 or G1 becomes the line-drawing set for
// F = '0', ASCII for any other final byte.  count already includes b.
Outcome designationByte(EscapeState& s, BYTE b) {
  if (b < 0x30 || b > 0x7E) return release(s);
  const uint8_t set = s.buffer[1] == '(' ? ESCAPE_CHARSET_G0_LINES : ESCAPE_CHARSET_G1_LINES;
  s.charsets = static_cast<uint8_t>(b == '0' ? s.charsets | set : s.charsets & ~set);
  settleCharsets(s);
  return consume(s);
}

// SO or SI outside a sequence ("vt100"): taken, nothing displayed.
Outcome shiftByte(EscapeState& s, BYTE b) {
  s.charsets = static_cast<uint8_t>(b == kShiftOut ? s.charsets | ESCAPE_CHARSET_SHIFT_OUT
                                                   : s.charsets & ~ESCAPE_CHARSET_SHIFT_OUT);
  settleCharsets(s);
  return consume(s);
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
  s.charsets = 0;
  s.rendition = 0;
  s.reserved = 0;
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
    if (s.terminalType == ESCAPE_TYPE_VT100) {
      if (b == kShiftOut || b == kShiftIn) return shiftByte(s, b);
      if ((s.charsets & ESCAPE_CHARSET_LINES) != 0) drawLines(s, b);
    }
    Outcome out;
    out.display = 1;
    return out;
  }

  s.buffer[s.count++] = static_cast<char>(b);
  if (s.count >= ESCAPE_BUFFER_SIZE) return release(s);  // all 40 bytes shown
  s.buffer[s.count] = '\0';
  if (s.count == 2) return secondByte(s, b);
  if (s.buffer[1] != '[') return designationByte(s, b);
  if (s.csiSubMode != 0) return cursorVisibilityByte(s, b);
  return csiByte(s, b);
}

}  // namespace qoresc
