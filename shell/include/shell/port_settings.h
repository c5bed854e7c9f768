// How a session's line settings (records/port_settings.h) are stored: in
// the registry (key Port%d) and in connection-directory INI sections.
#pragma once

#include <cstdint>

#include "records/port_settings.h"
#include "win.h"

inline constexpr int kSessionCount = 9;

// One flag per INI key of the record, in this order; an entry's write
// touches only the flagged keys.
enum PortKey : int {
  PORT_KEY_BAUDRATE,
  PORT_KEY_PARITY,
  PORT_KEY_BYTESIZE,
  PORT_KEY_STOPBITS,
  PORT_KEY_FLOW,
  PORT_KEY_DOWNLOAD,
  PORT_KEY_UPLOAD,
  PORT_KEY_INITIALIZE,
  PORT_KEY_DBCS,
  PORT_KEY_SISO,
  PORT_KEY_ESCAPE,
  PORT_KEY_TELMONEY,
  PORT_KEY_SENDDELAY,
  PORT_KEY_RECVCR,
  PORT_KEY_RECVLF,
  PORT_KEY_SENDCR,
  PORT_KEY_SENDLF,
  PORT_KEY_LOCALECHO,
  PORT_KEY_BPLUSAUTO,
  PORT_KEY_ZMODEMAUTO,
  PORT_KEY_TELNETPORT,
  PORT_KEY_COUNT
};
typedef uint32_t ChangeMask;
inline constexpr ChangeMask kAllPortKeys = (1u << PORT_KEY_COUNT) - 1;
inline constexpr ChangeMask portKeyFlag(PortKey key) { return 1u << key; }

// Defaults of a port record (string box: captions F1-F15, empty texts).
void setDefaultPortSettings(PortSettings* record);
void setDefaultStringBox(StringBoxSet* set);

// Registry form on an open key.  Reading leaves missing values; the string
// box is read separately.  Writes return 1 when every value was stored.
void regReadPortSettings(HKEY key, PortSettings* record);
void regReadStringBox(HKEY key, StringBoxSet* set);
int regWritePortSettings(HKEY key, const PortSettings* record, ChangeMask mask = kAllPortKeys);
// Partial save of Port%d (index 0-8 for sessions 1-9): the 15 captions and
// texts.  1 when stored, else 0 after an error box.
int regWriteStringBox(int portIndex, const StringBoxSet* set);

// INI form (connection directory sections).  Reading takes every missing
// key from the defaults record (which may be the output record); writing
// rewrites the file once (the section read, changed and written whole).
void iniReadPortSettings(LPCSTR section, PortSettings* record, const PortSettings* defaults,
                         LPCSTR file);
int iniWritePortSettings(LPCSTR section, const PortSettings* record, LPCSTR file,
                         ChangeMask mask = kAllPortKeys);
int iniWriteStringBox(LPCSTR section, const StringBoxSet* set, LPCSTR file);
void iniReadStringBox(LPCSTR section, StringBoxSet* set, const StringBoxSet* defaults, LPCSTR file);

// One INI section held in memory, as the directory file's reader and writer
// take it whole: key names compare without regard to case.
struct IniSectionValues {
  virtual ~IniSectionValues() = default;
  // The value of a key as the private-profile reader gives it, or null
  // when the section has no such key.
  virtual LPCSTR find(LPCSTR key) const = 0;
  // Sets a key: in place when present, else added after the last key.
  virtual void set(LPCSTR key, LPCSTR value) = 0;
};
// The INI forms above on a section in memory, with the same keys, widths
// (texts cut at a whole character) and defaults.
void iniReadPortSettings(const IniSectionValues& values, PortSettings* record,
                         const PortSettings* defaults);
void iniReadStringBox(const IniSectionValues& values, StringBoxSet* set,
                      const StringBoxSet* defaults);
void iniWritePortSettings(IniSectionValues& values, const PortSettings* record,
                          ChangeMask mask = kAllPortKeys);
void iniWriteStringBox(IniSectionValues& values, const StringBoxSet* set);
