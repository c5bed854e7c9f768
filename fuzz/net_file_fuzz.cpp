// Fuzz target of the directory file's readers: the input is a directory
// file; the list's scanner reads it, the first listed entries are read
// whole, written back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "directory/net_file.h"
#include "scratch_folder.h"
#include "shell/settings.h"

namespace {

std::string scratchPath() { return qor::fuzz::scratchFolder() + "/fuzz.net"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  allocGlobalBlocks();
  setDefaultSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = scratchPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  int32_t ids[4] = {};
  int count = 0;
  for (int hour = 0; hour < 24; hour += 11) {
    scanNetFile(path.c_str(), hour, [&](const NetListItem& item) {
      if (count < 4) ids[count++] = item.id;
    });
  }
  for (int i = 0; i < count; ++i) {
    NetEntry entry{};
    readNetEntry(ids[i], &entry, path.c_str());
    writeNetEntry(&entry, nullptr, path.c_str());
    NetEntry again{};
    readNetEntry(ids[i], &again, path.c_str());
  }
  newEntryId(nullptr, 0, path.c_str());
  std::remove(path.c_str());
  return 0;
}
