// Opening and closing a port (serial side here, network slots in their
// own part).
#include <algorithm>
#include <cstdio>

#include "core_internal.h"
#include "network.h"

namespace qor::core {
namespace {

// Opens and closes a port's device. InitSerial picks the slot and hands it to the network code or
// to openSerial, which creates the events, opens and configures the device and starts the receive
// thread, in that order. A failure after the events exist goes through abandon, which undoes the
// earlier steps. Closing clears the open flags, ends the thread, then frees device and events.
// Open flag, window and events are held in both PortRecord and PortShared and must change
// together.
void releaseEvents(PortRecord* port) {
  PortShared& s = shared(portIndex(port));
  if (s.readIo.hEvent) CloseHandle(s.readIo.hEvent);
  if (s.writeIo.hEvent) CloseHandle(s.writeIo.hEvent);
  s.readIo = OVERLAPPED{};
  s.writeIo = OVERLAPPED{};
  port->readOverlapped = s.readIo;
  port->writeOverlapped = s.writeIo;
}

bool createEvents(PortRecord* port) {
  PortShared& s = shared(portIndex(port));
  s.readIo = OVERLAPPED{};
  s.writeIo = OVERLAPPED{};
  // Auto-reset and initially unsignalled. The port record's copies below carry the same handles,
  // so each event is closed once, through the shared pair.
  s.readIo.hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  s.writeIo.hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  port->readOverlapped = s.readIo;
  port->writeOverlapped = s.writeIo;
  if (s.readIo.hEvent && s.writeIo.hEvent) return true;
  releaseEvents(port);
  return false;
}

// Device open failed after the events: undo and report 0.
PortRecord* abandon(PortRecord* port, bool closeDevice) {
  if (closeDevice && port->handle) CloseHandle(port->handle);
  setDeviceHandle(port, nullptr);
  releaseEvents(port);
  port->open = 0;
  shared(portIndex(port)).open = 0;
  return nullptr;
}

// Queue sizes in force and the XON/XOFF limits they allow.
void settleQueues(PortRecord* port, HANDLE device, DWORD inQueue, DWORD outQueue, DWORD* xonLimit,
                  DWORD* xoffLimit) {
  // Without the NT build the requested sizes are taken as granted and zero limits are reported.
  if (!kNtBuild) {
    port->inQueueSize = inQueue;
    port->outQueueSize = outQueue;
    *xonLimit = 0;
    *xoffLimit = 0;
    return;
  }
  COMMPROP props{};
  if (!GetCommProperties(device, &props)) props = COMMPROP{};
  // A queue size the driver reports as 0, or cannot report, is stored as 0.
  port->outQueueSize = props.dwCurrentTxQueue ? std::min(outQueue, props.dwCurrentTxQueue) : 0;
  port->inQueueSize = props.dwCurrentRxQueue ? std::min(inQueue, props.dwCurrentRxQueue) : 0;
  const DWORD quarter = port->inQueueSize / 4;
  // A limit that does not fit the queue is replaced. With 4096 requested and 1024 in force, an XON
  // limit of 2000 becomes 256 and an XOFF limit of 2000 becomes 768.
  if (*xonLimit >= port->inQueueSize) *xonLimit = quarter;
  if (*xoffLimit >= port->inQueueSize) *xoffLimit = quarter * 3;
}

PortRecord* openSerial(PortRecord* port, const int portNo, DWORD inQueue, DWORD outQueue,
                       DWORD xonLimit, DWORD xoffLimit, int flow, DWORD baud, int byteSize,
                       int parity, int stopBits) {
  const bool overlapped = isOverlapped();
  if (overlapped && !createEvents(port)) return nullptr;

  char name[16];
  // The device prefix is needed for COM10 and above, which a plain name does not open.
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", portNo);
  HANDLE device = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  if (device == INVALID_HANDLE_VALUE || device == nullptr) return abandon(port, false);
  setDeviceHandle(port, device);

  SetupComm(device, inQueue, outQueue);
  settleQueues(port, device, inQueue, outQueue, &xonLimit, &xoffLimit);
  port->flow = flow;
  port->recvCount = 0;
  port->recvPos = 0;

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Reading the current state first keeps the driver's values in the fields not set below.
  if (!GetCommState(device, &dcb)) return abandon(port, true);
  dcb.BaudRate = baud;
  // The casts wrap (264 would become 8), so the original ints are range-checked before
  // SetCommState.
  dcb.ByteSize = static_cast<BYTE>(byteSize);
  dcb.Parity = static_cast<BYTE>(parity);
  dcb.StopBits = static_cast<BYTE>(stopBits);
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fTXContinueOnXoff = 1;
  dcb.fNull = 0;
  dcb.fDsrSensitivity = 0;
  dcb.fAbortOnError = 0;
  dcb.EvtChar = 0;
  applyFlow(&dcb, flow);
  if (kNtBuild) {
    // Capped because the field is 16 bits wide: 70000 would otherwise wrap to 4464. A zero limit
    // leaves the value already in dcb.
    if (xonLimit) dcb.XonLim = static_cast<WORD>(std::min<DWORD>(xonLimit, 0xFFFF));
    if (xoffLimit) dcb.XoffLim = static_cast<WORD>(std::min<DWORD>(xoffLimit, 0xFFFF));
  }
  port->rxCount = 0;
  port->txCount = 0;
  port->rxRate = 0;
  port->txRate = 0;
  // Out-of-range byte size, parity or stop bits make the device refuse.
  if (byteSize < 0 || byteSize > 255 || parity < 0 || parity > 255 || stopBits < 0 ||
      stopBits > 255 || !SetCommState(device, &dcb)) {
    return abandon(port, true);
  }
  port->dcb = dcb;

  // Both flags go up before the thread starts, since its loop runs only while the shared one is
  // set; abandon lowers them again if the start fails.
  port->open = 1;
  shared(portIndex(port)).open = 1;
  if (overlapped && !startReceiveThread(port)) return abandon(port, true);

  port->lastError = 0;
  EscapeCommFunction(device, SETDTR);
  refreshSignals(port);
  return port;
}

}  // namespace

// Returns FALSE when there was no device handle, as while the line is lent to a call, or when
// closing it failed; the port ends up closed either way.
BOOL closeSerialPort(PortRecord* port) {
  port->open = 0;
  PortShared& s = shared(portIndex(port));
  s.open = 0;
  HANDLE device = port->handle;
  if (kNtBuild && device) {
    PurgeComm(device, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  }
  // The receive thread is woken and has ended before the device goes, so
  // it never waits on a closed handle; a thread that does not end closes
  // the device itself when it does.
  const bool deviceHandedOver = port->threadHandle && !stopReceiveThread(port, device);
  BOOL result = device ? TRUE : FALSE;
  if (device && !deviceHandedOver && !CloseHandle(device)) result = FALSE;
  // The receive thread waits on an event of its own, so these can go even if it is still running.
  releaseEvents(port);
  setDeviceHandle(port, nullptr);
  port->recvCount = 0;
  port->recvPos = 0;
  tapiPortClosed(port);
  return result;
}

}  // namespace qor::core

using namespace qor::core;

PortRecord* InitSerial(int portNo, HWND window, DWORD inQueue, DWORD outQueue, DWORD xonLimit,
                       DWORD xoffLimit, int flow, DWORD baud, int byteSize, int parity,
                       int stopBits) {
  PortRecord* table = portTable();
  if (!table || portNo < 1 || portNo > kMaxPorts) return nullptr;
  PortRecord* port = &table[portNo - 1];
  // A port already open is refused before its window is overwritten.
  if (port->open) return nullptr;
  port->window = window;
  // The receive thread posts to this copy, so it is set before the open can start that thread.
  shared(portNo - 1).window = window;
  if (isNetwork(port)) return networkOpen(port);
  return openSerial(port, portNo, inQueue, outQueue, xonLimit, xoffLimit, flow, baud, byteSize,
                    parity, stopBits);
}

BOOL CloseSerial(PortRecord* port) {
  port = checkedPort(port);
  if (!port || !port->open) return TRUE;
  if (isNetwork(port)) return networkClose(port);
  return closeSerialPort(port);
}
