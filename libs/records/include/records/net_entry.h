// NetEntry: one connection-directory entry in memory (a section of the
// directory file), followed by the entry's own line settings and string
// box.  The nine session records and the entries of a connect request use
// the same record.  Its layout is fixed: packed, little-endian, size
// asserted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/port_settings.h"

inline constexpr int kNetNameBytes = 34;
inline constexpr int kNetTelNoBytes = 192;
inline constexpr int kNetUserIdBytes = 36;
inline constexpr int kNetPasswordBytes = 82;
inline constexpr int kNetTextBytes = 128;  // Macro, Log, AutoLogin, AutoStr1-3
inline constexpr int kNetIconBytes = 16;

#pragma pack(push, 1)
struct NetEntry {
  int32_t connected;  // set by the dialler when this entry of a request has connected
  // 0 the default port, 1 to the serial port count a serial port, the
  // count + 1 the network ports; routing writes the network slot taken.
  int32_t Port;
  int32_t id;         // the section number in the file
  int32_t FixedLine;  // screen lines the session is fixed to, 0 = not fixed
  char Name[kNetNameBytes];
  char TelNo[kNetTelNoBytes];
  char UserID[kNetUserIdBytes];
  char Password[kNetPasswordBytes];  // clear text in memory
  char Macro[kNetTextBytes];
  char Log[kNetTextBytes];
  char AutoLogin[kNetTextBytes];
  char AutoStr1[kNetTextBytes];
  char AutoStr2[kNetTextBytes];
  char AutoStr3[kNetTextBytes];
  char Icon[kNetIconBytes];
  int32_t DialPlus;    // boolean
  int32_t StartHour;   // -1 = none
  int32_t EndHour;     // -1 = none
  int32_t LastAccess;  // seconds since 1970, 0 = never
  int32_t prevAccess;  // LastAccess before the current connection
  int32_t TAPIUsed;    // boolean
  PortSettings portSettings;
};
#pragma pack(pop)

static_assert(offsetof(NetEntry, Port) == 4);
static_assert(offsetof(NetEntry, Name) == 16);
static_assert(offsetof(NetEntry, Password) == 278);
static_assert(offsetof(NetEntry, Icon) == 1128);
static_assert(offsetof(NetEntry, DialPlus) == 1144);
static_assert(offsetof(NetEntry, portSettings) == 1168);
static_assert(sizeof(NetEntry) == 3396, "connection-directory entry layout");
