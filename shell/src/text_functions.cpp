/*
 * Provides string helpers for text that may hold two-byte characters, along with number parsing
 * and formatting. The two copy functions advance by charLength, so a cut does not separate a lead
 * byte from its partner. Both comparisons share compareWith and differ only in how they fold a
 * character.
 */
#include "shell/text_functions.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Length in bytes of the character at p: 2 for a lead byte followed by a
// byte, else 1.
int charLength(LPCSTR p) { return QorIsLeadByte(static_cast<BYTE>(p[0])) && p[1] != '\0' ? 2 : 1; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Returns 0 for a match and 1 for a difference, with no ordering. Equal texts stop at their
// terminator, so n may exceed their length.
template <typename Fold>
int compareWith(LPCSTR text, LPCSTR pattern, int n, Fold fold) {
  for (int i = 0; i < n; ++i) {
    if (fold(text[i]) != fold(pattern[i])) return 1;
    if (text[i] == '\0') return 0;
  }
  return 0;
}

}  // namespace

int isSjisTrailByte(BYTE c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// size includes the terminator, and the result is the number of bytes copied. With size 4, "ab"
// followed by a two-byte character gives "ab" and 2, as only one byte is left. Null input gives an
// empty string.
int copyBounded(LPSTR output, LPCSTR input, int size) {
  if (output == nullptr || size <= 0) return 0;
  int used = 0;
  if (input != nullptr) {
    while (input[used] != '\0') {
      int length = charLength(input + used);
      if (used + length > size - 1) break;
      for (int i = 0; i < length; ++i) output[used + i] = input[used + i];
      used += length;
    }
  }
  output[used] = '\0';
  return used;
}

int compareBounded(LPCSTR text, LPCSTR pattern, int n) {
  return compareWith(text, pattern, n, [](char c) { return c; });
}

int compareBoundedNoCase(LPCSTR text, LPCSTR pattern, int n) {
  // Trail bytes are never letters' partners in a way that matters here:
  // CharUpper changes only ASCII letters, and so does this.
  return compareWith(text, pattern, n, upper);
}

int parseInteger(LPCSTR text, int base) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * base + (*text - '0');
    // Clamping at each digit keeps value from overflowing: in base 10 "3000000000" gives INT_MAX.
    // The negative limit is one higher so that INT_MIN can be reached.
    if (value > limit) value = limit;
  }
  return static_cast<int>(negative ? -value : value);
}

// "abcdef" with n 3 gives "abc..". A two-byte character may start at the last permitted byte and
// end one past it, so for a positive n the output needs n + 4 bytes.
void copyEllipsis(LPSTR output, LPCSTR input, int n) {
  int used = 0;
  while (input[used] != '\0' && used < n) {
    int length = charLength(input + used);
    for (int i = 0; i < length; ++i) output[used + i] = input[used + i];
    used += length;
  }
  bool cut = input[used] != '\0';
  output[used] = '\0';
  if (cut) {
    output[used] = '.';
    output[used + 1] = '.';
    output[used + 2] = '\0';
  }
}

// 1234567 with width 12 gives three spaces and "1,234,567". A longer number is not cut, so output
// must hold the larger of width and text, plus the terminator.
LPSTR formatThousands(LPSTR output, int64_t value, int width) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%" PRId64, value);
  // The sign is taken from the printed text; negating the value would overflow for the smallest
  // int64_t.
  const bool negative = digits[0] == '-';
  const char* first = digits + (negative ? 1 : 0);
  const int count = static_cast<int>(std::strlen(first));
  std::string text = negative ? "-" : "";
  for (int i = 0; i < count; ++i) {
    // A comma goes where the digits left are a multiple of three: in 1234567 before the 2 and the
    // 5.
    if (i > 0 && (count - i) % 3 == 0) text += ',';
    text += first[i];
  }
  const int length = static_cast<int>(text.size());
  const int pad = width > length ? width - length : 0;
  std::memset(output, ' ', static_cast<size_t>(pad));
  std::memcpy(output + pad, text.c_str(), text.size() + 1);
  return output;
}
