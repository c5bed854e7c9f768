#include "shell/password.h"

#include <cstring>
#include <string>

#include "shell/text_functions.h"

namespace {

// 64 plain characters; bytes 0x40-0x7F take one of them alone, the other
// three quarters of the byte values an escape character first.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kEscapes[] = "!%+";  // quarters 0x00, 0x80, 0xC0
constexpr int kQuarterOfEscape[] = {0, 2, 3};

int indexOf(char c) {
  const char* found = std::strchr(kAlphabet, c);
  return c != '\0' && found != nullptr ? static_cast<int>(found - kAlphabet) : -1;
}

// A fixed permutation of 0-63 and its inverse (37 * 45 = 1665 = 1 mod 64).
int mix(int low) { return (low * 37 + 11) & 63; }
int unmix(int index) { return ((index - 11) * 45) & 63; }

}  // namespace

LPSTR scramblePassword(LPSTR output, LPCSTR input) {
  LPSTR out = output;
  if (input[0] != '\0') *out++ = kPasswordMarker;
  for (LPCSTR p = input; *p != '\0'; ++p) {
    BYTE b = static_cast<BYTE>(*p);
    int quarter = b >> 6;
    if (quarter != 1) *out++ = kEscapes[quarter == 0 ? 0 : quarter - 1];
    *out++ = kAlphabet[mix(b & 63)];
  }
  *out = '\0';
  return out;
}

void unscramblePassword(LPSTR output, LPCSTR input, int size) {
  if (size <= 0) return;
  std::string plain;
  bool scrambled = input[0] == kPasswordMarker && input[1] != '\0' && input[1] != kPasswordMarker;
  for (LPCSTR p = input + 1; scrambled && *p != '\0'; ++p) {
    int quarter = 1;
    if (const char* e = std::strchr(kEscapes, *p); e != nullptr) {
      quarter = kQuarterOfEscape[e - kEscapes];
      ++p;
    }
    int index = indexOf(*p);
    if (index < 0) {
      scrambled = false;
      break;
    }
    plain.push_back(static_cast<char>(quarter << 6 | unmix(index)));
  }
  if (!scrambled) {
    plain.assign(input);
  }
  copyBounded(output, plain.c_str(), size);
}
