// Writing bytes into cells: single-byte characters, Shift-JIS pairs,
// control bytes shown as two cells, backspace, tab, marking and the dirty
// span of the cursor line.
#include <algorithm>

#include "terminal/screen_pane.h"

namespace {

// Turns a byte stream into cells of the cursor line, each holding a character, two colours and a
// kind that ties the halves of a two-cell character together. putChars handles runs of plain text
// itself and passes other bytes to putChar, which pairs lead and trail bytes, acts on control
// bytes and calls the cell writers. The writers wrap, pad and break up overwritten pairs before
// storing. Changed columns collect in one dirty span, which flushDirtySpan hands to the view; it
// must run before the cursor changes rows, because the span carries no row number.
bool isTrailByte(BYTE c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool isFirstHalf(BYTE kind) {
  return kind == SCREEN_KIND_LEAD || kind == SCREEN_KIND_CONTROL_FIRST;
}
bool isSecondHalf(BYTE kind) {
  return kind == SCREEN_KIND_TRAIL || kind == SCREEN_KIND_CONTROL_SECOND;
}
BYTE hexDigit(int n) { return static_cast<BYTE>(n < 10 ? '0' + n : 'A' + n - 10); }

constexpr BYTE kBel = 0x07;
constexpr BYTE kBs = 0x08;
constexpr BYTE kTab = 0x09;
constexpr BYTE kLf = 0x0A;
constexpr BYTE kCr = 0x0D;
constexpr BYTE kDel = 0x7F;

// Widens the dirty span [from, to) by [a, b); from > to means the whole line.
inline void widenSpan(int& from, int& to, int a, int b) {
  // Equal ends mean an empty span. It is replaced, not merged, since a minimum with the idle 0
  // would stretch it back to column 0.
  if (from == to) {
    from = a;
    to = b;
  } else if (from < to) {
    from = std::min(from, a);
    to = std::max(to, b);
  } else {
    // The end stays put, so a whole-line span survives: (0, -1) widened by [5, 6) is still (0,
    // -1).
    from = std::min(from, a);
  }
}

}  // namespace

void ScreenPane::putChar(BYTE c) {
  if (leadPending == 0 && c >= 0x20 && c < kDel) {  // the common case first
    const int at = cursorColumn;
    if (at < columns) {
      // A cell appended to the line, or one that replaces a plain cell
      // not followed by a pair's second half: nothing else changes.
      const ScreenLine line = cursorLineRef();
      const int used = line.used();
      if (at == used || (at < used && line.kind(at) == SCREEN_KIND_PLAIN &&
                         (at + 1 >= used || line.kind(at + 1) == SCREEN_KIND_PLAIN))) {
        if (at == used) line.setUsed(at + 1);
        line.set(at, c, currentBackground, currentForeground & SCREEN_COLOUR_MASK);
        cursorColumn = at + 1;
        widenSpan(dirtyFrom, dirtyTo, at, at + 1);
        return;
      }
    }
    writeCell(c);
    return;
  }
  // A lead byte waits here across calls, so a pair may arrive in two pieces. If the next byte
  // cannot be a trail, the lead is shown in hex and that byte is then handled afresh: 0x81
  // followed by CR shows 81, then returns the cursor to column 0.
  if (leadPending != 0) {
    leadPending = 0;
    if (isTrailByte(c)) {
      writePair(leadByte, c);
      return;
    }
    writeControlCell(leadByte);
  }
  if (QorIsLeadByte(c)) {
    leadByte = c;
    leadPending = 1;
    return;
  }
  if (c >= 0x20 && c <= 0xFC && c != kDel) {
    writeCell(c);
    return;
  }
  switch (c) {
    case kBel:
      if (view_ != nullptr) view_->bell();
      break;
    case kBs:
    case kDel:
      screenBackspace();
      moveCaret();
      break;
    case kTab:
      tabForward();
      moveCaret();
      break;
    case kLf:
      screenLineFeed();
      break;
    case kCr:
      cursorColumn = 0;
      break;
    default:
      writeControlCell(c);
      break;
  }
}

void ScreenPane::putChars(const BYTE* bytes, int count) {
  const BYTE* const end = bytes + count;
  while (bytes != end) {
    if (leadPending == 0) {
      // A run of putChar's common case: printable single-byte characters
      // appended to the line or replacing plain cells, the cursor line and
      // the colours unchanged.
      const ScreenLine line = cursorLineRef();
      const BYTE background = currentBackground;
      const BYTE foreground = currentForeground & SCREEN_COLOUR_MASK;
      const int first = cursorColumn;
      int at = first;
      int used = line.used();
      for (; bytes != end && *bytes >= 0x20 && *bytes < kDel && at < columns; ++bytes, ++at) {
        if (at == used) {
          line.setUsed(++used);
        } else if (at > used || line.kind(at) != SCREEN_KIND_PLAIN ||
                   (at + 1 < used && line.kind(at + 1) != SCREEN_KIND_PLAIN)) {
          break;
        }
        line.set(at, *bytes, background, foreground);
      }
      if (at != first) {
        cursorColumn = at;
        widenSpan(dirtyFrom, dirtyTo, first, at);
      }
      if (bytes == end) break;
    }
    // The byte that ended the run, such as a control or lead byte or one needing a wrap, goes
    // through putChar. The line is fetched again afterwards, since that byte may have moved the
    // cursor to another one.
    putChar(*bytes++);
  }
}

// The cell keeps its own colours, but the mask drops its kind bits, which makes it plain.
void ScreenPane::blankCell(ScreenLine line, int c) {
  line.set(c, ' ', line.background(c), line.foreground(c) & SCREEN_COLOUR_MASK);
}

// A pair that straddles the boundary between cells boundary - 1 and
// boundary is about to lose one of its cells: both become blank plain cells.
void ScreenPane::dissolveSplitAt(ScreenLine line, int boundary) {
  // Looking at the right-hand cell is enough: a second half there means its first half lies just
  // before the boundary.
  if (boundary <= 0 || boundary >= line.used() || !isSecondHalf(line.kind(boundary))) return;
  blankCell(line, boundary - 1);
  blankCell(line, boundary);
  extendDirtySpan(boundary - 1, boundary + 1);
}

void ScreenPane::padTo(ScreenLine line, int column) {
  int used = line.used();
  if (used >= column) return;
  const BYTE fg = currentForeground & SCREEN_COLOUR_MASK;
  for (; used < column; ++used) line.set(used, ' ', currentBackground, fg);
  line.setUsed(used);
}

void ScreenPane::writeCell(BYTE c) {
  // The wrap is deferred: with 80 columns, a character in column 79 leaves the cursor at 80, and
  // the next one wraps. A CR in between returns to the start of the same line.
  if (cursorColumn >= columns) {
    cursorColumn = 0;
    screenLineFeed();
  }
  const ScreenLine line = cursorLineRef();
  const int at = cursorColumn;
  const int used = line.used();
  if (used < at) padTo(line, at);
  if (at < used) {
    // Only a pair cell, or a plain cell before a pair's second half, splits one.
    if (line.kind(at) != SCREEN_KIND_PLAIN ||
        (at + 1 < line.used() && line.kind(at + 1) != SCREEN_KIND_PLAIN)) {
      // Both edges of the cell are checked. With a pair in columns 4 and 5, writing at 5 splits it
      // at boundary 5, and writing at 4 splits it at boundary 5 through the second call.
      dissolveSplitAt(line, at);
      dissolveSplitAt(line, at + 1);
    }
  } else {
    line.setUsed(at + 1);
  }
  line.set(at, c, currentBackground, currentForeground & SCREEN_COLOUR_MASK);
  cursorColumn = at + 1;
  widenSpan(dirtyFrom, dirtyTo, at, at + 1);
}

// Wraps and pads for a two-cell character; a pair never straddles the
// right edge.
void ScreenPane::placePair() {
  // With 80 columns a pair fits at column 78; at 79 it wraps and leaves that last column as it
  // was.
  if (cursorColumn + 1 >= columns) {
    cursorColumn = 0;
    screenLineFeed();
  }
  const ScreenLine line = cursorLineRef();
  padTo(line, cursorColumn);
  dissolveSplitAt(line, cursorColumn);
  dissolveSplitAt(line, cursorColumn + 2);
  // The length grows after the splits are dissolved, because their used() test must still exclude
  // cells that have not been written.
  line.setUsed(std::max(line.used(), cursorColumn + 2));
}

void ScreenPane::writePair(BYTE lead, BYTE trail) {
  placePair();
  // The replacement is what gets stored, so the original code cannot be read back from the cells.
  if (lead >= 0xF0 && trail >= 0x40) {  // the user-defined area shows as a full-width space
    lead = 0x81;
    trail = 0x40;
  }
  const ScreenLine line = cursorLineRef();
  const int at = cursorColumn;
  const BYTE fg = currentForeground & SCREEN_COLOUR_MASK;
  line.set(at, lead, currentBackground, fg | SCREEN_KIND_LEAD);
  line.set(at + 1, trail, currentBackground, fg | SCREEN_KIND_TRAIL);
  cursorColumn = at + 2;
  extendDirtySpan(at, cursorColumn);
}

void ScreenPane::writeControlCell(BYTE c) {
  placePair();
  const ScreenLine line = cursorLineRef();
  const int at = cursorColumn;
  // Bytes below 0x20 use caret notation, others two hex digits: 0x1B gives ^[ because 0x1B + 0x40
  // is 0x5B, and 0xFF gives FF.
  const bool low = c < 0x20;
  line.set(at, low ? '^' : hexDigit(c >> 4), currentBackground, SCREEN_CONTROL_FOREGROUND);
  line.set(at + 1, low ? static_cast<BYTE>(c + 0x40) : hexDigit(c & 0x0F), currentBackground,
           (currentForeground & SCREEN_COLOUR_MASK) | SCREEN_KIND_CONTROL_SECOND);
  cursorColumn = at + 2;
  extendDirtySpan(at, cursorColumn);
}

// The cursor moves one cell and stops at column 0. After a pair in columns 4 and 5 it goes from 6
// to 5, and with clearing on both halves are blanked; the next backspace moves to 4. The line's
// length does not shrink.
void ScreenPane::screenBackspace() {
  if (cursorColumn == 0) return;
  --cursorColumn;
  if (backspaceClears == 0) return;
  const ScreenLine line = cursorLineRef();
  const int c = cursorColumn;
  if (c >= line.used()) return;
  const BYTE kind = line.kind(c);
  if (isSecondHalf(kind)) {
    blankCell(line, c - 1);
    blankCell(line, c);
    extendDirtySpan(c - 1, c + 1);
  } else if (isFirstHalf(kind)) {
    blankCell(line, c);
    blankCell(line, c + 1);
    extendDirtySpan(c, c + 2);
  } else {
    line.text()[c] = ' ';
    extendDirtySpan(c, c + 1);
  }
}

void ScreenPane::tabForward() {
  // The lower limit of 1 also keeps the remainder below from dividing by zero. With a width of 8,
  // column 10 takes 6 steps to 16, passing over existing cells unchanged and writing spaces beyond
  // the line's end.
  const int width = std::clamp(settings_.tab, 1, SCREEN_MAX_TAB);
  for (int k = width - cursorColumn % width; k > 0; --k) {
    if (cursorColumn < cursorLineRef().used()) {
      ++cursorColumn;
    } else {
      putChar(' ');
    }
  }
}

void ScreenPane::markText(int n) {
  if (n <= 0) return;
  const ScreenLine line = cursorLineRef();
  // With the cursor at 10, n = 4 marks columns 6 to 9, cut short at the line's end.
  const int start = std::max(cursorColumn - n, 0);
  const int end = std::min(start + n, line.used());
  if (start >= end) return;
  for (int c = start; c < end; ++c) {
    // Only the background byte changes, and its kind bits are kept, so a marked pair remains a
    // pair.
    line.attributes()[2 * c] =
        static_cast<BYTE>((line.background(c) & SCREEN_KIND_MASK) | SCREEN_MARK_BACKGROUND);
  }
  extendDirtySpan(start, end);
}

// Values are stored as given; the cell writers mask the foreground so that stray kind bits do not
// reach a plain cell.
void ScreenPane::setAttributes(BYTE background, BYTE foreground) {
  currentBackground = background;
  currentForeground = foreground;
}

void ScreenPane::swapAttributes() { std::swap(currentBackground, currentForeground); }

void ScreenPane::resetAttributes() {
  currentBackground = 0;
  currentForeground = 1;
  // A waiting lead byte is dropped without being shown.
  leadPending = 0;
}

void ScreenPane::displayOn() {
  if (paintingOn != 0) return;
  paintingOn = 1;
  invalidateRows(0, lastRow);
  updateWindow();
}

void ScreenPane::extendDirtySpan(int from, int to) { widenSpan(dirtyFrom, dirtyTo, from, to); }

void ScreenPane::markWholeLine() {
  dirtyFrom = 0;
  dirtyTo = -1;
}

void ScreenPane::flushDirtySpan() {
  if (dirtyFrom == dirtyTo) return;
  if (drawing()) {
    if (dirtyFrom < dirtyTo) {
      view_->invalidateCells(cursorRow, dirtyFrom, dirtyTo, false);
    } else {
      view_->invalidateCells(cursorRow, 0, columns, true);
    }
    view_->updateWindow();
  }
  // The span is cleared even when nothing was drawn, so those changes are not reported later;
  // displayOn makes up for it by invalidating every row.
  dirtyFrom = dirtyTo = 0;
}

void ScreenPane::invalidateRows(int first, int last) {
  if (drawing()) view_->invalidateRows(first, last);
}

void ScreenPane::scrollImage(int first, int last, int lines) {
  if (drawing()) view_->scrollRows(first, last, lines);
}

void ScreenPane::updateWindow() {
  if (drawing()) view_->updateWindow();
}
