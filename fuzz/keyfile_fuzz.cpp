// The key file QOR.KEY: the fuzz input is the file, read into a table over
// the defaults; the table is then saved and read back, and must come back
// the same.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_folder.h"
#include "shell/key_assignments.h"

namespace {

std::string folder() { return qor::fuzz::scratchFolder(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = folder() + "/QOR.KEY";
  const std::string out = folder() + "/SAVED.KEY";
  std::ofstream(in, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  static KeyAssignment table[kKeyCount];
  static KeyAssignment again[kKeyCount];
  loadKeyAssignmentsFrom(in.c_str(), table);
  if (saveKeyAssignmentsTo(out.c_str(), table) == 0) abort();
  loadKeyAssignmentsFrom(out.c_str(), again);
  for (int k = 0; k < kKeyCount; ++k) {
    if (table[k].command != again[k].command ||
        table[k].prefixedCommand != again[k].prefixedCommand ||
        table[k].characters != again[k].characters) {
      abort();
    }
  }
  return 0;
}
