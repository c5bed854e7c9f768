// The key file QOR.KEY: the fuzz input is the file's contents, read into a
// table over the defaults; the table is then written out and read back,
// and must come back the same.  Both go through memory, not the disk.
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "shell/key_assignments.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KeyAssignment table[kKeyCount];
  static KeyAssignment again[kKeyCount];
  readKeyAssignments(data, size, table);
  const std::string saved = formatKeyAssignments(table);
  readKeyAssignments(saved.data(), saved.size(), again);
  for (int k = 0; k < kKeyCount; ++k) {
    if (table[k].command != again[k].command ||
        table[k].prefixedCommand != again[k].prefixedCommand ||
        table[k].characters != again[k].characters) {
      abort();
    }
  }
  return 0;
}
