// PortSettings: one session's line settings with its string box, as held
// in memory, in the nine session records and in connection-directory
// entries.  Pure data; how it is stored is the shell's (shell/port_settings.h).
#pragma once

#include <cstdint>

inline constexpr int kStringBoxButtons = 15;
inline constexpr int kStringBoxTitleBytes = 10;
inline constexpr int kStringBoxTextBytes = 130;
inline constexpr int kTelnetPortBytes = 32;

// Captions and texts of the 15 string-box buttons; button n (1-15) is
// stored as StringTitle%d and String%d.
struct StringBoxSet {
  char title[kStringBoxButtons][kStringBoxTitleBytes];
  char text[kStringBoxButtons][kStringBoxTextBytes];
};
static_assert(sizeof(StringBoxSet) == 2100);

struct PortSettings {
  int32_t Baudrate;
  uint8_t Parity;
  uint8_t ByteSize;
  uint8_t StopBits;
  int32_t RecvMax;
  int32_t SendMax;
  int32_t XonLimits;
  int32_t XoffLimits;
  int32_t Flow;
  int32_t CDTrue;
  int32_t endER;
  int32_t Download;
  int32_t Upload;
  int32_t Initialize;
  int32_t DBCS;
  int32_t SISO;
  int32_t Escape;
  int32_t TelMoney;
  int32_t SendDelay;
  int32_t RecvCR;
  int32_t RecvLF;
  int32_t SendCR;
  int32_t SendLF;
  int32_t LocalEcho;
  int32_t BplusAuto;
  int32_t ZmodemAuto;
  char telnetPort[kTelnetPortBytes];
  StringBoxSet stringBox;
};
static_assert(sizeof(PortSettings) == 2228, "line settings record layout");
