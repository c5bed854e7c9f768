// TAPI32 found and bound when the library loads, shut down and freed when
// it unloads.
#include "tapi_internal.h"

namespace qor::core::tapi {
namespace {

// Holds the library-wide TAPI state: the bound calls, the line application and the per-port call
// flags. tapiLoad fills a local table and publishes it only when every name was found, so a
// non-null module means all pointers can be called. tapiUnload shuts the line application down
// while those pointers are still valid, then frees the module and resets everything.
Calls gCalls;
Application gApplication;
PortCall gPortCalls[kMaxPorts];

template <class T>
bool bind(HMODULE module, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(GetProcAddress(module, name));
  return *slot != nullptr;
}

}  // namespace

Calls& calls() { return gCalls; }
bool available() { return gCalls.module != nullptr; }
Application& application() { return gApplication; }

PortCall& portCall(const PortRecord* port) {
  const int index = portIndex(port);
  // A negative index falls back to slot 0 to stay inside the array.
  return gPortCalls[index < 0 ? 0 : index];
}

}  // namespace qor::core::tapi

namespace qor::core {

using namespace tapi;

void tapiLoad() {
  // Repeated calls are harmless; placeCall tries again when the first load failed.
  if (gCalls.module != nullptr) return;
  OFSTRUCT found{};
  if (OpenFile("TAPI32.DLL", &found, OF_EXIST) == HFILE_ERROR) return;
  HMODULE module = LoadLibrary(found.szPathName);
  if (module == nullptr) return;
  Calls bound;
  bool all = true;
#define QOR_TAPI_BIND(name, parameters) all &= bind(module, #name, &bound.name);
  QOR_TAPI_LINE_CALLS(QOR_TAPI_BIND)
#undef QOR_TAPI_BIND
  if (!all) {
    FreeLibrary(module);
    return;
  }
  bound.module = module;
  gCalls = bound;
}

void tapiUnload() {
  if (gCalls.module == nullptr) return;
  if (gApplication.handle != 0) {
    for (int i = 0; i < kTries && gCalls.lineShutdown(gApplication.handle) != 0; ++i) {
    }
  }
  gApplication = Application{};
  FreeLibrary(gCalls.module);
  gCalls = Calls{};
  for (PortCall& c : gPortCalls) c = PortCall{};
}

}  // namespace qor::core
