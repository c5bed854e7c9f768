// A new directory entry, prepared before the entry dialog opens.
#include <cstring>

#include "directory/entry_dialogs.h"

void prepareNewNetEntry(NetEntry* entry, int32_t id, LPCSTR path) {
  if (entry == nullptr) return;
  std::memset(entry, 0, sizeof *entry);
  // An id from newEntryId has no section: every key takes its default.
  readNetEntry(id, entry, path);
  entry->id = id;
}
