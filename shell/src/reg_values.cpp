/*
 * Typed access to registry values, together with the boolean words that the registry and INI forms
 * share. The readers of numbers, strings and booleans leave the caller's variable untouched when
 * the query fails, so a default put there beforehand survives. Both kinds of boolean text end in
 * boolFromWord, which takes the function that loads the words as a parameter.
 */
#include <cstring>
#include <string>

#include "shell/reg_values.h"
#include "shell/resource.h"
#include "shell/text_functions.h"

namespace {

constexpr DWORD kBoolTextBytes = 128;
constexpr int kWordBytes = 40;

// The boolean of a word: 1, 0, or -1 when it is none of the four words and
// does not begin with "0" or "1".
int boolFromWord(LPCSTR text, int (*load)(UINT, LPSTR, int)) {
  static constexpr struct {
    UINT id;
    int value;
  } kWords[] = {{IDS_TRUE, 1}, {IDS_FALSE, 0}, {IDS_YES, 1}, {IDS_NO, 0}};
  for (const auto& word : kWords) {
    char buffer[kWordBytes];
    load(word.id, buffer, sizeof buffer);
    // The comparison ignores case. A word that loads as empty is skipped, or it would match an
    // empty text.
    if (buffer[0] != '\0' && lstrcmpi(text, buffer) == 0) return word.value;
  }
  // Only the first character counts: "10" gives 1 and "0x1" gives 0.
  if (text[0] == '0') return 0;
  if (text[0] == '1') return 1;
  return -1;
}

LONG writeWord(HKEY key, LPCSTR name, UINT id) {
  char word[kWordBytes];
  loadText(id, word, sizeof word);
  return regWriteString(key, name, word);
}

}  // namespace

int regReadDword(HKEY key, LPCSTR name, int* target) {
  BYTE bytes[4];
  // Starting from the current value matters when the stored one is shorter than four bytes: a
  // single byte 5 read over 0x1200 gives 0x1205. A longer one fails the query and changes nothing.
  std::memcpy(bytes, target, sizeof bytes);
  DWORD size = sizeof bytes;
  if (RegQueryValueEx(key, name, nullptr, nullptr, bytes, &size) != ERROR_SUCCESS) return 0;
  std::memcpy(target, bytes, sizeof bytes);
  return 1;
}

int regReadByte(HKEY key, LPCSTR name, BYTE* target) {
  // Four bytes make room for a DWORD, of which the first byte is kept: 0x0102 gives 2.
  BYTE bytes[4] = {*target, 0, 0, 0};
  DWORD size = sizeof bytes;
  if (RegQueryValueEx(key, name, nullptr, nullptr, bytes, &size) != ERROR_SUCCESS) return 0;
  *target = bytes[0];
  return 1;
}

int regReadValue(HKEY key, LPCSTR name, void* buffer, DWORD size) {
  return RegQueryValueEx(key, name, nullptr, nullptr, static_cast<LPBYTE>(buffer), &size) ==
                 ERROR_SUCCESS
             ? 1
             : 0;
}

int regReadString(HKEY key, LPCSTR name, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  DWORD length = 0;
  // With no buffer the query only reports the length.
  if (RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &length) != ERROR_SUCCESS) return 0;
  // Registry text may be stored without a terminator; the extra byte leaves room to add one.
  std::string value(length + 1, '\0');
  DWORD got = length;
  // Fails if the value has grown since the first query; the caller's buffer is then still
  // unchanged.
  if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(value.data()), &got) !=
      ERROR_SUCCESS) {
    return 0;
  }
  value[got] = '\0';
  copyBounded(buffer, value.c_str(), size);
  return 1;
}

void regReadBool(HKEY key, LPCSTR name, int* target) {
  // Zeroed and one byte longer than the size passed on, so the text ends even when the stored data
  // has no terminator.
  char text[kBoolTextBytes + 1] = {};
  if (!regReadValue(key, name, text, kBoolTextBytes)) return;
  int value = boolFromWord(text, loadOwnText);
  // An unknown word gives -1 and leaves the target alone.
  if (value >= 0) *target = value;
}

LONG regWriteDword(HKEY key, LPCSTR name, int value) {
  DWORD stored = static_cast<DWORD>(value);
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored),
                       sizeof stored);
}

LONG regWriteString(HKEY key, LPCSTR name, LPCSTR text) {
  // The size includes the terminator, as REG_SZ expects: "telnet" is stored as 7 bytes.
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
}

LONG regWriteBool(HKEY key, LPCSTR name, int flag) {
  return writeWord(key, name, flag ? IDS_YES : IDS_NO);
}

LONG regWriteTrueFalse(HKEY key, LPCSTR name, int flag) {
  return writeWord(key, name, flag ? IDS_TRUE : IDS_FALSE);
}

int iniReadBool(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
  char text[kBoolTextBytes];
  // The empty default makes a missing key look like an empty value, and both lead to defaultValue.
  GetPrivateProfileString(section, key, "", text, sizeof text, file);
  return iniBoolFromText(text, defaultValue);
}

int iniBoolFromText(LPCSTR text, int defaultValue) {
  if (text == nullptr || text[0] == '\0') return defaultValue;
  int value = boolFromWord(text, loadText);
  return value >= 0 ? value : defaultValue;
}
