// The communication core (QORCORE32, QORCORE95): nine ports (serial ports
// 1..MaxSerialPort, network slots above), the 100 ms timer service, serial
// I/O, telnet, TAPI dialling and mail.  The program loads the library
// named in QOR.INI and binds these exports by name; a port handle is the
// address of the port's PortRecord.
#pragma once

#include <cstddef>

#include "win.h"

// ---- Notices to the program's windows ------------------------------------
// Posted WM_TIMER (wParam 0, lParam 0) to windows registered with SetTimerWnd.
#define CORE_TIMER_TICK WM_TIMER
// WM_COMMAND ids sent or posted to a port's window.
#define CORE_TAPI_WAIT 0x8000  // sent while a TAPI reply is awaited
#define CORE_RX_READY 0x8001   // posted: received characters have arrived
// Window messages to the dialler.
#define CORE_CONNECT_RESULT 0x8003  // posted: telnet connection outcome
#define CORE_TAPI_CONNECTED 0x8004  // sent: TAPI call connected
#define CORE_TAPI_BUSY 0x8005       // sent: TAPI call ended busy
// lParam of CORE_CONNECT_RESULT when the attempt failed at once.
#define CORE_CONNECT_FAILED ((LPARAM)(LONG)0xFFFFFFEF)

// ---- Ports -----------------------------------------------------------------
#define CORE_PORT_COUNT 9
#define CORE_KIND_SERIAL 0
#define CORE_KIND_NETWORK 1

// flow flags (InitSerial, GetFlow, SetFlow).
#define CORE_FLOW_XONXOFF 0x01
#define CORE_FLOW_RTS 0x02
#define CORE_FLOW_CTS 0x04
#define CORE_FLOW_DSR 0x08
#define CORE_FLOW_DTR 0x10

// lineFlags bits.
#define CORE_LINE_CONNECTING 0x02  // network: connection attempt under way
#define CORE_LINE_CTS 0x10         // serial: CTS on
#define CORE_LINE_DSR 0x20         // serial: DSR on; network: always set
#define CORE_LINE_RING 0x40        // serial: RING on
#define CORE_LINE_CARRIER 0x80     // serial: RLSD on; network: connected

#define CORE_RECV_BUFFER_SIZE 4096
#define CORE_NET_BUFFER_SIZE 1024
#define CORE_SUB_BUFFER_SIZE 256

// One port.  The program reads and zeroes rxCount and txCount, writes
// rxRate and txRate and reads lineFlags; every other field is the
// library's own.  Packed, fields in this order; handles are pointer-sized.
#pragma pack(push, 1)
struct PortRecord {
  int32_t open;
  BYTE reserved1[4];
  int32_t kind;
  HWND window;
  HANDLE handle;
  int32_t flow;
  DWORD inQueueSize;
  DWORD outQueueSize;
  DWORD rxCount;
  DWORD txCount;
  DWORD rxRate;
  DWORD txRate;
  DCB dcb;
  COMSTAT comStat;
  DWORD recvCount;
  DWORD recvPos;
  BYTE recvBuffer[CORE_RECV_BUFFER_SIZE];
  DWORD lastError;
  DWORD threadId;
  HANDLE threadHandle;
  BYTE reserved2[4];
  OVERLAPPED readOverlapped;
  OVERLAPPED writeOverlapped;
  BYTE lineFlags;
  int32_t socket;
  BYTE address[16];
  int32_t telnetState;
  int32_t subIacByte;
  BYTE reserved3[4];
  int32_t binaryBits;
  int32_t sgaBits;
  int32_t echoBits;
  int32_t timingMark;
  char terminalType[16];
  int32_t windowLines;
  int32_t windowColumns;
  int32_t readPos;
  int32_t scanPos;
  int32_t netCount;
  BYTE netBuffer[CORE_NET_BUFFER_SIZE];
  int32_t subCount;
  int32_t subIac;
  BYTE subBuffer[CORE_SUB_BUFFER_SIZE];
  int32_t tapiActive;
  DWORD tapiLine;
  DWORD tapiCall;
  HWND tapiWindow;
  int32_t tapiWaiting;
  int32_t tapiReply;
};
#pragma pack(pop)

// The record's layout, fixed across the libraries that share it: byte
// alignment, and the offsets below (three handles before readOverlapped,
// two more in the overlapped blocks, one after them).
namespace port_record_layout {
constexpr size_t kHandle = sizeof(void*);
constexpr size_t kOverlapped = sizeof(OVERLAPPED);
constexpr size_t kLineFlags = 4196 + 3 * kHandle + 2 * kOverlapped;
static_assert(kOverlapped == 16 + 2 * kHandle);
static_assert(alignof(PortRecord) == 1);
static_assert(offsetof(PortRecord, kind) == 8);
static_assert(offsetof(PortRecord, window) == 12);
static_assert(offsetof(PortRecord, handle) == 12 + kHandle);
static_assert(offsetof(PortRecord, flow) == 12 + 2 * kHandle);
static_assert(offsetof(PortRecord, rxCount) == 24 + 2 * kHandle);
static_assert(offsetof(PortRecord, dcb) == 40 + 2 * kHandle);
static_assert(offsetof(PortRecord, comStat) == 68 + 2 * kHandle);
static_assert(offsetof(PortRecord, recvBuffer) == 88 + 2 * kHandle);
static_assert(offsetof(PortRecord, threadHandle) == 4192 + 2 * kHandle);
static_assert(offsetof(PortRecord, readOverlapped) == 4196 + 3 * kHandle);
static_assert(offsetof(PortRecord, lineFlags) == kLineFlags);
static_assert(offsetof(PortRecord, socket) == kLineFlags + 1);
static_assert(offsetof(PortRecord, terminalType) == kLineFlags + 49);
static_assert(offsetof(PortRecord, netBuffer) == kLineFlags + 85);
static_assert(offsetof(PortRecord, subBuffer) == kLineFlags + 1117);
static_assert(offsetof(PortRecord, tapiWindow) == kLineFlags + 1385);
static_assert(offsetof(PortRecord, tapiReply) == kLineFlags + 1389 + kHandle);
static_assert(sizeof(PortRecord) == kLineFlags + 1393 + kHandle, "port record layout");
}  // namespace port_record_layout

// One-shot timer callback (SetTimerProc).
typedef void (*CoreTimerCallback)(ULONG_PTR argument);

// ---- Exports -----------------------------------------------------------------
// Every export is written once, here, as X(result, name, (parameters)):
// these lists declare the library's functions (its definitions must match
// them), and the program's binding (shell/core_driver.h), the core tests
// and the start-up tests' fake cores are made from them.
// Results: 1 success, 0 failure unless noted.

// Timer service (also creates and frees the port table).
#define QOR_CORE_TIMER_EXPORTS(X)                                                      \
  X(BOOL, InitTimer, ())                                                               \
  X(void, TimerProc, (HWND window, UINT message, UINT_PTR id, DWORD time))             \
  X(BOOL, SetTimerWnd, (HWND window, UINT ticks))                                      \
  X(BOOL, SetTimerProc, (CoreTimerCallback procedure, UINT ticks, ULONG_PTR argument)) \
  X(BOOL, ResetTimerWnd, (HWND window))                                                \
  X(BOOL, ResetTimerProc, (CoreTimerCallback procedure))                               \
  X(BOOL, EndTimer, ())

// Ports.
#define QOR_CORE_PORT_EXPORTS(X)                                                              \
  X(PortRecord*, InitSerial,                                                                  \
    (int portNo, HWND window, DWORD inQueue, DWORD outQueue, DWORD xonLimit, DWORD xoffLimit, \
     int flow, DWORD baud, int byteSize, int parity, int stopBits))                           \
  X(BOOL, CloseSerial, (PortRecord * port))                                                   \
  X(BOOL, RecvChr, (PortRecord * port, BYTE * out))                                           \
  X(int, RecvBlock, (PortRecord * port, BYTE * buffer, int length))                           \
  X(BOOL, SendChr, (PortRecord * port, BYTE byte))                                            \
  X(int, SendBlock, (PortRecord * port, const BYTE* buffer, int length))                      \
  X(int, GetSerialEvent, (PortRecord * port))                                                 \
  X(void, GetSerialSignal, (PortRecord * port))                                               \
  X(BOOL, ResetSerial, (PortRecord * port))                                                   \
  X(int, GetFlow, (PortRecord * port))                                                        \
  X(int, SetFlow, (PortRecord * port, int flow))                                              \
  X(BOOL, SetSerialStatus, (PortRecord * port, int byteSize, int parity, int stopBits))       \
  X(BOOL, EROn, (PortRecord * port))                                                          \
  X(BOOL, EROff, (PortRecord * port))                                                         \
  X(BOOL, RSOn, (PortRecord * port))                                                          \
  X(BOOL, RSOff, (PortRecord * port))                                                         \
  X(int, CDCheck, (PortRecord * port))                                                        \
  X(int, DRCheck, (PortRecord * port))                                                        \
  X(BOOL, BreakOn, (PortRecord * port))                                                       \
  X(BOOL, BreakOff, (PortRecord * port))                                                      \
  X(BOOL, SendBreak, (PortRecord * port))                                                     \
  X(int, OffSerialLine, (PortRecord * port))                                                  \
  X(BOOL, SetBaudrate, (PortRecord * port, DWORD baud))                                       \
  X(int, GetRecvSize, (PortRecord * port))                                                    \
  X(int, GetPortRecvSize, (int portNo))                                                       \
  X(HWND, GetPortWindow, (int portNo))                                                        \
  X(BOOL, ResetRecv, (PortRecord * port))                                                     \
  X(BOOL, IsThread, (PortRecord * port))                                                      \
  X(int, GetMaxSerialPort, ())

// Telnet (network slots).
#define QOR_CORE_TELNET_EXPORTS(X)                                                   \
  X(BOOL, SetTerminalType, (PortRecord * port, LPCSTR name, int columns, int lines)) \
  X(BOOL, CallHost, (HWND window, PortRecord * port, LPCSTR host, LPCSTR service))   \
  X(void, DoneCallHost, (HWND window, PortRecord * port, BOOL success))              \
  X(int, GetBinary, (PortRecord * port))                                             \
  X(BOOL, SetBinary, (PortRecord * port, int bits))                                  \
  X(LONG_PTR, SetupTelnetServer, (LONG_PTR value))

// TAPI dialling and mail.
#define QOR_CORE_DIAL_MAIL_EXPORTS(X)                                                 \
  X(BOOL, TAPIDial, (PortRecord * port, HWND window, LPCSTR number))                  \
  X(BOOL, ResetTerminal, (PortRecord * port, int comNo))                              \
  X(BOOL, LogOnMail, (HWND window, LPCSTR profile, LPCSTR password))                  \
  X(BOOL, SendMail,                                                                   \
    (HWND window, LPCSTR originator, LPCSTR profile, LPCSTR password, LPCSTR subject, \
     LPCSTR text))

// The exports the program binds by name (all of them, or the core is not taken).
#define QOR_CORE_EXPORTS(X) \
  QOR_CORE_TIMER_EXPORTS(X) \
  QOR_CORE_PORT_EXPORTS(X) QOR_CORE_TELNET_EXPORTS(X) QOR_CORE_DIAL_MAIL_EXPORTS(X)

// The exports the system calls: the library's entry points and the TAPI
// line callback.  The program never binds them.
#define QOR_CORE_SYSTEM_EXPORTS(X)                                                        \
  X(BOOL, LibMain, (HINSTANCE module, DWORD reason, LPVOID reserved))                     \
  X(BOOL, DllMain, (HINSTANCE module, DWORD reason, LPVOID reserved))                     \
  X(void, lineCallbackFunc,                                                               \
    (DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2, \
     DWORD_PTR param3))

#define QOR_CORE_DECLARE(result, name, parameters) QOR_EXPORT result name parameters;
QOR_CORE_EXPORTS(QOR_CORE_DECLARE)
QOR_CORE_SYSTEM_EXPORTS(QOR_CORE_DECLARE)
#undef QOR_CORE_DECLARE
