// CP932 character stepping and ASCII case mapping that never touches the
// trail byte of a double-byte character.
#include <cstdint>

#include "win.h"

namespace {

// The range covers the ASCII letters and the backslash, so a byte such as 0x61 may be 'a' or half
// of a character. Only stepping from a known character start tells which.
bool isTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// True when text[0] starts a double-byte pair within the available bytes.
bool startsPair(const unsigned char* text, size_t available) {
  // The length is tested first so that text[1] is not read past the end; a lead byte in the last
  // position counts as a single byte.
  return available >= 2 && IsDBCSLeadByte(text[0]) && isTrailByte(text[1]);
}

char upperOf(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerOf(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Maps exactly length bytes and does not stop at a NUL. With upperOf the bytes 0x83 0x61 0x61
// become 0x83 0x61 0x41: the pair is skipped whole and only the last byte is a letter.
template <char (*Map)(char)>
DWORD mapBuffer(LPSTR text, DWORD length) {
  if (text == nullptr) return 0;
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  for (DWORD i = 0; i < length; ++i) {
    if (startsPair(bytes + i, length - i)) {
      ++i;
      continue;
    }
    text[i] = Map(text[i]);
  }
  return length;
}

template <char (*Map)(char)>
LPSTR mapString(LPSTR text) {
  auto value = reinterpret_cast<uintptr_t>(text);
  // A value below 0x10000 is taken as a character and is never dereferenced: 0x61 comes back as
  // 0x41 from upperOf. A null pointer takes this path too and comes back null.
  if ((value >> 16) == 0) {
    // One character passed in the pointer's low byte.
    return reinterpret_cast<LPSTR>(
        static_cast<uintptr_t>(static_cast<unsigned char>(Map(static_cast<char>(value & 0xFF)))));
  }
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  for (size_t i = 0; bytes[i] != 0; ++i) {
    // Reading one byte ahead stays within the string: after a final lead byte it meets the
    // terminator, which is no trail byte, so the loop still stops there.
    if (IsDBCSLeadByte(bytes[i]) && isTrailByte(bytes[i + 1])) {
      ++i;
      continue;
    }
    text[i] = Map(text[i]);
  }
  return text;
}

}  // namespace

BOOL IsDBCSLeadByte(BYTE c) { return QorIsLeadByte(c); }

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE c) {
  if (codePage != 0 && codePage != 932 && codePage != 1 /* CP_OEMCP */) return FALSE;
  return IsDBCSLeadByte(c);
}

LPSTR CharNext(LPCSTR p) {
  if (p == nullptr) return nullptr;
  auto* bytes = reinterpret_cast<const unsigned char*>(p);
  // Stays on the terminator, so repeated calls cannot leave the string. CharPrev relies on this to
  // end its scan.
  if (bytes[0] == 0) return const_cast<LPSTR>(p);
  if (IsDBCSLeadByte(bytes[0]) && isTrailByte(bytes[1])) return const_cast<LPSTR>(p + 2);
  return const_cast<LPSTR>(p + 1);
}

// Scans forward from start, because looking back from p cannot tell a trail byte from a single
// one. For 0x83 0x41 0x42 and p at start + 3, the steps reach start + 2, whose next character is
// at p, so start + 2 is returned. A p inside a pair gives the start of that pair.
LPSTR CharPrev(LPCSTR start, LPCSTR p) {
  if (start == nullptr || p == nullptr || p <= start) return const_cast<LPSTR>(start);
  LPCSTR at = start;
  for (;;) {
    LPCSTR next = CharNext(at);
    if (next == at || next >= p) return const_cast<LPSTR>(at);
    at = next;
  }
}

LPSTR CharUpper(LPSTR text) { return mapString<upperOf>(text); }
LPSTR CharLower(LPSTR text) { return mapString<lowerOf>(text); }
DWORD CharUpperBuff(LPSTR text, DWORD length) { return mapBuffer<upperOf>(text, length); }
DWORD CharLowerBuff(LPSTR text, DWORD length) { return mapBuffer<lowerOf>(text, length); }

// ASCII only: bytes from 0x80 up give FALSE whether CHAR is signed or not.
BOOL IsCharAlpha(CHAR c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
BOOL IsCharAlphaNumeric(CHAR c) { return IsCharAlpha(c) || (c >= '0' && c <= '9'); }
BOOL IsCharUpper(CHAR c) { return c >= 'A' && c <= 'Z'; }
BOOL IsCharLower(CHAR c) { return c >= 'a' && c <= 'z'; }
