// What the directory window does with a new entry before the entry dialog
// edits it.  (The entry dialog and its line-settings dialog, which edit one
// entry in memory, are still to come: the directory window greys its edit
// commands until they do.)
#pragma once

#include <cstdint>

#include "directory/net_file.h"
#include "win.h"

// A new entry as the directory window prepares it before the dialogs open:
// the defaults readNetEntry gives a section without keys (the default port
// with its line settings and string box, no hours, the retry digit of the
// dial settings), already carrying its id `id`, so that a string box stored
// while the dialogs are open goes into the entry's own section.  The file
// is only read, and only the section of `id` (null path: the program's).
void prepareNewNetEntry(NetEntry* entry, int32_t id, LPCSTR path = nullptr);
