// Events: an eventfd that holds 1 while the event is set.
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>

#include "handles.h"

namespace qor::platform {
namespace {

class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool initialState)
      : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), manualReset_(manualReset) {
    if (initialState) set();
  }
  ~EventObject() override {
    if (fd_ >= 0) close(fd_);
  }
  bool valid() const { return fd_ >= 0; }

  int waitDescriptor() const override { return fd_; }

  // An auto-reset event lets exactly one waiter through per SetEvent.
  bool acquire() override {
    std::lock_guard lock(mutex_);
    if (!signalled_) return false;
    if (!manualReset_) clearLocked();
    return true;
  }

  void set() {
    std::lock_guard lock(mutex_);
    if (signalled_) return;
    uint64_t one = 1;
    if (write(fd_, &one, sizeof one) == sizeof one) signalled_ = true;
  }

  void reset() {
    std::lock_guard lock(mutex_);
    clearLocked();
  }

 private:
  void clearLocked() {
    if (!signalled_) return;
    uint64_t value = 0;
    if (read(fd_, &value, sizeof value) == sizeof value) signalled_ = false;
  }

  int fd_;
  bool manualReset_;
  std::mutex mutex_;
  bool signalled_ = false;
};

std::shared_ptr<EventObject> findEvent(HANDLE handle) {
  auto event = findObjectAs<EventObject>(handle);
  if (!event) SetLastError(ERROR_INVALID_HANDLE);
  return event;
}

}  // namespace
}  // namespace qor::platform

using qor::platform::EventObject;

// Events are private to the process: a name is accepted and ignored.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
  auto event = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
  if (!event->valid()) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  return qor::platform::insertObject(std::move(event));
}

BOOL SetEvent(HANDLE handle) {
  auto event = qor::platform::findEvent(handle);
  if (!event) return FALSE;
  event->set();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  auto event = qor::platform::findEvent(handle);
  if (!event) return FALSE;
  event->reset();
  return TRUE;
}

// Releases the waiters that are waiting at this moment, as far as they
// notice the short signal; like its classic model it is not reliable.
BOOL PulseEvent(HANDLE handle) {
  auto event = qor::platform::findEvent(handle);
  if (!event) return FALSE;
  event->set();
  sched_yield();
  event->reset();
  return TRUE;
}
