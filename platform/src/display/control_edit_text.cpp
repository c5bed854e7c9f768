// The text of an edit field: character steps and lines.
#include "control_edit_text.h"

#include <algorithm>
#include "win/text.h"

namespace qor::platform::controls::edit {

size_t stepAt(std::string_view text, size_t at) {
  // At the end the step is 0, so a loop that advances by stepAt must test against the size itself.
  if (at >= text.size()) return 0;
  // A lead byte that is the last byte counts as one, so a step never passes the end of the text.
  if (at + 1 < text.size()) {
    if (text[at] == '\r' && text[at + 1] == '\n') return 2;
    if (QorIsLeadByte(static_cast<unsigned char>(text[at]))) return 2;
  }
  return 1;
}

// Walks from the start because a CP932 trail byte can have the value of a lead byte, so looking
// backwards could not tell them apart. In "a\r\nb", offset 2 lies inside the line break and gives
// 1.
size_t snap(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t at = 0;
  while (at < offset) {
    size_t next = at + stepAt(text, at);
    if (next > offset) break;
    at = next;
  }
  return at;
}

// Keeps the start of the last step begun before offset. In "a\r\nb", offset 3 gives 1, and offset
// 0 stays 0.
size_t previousBoundary(std::string_view text, size_t offset) {
  size_t at = 0, before = 0;
  while (at < offset && at < text.size()) {
    before = at;
    at += stepAt(text, at);
  }
  return before;
}

size_t nextBoundary(std::string_view text, size_t offset) {
  // Snapping first makes an offset inside a character lead to the end of that character.
  size_t at = snap(text, offset);
  return at < text.size() ? at + stepAt(text, at) : text.size();
}

bool isBlankAt(std::string_view text, size_t at) {
  return at < text.size() && (text[at] == ' ' || text[at] == '\t');
}

std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // Skips the LF of an existing pair, which would otherwise become a second line break.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else if (QorIsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      out += c;
      out += text[++i];  // a trail byte is never read as a line end
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view firstLine(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && text[at] != '\r' && text[at] != '\n') at += stepAt(text, at);
  return text.substr(0, std::min(at, text.size()));
}

namespace {

// Appends the shown lines of one hard line [start, end).
void wrapLine(std::string_view text, size_t start, size_t end, int wrapWidth,
              const WidthAt& widthAt, std::vector<Line>& lines) {
  // Each turn of the outer loop emits one shown line, and the next begins exactly where it ended.
  // An empty hard line still yields one empty line.
  size_t lineStart = start;
  while (true) {
    int x = 0;
    size_t at = lineStart;
    size_t afterBlank = 0;  // just after the last blank of this piece
    while (at < end) {
      int w = widthAt(at, x);
      // The first character is taken even if it is wider than wrapWidth; without that the line
      // would be empty and the loop would never advance.
      if (wrapWidth > 0 && x + w > wrapWidth && at > lineStart) break;
      x += w;
      bool blank = isBlankAt(text, at);
      at += stepAt(text, at);
      if (blank) afterBlank = at;
    }
    if (at >= end) {
      lines.push_back({lineStart, end});
      return;
    }
    // Wrap after the last blank when a word would be cut, else here.
    size_t breakAt = (afterBlank > lineStart && !isBlankAt(text, at)) ? afterBlank : at;
    if (isBlankAt(text, at)) {
      // Blanks at the wrap stay at the end of the line they follow.
      while (at < end && isBlankAt(text, at)) at += stepAt(text, at);
      breakAt = at;
      // Blanks that reach the end of the hard line finish it here, so no empty line follows them.
      if (breakAt >= end) {
        lines.push_back({lineStart, end});
        return;
      }
    }
    // With characters 10 wide and wrapWidth 50, "ab cdef" stops at offset 5 and breaks at 3, after
    // the blank; "abcdefg" has no blank and breaks at 5.
    lines.push_back({lineStart, breakAt});
    lineStart = breakAt;
  }
}

}  // namespace

std::vector<Line> layoutLines(std::string_view text, int wrapWidth, const WidthAt& widthAt) {
  std::vector<Line> lines;
  size_t start = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      wrapLine(text, start, at, wrapWidth, widthAt, lines);
      at += 2;
      start = at;
    } else {
      at += stepAt(text, at);
    }
  }
  // The last hard line is added outside the loop, so the result is never empty: "" gives [0, 0),
  // and "a\r\n" gives [0, 1) and [3, 3).
  wrapLine(text, start, text.size(), wrapWidth, widthAt, lines);
  return lines;
}

size_t lineOf(const std::vector<Line>& lines, size_t offset) {
  auto it = std::upper_bound(lines.begin(), lines.end(), offset,
                             [](size_t value, const Line& line) { return value < line.start; });
  return it == lines.begin() ? 0 : static_cast<size_t>(it - lines.begin()) - 1;
}

}  // namespace qor::platform::controls::edit
