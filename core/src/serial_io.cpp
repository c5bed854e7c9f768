// Reading and writing bytes on a port.
#include <algorithm>
#include <cstring>

#include "core_internal.h"
#include "network.h"

namespace qor::core {
namespace {

// A pending overlapped read is waited for this long at most.
constexpr DWORD kReadWaitMs = 1000;

// Reads up to bytes from the device; false with nothing read.
bool readDevice(PortRecord* port, BYTE* buffer, DWORD bytes, DWORD* got) {
  *got = 0;
  HANDLE device = port->handle;
  if (!device) return false;
  // Without overlapped I/O the call returns the final count itself, so no event is involved.
  if (!isOverlapped()) return ReadFile(device, buffer, bytes, got, nullptr) != FALSE;
  // The port must be a record of the table, since portIndex gives -1 for others; the exported
  // calls ensure this with checkedPort.
  OVERLAPPED& ov = shared(portIndex(port)).readIo;
  if (ReadFile(device, buffer, bytes, got, &ov)) return true;
  // Pending means the read has started and is still running; any other error is a real failure,
  // and readStatus then records and clears the device's error state.
  if (GetLastError() != ERROR_IO_PENDING) {
    readStatus(port);
    return false;
  }
  if (WaitForSingleObject(ov.hEvent, kReadWaitMs) != WAIT_OBJECT_0) {
    readStatus(port);
    return false;
  }
  // The event is already signalled, so this only fetches the count and need not wait.
  return GetOverlappedResult(device, &ov, got, FALSE) != FALSE;
}

// Writes to the device; the count the line accepted, 0 on failure.
DWORD writeDevice(PortRecord* port, const BYTE* buffer, DWORD bytes) {
  HANDLE device = port->handle;
  if (!device) return 0;
  DWORD put = 0;
  if (!isOverlapped()) {
    if (WriteFile(device, buffer, bytes, &put, nullptr)) return put;
    if (!kNtBuild) readStatus(port);
    return 0;
  }
  OVERLAPPED& ov = shared(portIndex(port)).writeIo;
  if (WriteFile(device, buffer, bytes, &put, &ov)) return put;
  const DWORD error = GetLastError();
  if (error == ERROR_IO_PENDING || error == ERROR_IO_INCOMPLETE) {
    // Waits until the write has ended, because the device uses the caller's buffer and the shared
    // block until then.
    if (GetOverlappedResult(device, &ov, &put, TRUE)) return put;
  }
  readStatus(port);
  return 0;
}

// The send checks: false when the port must refuse to send now.
bool maySend(PortRecord* port) {
  // With WaitCTS off, or in the non-NT build, sending goes ahead without a status read.
  if (!kNtBuild || !options().waitCts) return true;
  if (!readStatus(port)) return false;
  const COMSTAT status = port->comStat;
  // Refuses once at most one byte of room is left: with a queue size of 1024, 1022 queued bytes
  // pass and 1023 do not. A size of 0 turns this check off.
  if (port->outQueueSize != 0 && status.cbOutQue + 1 >= port->outQueueSize) return false;
  // A hold counts only when the port's flow setting includes that method.
  if ((port->flow & CORE_FLOW_CTS) && status.fCtsHold) return false;
  if ((port->flow & CORE_FLOW_XONXOFF) && status.fXoffHold) return false;
  return true;
}

// Bytes waiting in the driver, 0 after an error (which the read clears).
DWORD queuedBytes(PortRecord* port) {
  // The error word stays in lastError for the caller, and a later call sees the queued bytes again
  // if no new error has come up.
  if (!readStatus(port) || port->lastError != 0) return 0;
  return port->comStat.cbInQue;
}

// Fills recvBuffer from the driver; false when nothing came.
bool refill(PortRecord* port) {
  const DWORD queued = queuedBytes(port);
  if (queued == 0) return false;
  DWORD got = 0;
  // Asks for no more than the driver already holds, so the read does not have to wait for further
  // bytes.
  if (!readDevice(port, port->recvBuffer, std::min<DWORD>(queued, CORE_RECV_BUFFER_SIZE), &got) ||
      got == 0) {
    return false;
  }
  port->lastError = 0;
  // Unread bytes start at recvPos and number recvCount. Filling starts over at 0, so this may run
  // only when recvCount is 0.
  port->recvPos = 0;
  port->recvCount = got;
  return true;
}

}  // namespace

bool isOverlapped() { return kNtBuild && options().overlapped; }

bool readStatus(PortRecord* port) {
  DWORD errors = 0;
  COMSTAT status{};
  // On failure lastError and comStat keep their earlier values, so callers must test the result
  // before using them.
  if (!port->handle || !ClearCommError(port->handle, &errors, &status)) return false;
  port->lastError = errors;
  port->comStat = status;
  return true;
}

}  // namespace qor::core

using namespace qor::core;

BOOL RecvChr(PortRecord* port, BYTE* out) {
  port = checkedPort(port);
  if (!port || !out) return FALSE;
  if (isNetwork(port)) return networkReceive(port, out, 1) > 0;
  if (!port->open) return FALSE;
  // After a refill of 3 bytes, the first call leaves recvPos 1 and recvCount 2, and the next two
  // calls are served without touching the device.
  if (port->recvCount == 0 && !refill(port)) return FALSE;
  *out = port->recvBuffer[port->recvPos];
  port->recvPos += 1;
  port->recvCount -= 1;
  port->rxCount += 1;
  return TRUE;
}

int RecvBlock(PortRecord* port, BYTE* buffer, int length) {
  port = checkedPort(port);
  if (!port || !buffer || length <= 0) return 0;
  if (isNetwork(port)) return networkReceive(port, buffer, length);
  if (!port->open) return 0;
  // Bytes left over from RecvChr are older than those in the driver and must go out first. The
  // call returns just these: with 5 buffered and a length of 20 it gives 5, and the next call
  // reads the driver.
  if (port->recvCount > 0) {
    const DWORD n = std::min<DWORD>(static_cast<DWORD>(length), DWORD{port->recvCount});
    std::memcpy(buffer, port->recvBuffer + port->recvPos, n);
    port->recvPos += n;
    port->recvCount -= n;
    port->rxCount += n;
    return static_cast<int>(n);
  }
  // With the buffer empty, the bytes go straight into the caller's memory and recvBuffer is
  // bypassed.
  const DWORD queued = queuedBytes(port);
  if (queued == 0) return 0;
  DWORD got = 0;
  if (!readDevice(port, buffer, std::min<DWORD>(queued, static_cast<DWORD>(length)), &got))
    return 0;
  port->rxCount += got;
  port->lastError = 0;
  return static_cast<int>(got);
}

BOOL SendChr(PortRecord* port, BYTE byte) {
  port = checkedPort(port);
  if (!port) return FALSE;
  if (isNetwork(port)) return networkSend(port, &byte, 1) > 0;
  if (!port->open || !maySend(port)) return FALSE;
  // A byte the line did not take is refused, not counted.
  if (writeDevice(port, &byte, 1) != 1) return FALSE;
  // Clears the error word that the status read in maySend may have stored.
  port->lastError = 0;
  port->txCount += 1;
  return TRUE;
}

int SendBlock(PortRecord* port, const BYTE* buffer, int length) {
  port = checkedPort(port);
  if (!port || !buffer || length <= 0) return 0;
  if (isNetwork(port)) return networkSend(port, buffer, length);
  if (!port->open || !maySend(port)) return 0;
  // The line may accept fewer bytes than asked; the result and txCount follow the accepted count,
  // not length.
  const DWORD put = writeDevice(port, buffer, static_cast<DWORD>(length));
  if (put == 0) return 0;
  port->lastError = 0;
  port->txCount += put;
  return static_cast<int>(put);
}

int GetRecvSize(PortRecord* port) {
  port = checkedPort(port);
  if (!port) return 0;
  if (isNetwork(port)) return networkReceive(port, nullptr, 0);
  if (!port->open) return 0;
  // Adds both places where bytes wait: 3 in recvBuffer and 7 in the driver give 10. If the status
  // cannot be read, only the buffered ones count.
  const DWORD queued = readStatus(port) ? port->comStat.cbInQue : 0;
  return static_cast<int>(port->recvCount + queued);
}

BOOL ResetRecv(PortRecord* port) {
  port = checkedPort(port);
  if (!port) return FALSE;
  if (isNetwork(port)) return TRUE;
  // Ends outstanding reads and empties the driver's queue; recvBuffer is emptied below as well, or
  // its old bytes would still be delivered.
  if (port->handle) PurgeComm(port->handle, PURGE_RXABORT | PURGE_RXCLEAR);
  port->recvCount = 0;
  port->recvPos = 0;
  return TRUE;
}
