// A macro source file read as program text: UTF-8 (the system's own) or
// Shift-JIS, into CP932, each character that cannot be held named by its
// line and column.
#include <cstdio>

#include "source_syntax.h"
#include "win.h"

namespace {

// Lies above the last Unicode code point, 0x10FFFF, so it cannot be mistaken for a decoded
// character.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

bool shiftJisTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

std::string hexBytes(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char one[8];
    std::snprintf(one, sizeof one, "%s0x%02X", out.empty() ? "" : " ", c);
    out += one;
  }
  return out;
}

// One line's characters into CP932; the comment is left out.
class LineReader {
 public:
  // A reader serves one line: column, quote and escape state start afresh with each, so an
  // unclosed quote does not hide the comment of the next line.
  LineReader(int line, bool shiftJis, std::vector<SourceError>& errors, bool& notUtf8)
      : line_(line), shiftJis_(shiftJis), errors_(errors), notUtf8_(notUtf8) {}

  void read(std::string_view text, std::string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
      // Counts characters, not bytes: a double-byte character, or a whole run of bytes that are
      // not UTF-8, is one column.
      ++column_;
      std::size_t length = 1;
      std::string cp932;
      std::string problem;
      if (shiftJis_) {
        problem = shiftJisCharacter(text, i, length, cp932);
      } else {
        problem = utf8Character(text, i, length, cp932);
      }
      if (!problem.empty()) {
        errors_.push_back({line_, column_, problem});
        out += '?';
        i += length;
        continue;
      }
      i += length;
      // The comment starts at a ';' outside quotes.
      if (cp932.size() == 1) {
        // Only one-byte characters can be quotes, backslashes or semicolons; the trail byte of a
        // pair is never looked at here.
        const char c = cp932[0];
        if (escaped_) {
          escaped_ = false;
        } else if (quoted_ && c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          quoted_ = !quoted_;
        } else if (!quoted_ && c == ';') {
          // Returning leaves the rest of the line undecoded, so bytes in a comment that fit no
          // encoding raise no error.
          return;
        }
      } else {
        // A double-byte character after a backslash uses up the escape, so a quote after it closes
        // the text.
        escaped_ = false;
      }
      out += cp932;
    }
  }

 private:
  std::string shiftJisCharacter(std::string_view text, std::size_t i, std::size_t& length,
                                std::string& cp932) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
      cp932 = text.substr(i, 1);
      return {};
    }
    // A lead byte without a fitting trail byte is an error of length 1, and the next byte is read
    // on its own: a quote there still counts as a quote.
    if (QorIsLeadByte(c) && i + 1 < text.size() &&
        shiftJisTrail(static_cast<unsigned char>(text[i + 1]))) {
      length = 2;
      cp932 = text.substr(i, 2);
      if (Cp932ToUtf8(cp932) != "?") return {};
      return hexBytes(cp932) + " is not a Shift-JIS character";
    }
    return hexBytes(text.substr(i, 1)) + " is not a Shift-JIS character";
  }

  std::string utf8Character(std::string_view text, std::size_t i, std::size_t& length,
                            std::string& cp932) {
    const char32_t u = QorDecodeUtf8(text, i, &length);
    if (u == kNotUtf8) {
      // A run of such bytes is one error.
      std::size_t next = 0;
      // Three such bytes in a row give one message naming all three, one '?' and one column.
      while (i + length < text.size() && QorDecodeUtf8(text, i + length, &next) == kNotUtf8)
        ++length;
      notUtf8_ = true;
      return hexBytes(text.substr(i, length)) + (length == 1 ? " is" : " are") + " not UTF-8";
    }
    const std::string_view utf8 = text.substr(i, length);
    if (u < 0x80) {
      cp932 = utf8;
      return {};
    }
    // Only a character that comes back as itself: no stand-in (a yen sign
    // is no backslash).
    cp932 = Utf8ToCp932(utf8);
    // A real question mark has returned above as ASCII, so "?" here can only mean that the
    // conversion failed.
    if (cp932 != "?" && Cp932ToUtf8(cp932) == utf8) return {};
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(u));
    return std::string(name) + " has no CP932 code";
  }

  int line_;
  bool shiftJis_;
  std::vector<SourceError>& errors_;
  bool& notUtf8_;
  int column_ = 0;
  bool quoted_ = false;
  bool escaped_ = false;
};

}  // namespace

std::string readSourceText(std::string_view file, bool shiftJis, std::vector<SourceError>& errors,
                           bool& notUtf8) {
  notUtf8 = false;
  if (file.substr(0, 3) == "\xEF\xBB\xBF") {
    file.remove_prefix(3);
    shiftJis = false;
  }
  // Nothing after the end-of-file byte is read.
  const std::size_t eof = file.find('\x1A');
  if (eof != std::string_view::npos) file = file.substr(0, eof);
  std::string out;
  out.reserve(file.size());
  int line = 0;
  while (!file.empty()) {
    ++line;
    const std::size_t end = file.find('\n');
    // A carriage return before the line end belongs to the line's text: it is copied like any
    // character, but dropped along with a comment.
    LineReader(line, shiftJis, errors, notUtf8).read(file.substr(0, end), out);
    if (end == std::string_view::npos) break;
    // One line end out for each one in keeps line numbers in the result equal to those in the
    // file; a last line without one gets none.
    out += '\n';
    file.remove_prefix(end + 1);
  }
  return out;
}
