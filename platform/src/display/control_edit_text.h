// The text of an edit field (internal): CP932 bytes where a double-byte
// character and a CR LF line break each count as one step of the caret,
// and the lines the text is shown in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform::controls::edit {

// Bytes of the character (or CR LF) that starts at `at`.
size_t stepAt(std::string_view text, size_t at);
// The nearest character start at or before `offset` (clamped to the text).
size_t snap(std::string_view text, size_t offset);
size_t previousBoundary(std::string_view text, size_t offset);
size_t nextBoundary(std::string_view text, size_t offset);
// Whether the character at `at` is a blank (space or TAB).
bool isBlankAt(std::string_view text, size_t at);

// Line breaks of a multi-line field are CR LF: a lone CR or LF becomes one.
std::string withCrLf(std::string_view text);
// The text before its first CR or LF.
std::string_view firstLine(std::string_view text);

// One shown line: the bytes [start, end), without its line break.
struct Line {
  size_t start = 0;
  size_t end = 0;
};

// The lines of a multi-line text: broken at CR LF and, when `wrapWidth` is
// above 0, wrapped where the next character would pass it (after the last
// blank of the line when there is one, else before that character).
// `widthAt` gives the width of the character at an offset, drawn at a
// given x (for TAB stops).
using WidthAt = std::function<int(size_t offset, int x)>;
std::vector<Line> layoutLines(std::string_view text, int wrapWidth, const WidthAt& widthAt);
// The line holding an offset (a wrapped line's end is the next one's start).
size_t lineOf(const std::vector<Line>& lines, size_t offset);

}  // namespace qor::platform::controls::edit
