// Line settings, flow control, modem signals, break and hang-up.
#include "core_internal.h"
#include "network.h"

namespace qor::core {
namespace {

constexpr DWORD kBreakMs = 300;
constexpr DWORD kHangUpMs = 300;
// Each wait sleeps in steps of this size, so it can overrun its time by about one step.
constexpr DWORD kWaitSliceMs = 10;

BOOL escape(PortRecord* port, DWORD function) {
  return port->handle ? EscapeCommFunction(port->handle, function) : FALSE;
}

// The device's control block, or false.
bool readDcb(PortRecord* port, DCB* dcb) {
  *dcb = DCB{};
  // GetCommState expects the structure's size to be filled in before the call.
  dcb->DCBlength = sizeof(DCB);
  return port->handle && GetCommState(port->handle, dcb);
}

}  // namespace

// Changes just the flow fields, so speed and framing in the block stay as the caller read them.
void applyFlow(DCB* dcb, int flow) {
  const bool xonXoff = (flow & CORE_FLOW_XONXOFF) != 0;
  dcb->fOutX = xonXoff;
  dcb->fInX = xonXoff;
  dcb->fOutxDsrFlow = (flow & CORE_FLOW_DSR) != 0;
  // DTR, and RTS below, are held on when not used for handshaking, so a flow of 0 still raises
  // both lines.
  dcb->fDtrControl = (flow & CORE_FLOW_DTR) ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
  dcb->fOutxCtsFlow = (flow & CORE_FLOW_CTS) != 0;
  dcb->fRtsControl = (flow & CORE_FLOW_RTS) ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb->XonChar = 0x11;
  dcb->XoffChar = 0x13;
}

void refreshSignals(PortRecord* port) {
  DWORD status = 0;
  // A missing device or failed read counts as all signals off, so CDCheck then reports no carrier.
  if (!port->handle || !GetCommModemStatus(port->handle, &status)) status = 0;
  // The four status bits lie within 0xF0, so the cast to a byte loses nothing.
  port->lineFlags = static_cast<BYTE>(status & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON));
}

void waitTicks(DWORD milliseconds) {
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x14 is 36
  // ms.
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) Sleep(kWaitSliceMs);
}

}  // namespace qor::core

using namespace qor::core;

BOOL SetBaudrate(PortRecord* port, DWORD baud) {
  port = checkedPort(port);
  if (!port) return FALSE;
  if (isNetwork(port)) return TRUE;
  DCB dcb;
  // Starts from the device's current settings, so that setting the speed leaves the others alone.
  if (!readDcb(port, &dcb)) return FALSE;
  const DWORD old = dcb.BaudRate;
  dcb.BaudRate = baud;
  port->dcb = dcb;
  if (!SetCommState(port->handle, &dcb)) {
    // Only the refused speed is put back; the rest of the record's block keeps what was just read
    // from the device.
    port->dcb.BaudRate = old;
    return FALSE;
  }
  return TRUE;
}

BOOL SetSerialStatus(PortRecord* port, int byteSize, int parity, int stopBits) {
  port = checkedPort(port);
  if (!port) return FALSE;
  if (isNetwork(port)) return TRUE;
  DCB dcb;
  if (!readDcb(port, &dcb)) return FALSE;
  const DCB old = dcb;
  // Tested on the int values, because the casts below would wrap: 264 would turn into a byte size
  // of 8 and look valid. Out-of-range values never reach SetCommState.
  const bool inRange = byteSize >= 0 && byteSize <= 255 && parity >= 0 && parity <= 255 &&
                       stopBits >= 0 && stopBits <= 255;
  dcb.ByteSize = static_cast<BYTE>(byteSize);
  dcb.Parity = static_cast<BYTE>(parity);
  dcb.StopBits = static_cast<BYTE>(stopBits);
  port->dcb = dcb;
  if (!inRange || !SetCommState(port->handle, &dcb)) {
    port->dcb.ByteSize = old.ByteSize;
    port->dcb.Parity = old.Parity;
    port->dcb.StopBits = old.StopBits;
    return FALSE;
  }
  return TRUE;
}

int GetFlow(PortRecord* port) {
  port = checkedPort(port);
  if (!port || isNetwork(port)) return 0;
  DCB dcb;
  // Refreshes the record's control block, but the result is the flow value last stored in the
  // record, not one worked out from the device.
  if (readDcb(port, &dcb)) port->dcb = dcb;
  return port->flow;
}

int SetFlow(PortRecord* port, int flow) {
  port = checkedPort(port);
  if (!port || isNetwork(port)) return 0;
  DCB dcb;
  // If the device cannot be read, the new flow is still stored in the record below.
  if (readDcb(port, &dcb)) {
    applyFlow(&dcb, flow);
    port->dcb = dcb;
    SetCommState(port->handle, &dcb);  // a refusal is not reported
  }
  // The earlier value is returned, which lets a caller restore it later.
  const int previous = port->flow;
  port->flow = flow;
  return previous;
}

BOOL ResetSerial(PortRecord* port) {
  port = checkedPort(port);
  if (!port) return FALSE;
  if (isNetwork(port)) return TRUE;
  // SETXON makes the driver act as if an XON had arrived, so output held by an XOFF can resume.
  // The results are ignored, and a port without a device still gives TRUE.
  escape(port, SETXON);
  escape(port, SETDTR);
  escape(port, SETRTS);
  return TRUE;
}

BOOL EROn(PortRecord* port) {
  // The assignment replaces port with its checked value, which the return then tests: TRUE means
  // the port is a table record, not that the line changed. The five calls below work the same way.
  if ((port = checkedPort(port)) && !isNetwork(port)) escape(port, SETDTR);
  return port ? TRUE : FALSE;
}

BOOL EROff(PortRecord* port) {
  if ((port = checkedPort(port)) && !isNetwork(port)) escape(port, CLRDTR);
  return port ? TRUE : FALSE;
}

BOOL RSOn(PortRecord* port) {
  if ((port = checkedPort(port)) && !isNetwork(port)) escape(port, SETRTS);
  return port ? TRUE : FALSE;
}

BOOL RSOff(PortRecord* port) {
  if ((port = checkedPort(port)) && !isNetwork(port)) escape(port, CLRRTS);
  return port ? TRUE : FALSE;
}

BOOL BreakOn(PortRecord* port) {
  if ((port = checkedPort(port)) && !isNetwork(port) && port->handle) SetCommBreak(port->handle);
  return port ? TRUE : FALSE;
}

BOOL BreakOff(PortRecord* port) {
  if ((port = checkedPort(port)) && !isNetwork(port) && port->handle) ClearCommBreak(port->handle);
  return port ? TRUE : FALSE;
}

BOOL SendBreak(PortRecord* port) {
  port = checkedPort(port);
  if (!port) return FALSE;
  if (isNetwork(port)) return networkSendBreak(port);
  if (!port->handle) return FALSE;
  SetCommBreak(port->handle);
  // Blocks the caller for about 300 ms while the break is held; the result tells only whether the
  // break was ended.
  waitTicks(kBreakMs);
  return ClearCommBreak(port->handle);
}

int OffSerialLine(PortRecord* port) {
  port = checkedPort(port);
  if (!port) return 0;
  if (isNetwork(port)) return networkHangUp(port);
  // Dropping DTR for about 300 ms is the usual signal for a modem to hang up. It is raised again
  // afterwards, and the result is that of the raising.
  escape(port, CLRDTR);
  waitTicks(kHangUpMs);
  return escape(port, SETDTR);
}

void GetSerialSignal(PortRecord* port) {
  port = checkedPort(port);
  if (!port) return;
  // Both kinds of port leave their state in lineFlags, so CDCheck and DRCheck need not tell them
  // apart.
  if (isNetwork(port)) {
    networkSignals(port);
  } else {
    refreshSignals(port);
  }
}

int CDCheck(PortRecord* port) {
  GetSerialSignal(port);
  // GetSerialSignal checked only its own copy of the pointer, so it is checked again before
  // lineFlags is read. The result is the masked bit, to be tested against zero and not against 1.
  port = checkedPort(port);
  return port ? port->lineFlags & CORE_LINE_CARRIER : 0;
}

int DRCheck(PortRecord* port) {
  GetSerialSignal(port);
  port = checkedPort(port);
  return port ? port->lineFlags & CORE_LINE_DSR : 0;
}
