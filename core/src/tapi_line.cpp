// The port's line and a TAPI call: the device given up for the call and
// taken back from it, the hang-up, and ResetTerminal.
#include <cstdio>

#include "tapi_internal.h"

namespace qor::core::tapi {
namespace {

// The call's status, read up to kTries times; false when never read.
bool callStatus(DWORD call, LINECALLSTATUS* status) {
  for (int i = 0; i < kTries; ++i) {
    *status = LINECALLSTATUS{};
    status->dwTotalSize = sizeof(LINECALLSTATUS);
    if (calls().lineGetCallStatus(call, status) == 0) return true;
  }
  return false;
}

// lineDrop, again while its reply reports an error (kTries at most).
void dropCall(PortRecord* port, DWORD call) {
  for (int i = 0; i < kTries; ++i) {
    const LONG request = calls().lineDrop(call, nullptr, 0);
    if (request < 0) return;  // refused at once: nothing to drop
    if (awaitReply(port, request) >= 0) return;
  }
}

HANDLE reopen(int comNo) {
  char name[16];
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", comNo);
  HANDLE device = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             isOverlapped() ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  return device == INVALID_HANDLE_VALUE ? nullptr : device;
}

}  // namespace

void lendDevice(PortRecord* port) {
  HANDLE device = port->handle;
  setDeviceHandle(port, nullptr);
  port->recvCount = 0;
  port->recvPos = 0;
  portCall(port).lent = true;
  if (!device) return;
  if (!parkReceiveThread(port, device)) {
    // A thread that never lets go keeps the device (it stays open).
    return;
  }
  CloseHandle(device);
}

void takeDevice(PortRecord* port, HANDLE device, const DCB& before) {
  setDeviceHandle(port, device);
  port->recvCount = 0;
  port->recvPos = 0;
  portCall(port).lent = false;
  SetBaudrate(port, before.BaudRate);
  SetFlow(port, port->flow);
  SetSerialStatus(port, before.ByteSize, before.Parity, before.StopBits);
}

void hangUp(PortRecord* port) {
  PortCall& state = portCall(port);
  if (state.hangingUp) return;
  state.hangingUp = true;
  if (port->tapiActive && available()) {
    if (const DWORD call = port->tapiCall) {
      LINECALLSTATUS status;
      if (!callStatus(call, &status) || status.dwCallState != LINECALLSTATE_IDLE) {
        dropCall(port, call);
      }
      for (int i = 0; i < kTries && calls().lineDeallocateCall(call) != 0; ++i) {
      }
      port->tapiCall = 0;
    }
    if (const DWORD line = port->tapiLine) {
      for (int i = 0; i < kTries && calls().lineClose(line) != 0; ++i) {
      }
      port->tapiLine = 0;
    }
  }
  port->tapiCall = 0;
  port->tapiLine = 0;
  port->tapiActive = 0;
  state.connected = false;
  state.hangingUp = false;
}

}  // namespace qor::core::tapi

namespace qor::core {

void tapiPortClosed(PortRecord* port) {
  tapi::hangUp(port);
  tapi::portCall(port).lent = false;
}

}  // namespace qor::core

using namespace qor::core;
using namespace qor::core::tapi;

BOOL ResetTerminal(PortRecord* port, int comNo) {
  port = checkedPort(port);
  if (!port) return TRUE;
  if (isNetwork(port) || (!port->tapiActive && !portCall(port).lent)) {
    ResetSerial(port);
    return TRUE;
  }
  // The modem's handle goes back, the call ends, the port's own device
  // is opened again with the settings it had.
  const DCB before = port->dcb;
  if (port->handle) lendDevice(port);
  hangUp(port);
  if (!port->open) {
    portCall(port).lent = false;
    return TRUE;
  }
  if (HANDLE device = reopen(comNo)) {
    SetupComm(device, port->inQueueSize, port->outQueueSize);
    takeDevice(port, device, before);
    EscapeCommFunction(device, SETDTR);
  }
  return TRUE;
}
