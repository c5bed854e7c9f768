// The received file-name catcher: the last ten name.ext words that
// appeared in the received text, for the user to type back.
#include <cstring>

#include "terminal/terminal_window.h"

namespace {

bool nameChar(BYTE c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '&' ||
         c == '-' || c == '_' || (c >= 176 && c <= 223);
}

constexpr int kRunBytes = kRecentNameBytes - 1;

}  // namespace

// A byte that ends the run (a blank or control byte) or fills it.
void TerminalSession::endRecentNameRun(BYTE b) {
  if (b > 0x20) {
    accumulator[accumulatorLength++] = static_cast<char>(b);
    if (accumulatorLength < kRunBytes) return;
  }
  if (accumulatorLength > 0) scanRecentName();
  accumulatorLength = 0;
}

// The run of printable bytes: the word around its first '.', when up to
// three characters of extension follow the dot.
void TerminalSession::scanRecentName() {
  const auto* run = reinterpret_cast<const BYTE*>(accumulator);
  const int length = accumulatorLength;
  // Most runs are words without a dot: nothing to walk.
  if (std::memchr(run, '.', static_cast<size_t>(length)) == nullptr) return;
  int start = 0;
  int k = 0;
  while (k < length) {
    const BYTE c = run[k];
    if (IsDBCSLeadByte(c)) {
      k += 2;
      start = k;
      continue;
    }
    if (c == '.') break;
    if (!nameChar(c)) start = k + 1;
    ++k;
  }
  if (k >= length - 1) return;  // no dot, or nothing after it
  int end = k + 1;
  while (end < length && end - k <= 3 && run[end] != '.' && !IsDBCSLeadByte(run[end])) ++end;
  if (end == k + 1) return;
  int size = end - start;
  if (size > kRunBytes) {
    start = end - kRunBytes;
    size = kRunBytes;
  }
  std::memcpy(names[writeIndex], accumulator + start, static_cast<size_t>(size));
  names[writeIndex][size] = '\0';
  writeIndex = (writeIndex + 1) % kRecentNames;
  if (nameCount < kRecentNames) ++nameCount;
}

void TerminalSession::recentName(int n, LPSTR buffer) const {
  if (buffer == nullptr) return;
  buffer[0] = '\0';
  if (n < 0 || n >= nameCount) return;
  const int index = ((writeIndex - nameCount + n) % kRecentNames + kRecentNames) % kRecentNames;
  std::memcpy(buffer, names[index], kRecentNameBytes);
}

void TerminalSession::newestRecentName(LPSTR buffer) const {
  if (buffer == nullptr) return;
  buffer[0] = '\0';
  if (nameCount == 0) return;
  std::memcpy(buffer, names[(writeIndex + kRecentNames - 1) % kRecentNames], kRecentNameBytes);
}
