// CP932 <-> UTF-8 conversion through the generated code tables.
#include <array>
#include <cstdint>

#include "win.h"

namespace {

#include "cp932_table.inc"

bool isTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The bytes must already be a valid lead and trail. Lead bytes 0x81 to 0x9F are rows 0 to 30 and
// 0xE0 onwards continue at row 31, so 0x83 0x41 is row 2, column 1. The result is 0 for a pair
// without a character.
char32_t pairToUnicode(unsigned char lead, unsigned char trail) {
  int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  // Closes the gap at 0x7F, which is no trail byte: 0x7E is column 62 and 0x80 is column 63.
  int column = trail < 0x7F ? trail - 0x40 : trail - 0x80 + 0x3F;
  return kCp932Double[row * kCp932Trails + column];
}

// Picks the shortest form by range. U+30A2, for example, takes the three-byte branch and gives E3
// 82 A2.
void appendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i]; advances i.  Malformed input
// yields 0xFFFFFFFF and advances one byte.
char32_t nextUtf8(std::string_view text, size_t& i) {
  // Lies above every Unicode value, so it cannot be mistaken for a decoded character.
  constexpr char32_t kBad = 0xFFFFFFFF;
  unsigned char c = static_cast<unsigned char>(text[i]);
  int extra;
  char32_t u;
  if (c < 0x80) {
    ++i;
    return c;
  } else if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    u = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    u = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    u = c & 0x07;
  } else {
    // Continuation bytes, 0xC0 and 0xC1 (which could only begin overlong forms) and bytes from
    // 0xF5 up (past U+10FFFF) cannot start a sequence.
    ++i;
    return kBad;
  }
  // The text ends inside the sequence. As one byte is skipped, the rest is judged again: a final
  // E3 82 counts as two malformed bytes.
  if (i + extra >= text.size()) {
    ++i;
    return kBad;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char t = static_cast<unsigned char>(text[i + k]);
    // The byte that breaks the sequence is not consumed, so in E3 41 42 the two letters survive.
    if ((t & 0xC0) != 0x80) {
      ++i;
      return kBad;
    }
    u = (u << 6) | (t & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed.
  if ((extra == 2 && u < 0x800) || (extra == 3 && (u < 0x10000 || u > 0x10FFFF)) ||
      (u >= 0xD800 && u <= 0xDFFF)) {
    ++i;
    return kBad;
  }
  i += extra + 1;
  return u;
}

// CP932 code of every BMP value (0: none), built once from the sorted
// reverse table.
const std::array<uint16_t, 0x10000>& reverseTable() {
  // The static initialisation runs once even when threads race for it. The table is never freed,
  // so it remains usable while the process shuts down.
  static const auto* table = [] {
    auto* built = new std::array<uint16_t, 0x10000>{};
    for (const Cp932Reverse& entry : kCp932Reverse) (*built)[entry.unicode] = entry.code;
    return built;
  }();
  return *table;
}

}  // namespace

// The position must lie inside the text, and length must not be null. For malformed input the
// length is 1, so a caller that adds it moves on in either case.
char32_t QorDecodeUtf8(std::string_view utf8, size_t at, size_t* length) {
  size_t next = at;
  const char32_t u = nextUtf8(utf8, next);
  *length = next - at;
  return u;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  std::string out;
  // A guess that fits double-byte text, where two bytes mostly become three; the string grows when
  // single bytes need more.
  out.reserve(cp932.size() * 3 / 2);
  for (size_t i = 0; i < cp932.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(cp932[i]);
    // Handled apart because 0 in the tables means no character and would come out as '?'.
    if (c == 0) {
      out += '\0';
      continue;
    }
    // A lead byte without a valid trail falls through to the single-byte table, and the byte after
    // it is then read on its own.
    if (QorIsLeadByte(c) && i + 1 < cp932.size() &&
        isTrail(static_cast<unsigned char>(cp932[i + 1]))) {
      char32_t u = pairToUnicode(c, static_cast<unsigned char>(cp932[i + 1]));
      ++i;
      if (u != 0) {
        appendUtf8(out, u);
      } else {
        out += '?';
      }
      continue;
    }
    char32_t u = kCp932Single[c];
    if (u != 0) {
      appendUtf8(out, u);
    } else {
      out += '?';
    }
  }
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t u = nextUtf8(utf8, i);
    if (u < 0x80) {
      out += static_cast<char>(u);
      continue;
    }
    // Must come before the table lookup, which has entries only up to 0xFFFF. The malformed marker
    // is caught here as well and becomes '?'.
    if (u > 0xFFFF) {
      out += '?';
      continue;
    }
    uint16_t code = reverseTable()[u];
    if (code == 0) {
      out += '?';
      continue;
    }
    // Codes up to 0xFF are one byte; others are written high byte first, 0x8341 as 0x83 0x41.
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
  return out;
}

// The separators are changed while the text is still CP932, where pairs can be stepped over
// bytewise; the conversion to UTF-8 follows.
std::string PathToSystem(std::string_view cp932Path) {
  std::string slashed(cp932Path);
  for (size_t i = 0; i < slashed.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(slashed[i]);
    if (QorIsLeadByte(c) && i + 1 < slashed.size() &&
        isTrail(static_cast<unsigned char>(slashed[i + 1]))) {
      ++i;  // a trail byte 0x5C is part of its character, not a separator
    } else if (c == '\\') {
      slashed[i] = '/';
    }
  }
  return Cp932ToUtf8(slashed);
}

// Converts the characters only; '/' separators stay as they are.
std::string PathFromSystem(std::string_view systemPath) { return Utf8ToCp932(systemPath); }

UINT GetACP() { return 932; }
