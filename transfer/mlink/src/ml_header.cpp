// The header line: the name, the size and the file's local date and time.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ml_context.h"

namespace mlink {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number at pos (digits only, any length, wrapping like an
// unsigned counter); pos ends after the digits.
uint32_t number(const char* line, int length, int& pos) {
  uint32_t value = 0;
  while (pos < length && isDigit(line[pos]))
    value = value * 10 + static_cast<uint32_t>(line[pos++] - '0');
  return value;
}

int field(const char* line, int length, int& pos) {
  const uint32_t value = number(line, length, pos);
  if (pos < length) ++pos;  // the separator after it
  return value > 100000 ? 100000 : static_cast<int>(value);
}

}  // namespace

Header parseHeader(char* line, int length) {
  Header header;
  line[length] = 0;
  header.name = line;
  int pos = 0;
  while (pos < length && line[pos] != ' ') ++pos;
  if (pos >= length) return header;  // no blank: no fields
  line[pos++] = 0;
  while (pos < length && line[pos] == ' ') ++pos;
  header.complete = header.name[0] != 0 && pos < length && isDigit(line[pos]);
  header.size = number(line, length, pos);
  if (pos < length) ++pos;
  header.year = field(line, length, pos);
  header.month = field(line, length, pos);
  header.day = field(line, length, pos);
  header.hour = field(line, length, pos);
  header.minute = field(line, length, pos);
  header.second = field(line, length, pos);
  return header;
}

int32_t headerTime(const Header& header) {
  if (header.year < 1970 || header.year > 2100 || header.month < 1 || header.month > 12 ||
      header.day < 1 || header.day > 31) {
    return 0;
  }
  std::tm local{};
  local.tm_year = header.year - 1900;
  local.tm_mon = header.month - 1;
  local.tm_mday = header.day;
  local.tm_hour = header.hour;
  local.tm_min = header.minute;
  local.tm_sec = header.second;
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds <= 0 || seconds > INT32_MAX) return 0;
  return static_cast<int32_t>(seconds);
}

int formatHeader(const char* name, uint32_t size, int32_t fileTime, char* out) {
  char shown[sizeof(TransferStatus::displayName)];
  lstrcpyn(shown, name, sizeof shown);
  for (char* c = shown; *c; ++c) {
    if (*c == ' ') *c = '_';  // the other side's name ends at a blank
  }
  std::tm local{};
  const std::time_t seconds = fileTime;
  if (!localtime_r(&seconds, &local)) local = std::tm{};
  const int n = std::snprintf(out, kLineMax + 1, "%s %ld %d/%d/%d %d:%d:%d\r", shown,
                              static_cast<long>(size), local.tm_year + 1900, local.tm_mon + 1,
                              local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return n < 0 ? 0 : (n > kLineMax ? kLineMax : n);
}

}  // namespace mlink
