// The command line: options "-X" or "/X" outside double quotes, and the
// words that remain.
#include <cstring>

#include "program/startup.h"

// Both functions edit the caller's line in place, and outside quotes they step over double-byte
// pairs whole, so a trail byte is not read as an option mark. takeOption cuts out just the mark
// and its letter at the first match ("abc -T def" keeps both blanks), so it can run again for
// another letter before stripOptions reduces the line to bare text.
int takeOption(LPSTR line, char letter) {
  bool quoted = false;
  for (char* p = line; *p != '\0'; ++p) {
    auto c = static_cast<BYTE>(*p);
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (IsDBCSLeadByte(c)) {
      if (p[1] == '\0') return 0;
      ++p;
      continue;
    }
    if (c != '-' && c != '/') continue;
    if (p[1] == letter) {
      std::memmove(p, p + 2, std::strlen(p + 2) + 1);
      return 1;
    }
    if (p[1] == '\0') return 0;
    // The character after an unmatched mark is skipped too, so "--T" holds no option T.
    ++p;
  }
  return 0;
}

int stripOptions(LPSTR line) {
  char remainder[kRemainderBytes];
  int used = 0;
  // Adds one character (a double-byte one whole) while there is room.
  auto add = [&](const char* p) -> int {
    int length = IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0' ? 2 : 1;
    // The strict comparison keeps one byte free for the terminator.
    if (used + length < kRemainderBytes) {
      std::memcpy(remainder + used, p, static_cast<size_t>(length));
      used += length;
    }
    return length;
  };
  const char* p = line;
  while (*p != '\0') {
    auto c = static_cast<BYTE>(*p);
    if (c >= 1 && c <= 32) {
      ++p;
    } else if (c == '-') {
      p += p[1] != '\0' ? 2 : 1;
    } else if (c == '"') {
      ++p;
      while (*p != '\0' && *p != '"') p += add(p);
      if (*p == '"') ++p;
    } else {
      p += add(p);
    }
  }
  remainder[used] = '\0';
  // Fits, because the remainder is never longer than the line it was copied from.
  std::memcpy(line, remainder, static_cast<size_t>(used) + 1);
  return static_cast<BYTE>(line[0]);
}
