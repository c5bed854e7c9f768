// The receive thread of an overlapped serial port: waits for received
// characters and posts CORE_RX_READY to the port's window.  It never reads
// data and touches only its port's shared state.
#include <algorithm>
#include <mutex>

#include "core_internal.h"

namespace qor::core {

// One receive thread and the port that started it.  The port may close
// and open again while a thread that did not wake is still waiting: the
// link tells that thread to stop whatever the port does since, and holds
// the device it must close when it ends.
struct ReceiveLink {
  explicit ReceiveLink(int portIndex) : index(portIndex) {}
  const int index;
  std::atomic<bool> stop{false};  // the port that started it has closed
  std::atomic<bool> inWait{false};
  std::atomic<bool> idle{false};  // idling while the line is lent to a TAPI call
  std::mutex mutex;
  bool ended = false;           // under mutex
  HANDLE leftDevice = nullptr;  // under mutex: closed by the thread as it ends
};

namespace {

// Back-off after a failed wait, doubling up to the limit.
constexpr DWORD kFirstBackOffMs = 10;
constexpr DWORD kLastBackOffMs = 1000;
// Closing wakes the thread again this often, this many times at most.
constexpr DWORD kStopRetryMs = 50;
#ifdef QOR_CORE_TEST_STUCK_WAKE
// Test build: the wake never reaches the thread, and closing gives up soon.
constexpr bool kWakeReachesThread = false;
constexpr int kStopRetries = 2;
#else
constexpr bool kWakeReachesThread = true;
constexpr int kStopRetries = 100;
#endif
constexpr DWORD kLentLinePollMs = 10;

bool running(const PortShared& s, const ReceiveLink& link) { return s.open && !link.stop; }

void announce(PortShared& s, const ReceiveLink& link) {
  if (running(s, link)) PostMessage(s.window.load(), WM_COMMAND, CORE_RX_READY, 0);
}

// Sleeps in short steps so that a close is not held up.
void backOff(PortShared& s, const ReceiveLink& link, DWORD milliseconds) {
  for (DWORD slept = 0; slept < milliseconds && running(s, link); slept += kLentLinePollMs)
    Sleep(kLentLinePollMs);
}

// One wait for a communication event; false with the error.
bool waitOnce(HANDLE device, HANDLE event, DWORD* mask, DWORD* error) {
  OVERLAPPED ov{};
  ov.hEvent = event;
  *mask = 0;
  if (WaitCommEvent(device, mask, &ov)) return true;
  *error = GetLastError();
  if (*error != ERROR_IO_PENDING) return false;
  DWORD transferred = 0;
  for (;;) {
    if (GetOverlappedResult(device, &ov, &transferred, TRUE)) return true;
    *error = GetLastError();
    if (*error != ERROR_IO_INCOMPLETE) return false;
  }
}

void receiveLoop(PortShared& s, ReceiveLink& link, HANDLE event) {
  DWORD backOffMs = 0;
  while (running(s, link)) {
    HANDLE device = s.handle;
    if (!device) {
      // The line is lent to a TAPI call: idle until it comes back.
      link.idle = true;
      while (running(s, link) && !s.handle) Sleep(kLentLinePollMs);
      link.idle = false;
      if (!running(s, link)) break;
      SetCommMask(s.handle, EV_RXCHAR);
      announce(s, link);
      continue;
    }
    DWORD mask = 0;
    DWORD error = 0;
    link.inWait = true;
    const bool signalled = waitOnce(device, event, &mask, &error);
    link.inWait = false;
    if (signalled) {
      backOffMs = 0;
      if (mask & EV_RXCHAR) announce(s, link);
      continue;
    }
    if (error == ERROR_DEVICE_REMOVED) {
      // The device is gone (adapter unplugged, other end closed): one last
      // notice so the window reads and finds the line dead, then the port
      // is polled on timer ticks like a port without a thread.
      announce(s, link);
      break;
    }
    DWORD errors = 0;
    COMSTAT status{};
    ClearCommError(device, &errors, &status);
    backOffMs = backOffMs ? std::min(backOffMs * 2, kLastBackOffMs) : kFirstBackOffMs;
    backOff(s, link, backOffMs);
  }
}

DWORD receiveThread(LPVOID parameter) {
  // The thread's own share of the link, given by startReceiveThread.
  std::unique_ptr<std::shared_ptr<ReceiveLink>> owned(
      static_cast<std::shared_ptr<ReceiveLink>*>(parameter));
  ReceiveLink& link = **owned;
  PortShared& s = shared(link.index);
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE first = s.handle;
  if (event && (!first || SetCommMask(first, EV_RXCHAR))) receiveLoop(s, link, event);
  if (event) CloseHandle(event);
  HANDLE left = nullptr;
  {
    std::lock_guard lock(link.mutex);
    link.ended = true;
    left = link.leftDevice;
    link.leftDevice = nullptr;
  }
  if (left) CloseHandle(left);
  return 0;
}

// A thread left running (or on its way out) still runs this library's
// code: the library stays loaded for the rest of the process, whoever
// frees it, so the thread never runs code that was unmapped.
void keepLibraryLoaded() {
  static std::once_flag pinned;
  std::call_once(pinned, [] {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileName(QorThisModule(), path, sizeof path);
    if (n > 0 && n < sizeof path) LoadLibrary(path);
  });
}

}  // namespace

bool startReceiveThread(PortRecord* port) {
  const int index = portIndex(port);
  PortShared& s = shared(index);
  auto link = std::make_shared<ReceiveLink>(index);
  auto* threadShare = new std::shared_ptr<ReceiveLink>(link);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, receiveThread, threadShare, 0, &id);
  if (!thread) {
    delete threadShare;
    return false;
  }
  s.receiver = std::move(link);
  SetThreadPriority(thread, THREAD_PRIORITY_IDLE);
  port->threadId = id;
  port->threadHandle = thread;
  return true;
}

bool stopReceiveThread(PortRecord* port, HANDLE device) {
  PortShared& s = shared(portIndex(port));
  std::shared_ptr<ReceiveLink> link = std::move(s.receiver);
  if (link) link->stop = true;
  HANDLE thread = port->threadHandle;
  // Setting the mask ends a pending wait; a thread that was between two
  // waits is woken by the next round.
  bool ended = false;
  bool gone = false;  // the thread has left this library's code
  for (int i = 0; i < kStopRetries && !ended; ++i) {
    if (kWakeReachesThread && port->handle) SetCommMask(port->handle, EV_RXCHAR);
    const DWORD result = WaitForSingleObject(thread, kStopRetryMs);
    gone = result == WAIT_OBJECT_0;
    ended = gone || (result == WAIT_FAILED && link && link->ended);
  }
  if (!ended && link) {
    // Still waiting on the device: it stays open until the thread ends.
    std::lock_guard lock(link->mutex);
    ended = link->ended;
    if (!ended) link->leftDevice = device;
  }
  if (!link) ended = gone = true;
  if (!gone) keepLibraryLoaded();
  CloseHandle(thread);
  port->threadHandle = nullptr;
  port->threadId = 0;
  return ended;
}

bool parkReceiveThread(PortRecord* port, HANDLE device) {
  const std::shared_ptr<ReceiveLink>& link = shared(portIndex(port)).receiver;
  if (!link) return true;
  // As long as a close waits for the thread to end.
  constexpr int kParkPolls = kStopRetries * kStopRetryMs / kLentLinePollMs;
  for (int i = 0; i < kParkPolls; ++i) {
    {
      std::lock_guard lock(link->mutex);
      if (link->ended) return true;
    }
    if (link->idle) return true;
    // Ends a pending wait on the device; the thread then finds no handle.
    if (kWakeReachesThread && device) SetCommMask(device, EV_RXCHAR);
    Sleep(kLentLinePollMs);
  }
  return false;
}

}  // namespace qor::core

using namespace qor::core;

BOOL IsThread(PortRecord* port) {
  port = checkedPort(port);
  if (!port || isNetwork(port) || !isOverlapped()) return FALSE;
  const std::shared_ptr<ReceiveLink>& link = shared(portIndex(port)).receiver;
  if (!link) return FALSE;
  std::lock_guard lock(link->mutex);
  return link->ended ? FALSE : TRUE;
}

#ifdef QOR_CORE_TEST_STUCK_WAKE
// Test build: whether the port's receive thread is inside its wait for an
// event (from where only an event, not a close, brings it back).
QOR_EXPORT BOOL ReceiveThreadInWait(PortRecord* port) {
  port = checkedPort(port);
  if (!port) return FALSE;
  const std::shared_ptr<ReceiveLink>& link = shared(portIndex(port)).receiver;
  return link && link->inWait ? TRUE : FALSE;
}
#endif
