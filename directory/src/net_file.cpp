/*
 * Touches no file: the path comes back empty, a read answers 1 with the record unchanged, and
 * writes, deletions and stamps answer 0.
 */
#include "directory/net_file.h"

void makeNetFilePath(LPSTR buffer, int size) {
  if (size > 0) buffer[0] = '\0';
}
int readNetEntry(int32_t, NetEntry*, LPCSTR) { return 1; }
int writeNetEntry(const NetEntry*, const ChangeMask*, LPCSTR) { return 0; }
int32_t newEntryId(const NetListItem*, int, LPCSTR) { return 0; }
LRESULT recordLastAccess(int32_t, LPCSTR) { return 0; }
LRESULT recordLastAccessAt(int32_t, int32_t, LPCSTR) { return 0; }
int deleteNetSection(int32_t, LPCSTR) { return 0; }
