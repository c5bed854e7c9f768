// The communication core (QORCORE32, QORCORE95): nine ports (serial ports
// 1..MaxSerialPort, network slots above), the 100 ms timer service, serial
// I/O, telnet, TAPI dialling and mail.  The program loads the library
// named in QOR.INI and binds these exports by name; a port handle is the
// address of the port's PortRecord.
#pragma once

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

// One-shot timer callback (SetTimerProc).
typedef void (*CoreTimerCallback)(ULONG_PTR argument);

// ---- Exports -----------------------------------------------------------------
// Results: 1 success, 0 failure unless noted.
QOR_EXPORT BOOL LibMain(HINSTANCE module, DWORD reason, LPVOID reserved);
QOR_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

// Timer service (also creates and frees the port table).
QOR_EXPORT BOOL InitTimer();
QOR_EXPORT void TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
QOR_EXPORT BOOL SetTimerWnd(HWND window, UINT ticks);
QOR_EXPORT BOOL SetTimerProc(CoreTimerCallback procedure, UINT ticks, ULONG_PTR argument);
QOR_EXPORT BOOL ResetTimerWnd(HWND window);
QOR_EXPORT BOOL ResetTimerProc(CoreTimerCallback procedure);
QOR_EXPORT BOOL EndTimer();

// Ports.
QOR_EXPORT PortRecord* InitSerial(int portNo, HWND window, DWORD inQueue, DWORD outQueue, DWORD xonLimit,
                                  DWORD xoffLimit, int flow, DWORD baud, int byteSize, int parity,
                                  int stopBits);
QOR_EXPORT BOOL CloseSerial(PortRecord* port);
QOR_EXPORT BOOL RecvChr(PortRecord* port, BYTE* out);
QOR_EXPORT int RecvBlock(PortRecord* port, BYTE* buffer, int length);
QOR_EXPORT BOOL SendChr(PortRecord* port, BYTE byte);
QOR_EXPORT int SendBlock(PortRecord* port, const BYTE* buffer, int length);
QOR_EXPORT int GetSerialEvent(PortRecord* port);
QOR_EXPORT void GetSerialSignal(PortRecord* port);
QOR_EXPORT BOOL ResetSerial(PortRecord* port);
QOR_EXPORT int GetFlow(PortRecord* port);
QOR_EXPORT int SetFlow(PortRecord* port, int flow);
QOR_EXPORT BOOL SetSerialStatus(PortRecord* port, int byteSize, int parity, int stopBits);
QOR_EXPORT BOOL EROn(PortRecord* port);
QOR_EXPORT BOOL EROff(PortRecord* port);
QOR_EXPORT BOOL RSOn(PortRecord* port);
QOR_EXPORT BOOL RSOff(PortRecord* port);
QOR_EXPORT int CDCheck(PortRecord* port);
QOR_EXPORT int DRCheck(PortRecord* port);
QOR_EXPORT BOOL BreakOn(PortRecord* port);
QOR_EXPORT BOOL BreakOff(PortRecord* port);
QOR_EXPORT BOOL SendBreak(PortRecord* port);
QOR_EXPORT int OffSerialLine(PortRecord* port);
QOR_EXPORT BOOL SetBaudrate(PortRecord* port, DWORD baud);
QOR_EXPORT int GetRecvSize(PortRecord* port);
QOR_EXPORT int GetPortRecvSize(int portNo);
QOR_EXPORT HWND GetPortWindow(int portNo);
QOR_EXPORT BOOL ResetRecv(PortRecord* port);
QOR_EXPORT BOOL IsThread(PortRecord* port);
QOR_EXPORT int GetMaxSerialPort();

// Telnet (network slots).
QOR_EXPORT BOOL SetTerminalType(PortRecord* port, LPCSTR name, int columns, int lines);
QOR_EXPORT BOOL CallHost(HWND window, PortRecord* port, LPCSTR host, LPCSTR service);
QOR_EXPORT void DoneCallHost(HWND window, PortRecord* port, BOOL success);
QOR_EXPORT int GetBinary(PortRecord* port);
QOR_EXPORT BOOL SetBinary(PortRecord* port, int bits);
QOR_EXPORT LONG_PTR SetupTelnetServer(LONG_PTR value);

// TAPI dialling.
QOR_EXPORT BOOL TAPIDial(PortRecord* port, HWND window, LPCSTR number);
QOR_EXPORT BOOL ResetTerminal(PortRecord* port, int comNo);
QOR_EXPORT void lineCallbackFunc(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                                 DWORD_PTR param2, DWORD_PTR param3);

// Mail.
QOR_EXPORT BOOL LogOnMail(HWND window, LPCSTR profile, LPCSTR password);
QOR_EXPORT BOOL SendMail(HWND window, LPCSTR originator, LPCSTR profile, LPCSTR password, LPCSTR subject,
                         LPCSTR text);
