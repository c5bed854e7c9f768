// A core for the start-up tests: every export of core.h that the program
// binds, with its own signature, answering 1 (pointers too: GetPortWindow
// names a window, so no terminal window opens) and doing nothing; InitTimer is missing
// (QOR_FAKE_NO_TIMER) or fails (QOR_FAKE_BAD_TIMER), and GetMaxSerialPort answers 4.  The timer
// calls are written to the file QOR_FAKE_CORE_LOG names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#ifdef QOR_FAKE_NO_TIMER
// This core has no export named InitTimer: the function is there under
// another name.
#define InitTimer InitTimerMissing
#endif
#include "core.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

void note(const char* call) {
  const char* path = std::getenv("QOR_FAKE_CORE_LOG");
  if (path == nullptr) return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, "%s\n", call);
    std::fclose(log);
  }
}

template <typename Result>
Result answer(const char* name) {
  if (std::strcmp(name, "InitTimer") == 0 || std::strcmp(name, "EndTimer") == 0) note(name);
  if constexpr (std::is_void_v<Result>) {
    return;
  } else if constexpr (std::is_pointer_v<Result>) {
    return reinterpret_cast<Result>(std::uintptr_t{1});
  } else {
#ifdef QOR_FAKE_BAD_TIMER
    if (std::strcmp(name, "InitTimer") == 0) return 0;
#endif
    if (std::strcmp(name, "GetMaxSerialPort") == 0) return 4;
    return 1;
  }
}

}  // namespace

#define QOR_FAKE(result, name, parameters) \
  QOR_EXPORT result name parameters { return answer<result>(#name); }
QOR_CORE_EXPORTS(QOR_FAKE)
#undef QOR_FAKE
