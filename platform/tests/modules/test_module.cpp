// A library for the module-loading tests.  Its hook appends "A" (attach) or
// "D" (detach) and the module name to the environment variable
// QOR_TEST_MODULE_EVENTS, which outlives the library.
#include <string>

#include "win.h"

namespace {

const StringResource kStrings[] = {
    {1, "Hello"},
    {2, "\x93\xfa\x96\x7b\x8c\xea"},  // three double-byte characters
    {0x4505, QOR_TEST_MODULE_NAME},
};

void record(const char* what) {
  char events[512] = "";
  GetEnvironmentVariable("QOR_TEST_MODULE_EVENTS", events, sizeof(events));
  std::string updated = std::string(events) + what + QOR_TEST_MODULE_NAME + ";";
  SetEnvironmentVariable("QOR_TEST_MODULE_EVENTS", updated.c_str());
}

}  // namespace

QOR_MODULE_STRINGS(kStrings)

QOR_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) record("A");
  if (reason == DLL_PROCESS_DETACH) record("D");
#ifdef QOR_TEST_MODULE_REFUSE
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
#else
  return TRUE;
#endif
}

QOR_EXPORT HMODULE TestModuleSelf() { return QorThisModule(); }

QOR_EXPORT int TestModuleAnswer() { return 42; }
