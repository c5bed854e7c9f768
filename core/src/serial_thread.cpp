// The receive thread of an overlapped serial port: waits for received
// characters and posts CORE_RX_READY to the port's window.  It never reads
// data and touches only its port's shared state.
#include <algorithm>

#include "core_internal.h"

namespace qor::core {
namespace {

// Back-off after a failed wait, doubling up to the limit.
constexpr DWORD kFirstBackOffMs = 10;
constexpr DWORD kLastBackOffMs = 1000;
// Closing wakes the thread again this often, this many times at most.
constexpr DWORD kStopRetryMs = 50;
constexpr int kStopRetries = 100;
constexpr DWORD kLentLinePollMs = 10;

void announce(PortShared& s) { PostMessage(s.window.load(), WM_COMMAND, CORE_RX_READY, 0); }

// Sleeps in short steps so that a close is not held up.
void backOff(PortShared& s, DWORD milliseconds) {
  for (DWORD slept = 0; slept < milliseconds && s.open; slept += kLentLinePollMs)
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

DWORD receiveThread(LPVOID parameter) {
  PortShared& s = shared(static_cast<int>(reinterpret_cast<intptr_t>(parameter)));
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE first = s.handle;
  if (!event || (first && !SetCommMask(first, EV_RXCHAR))) {
    if (event) CloseHandle(event);
    s.threadRunning = false;
    return 0;
  }
  DWORD backOffMs = 0;
  while (s.open) {
    HANDLE device = s.handle;
    if (!device) {
      // The line is lent to a TAPI call: idle until it comes back.
      while (s.open && !s.handle) Sleep(kLentLinePollMs);
      if (!s.open) break;
      SetCommMask(s.handle, EV_RXCHAR);
      announce(s);
      continue;
    }
    DWORD mask = 0;
    DWORD error = 0;
    if (waitOnce(device, event, &mask, &error)) {
      backOffMs = 0;
      if ((mask & EV_RXCHAR) && s.open) announce(s);
      continue;
    }
    if (error == ERROR_DEVICE_REMOVED) {
      // The device is gone (adapter unplugged, other end closed): one last
      // notice so the window reads and finds the line dead, then the port
      // is polled on timer ticks like a port without a thread.
      if (s.open) announce(s);
      break;
    }
    DWORD errors = 0;
    COMSTAT status{};
    ClearCommError(device, &errors, &status);
    backOffMs = backOffMs ? std::min(backOffMs * 2, kLastBackOffMs) : kFirstBackOffMs;
    backOff(s, backOffMs);
  }
  CloseHandle(event);
  s.threadRunning = false;
  return 0;
}

}  // namespace

bool startReceiveThread(PortRecord* port) {
  const int index = portIndex(port);
  PortShared& s = shared(index);
  s.threadRunning = true;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, receiveThread,
                               reinterpret_cast<LPVOID>(static_cast<intptr_t>(index)), 0, &id);
  if (!thread) {
    s.threadRunning = false;
    return false;
  }
  SetThreadPriority(thread, THREAD_PRIORITY_IDLE);
  port->threadId = id;
  port->threadHandle = thread;
  return true;
}

void stopReceiveThread(PortRecord* port) {
  PortShared& s = shared(portIndex(port));
  HANDLE thread = port->threadHandle;
  // Setting the mask ends a pending wait; a thread that was between two
  // waits is woken by the next round.
  for (int i = 0; i < kStopRetries; ++i) {
    if (port->handle) SetCommMask(port->handle, EV_RXCHAR);
    const DWORD result = WaitForSingleObject(thread, kStopRetryMs);
    if (result == WAIT_OBJECT_0) break;
    if (result == WAIT_FAILED && !s.threadRunning) break;
  }
  CloseHandle(thread);
  port->threadHandle = nullptr;
  port->threadId = 0;
}

}  // namespace qor::core

using namespace qor::core;

BOOL IsThread(PortRecord* port) {
  port = checkedPort(port);
  if (!port || isNetwork(port) || !isOverlapped()) return FALSE;
  return shared(portIndex(port)).threadRunning ? TRUE : FALSE;
}
