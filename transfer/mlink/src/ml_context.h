// The MLink plug-in's transfer context, the header line and the two runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostlink.h"

namespace mlink {

constexpr int kLineMax = 1024;  // header characters before the CR; also the data piece
// The file is read, and received data collected before it is written, in
// pieces of this many bytes: few large file operations, while the line
// still carries pieces of up to kLineMax.
constexpr int kFilePiece = 32768;
constexpr int kHeaderAttempts = 10;
constexpr int kCancels = 8;
constexpr int kBackspaces = 8;

constexpr BYTE kAsk = 'M';      // the receiver asks for a header, then for the data
constexpr BYTE kEnd = 'E';      // the receiver has the whole file, or the batch's end
constexpr BYTE kAbandon = 'A';  // the receiver gives up
constexpr BYTE kCr = 0x0D;

// The records are packed; each starts on an 8-byte boundary here so that
// their fields are aligned for the host that reads them.
struct MLinkContext {
  TransferContextHead head;
  char line[kLineMax + 1];  // the header line
  alignas(8) HostRecvBuffer recv;
  alignas(8) TransferStatus status;
  alignas(8) DataNotice notice;
  alignas(8) PluginInfo info;
  BYTE data[kFilePiece];  // file data read ahead of sending, or received and not yet written
};

// The fields of a header line.  Fields missing from the line read 0.
struct Header {
  char* name = nullptr;  // into the line, cut at the first blank
  // A name, a blank and the size's digits: what the file's length is
  // known from.  The date and time after them may be missing.
  bool complete = false;
  uint32_t size = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Splits a received line of length characters (without its CR) in place:
// the blank after the name becomes a NUL and line[length] is set to NUL.
// Nothing beyond the line is read.
Header parseHeader(char* line, int length);
// The header's time as seconds since 1970 from local time (the C library
// decides on daylight saving), 0 when it has no valid time.
int32_t headerTime(const Header& header);
// The line for a file (blanks in the name sent as '_', the time as local
// time), CR included, into out of kLineMax + 1 bytes; its length.
int formatHeader(const char* name, uint32_t size, int32_t fileTime, char* out);

int32_t upload(MLinkContext& context);
int32_t download(MLinkContext& context);

}  // namespace mlink
