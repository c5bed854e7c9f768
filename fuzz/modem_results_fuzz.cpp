// Fuzz target of the telephony modem's result lines: any bytes from the
// modem, one at a time, keep the line within its bound, and a line end
// gives the result its line stands for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tapi.h"
#include "tapi32_results.h"

using qor::tapi::Result;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::tapi::ResultLines lines;
  std::string line;  // the bytes of the line so far, as kept
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    const Result result = lines.take(c);
    if (c != '\r' && c != '\n') {
      if (line.size() < qor::tapi::kMaxResultLine) line += c;
      if (result != Result::none || lines.pending() != line) __builtin_trap();
      continue;
    }
    if (result != qor::tapi::classify(line) || !lines.pending().empty()) __builtin_trap();
    if (result == Result::connect && line.rfind("CONNECT", 0) != 0) __builtin_trap();
    if (result != Result::connect && result != Result::none && line.size() > 12) __builtin_trap();
    const DWORD mode = qor::tapi::disconnectMode(result);
    if (mode == 0 || (mode & (mode - 1)) != 0) __builtin_trap();  // one mode bit
    line.clear();
  }
  return 0;
}
