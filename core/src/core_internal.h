// State shared by the core's parts: the build, the options read at load,
// the port table and what each port's receive thread may look at.
#pragma once

#include <atomic>
#include <memory>

#include "core.h"

namespace qor::core {

// QORCORE95 is built with QOR_CORE95: synchronous I/O, no receive thread,
// no send checks, queue sizes kept as given.
#ifdef QOR_CORE95
constexpr bool kNtBuild = false;
#else
constexpr bool kNtBuild = true;
#endif

constexpr int kMaxPorts = CORE_PORT_COUNT;
constexpr int kDefaultMaxSerialPort = 5;

// Options from the library's INI file, fixed once loaded.
struct Options {
  int maxSerialPort = kDefaultMaxSerialPort;
  bool overlapped = kNtBuild;  // overlapped I/O and a receive thread
  bool waitCts = kNtBuild;     // send refusals while full or held
};
const Options& options();
// Reads the INI file beside the library module (see library.cpp).
void loadOptions(HMODULE module);
// The INI path for a module file name, empty when none is read.
bool iniPathFor(const char* moduleFile, char* iniPath, size_t size);

// What a receive thread and the port that started it share (serial_thread.cpp).
struct ReceiveLink;

// Per-port state beside the packed record: what a receive thread reads of
// its port (written by the GUI thread), and the aligned overlapped blocks
// the device calls use (the record's copies show their events).
struct PortShared {
  std::atomic<int> open{0};
  std::atomic<HANDLE> handle{nullptr};
  std::atomic<HWND> window{nullptr};
  std::shared_ptr<ReceiveLink> receiver;  // the port's receive thread, GUI thread only
  OVERLAPPED readIo{};
  OVERLAPPED writeIo{};
};

// The port table: nine records from the global heap while the timer runs.
PortRecord* portTable();
bool allocatePortTable();
void freePortTable();
PortShared& shared(int index);
// Index 0..8 of a record of the table, else -1.
int portIndex(const PortRecord* port);
// The port when it is a record of the live table, else null (a stale or
// foreign handle is never followed).
PortRecord* checkedPort(PortRecord* port);
inline bool isNetwork(const PortRecord* port) { return port->kind == CORE_KIND_NETWORK; }

// The port's device handle, kept in the record and for its thread.
void setDeviceHandle(PortRecord* port, HANDLE handle);

// Closes the serial side of an open port (CloseSerial).
BOOL closeSerialPort(PortRecord* port);
// Receive thread of an overlapped port.
bool startReceiveThread(PortRecord* port);
// Ends the thread before its device is closed: true when it has ended (the
// caller closes the device); false when it did not end in time, and the
// device was handed to it to close when it ends (never closed under it).
bool stopReceiveThread(PortRecord* port, HANDLE device);
// Before a port's device is closed for a TAPI call (its handle already
// taken from the port): waits until the receive thread has let go of it
// and idles; false when it did not within its bound.
bool parkReceiveThread(PortRecord* port, HANDLE device);

// Serial device helpers (serial_io.cpp, serial_line.cpp).
bool isOverlapped();
// Reads the error word and status into lastError and comStat.
bool readStatus(PortRecord* port);
// The block of the table's flow flags over a device control block.
void applyFlow(DCB* dcb, int flow);
// Rebuilds lineFlags from the modem status.
void refreshSignals(PortRecord* port);
// Waits on the tick count (SendBreak, OffSerialLine).
void waitTicks(DWORD milliseconds);

// Optional services bound at load (TAPI, mail), released at unload.
void tapiLoad();
void tapiUnload();
// A serial port closing: a TAPI call that still holds its line is ended.
void tapiPortClosed(PortRecord* port);
void mailLoad();
void mailUnload();

}  // namespace qor::core
