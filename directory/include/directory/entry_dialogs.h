// The entry dialogs: a new entry prepared for them, the entry dialog (name,
// number, log-in data, scripts, icon, port, hours, retry digit, TAPI) and,
// from its line-settings button, the entry's line-settings dialog, which
// edits the entry's own copy of the line settings and flags in a
// ChangeMask each setting the user changed, so that only those are stored
// with the entry.  Both edit the entry in memory only; the caller writes
// it (the string box alone is written into the entry's section at once by
// the string-box dialog).
#pragma once

#include <cstdint>

#include "directory/net_file.h"
#include "shell/port_settings.h"
#include "win.h"

// A new entry as the directory window prepares it before the dialogs open:
// the defaults readNetEntry gives a section without keys (the default port
// with its line settings and string box, no hours, the retry digit of the
// dial settings), already carrying its id `id`, so that a string box stored
// while the dialogs are open goes into the entry's own section.  The file
// is only read, and only the section of `id` (null path: the program's).
void prepareNewNetEntry(NetEntry* entry, int32_t id, LPCSTR path = nullptr);

// The entry dialog on `entry` (iconText: the entry's Icon field, which the
// dialog's icon row edits).  Clears the whole mask first.  1 on OK (the
// entry and the mask hold the changes), 0 on Cancel or when the dialog
// could not be made.
int runNetEntryDialog(HWND owner, NetEntry* entry, LPSTR iconText, ChangeMask* mask);

// The entry's line settings for the port choice `port` (0 the default
// port, 1 to serialPortCount a serial port, above it the network ports).
// Flags the settings changed in the mask; Cancel gives back the mask it
// found.  1 on OK (the line settings and FixedLine updated), 0 on Cancel.
int runEntryPortDialog(HWND owner, NetEntry* entry, LPCSTR iconText, int port, ChangeMask* mask);

// The directory window's entry dialog (netSelectHooks.runEntryDialog).
int openEntryDialogs(HWND owner, NetEntry* entry, ChangeMask* mask);
