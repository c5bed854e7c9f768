// The kernel object table.  Handle values come from a counter that never
// wraps in practice, so a closed handle never names a later object.
#include "handles.h"

#include <mutex>
#include <unordered_map>

namespace qor::platform {
namespace {

// Kernel handles are multiples of 4 from here on: far from 0, from
// INVALID_HANDLE_VALUE and from the small numbers descriptors use.
constexpr uintptr_t kFirstHandle = 0x100004;
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = kFirstHandle;
};

// Never destroyed: threads may still close handles while the process ends.
HandleTable& table() {
  static HandleTable* instance = new HandleTable;
  return *instance;
}

}  // namespace

HANDLE insertObject(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next;
  t.next += kHandleStep;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> findObject(HANDLE handle) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return nullptr;
  return it->second;
}

bool removeObject(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // released outside the lock
  HandleTable& t = table();
  {
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}

}  // namespace qor::platform

BOOL CloseHandle(HANDLE object) {
  if (!qor::platform::removeObject(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
