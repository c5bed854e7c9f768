// Quick-VAN packets and header fields.
#include "qv_wire.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace quickvan {

uint8_t sum8(const uint8_t* data, size_t length) {
  unsigned sum = 0;
  for (size_t i = 0; i < length; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

// The packet has one fixed size whatever the text: a longer text is cut and a shorter one is
// padded with zeros, because the receiver reads kCommandText bytes without being told a length.
void buildCommand(uint8_t* packet, const uint8_t* text, size_t length) {
  if (length > kCommandText) length = kCommandText;
  std::memset(packet, 0, kCommandPacket);
  packet[0] = SOH;
  packet[1] = 0x00;
  std::memcpy(packet + 2, text, length);
  packet[kCommandPacket - 1] = sum8(packet, kCommandPacket - 1);
}

bool commandCheckFits(const uint8_t* packet) {
  return sum8(packet, kCommandPacket - 1) == packet[kCommandPacket - 1];
}

void buildBlock(uint8_t* packet, int32_t number, const uint8_t* data) {
  packet[0] = SOH;
  // The number wraps at 256: block 257 is sent as 0x01 with complement 0xFE.
  packet[1] = static_cast<uint8_t>(number);
  packet[2] = static_cast<uint8_t>(number ^ 0xFF);
  std::memcpy(packet + 3, data, kBlockSize);
  // Unlike a command's check, this one covers the data alone; the number is guarded by its
  // complement.
  packet[kBlockPacket - 1] = sum8(data, kBlockSize);
}

uint8_t controlCheck(uint8_t type, uint8_t sequence, const uint8_t* text, size_t length) {
  const unsigned sum = STX + type + sequence + sum8(text, length);
  // The high bit keeps the check from looking like the CR that ends the packet. An empty 'A' for
  // block 74 sums to 0x02 + 0x41 + 0xCA = 0x10D, whose low byte would be CR; it is sent as 0x8D.
  return static_cast<uint8_t>(sum | 0x80);
}

size_t buildControl(uint8_t* packet, uint8_t type, uint8_t sequence, const char* text) {
  size_t length = std::strlen(text);
  // The cut holds the packet to 4 + kControlTextMax bytes, the size of the buffer in sendControl.
  if (length > kControlTextMax - 1) length = kControlTextMax - 1;
  packet[0] = STX;
  packet[1] = type;
  packet[2] = sequence;
  std::memcpy(packet + 3, text, length);
  packet[3 + length] = controlCheck(type, sequence, packet + 3, length);
  packet[4 + length] = CR;
  return 5 + length;
}

// The sequence is changed in place, so a second call on the same A, N or T value fails: its high
// bit is gone.
bool sequenceFits(uint8_t type, uint8_t* sequence) {
  if (type == 'A' || type == 'N' || type == 'T') {
    if (!(*sequence & 0x80)) return false;
    *sequence &= 0x7F;
    return true;
  }
  return *sequence == kPlainSequence;
}

uint8_t controlSequence(uint8_t type, int32_t blockNumber) {
  if (type == 'P' || type == 'R' || type == 'S') return kPlainSequence;
  // Seven bits of the number survive: block 137 goes out as 0x89 and is read as 9. With 128 blocks
  // acknowledged, the sender gets (9 - 1 - 128) & 0x7F = 8 newly taken.
  return static_cast<uint8_t>(blockNumber | 0x80);
}

void formatLocalTime(char* out, int32_t time) {
  const time_t seconds = time;
  struct tm local {};
  localtime_r(&seconds, &local);
  char digits[64];
  // Reducing the year to four digits keeps the result at 14 characters, so out needs 15 bytes with
  // its NUL.
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", (local.tm_year + 1900) % 10000,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::memcpy(out, digits, 14);
  out[14] = '\0';
}

size_t buildHeaderText(uint8_t* text, const char* name, uint32_t size, int32_t localTime) {
  char sizeText[16];
  std::snprintf(sizeText, sizeof sizeText, "%lu", static_cast<unsigned long>(size));
  char timeText[16];
  formatLocalTime(timeText, localTime);
  const size_t nameLength = std::strlen(name);
  const size_t sizeLength = std::strlen(sizeText);
  const size_t timeLength = std::strlen(timeText);
  // Each field is counted with its NUL: an 8-character name and a 4-digit size give 3 + 9 + 5 + 15
  // = 32. Zero is returned when the total does not fit, which upload takes as a refusal.
  const size_t total = 3 + nameLength + 1 + sizeLength + 1 + timeLength + 1;
  if (total > kCommandText) return 0;
  // The zeros written here are the separators; the steps of length + 1 below just pass over them.
  std::memset(text, 0, kCommandText);
  size_t at = 0;
  text[at++] = kFileHeader;
  text[at++] = '0';
  text[at++] = '1';
  std::memcpy(text + at, name, nameLength);
  at += nameLength + 1;
  std::memcpy(text + at, sizeText, sizeLength);
  at += sizeLength + 1;
  std::memcpy(text + at, timeText, timeLength);
  at += timeLength + 1;
  return at;
}

uint32_t parseDecimal(const char* text) {
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const uint32_t digit = static_cast<uint32_t>(*text - '0');
    // Tested before multiplying, so the value sticks at the maximum instead of wrapping: 429496729
    // may take a 5 but not a 6.
    if (value > (0xFFFFFFFFu - digit) / 10) return 0xFFFFFFFFu;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

// n digits from the text; digits past its end count as 0, so do
// characters that are not digits.
int takeDigits(const char*& text, int n) {
  int value = 0;
  for (int i = 0; i < n; ++i) {
    int digit = 0;
    if (*text != '\0') {
      if (*text >= '0' && *text <= '9') digit = *text - '0';
      ++text;
    }
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

int32_t parseLocalTime(const char* digits) {
  if (*digits == '\0') return 0;
  // Starting from the current time means that a text with only a date keeps today's hour, minute
  // and second.
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  local.tm_year = takeDigits(digits, 4) - 1900;
  local.tm_mon = takeDigits(digits, 2) - 1;
  local.tm_mday = takeDigits(digits, 2);
  if (*digits != '\0') {
    local.tm_hour = takeDigits(digits, 2);
    local.tm_min = takeDigits(digits, 2);
    local.tm_sec = takeDigits(digits, 2);
  }
  // The library must work out daylight saving for the parsed date; the value left from now may
  // belong to another season.
  local.tm_isdst = -1;
  const time_t result = mktime(&local);
  if (result == static_cast<time_t>(-1) || result <= 0 || result > 0x7FFFFFFF) return 0;
  return static_cast<int32_t>(result);
}

HeaderFields parseHeaderText(const uint8_t* text, size_t length, char* name, size_t nameSize) {
  // A private copy with a NUL after the last byte, so every field ends.
  char copy[kCommandText + 1];
  if (length > kCommandText) length = kCommandText;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  size_t at = length >= 3 ? 3 : length;
  const char* nameText = copy + at;
  std::snprintf(name, nameSize, "%s", nameText);
  // The step uses the name's length in the copy, not in the output, so the size is still found
  // when the name was cut to nameSize.
  at += std::strlen(nameText);
  HeaderFields fields;
  // Here at is still on the NUL after the name: for A.TXT it is 8, and copy[9] must be a digit. An
  // empty name leaves at on 3 and is incomplete.
  fields.complete = at > 3 && at + 1 < length && copy[at + 1] >= '0' && copy[at + 1] <= '9';
  // At the end of the text the pointer stays on the copy's last NUL, so missing fields parse as 0.
  if (at < length) ++at;
  fields.size = parseDecimal(copy + at);
  at += std::strlen(copy + at);
  if (at < length) ++at;
  fields.time = parseLocalTime(copy + at);
  return fields;
}

}  // namespace quickvan
