// The connection directory's file (QOR.NET by default): an INI file with
// one section per entry, named by the entry's id in decimal.  Keys are read
// and written through the private-profile functions, which keep every other
// section, key and line in place; the scanner that fills the directory
// window's list reads the file line by line.
//
// Every operation that takes a path takes null for the program's file
// (makeNetFilePath).  All of them run on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "icons/icon_files.h"  // EntryIcon
#include "records/net_entry.h"
#include "shell/home.h"  // makeNetFilePath
#include "shell/port_settings.h"
#include "win.h"

// The directory window lists at most this many entries.
inline constexpr int kNetListMax = 211;
// newEntryId looks for a free id below this and gives this when none is.
inline constexpr int32_t kNetIdLimit = 6000000;
// Room for the file's path: the data folder and the file name.
inline constexpr int kNetPathBytes = 520;

// One row of the directory list, as the scanner reads it.
struct NetListItem {
  int32_t Port;
  int32_t id;
  char Name[kNetNameBytes];
  char TelNo[kNetTelNoBytes];
  int32_t LastAccess;
  char Icon[kNetIconBytes];
  EntryIcon icon;  // filled by the list, not by the scanner
  int32_t StartHour;
  int32_t EndHour;
};

// Fills the whole record from the entry's section (connected and
// prevAccess untouched): absent keys take their defaults, line settings
// and string box those of the entry's port.  A Port above the serial ports
// reads as the network choice, a negative one as 0 (the default port).
// Returns 1.
int readNetEntry(int32_t id, NetEntry* entry, LPCSTR path = nullptr);

// Writes the entry's keys into its section in their order (the password
// scrambled); the line settings only as flagged in the mask (null: all of
// them); never the string box.  The file's folder is made when missing.
// 1 when the file took the write; else 0 with the last error set.
int writeNetEntry(const NetEntry* entry, const ChangeMask* mask, LPCSTR path = nullptr);

// Whether an entry with this hour window is offered at hour h (0-23):
// always when either hour is negative or both are equal; else from the
// start hour to the end hour inclusive, wrapping past midnight.
bool isInHourWindow(int startHour, int endHour, int hour);

// The fast scanner: hands the sink each entry offered at `hour`, in file
// order, at most kNetListMax of them (the scan stops at the next one).  A
// file that cannot be opened gives nothing.  Returns the items produced.
using NetItemSink = std::function<void(const NetListItem&)>;
int scanNetFile(LPCSTR path, int hour, const NetItemSink& sink);

// The id for a new or copied entry: the smallest id from 0 up that neither
// an item of the list nor any section of the file has; kNetIdLimit when
// none below it is free.
int32_t newEntryId(const NetListItem* items, int count, LPCSTR path = nullptr);

// Stamps LastAccess = now into the entry's section when the section
// exists (a deleted entry is not made again), then tells an open
// directory window to redraw the entry's row; the window's answer, else 0.
LRESULT recordLastAccess(int32_t id, LPCSTR path = nullptr);
LRESULT recordLastAccessAt(int32_t id, int32_t now, LPCSTR path = nullptr);

// A copy of the entry `from` as the entry `to`: every key its section
// stores, its own line settings and string box among them, and no last
// access.  1 when the file took the write; else 0 with the last error set.
int copyNetSection(int32_t from, int32_t to, LPCSTR path = nullptr);

// Removes the entry's section.  1 when the file took the change.
int deleteNetSection(int32_t id, LPCSTR path = nullptr);
