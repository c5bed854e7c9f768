// Final bytes of control sequences and their parameter parsers.
#include "csi.h"

#include <algorithm>

namespace qoresc {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void add(Outcome& out, UINT id, DWORD param) {
  if (out.commandCount < 2) out.commands[out.commandCount++] = Command{id, param};
}

DWORD pack(DWORD high, DWORD low) { return ((high & 0xFFFF) << 16) | (low & 0xFFFF); }

// SGR colours 0-7 as colour-table indexes.
constexpr uint8_t kSgrColour[8] = {2, 4, 6, 8, 3, 5, 7, 9};

// "pc98": ESC [ ... m starts from the default colours and 40-47 make a
// reverse colour; the colours changed before a rejected parameter stay in
// the state.
CsiResult pc98Rendition(EscapeState& s, const char* params, int length, Outcome& out) {
  s.background = ESCAPE_COLOUR_BACKGROUND;
  s.foreground = ESCAPE_COLOUR_TEXT;
  bool reverse = false;
  ParamReader reader(params, length);
  Param p;
  while (reader.next(p)) {
    if (!p.valid) return CsiResult::Released;
    const DWORD v = p.value;
    if (v == 0) {
      s.background = ESCAPE_COLOUR_BACKGROUND;
      s.foreground = ESCAPE_COLOUR_TEXT;
    } else if (v == 7) {
      reverse = true;
    } else if (v <= 9) {
      // 1-6, 8, 9: intensity, underline, blink and the like are not shown
    } else if (v >= 16 && v <= 23) {
      s.foreground = kSgrColour[v - 16];
    } else if (v >= 30 && v <= 37) {
      s.foreground = kSgrColour[v - 30];
    } else if (v >= 40 && v <= 47) {
      s.foreground = s.background;  // a background colour makes a reverse colour
      s.background = kSgrColour[v - 40];
    } else {
      return CsiResult::Released;
    }
  }
  add(out, ESC_SET_ATTRIBUTES, 0);
  if (reverse) add(out, ESC_REVERSE_VIDEO, 0);
  return CsiResult::Consumed;
}

// The arguments of 38 or 48: 5;N or 2;R;G;B, taken without a change.  false
// when one of them is not a number.
bool skipExtendedColour(ParamReader& reader) {
  Param p;
  if (!reader.next(p)) return true;
  if (!p.valid) return false;
  const int more = p.value == 5 ? 1 : p.value == 2 ? 3 : 0;
  for (int i = 0; i < more; ++i) {
    if (!reader.next(p)) return true;
    if (!p.valid) return false;
  }
  return true;
}

// "ansi" and "vt100": the colours and reverse last from one ESC [ ... m to
// the next until 0 resets them (the first after InitESC starts from the
// defaults); the background colours set the background only.  A rejected
// sequence changes nothing.
CsiResult hostRendition(EscapeState& s, const char* params, int length, Outcome& out) {
  const bool kept = (s.rendition & ESCAPE_RENDITION_KEPT) != 0;
  BYTE background = kept ? s.background : ESCAPE_COLOUR_BACKGROUND;
  BYTE foreground = kept ? s.foreground : ESCAPE_COLOUR_TEXT;
  bool reverse = kept && (s.rendition & ESCAPE_RENDITION_REVERSE) != 0;
  ParamReader reader(params, length);
  Param p;
  while (reader.next(p)) {
    if (!p.valid) return CsiResult::Released;
    const DWORD v = p.value;
    if (v == 0) {
      background = ESCAPE_COLOUR_BACKGROUND;
      foreground = ESCAPE_COLOUR_TEXT;
      reverse = false;
    } else if (v == 7) {
      reverse = true;
    } else if (v == 27) {
      reverse = false;
    } else if (v <= 29) {
      // intensity, underline, blink, fonts and their ends are not shown
    } else if (v >= 30 && v <= 37) {
      foreground = kSgrColour[v - 30];
    } else if (v >= 40 && v <= 47) {
      background = kSgrColour[v - 40];
    } else if (v >= 90 && v <= 97) {
      foreground = kSgrColour[v - 90];
    } else if (v >= 100 && v <= 107) {
      background = kSgrColour[v - 100];
    } else if (v == 39) {
      foreground = ESCAPE_COLOUR_TEXT;
    } else if (v == 49) {
      background = ESCAPE_COLOUR_BACKGROUND;
    } else if (v == 38 || v == 48) {
      if (!skipExtendedColour(reader)) return CsiResult::Released;
    } else {
      return CsiResult::Released;
    }
  }
  s.background = background;
  s.foreground = foreground;
  s.rendition = reverse ? ESCAPE_RENDITION_KEPT | ESCAPE_RENDITION_REVERSE : ESCAPE_RENDITION_KEPT;
  add(out, ESC_SET_ATTRIBUTES, 0);
  if (reverse) add(out, ESC_REVERSE_VIDEO, 0);
  return CsiResult::Consumed;
}

CsiResult selectGraphicRendition(EscapeState& s, const char* params, int length, Outcome& out) {
  if (s.terminalType == ESCAPE_TYPE_ANSI || s.terminalType == ESCAPE_TYPE_VT100) {
    return hostRendition(s, params, length, out);
  }
  return pc98Rendition(s, params, length, out);
}

// A position parameter as a 0-based number: 0 and empty stay 0.
int32_t zeroBased(const Param& p) { return p.value == 0 ? 0 : static_cast<int32_t>(p.value - 1); }

// ESC [ row ; column H, with an ignored third parameter.
CsiResult cursorPosition(EscapeState& s, const char* params, int length, Outcome& out) {
  s.row = 0;
  s.column = 0;
  ParamReader reader(params, length);
  Param p;
  for (int index = 0; reader.next(p); ++index) {
    if (!p.valid || index >= 3) return CsiResult::Released;
    if (index == 0) s.row = zeroBased(p);
    if (index == 1) s.column = zeroBased(p);
  }
  add(out, ESC_CURSOR_POSITION, pack(s.row, s.column));
  return CsiResult::Consumed;
}

// ESC [ top ; bottom r.  A 0 or empty parameter resets the region; a missing
// bottom means the last row; an inverted region is ignored.
CsiResult scrollRegion(EscapeState& s, const char* params, int length, Outcome& out) {
  s.row = 0;
  s.column = 0;
  int given = 0;
  ParamReader reader(params, length);
  Param p;
  for (; reader.next(p); ++given) {
    if (!p.valid || given >= 3) return CsiResult::Released;
    if (p.value == 0) {
      add(out, ESC_RESET_SCROLL_REGION, 0);
      return CsiResult::Consumed;
    }
    if (given == 0) s.row = zeroBased(p);
    if (given == 1) s.column = zeroBased(p);
  }
  if (given == 1) s.column = ESCAPE_REGION_TO_LAST_ROW;
  if (s.row > s.column) return CsiResult::Consumed;
  add(out, ESC_SET_SCROLL_REGION, pack(s.row, s.column));
  return CsiResult::Consumed;
}

// ESC [ n J: 2 clears the screen, 0 or none erases below, others do nothing.
CsiResult eraseInDisplay(const char* params, int length, Outcome& out) {
  const DWORD n = leadingNumber(params, length, 0);
  if (n == 2) add(out, ESC_CLEAR_SCREEN, 0);
  if (n == 0) add(out, ESC_ERASE_BELOW, 0);
  return CsiResult::Consumed;
}

// ESC [ ... h / l: the mode named (ESCAPE_MODE_PRIVATE for '?'); the
// cursor-key mode wherever it stands in the list.
DWORD modeNumber(const char* params, int length) {
  DWORD mode = 0;
  if (length > 0 && params[0] == '?') {
    mode = ESCAPE_MODE_PRIVATE;
    ++params;
    --length;
  }
  ParamReader reader(params, length);
  Param p;
  for (bool first = true; reader.next(p); first = false) {
    if (!p.valid) continue;
    if (p.value == 1) return (mode & ESCAPE_MODE_PRIVATE) | 1;
    if (first) mode |= p.value;
  }
  return mode;
}

// Final bytes whose only parameter is a count (or mode) passed as lParam.
struct CountFinal {
  char final;
  UINT id;
  DWORD fallback;  // when the host gave no number
};
constexpr CountFinal kCountFinals[] = {
    {'A', ESC_CURSOR_UP, 1},     {'B', ESC_CURSOR_DOWN, 1},   {'C', ESC_CURSOR_RIGHT, 1},
    {'D', ESC_CURSOR_LEFT, 1},   {'@', ESC_INSERT_CHAR, 1},   {'P', ESC_DELETE_CHAR, 1},
    {'L', ESC_INSERT_LINE, 1},   {'M', ESC_DELETE_LINE, 1},   {'X', ESC_ERASE_CHAR, 1},
    {'K', ESC_ERASE_IN_LINE, 0}, {'n', ESC_DEVICE_STATUS, 0},
};

}  // namespace

bool ParamReader::next(Param& param) {
  if (done_) return false;
  param = Param{};
  while (pos_ < end_ && *pos_ != ';') {
    const char c = *pos_++;
    if (isDigit(c)) {
      param.value =
          std::min<DWORD>(param.value * 10 + static_cast<DWORD>(c - '0'), ESCAPE_PARAM_MAX);
      param.empty = false;
    } else {
      param.valid = false;
    }
  }
  if (pos_ < end_) {
    ++pos_;  // the ';' (a parameter follows it, even an empty one)
  } else {
    done_ = true;
  }
  return true;
}

DWORD leadingNumber(const char* params, int length, DWORD fallback) {
  if (length <= 0 || !isDigit(params[0])) return fallback;
  DWORD value = 0;
  for (int i = 0; i < length && isDigit(params[i]); ++i) {
    value = std::min<DWORD>(value * 10 + static_cast<DWORD>(params[i] - '0'), ESCAPE_PARAM_MAX);
  }
  return value;
}

CsiResult handleCsi(EscapeState& s, const char* params, int length, char final, Outcome& out) {
  switch (final) {
    case 'm':
      return selectGraphicRendition(s, params, length, out);
    case 'H':
      return cursorPosition(s, params, length, out);
    case 'r':
      return scrollRegion(s, params, length, out);
    case 'J':
      return eraseInDisplay(params, length, out);
    case 'h':
      add(out, ESC_SET_MODE, modeNumber(params, length));
      return CsiResult::Consumed;
    case 'l':
      add(out, ESC_RESET_MODE, modeNumber(params, length));
      return CsiResult::Consumed;
    default:
      break;
  }
  for (const CountFinal& row : kCountFinals) {
    if (row.final == final) {
      add(out, row.id, leadingNumber(params, length, row.fallback));
      return CsiResult::Consumed;
    }
  }
  return CsiResult::Unknown;
}

}  // namespace qoresc
