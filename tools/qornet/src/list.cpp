// qornet list [--file PATH] [--hour H]: the directory window's list, one
// line per entry: id, port as stored, last access, name, number, tab
// separated, in UTF-8.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "commands.h"
#include "directory/net_file.h"
#include "win.h"

namespace {

// Takes 0 to 23; *hour is untouched on failure. errno needs no check, since strtol clamps an
// overflowing number to LONG_MIN or LONG_MAX, both outside the range.
bool parseHour(const char* text, int* hour) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 23) return false;
  *hour = static_cast<int>(value);
  return true;
}

}  // namespace

int runList(int argc, char** argv) {
  std::string file;
  // -1 stands for no --hour given; parseHour can't produce it.
  int hour = -1;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      file = Utf8ToCp932(argv[++i]);
    } else if (std::strcmp(argv[i], "--hour") == 0 && i + 1 < argc) {
      if (!parseHour(argv[++i], &hour)) return kExitBadArguments;
    } else {
      return kExitBadArguments;
    }
  }
  // An empty --file argument counts as none. The settings are loaded only on this path, before the
  // program's own file path is built.
  if (file.empty()) {
    loadProgramSettings();
    char path[kNetPathBytes];
    makeNetFilePath(path, sizeof path);
    file = path;
  }
  if (hour < 0) {
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    hour = local.tm_hour;
  }
  // Lines are printed as the scan hands entries over, so they keep its order; with no entries
  // nothing is printed and the exit code is still 0.
  scanNetFile(file.c_str(), hour, [](const NetListItem& item) {
    std::printf("%ld\t%ld\t%ld\t%s\t%s\n", static_cast<long>(item.id), static_cast<long>(item.Port),
                static_cast<long>(item.LastAccess), Cp932ToUtf8(item.Name).c_str(),
                Cp932ToUtf8(item.TelNo).c_str());
  });
  return kExitOk;
}
