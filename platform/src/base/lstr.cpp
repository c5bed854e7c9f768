// lstr* string functions on CP932 text.  Comparisons are byte-wise;
// lstrcmpi folds ASCII letters outside double-byte characters only.
#include <cstring>

#include "win.h"

// Copies, joins and compares strings while tolerating null: a null has length 0, makes a copy
// return null, and sorts before any text. Copies go through memmove, so source and destination may
// overlap; except in lstrcpyn, the caller must provide enough room. Both comparisons share one
// loop and differ only in case folding.
int lstrlen(LPCSTR text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

LPSTR lstrcpy(LPSTR to, LPCSTR from) {
  if (to == nullptr || from == nullptr) return nullptr;
  std::memmove(to, from, std::strlen(from) + 1);
  return to;
}

LPSTR lstrcpyn(LPSTR to, LPCSTR from, int size) {
  if (to == nullptr || from == nullptr) return nullptr;
  if (size <= 0) return to;
  // One byte is kept for the terminator: size 4 turns HELLO into HEL.
  size_t length = strnlen(from, static_cast<size_t>(size - 1));
  std::memmove(to, from, length);
  to[length] = '\0';
  return to;
}

LPSTR lstrcat(LPSTR to, LPCSTR from) {
  if (to == nullptr || from == nullptr) return nullptr;
  std::memmove(to + std::strlen(to), from, std::strlen(from) + 1);
  return to;
}

namespace {

int compare(LPCSTR a, LPCSTR b, bool foldCase) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  auto* x = reinterpret_cast<const unsigned char*>(a);
  auto* y = reinterpret_cast<const unsigned char*>(b);
  bool inPair = false;  // x and y agree up to here, so one flag serves both
  for (;; ++x, ++y) {
    unsigned char cx = *x, cy = *y;
    if (foldCase && !inPair) {
      if (cx >= 'a' && cx <= 'z') cx = static_cast<unsigned char>(cx - 'a' + 'A');
      if (cy >= 'a' && cy <= 'z') cy = static_cast<unsigned char>(cy - 'a' + 'A');
    }
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
    // A trail byte can equal an ASCII letter and must not be folded. Reading x[1] is in bounds
    // because cx is not the terminator.
    inPair = !inPair && IsDBCSLeadByte(cx) && x[1] >= 0x40 && x[1] <= 0xFC && x[1] != 0x7F;
  }
}

}  // namespace

int lstrcmp(LPCSTR a, LPCSTR b) { return compare(a, b, false); }
int lstrcmpi(LPCSTR a, LPCSTR b) { return compare(a, b, true); }
