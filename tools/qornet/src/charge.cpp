// qornet charge [--table N] START END: the charge of a call between two
// times (seconds since 1970, local clock) by loaded table N (0-based).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "commands.h"
#include "directory/call_log.h"

namespace {

// Takes a whole decimal number from low to high, both included; on failure *value keeps what it
// held.
bool parseNumber(const char* text, long long low, long long high, long long* value) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  // An empty word leaves end at text, "12x" leaves it at the x, and a number too big for long long
  // sets errno.
  if (end == text || *end != '\0' || errno != 0 || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

}  // namespace

int runCharge(int argc, char** argv) {
  long long table = 0;
  long long times[2] = {};
  int timeCount = 0;
  for (int i = 0; i < argc; ++i) {
    // As the last word, --table has no number to take, so it falls through to parseNumber and is
    // refused.
    if (std::strcmp(argv[i], "--table") == 0 && i + 1 < argc) {
      if (!parseNumber(argv[++i], 0, kChargeTableMax - 1, &table)) return kExitBadArguments;
    } else if (timeCount < 2 && parseNumber(argv[i], 0, INT32_MAX, &times[timeCount])) {
      ++timeCount;
    } else {
      // A third time also ends here, as does one below 0 or above INT32_MAX.
      return kExitBadArguments;
    }
  }
  if (timeCount != 2) return kExitBadArguments;
  loadProgramSettings();
  loadChargeTables();
  PortSettings settings{};
  settings.TelMoney = static_cast<int32_t>(table);
  // The end time is passed before the start time.
  std::printf("%ld\n", static_cast<long>(computeCallCharge(nullptr, &settings,
                                                           static_cast<int32_t>(times[1]),
                                                           static_cast<int32_t>(times[0]))));
  return kExitOk;
}
