// Fuzz target of the charge-table reader: the input is a charge-table
// file; every table loaded charges a few calls.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "directory/call_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = "/tmp/qor_tel_fuzz_" + std::to_string(getpid()) + ".tel";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  loadChargeTablesFrom(path.c_str());
  std::remove(path.c_str());
  if (chargeTableCount < 0 || chargeTableCount > kChargeTableMax) __builtin_trap();
  const time_t start = 1797465600;  // a morning
  for (int n = 0; n < chargeTableCount; ++n) {
    for (time_t length : {0L, 59L, 3600L, 23L * 3600 + 59 * 60, 86400L * 3 + 17}) {
      if (chargeByTable(chargeTables[n], start, start + length) < 0 &&
          chargeTables[n].NormalFee >= 0) {
        __builtin_trap();  // fees of 0 or more never charge below 0
      }
    }
  }
  return 0;
}
