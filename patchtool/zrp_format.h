// Difference files: a sequence of entries, each an entry header followed at
// once by the entry's patch data (a stream of operations that turns the
// source file into the destination file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "difference files are little-endian");

inline constexpr BYTE kZrpOsMsDos = 0;
inline constexpr BYTE kZrpOsWindows = 1;
inline constexpr BYTE kZrpOsWin32 = 2;
inline constexpr BYTE kZrpOsOs2 = 3;
inline constexpr WORD kZrpFlagMilliseconds = 0x0001;
inline constexpr WORD kZrpWriterVersion = 0x116;  // 1.16
inline constexpr char kZrpMagic[4] = {'Z', 'R', 'P', '\0'};
inline constexpr size_t kZrpTimeTextSize = 26;

// Bytes compared per similarity test and covered by one modify window.
inline constexpr size_t kZrpBlock = 15;

#pragma pack(push, 1)
// The fixed part of an entry header; the source name follows, then the
// destination name's length and the destination name.
struct ZrpEntryHeader {
  DWORD headerCrc;  // over bytes 4 to the end of the whole header
  BYTE osType;
  BYTE constantOne;
  WORD flags;
  WORD writerVersion;
  char magic[4];
  DWORD headerLength;
  char sourceTime[kZrpTimeTextSize];
  DWORD sourceCrc;
  DWORD sourceSize;
  char destTime[kZrpTimeTextSize];
  DWORD destCrc;
  DWORD destSize;
  DWORD patchCrc;
  DWORD patchLength;
  WORD sourceNameLength;  // including the NUL
};
#pragma pack(pop)
static_assert(sizeof(ZrpEntryHeader) == 96);
static_assert(offsetof(ZrpEntryHeader, magic) == 10);
static_assert(offsetof(ZrpEntryHeader, headerLength) == 14);
static_assert(offsetof(ZrpEntryHeader, sourceCrc) == 44);
static_assert(offsetof(ZrpEntryHeader, destTime) == 52);
static_assert(offsetof(ZrpEntryHeader, patchLength) == 90);

// Bytes read to recognise an entry header by its magic.
inline constexpr size_t kZrpProbeSize = 18;
// The smallest header: a one-character source name and no destination name.
inline constexpr size_t kZrpMinHeaderLength = sizeof(ZrpEntryHeader) + 2 + 2;
// The search for an entry steps this far, this many times.
inline constexpr size_t kZrpSearchStep = 128;
inline constexpr int kZrpSearchTries = 128;

// A header in memory.  Names are CP932, without directory; destName is
// empty when the destination has the source's name.
struct ZrpHeaderInfo {
  ZrpEntryHeader fixed{};
  std::string sourceName;
  std::string destName;
};

// The whole header as it is stored, its length fields and CRC filled in.
std::vector<BYTE> ZrpBuildHeader(ZrpHeaderInfo& info);

enum class ZrpHeaderStatus { ok, truncated, badLength, badCrc, badNames };

// Reads the header that starts at `data` (at most `available` bytes to the
// end of the file): every length is checked against the file before use,
// then the CRC, then the names.
ZrpHeaderStatus ZrpParseHeader(const BYTE* data, size_t available, ZrpHeaderInfo& info);

// The start of the next entry header at or after `from`, searched in steps
// of 128 bytes, 128 tries; nothing when none is found.
std::optional<size_t> ZrpFindEntry(const BYTE* data, size_t size, size_t from);

// Time texts: "YYYY/MM/DD hh:mm:ss:ms", NUL-padded to 26 bytes.
void ZrpFormatTime(const SYSTEMTIME& time, char (&text)[kZrpTimeTextSize]);
// Parsed by position: year, month, day, hour, minute, second, milliseconds
// from offsets 0, 5, 8, 11, 14, 17, 20, each a decimal number.
SYSTEMTIME ZrpParseTime(const char (&text)[kZrpTimeTextSize]);
// The text as shown, up to its NUL (never past the field).
std::string ZrpTimeText(const char (&text)[kZrpTimeTextSize]);

// Operation codes of coded operations (bits 0-1 of the first byte).
enum ZrpOp : BYTE { kZrpCopy = 0, kZrpSkip = 1, kZrpInsert = 2, kZrpReplaceOne = 3 };

// Writes the first byte(s) of a coded operation with its length in the
// shortest form: returns the number of bytes written to `out` (1-5).
size_t ZrpEncodeOp(ZrpOp op, uint32_t n, BYTE out[5]);
// Reads a coded operation's length from `data` (at most `available` bytes);
// returns the bytes it takes, or 0 when the form runs past `available`.
size_t ZrpDecodeOp(const BYTE* data, size_t available, ZrpOp& op, uint32_t& n);
