// Quick-VAN on the wire: command packets, data blocks and control packets,
// and the fields of the file header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quickvan {

constexpr uint8_t SOH = 0x01;
constexpr uint8_t STX = 0x02;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t CAN = 0x18;

constexpr size_t kBlockSize = 128;
constexpr size_t kCommandText = 129;  // command digit and its text
constexpr size_t kCommandPacket = 2 + kCommandText + 1;
constexpr size_t kBlockPacket = 3 + kBlockSize + 1;
constexpr size_t kControlTextMax = 128;  // text and check between sequence byte and CR
constexpr int kMaxWindow = 30;
constexpr uint8_t kPlainSequence = 0x80;  // 'P', 'R' and 'S'

// Command digits.
constexpr uint8_t kParameters = '0';
constexpr uint8_t kFileHeader = '1';
constexpr uint8_t kEndOfFile = '2';

uint8_t sum8(const uint8_t* data, size_t length);

// A command packet of kCommandPacket bytes around text (at most
// kCommandText bytes, the rest zero).
void buildCommand(uint8_t* packet, const uint8_t* text, size_t length);
// True when the packet's check fits.
bool commandCheckFits(const uint8_t* packet);

// A data block of kBlockPacket bytes; data is kBlockSize bytes.
void buildBlock(uint8_t* packet, int32_t number, const uint8_t* data);

// A control packet: STX, type, sequence, text, check, CR.  Returns its
// length (at most 4 + kControlTextMax); text is cut to fit.
size_t buildControl(uint8_t* packet, uint8_t type, uint8_t sequence, const char* text);
uint8_t controlCheck(uint8_t type, uint8_t sequence, const uint8_t* text, size_t length);

// Whether a received sequence byte fits its type: 'A', 'N' and 'T' carry a
// block number with bit 7 set (cleared here), 'P', 'R' and 'S' exactly 0x80.
bool sequenceFits(uint8_t type, uint8_t* sequence);

// The sequence byte of a control packet of this type.
uint8_t controlSequence(uint8_t type, int32_t blockNumber);

// The file header's text: '1', '0', '1', name, NUL, size, NUL, time, NUL.
// Returns its length, or 0 when the name does not fit the command text.
size_t buildHeaderText(uint8_t* text, const char* name, uint32_t size, int32_t localTime);

// Reads the header text: the name (NUL-terminated into name, at most
// nameSize - 1 characters), the size (saturating) and the time (0 when none
// is given).  complete tells whether the text holds a name ended by its
// NUL and the size's digits after it: without them the file's length is
// unknown.
struct HeaderFields {
  bool complete = false;
  uint32_t size = 0;
  int32_t time = 0;
};
HeaderFields parseHeaderText(const uint8_t* text, size_t length, char* name, size_t nameSize);

// "YYYYMMDDhhmmss" of a time as local time; the digits back to a time.
void formatLocalTime(char* out, int32_t time);
int32_t parseLocalTime(const char* digits);

// Decimal digits at the start of text, saturating; non-digits end them.
uint32_t parseDecimal(const char* text);

}  // namespace quickvan
