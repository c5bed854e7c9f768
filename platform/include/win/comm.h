// Serial communications: COM ports, their device control block, modem
// lines, queues and overlapped I/O.
//
// CreateFile("COMn") or "\\\\.\\COMn" (n = 1..9) opens the tty named by the
// environment variable QOR_COMn (any tty: a USB adapter, a pty), else
// /dev/ttyS<n-1> (QueryDosDevice("COMn") names it).  A name that is not a
// tty is refused with ERROR_BAD_DEVICE; a device that cannot be opened fails
// with the code of the system's reason (ERROR_FILE_NOT_FOUND,
// ERROR_DEV_NOT_EXIST, ERROR_GEN_FAILURE, ...; FormatMessage words it).  The
// device is held exclusively (TIOCEXCL and an flock): a second opener, in
// this process or another, fails with ERROR_ACCESS_DENIED.
//
// ReadFile and WriteFile work on the handle:
// - A write puts as much as the line accepts into the driver and returns
//   the count; it waits for room only while bytes go out, and gives up
//   after 200 ms without progress or 1 s in all (a line held by CTS, DSR or
//   XOFF returns what it accepted, possibly 0).  Overlapped writes complete
//   at once the same way.
// - A read returns what is queued, waiting for more within the
//   COMMTIMEOUTS read time-outs (ReadIntervalTimeout MAXDWORD with zero
//   totals: no wait; all zero: until the count is there).  Overlapped reads
//   complete at once with what is queued (never pending).
// - WaitCommEvent on an overlapped handle reports ERROR_IO_PENDING when
//   nothing is due yet; the wait itself runs inside GetOverlappedResult
//   with wait = TRUE (with wait = FALSE it reports ERROR_IO_INCOMPLETE until
//   due).  SetCommMask ends a pending wait with an event mask of 0.  Only
//   EV_RXCHAR is ever reported: it fires when the receive queue has grown
//   since the last report or read.  A device that went away (adapter
//   unplugged, pty master closed) fails the wait, reads and writes with
//   ERROR_DEVICE_REMOVED.
//
// Linux stand-ins for line settings without an exact equivalent:
// - fOutxCtsFlow or fRtsControl RTS_CONTROL_HANDSHAKE: CRTSCTS (the kernel
//   does both directions together).
// - fOutxDsrFlow: writes are held (return 0) while DSR is off.
// - fDtrControl DTR_CONTROL_HANDSHAKE: DTR is simply on.
// - XonLim, XoffLim, fTXContinueOnXoff, fDsrSensitivity, fNull,
//   fErrorChar, fAbortOnError: kept in the block, no effect.
// - ONE5STOPBITS: CSTOPB (on 5-bit characters the UART sends 1.5).
// - COMSTAT.fXoffHold is never set (Linux does not tell whether output is
//   stopped by XOFF); a held line shows as writes that return 0.
// - A tty without modem-control lines (a pty) reads CTS, DSR and RLSD as on
//   and RING as off; setting DTR or RTS on it does nothing and succeeds.
// - Error flags of ClearCommError come from the driver's error counters
//   (TIOCGICOUNT) where it keeps them.
#pragma once

#include "win/types.h"

#ifndef MAXDWORD
#define MAXDWORD 0xffffffffUL
#endif
#ifndef ERROR_DEVICE_REMOVED
#define ERROR_DEVICE_REMOVED 1617L
#endif

typedef struct _DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
} DCB, *LPDCB;
static_assert(sizeof(DCB) == 28, "DCB layout");

typedef struct _COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

typedef struct _COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;
static_assert(sizeof(COMSTAT) == 12, "COMSTAT layout");

typedef struct _COMMPROP {
  WORD wPacketLength;
  WORD wPacketVersion;
  DWORD dwServiceMask;
  DWORD dwReserved1;
  DWORD dwMaxTxQueue;
  DWORD dwMaxRxQueue;
  DWORD dwMaxBaud;
  DWORD dwProvSubType;
  DWORD dwProvCapabilities;
  DWORD dwSettableParams;
  DWORD dwSettableBaud;
  WORD wSettableData;
  WORD wSettableStopParity;
  DWORD dwCurrentTxQueue;
  DWORD dwCurrentRxQueue;
  DWORD dwProvSpec1;
  DWORD dwProvSpec2;
  uint16_t wcProvChar[1];
} COMMPROP, *LPCOMMPROP;
// dwProvCapabilities: set when the tty has modem-control lines (not a pty).
#define PCF_DTRDSR 0x0001
#define PCF_RTSCTS 0x0002

#ifndef QOR_HAVE_OVERLAPPED
#define QOR_HAVE_OVERLAPPED
// Internal holds the operation's error code (0 done, ERROR_IO_PENDING while
// pending), InternalHigh the bytes transferred.
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;
#endif

// Baud rates.
#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_14400 14400
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_56000 56000
#define CBR_57600 57600
#define CBR_115200 115200
#define CBR_128000 128000
#define CBR_256000 256000

// Parity and stop bits.
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

// DTR and RTS control.
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

// PurgeComm.
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

// EscapeCommFunction.
#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define RESETDEV 7
#define SETBREAK 8
#define CLRBREAK 9

// GetCommModemStatus.  A line without modem-control lines (a pty) reads
// CTS, DSR and the carrier (RLSD) on, the carrier off once the far end
// has hung up.
#define MS_CTS_ON 0x0010
#define MS_DSR_ON 0x0020
#define MS_RING_ON 0x0040
#define MS_RLSD_ON 0x0080

// SetCommMask and WaitCommEvent.
#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100

// ClearCommError.
#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010
#define CE_TXFULL 0x0100

// The device behind "COMn" (also "\\\\.\\COMn"): its path, as a
// list ended by an empty name; the characters stored, both terminators
// included.  0 for another name (ERROR_FILE_NOT_FOUND) or a buffer too
// small (ERROR_INSUFFICIENT_BUFFER).
DWORD QueryDosDevice(LPCSTR deviceName, LPSTR targetPath, DWORD size);

BOOL GetCommState(HANDLE comm, LPDCB dcb);
// Fails with ERROR_INVALID_PARAMETER for a DCBlength other than
// sizeof(DCB), a baud rate of 0, a byte size outside 5-8, a parity above
// SPACEPARITY or stop bits above TWOSTOPBITS; the device is then unchanged.
BOOL SetCommState(HANDLE comm, LPDCB dcb);
BOOL GetCommTimeouts(HANDLE comm, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE comm, LPCOMMTIMEOUTS timeouts);
// Recommended queue sizes; the driver's own queues hold at most 4096 bytes
// each, which GetCommProperties reports as the current sizes.
BOOL SetupComm(HANDLE comm, DWORD inQueue, DWORD outQueue);
BOOL GetCommProperties(HANDLE comm, LPCOMMPROP properties);
BOOL PurgeComm(HANDLE comm, DWORD flags);
BOOL ClearCommError(HANDLE comm, LPDWORD errors, LPCOMSTAT status);
BOOL EscapeCommFunction(HANDLE comm, DWORD function);
BOOL GetCommModemStatus(HANDLE comm, LPDWORD modemStatus);
BOOL SetCommMask(HANDLE comm, DWORD mask);
BOOL GetCommMask(HANDLE comm, LPDWORD mask);
BOOL WaitCommEvent(HANDLE comm, LPDWORD eventMask, LPOVERLAPPED overlapped);
BOOL SetCommBreak(HANDLE comm);
BOOL ClearCommBreak(HANDLE comm);
BOOL TransmitCommChar(HANDLE comm, char c);
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
