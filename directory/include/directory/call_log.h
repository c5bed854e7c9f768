// Telephone charges and the two logs: the call log (one line per finished
// connection with its start, duration and charge) and the transfer log
// (one line per transferred file), both appended a line at a time.  The
// charge tables are read once at start-up from QOR.TEL in the home folder.
#pragma once

#include <cstdint>
#include <ctime>

#include "records/net_entry.h"
#include "shell/text_functions.h"  // formatThousands
#include "win.h"

inline constexpr int kChargeTableMax = 16;
inline constexpr int kChargeNameBytes = 16;

// One charge table: a normal rate and two reduced hour bands (night and
// late night), each seconds per unit and fee per unit; a band is off when
// any of its four values is -1.
struct ChargeTable {
  char Name[kChargeNameBytes];
  int32_t NightStart, NightEnd, MidNightStart, MidNightEnd;
  int32_t NormalSec, NormalFee;
  int32_t NightSec, NightFee;
  int32_t MidNightSec, MidNightFee;
};

extern ChargeTable chargeTables[kChargeTableMax];
// The tables loaded (0 to kChargeTableMax).
extern int chargeTableCount;

// Reads the tables from the home folder's charge file
// (Settings.FileName.AccessTable); a missing file gives one default table.
void loadChargeTables();
// The same from a given file.
void loadChargeTablesFrom(LPCSTR path);

// The charge of a call from start to end (seconds since 1970, local
// clock) by the table the settings' TelMoney names; 0 when it names none.
int32_t computeCallCharge(const NetEntry* entry, const PortSettings* settings, int32_t end,
                          int32_t start);
// The same by a given table.
int32_t chargeByTable(const ChargeTable& table, time_t start, time_t end);

// Seconds of the call sh:sm:ss to eh:em:es (clock times, the end before
// the start when the call passes midnight) inside the band of hours bs to
// be inclusive; adds the band's units (rounded up) times fee to the
// accumulator.  A band that is off gives 0.
int32_t chargeTimeBand(int sh, int sm, int ss, int eh, int em, int es, int bs, int be,
                       int32_t secondsPerUnit, int32_t fee, int32_t* accumulator);

// The lines as the logs hold them, CR LF included (CP932).  `size` bytes
// of output, cut at a whole character.
void formatAccessLogLine(LPSTR output, int size, const NetEntry* entry, time_t start, time_t end,
                         int32_t charge);
void formatTransferLogLine(LPSTR output, int size, const NetEntry* entry, LPCSTR fileName,
                           time_t start, time_t end, int64_t bytes, int receiving, int protocol);

// Appends the call-log line of a session going offline (session index - 1),
// when the call log is on, the session's entry has a number and a charge
// table and is no network entry.  A line that cannot be written is
// reported as the program reports a failed write.
void writeAccessLog(int index);
void writeAccessLogAt(int index, time_t now);
// Appends the transfer-log line of a finished file (session index - 1),
// when the transfer log is on and the transfer took a second or more.
void writeTransferLog(int index, LPCSTR fileName, int32_t start, int32_t bytes, int receiving,
                      int protocol);
void writeTransferLogAt(int index, LPCSTR fileName, int32_t start, int32_t bytes, int receiving,
                        int protocol, time_t now);
