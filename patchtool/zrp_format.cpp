/*
 * Converts between the stored bytes of a difference file and the values used in memory: entry
 * headers, time texts and operation codes. The header builder and parser share one layout, and the
 * operation encoder and decoder share one placement of the length bits, so a change to one side
 * needs the matching change in the other. No state is kept between calls.
 */
#include "zrp_format.h"

#include <cstdio>
#include <cstring>

#include "zrp_crc.h"

namespace {

void putWord(std::vector<BYTE>& out, size_t at, WORD v) {
  out[at] = BYTE(v);
  out[at + 1] = BYTE(v >> 8);
}

WORD getWord(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

}  // namespace

std::vector<BYTE> ZrpBuildHeader(ZrpHeaderInfo& info) {
  const size_t s = info.sourceName.size() + 1;
  const size_t d = info.destName.empty() ? 0 : info.destName.size() + 1;
  const size_t length = sizeof(ZrpEntryHeader) + s + 2 + d;
  // The caller's own header is completed here: magic, lengths and CRC are in info afterwards,
  // while the other fields must be set before the call.
  ZrpEntryHeader& h = info.fixed;
  std::memcpy(h.magic, kZrpMagic, sizeof h.magic);
  h.headerLength = DWORD(length);
  h.sourceNameLength = WORD(s);

  std::vector<BYTE> out(length, 0);
  std::memcpy(out.data(), &h, sizeof h);
  size_t at = sizeof h;
  std::memcpy(&out[at], info.sourceName.data(), s - 1);
  at += s;
  // The length word is stored even when there is no destination name; its 0 tells the parser to
  // stop there.
  putWord(out, at, WORD(d));
  at += 2;
  if (d) std::memcpy(&out[at], info.destName.data(), d - 1);

  // The CRC covers everything after its own four bytes, so it has to come after the names and
  // lengths are in place.
  h.headerCrc = ZrpCrc(out.data() + 4, length - 4);
  std::memcpy(out.data(), &h.headerCrc, 4);
  return out;
}

ZrpHeaderStatus ZrpParseHeader(const BYTE* data, size_t available, ZrpHeaderInfo& info) {
  if (available < sizeof(ZrpEntryHeader)) return ZrpHeaderStatus::truncated;
  ZrpEntryHeader& h = info.fixed;
  std::memcpy(&h, data, sizeof h);
  if (h.headerLength < kZrpMinHeaderLength) return ZrpHeaderStatus::badLength;
  if (h.headerLength > available) return ZrpHeaderStatus::truncated;
  // From here length lies between kZrpMinHeaderLength and available, which keeps the CRC's range
  // inside the data and length - 4 from wrapping.
  const size_t length = h.headerLength;
  if (ZrpCrc(data + 4, length - 4) != h.headerCrc) return ZrpHeaderStatus::badCrc;

  // Names: each length counts its NUL and must lie inside the header.
  size_t at = sizeof h;
  const size_t s = h.sourceNameLength;
  // The extra 2 reserves the destination length word, so the getWord below stays inside the
  // header.
  if (s < 1 || at + s + 2 > length || data[at + s - 1] != 0) return ZrpHeaderStatus::badNames;
  info.sourceName.assign(reinterpret_cast<const char*>(data + at));
  at += s;
  const size_t d = getWord(data + at);
  at += 2;
  info.destName.clear();
  if (d) {
    if (at + d > length || data[at + d - 1] != 0) return ZrpHeaderStatus::badNames;
    info.destName.assign(reinterpret_cast<const char*>(data + at));
  }
  return ZrpHeaderStatus::ok;
}

std::optional<size_t> ZrpFindEntry(const BYTE* data, size_t size, size_t from) {
  for (int tries = 0; tries < kZrpSearchTries; ++tries) {
    const size_t at = from + size_t(tries) * kZrpSearchStep;
    // Testing at > size first keeps size - at from wrapping.
    if (at > size || size - at < kZrpProbeSize) return std::nullopt;
    if (std::memcmp(data + at + offsetof(ZrpEntryHeader, magic), kZrpMagic, 4) == 0) return at;
  }
  return std::nullopt;
}

void ZrpFormatTime(const SYSTEMTIME& t, char (&text)[kZrpTimeTextSize]) {
  char full[64];
  std::snprintf(full, sizeof full, "%04d/%02d/%02d %02d:%02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  std::memset(text, 0, sizeof text);
  std::memcpy(text, full, strnlen(full, sizeof text - 1));
}

namespace {

// A decimal number at `at` of the field, stopping at the first non-digit
// or the field's end; saturates instead of overflowing.
WORD numberAt(const char (&text)[kZrpTimeTextSize], size_t at) {
  unsigned v = 0;
  for (; at < kZrpTimeTextSize && text[at] >= '0' && text[at] <= '9'; ++at) {
    v = v * 10 + unsigned(text[at] - '0');
    if (v > 0xFFFF) return 0xFFFF;
  }
  return WORD(v);
}

}  // namespace

SYSTEMTIME ZrpParseTime(const char (&text)[kZrpTimeTextSize]) {
  SYSTEMTIME t{};
  t.wYear = numberAt(text, 0);
  t.wMonth = numberAt(text, 5);
  t.wDay = numberAt(text, 8);
  t.wHour = numberAt(text, 11);
  t.wMinute = numberAt(text, 14);
  t.wSecond = numberAt(text, 17);
  t.wMilliseconds = numberAt(text, 20);
  return t;
}

std::string ZrpTimeText(const char (&text)[kZrpTimeTextSize]) {
  return std::string(text, strnlen(text, kZrpTimeTextSize));
}

size_t ZrpEncodeOp(ZrpOp op, uint32_t n, BYTE out[5]) {
  const BYTE kind = BYTE(0x80 | op);
  if (n >= 1 && n <= 15) {
    out[0] = BYTE(kind | (n - 1) << 2);
    return 1;
  }
  // A length of 0 also takes this form, since the one-byte form stores n - 1. For a copy of 1000
  // (0x3E8) the low seven bits give 0x68 and bits 7, 8 and 9 set 0x10, 0x20 and 0x08, so the bytes
  // are F8 68.
  if (n <= 2047) {
    out[0] = BYTE(kind | 0x40 | ((n >> 7) & 1) << 4 | ((n >> 8) & 1) << 5 | ((n >> 9) & 1) << 3 |
                  ((n >> 10) & 1) << 2);
    out[1] = BYTE(n & 0x7F);
    return 2;
  }
  out[0] = BYTE(kind | 0x40 | ((n >> 7) & 1) << 4 | ((n >> 15) & 1) << 5);
  // The top bit set here tells the decoder that a third byte follows; a copy of 40000 (0x9C40)
  // gives E0 C0 1C.
  out[1] = BYTE(0x80 | (n & 0x7F));
  if (n <= 0xFFFF) {
    out[2] = BYTE((n >> 8) & 0x7F);
    return 3;
  }
  out[2] = BYTE(0x80 | ((n >> 8) & 0x7F));
  out[3] = BYTE(n >> 16);
  out[4] = BYTE(n >> 24);
  return 5;
}

size_t ZrpDecodeOp(const BYTE* p, size_t available, ZrpOp& op, uint32_t& n) {
  if (available < 1) return 0;
  const BYTE b0 = p[0];
  op = ZrpOp(b0 & 3);
  if (!(b0 & 0x40)) {
    n = ((b0 >> 2) & 0x0F) + 1u;
    return 1;
  }
  if (available < 2) return 0;
  const BYTE b1 = p[1];
  if (!(b1 & 0x80)) {
    n = (b1 & 0x7Fu) | ((b0 >> 4) & 1u) << 7 | ((b0 >> 5) & 1u) << 8 | ((b0 >> 3) & 1u) << 9 |
        ((b0 >> 2) & 1u) << 10;
    return 2;
  }
  if (available < 3) return 0;
  const BYTE b2 = p[2];
  const uint32_t low = (b1 & 0x7Fu) | ((b0 >> 4) & 1u) << 7;
  const uint32_t high = (b2 & 0x7Fu) | ((b0 >> 5) & 1u) << 7;
  n = low | high << 8;
  if (!(b2 & 0x80)) return 3;
  // op and n are already written when 0 is returned here.
  if (available < 5) return 0;
  n |= uint32_t(p[3]) << 16 | uint32_t(p[4]) << 24;
  return 5;
}
