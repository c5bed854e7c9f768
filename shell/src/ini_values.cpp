/*
 * Reads and writes single INI values as numbers or as boolean words. Numbers go through
 * parseIniNumber, which tolerates trailing text and clamps to the int range. The boolean words
 * come from loadText by id, so the text written follows the string table in use.
 */
#include <climits>

#include "shell/reg_values.h"
#include "shell/resource.h"

namespace {

constexpr int kNumberTextBytes = 128;
constexpr int kWordBytes = 40;

BOOL writeWord(LPCSTR section, LPCSTR key, UINT id, LPCSTR file) {
  char word[kWordBytes];
  loadText(id, word, sizeof word);
  return WritePrivateProfileString(section, key, word, file);
}

}  // namespace

// Any number of leading minus signs means negative, so "--5x" gives -5. Without a digit after them
// it returns false and leaves result alone.
bool parseIniNumber(LPCSTR text, int* result) {
  bool negative = false;
  LPCSTR p = text;
  while (*p == '-') {
    negative = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return false;
  long long value = 0;
  // Widened before negation, because -INT_MIN does not fit an int.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Clamping at each digit keeps the next step at 21474836489 or less, so long digit runs cannot
    // overflow value.
    if (value > limit) value = limit;
  }
  *result = static_cast<int>(negative ? -value : value);
  return true;
}

BOOL iniWriteInt(LPCSTR section, LPCSTR key, int value, LPCSTR file) {
  char text[16];
  wsprintf(text, "%d", value);
  return WritePrivateProfileString(section, key, text, file);
}

BOOL iniWriteLong(LPCSTR section, LPCSTR key, long value, LPCSTR file) {
  char text[24];
  wsprintf(text, "%ld", value);
  return WritePrivateProfileString(section, key, text, file);
}

BOOL iniWriteBool(LPCSTR section, LPCSTR key, int flag, LPCSTR file) {
  return writeWord(section, key, flag ? IDS_TRUE : IDS_FALSE, file);
}

BOOL iniWriteYesNo(LPCSTR section, LPCSTR key, int flag, LPCSTR file) {
  return writeWord(section, key, flag ? IDS_YES : IDS_NO, file);
}

// A missing key reads as empty text, fails to parse and so yields the default, as does a value
// that is not a number.
int iniReadInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
  char text[kNumberTextBytes];
  GetPrivateProfileString(section, key, "", text, sizeof text, file);
  int value = 0;
  return parseIniNumber(text, &value) ? value : defaultValue;
}
