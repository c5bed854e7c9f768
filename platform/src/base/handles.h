// Kernel objects behind HANDLE values (threads, events, files opened with
// CreateFile, find handles, change notifications, serial ports).
//
// Handle values are never reused, so a stale handle finds nothing instead of
// another object.  Waitable objects expose a descriptor that polls readable
// while they are signalled; WaitForSingleObject, WaitForMultipleObjects and
// MsgWaitForMultipleObjects poll those descriptors.
#pragma once

#include <memory>

#include "win.h"

namespace qor::platform {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Descriptor readable while the object is signalled; -1: not waitable.
  virtual int waitDescriptor() const { return -1; }
  // Called when the descriptor polled readable, to take the signal
  // (auto-reset events, notifications).  False: another waiter took it.
  virtual bool acquire() { return true; }
};

HANDLE insertObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> findObject(HANDLE handle);
template <class T>
std::shared_ptr<T> findObjectAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(findObject(handle));
}
// Removes the handle; the object goes when its last user lets go.
bool removeObject(HANDLE handle);

// Serial devices: CreateFile hands names "COM1".."COM9" (also with a
// "\\\\.\\" prefix) to this opener.
HANDLE openCommPort(const char* name, DWORD access, DWORD flags);

// A device that ReadFile and WriteFile hand over to (serial ports).  When
// findObjectAs<CommDevice> finds the handle, ReadFile/WriteFile return
// device->read/write with their own arguments, overlapped block included
// (an OVERLAPPED*, or null).
class CommDevice : public KernelObject {
 public:
  virtual BOOL read(void* buffer, DWORD bytes, DWORD* done, void* overlapped = nullptr) = 0;
  virtual BOOL write(const void* buffer, DWORD bytes, DWORD* done, void* overlapped = nullptr) = 0;
};

}  // namespace qor::platform
