// The contract between the transfer window (the host) and a transfer
// plug-in: the records both sides read, the request ids a plug-in sends to
// the host as WM_COMMAND, the status codes, and the signatures of the six
// exports every plug-in has.
//
// On this 64-bit platform the fields that hold a pointer or a window handle
// are pointer-sized instead of 32 bits wide: TransferContextHead.hostWindow,
// TransferStatus.remoteName and DataNotice.data.  Every other field keeps its
// width and order, and the records are packed.
#pragma once

#include <cstdint>

#include "win.h"

// ---- Requests (WM_COMMAND to the host window; the id is the low word of
// wParam, the parameter is lParam, the reply is the SendMessage result) -----
enum : UINT {
  XFER_FIRST = 0x2000,
  XFER_FILE_DONE = 0x2000,      // TransferStatus*; 0 (a batch host: 1, see XFER_CHOOSE_SEND)
  XFER_RECV_CHAR = 0x2001,      // seconds (0: no limit); 0x10000 | byte, 0 on time-out or cancel
  XFER_SEND_CHAR = 0x2002,      // byte; 1 sent, 0 cancelled
  XFER_SHOW_STATUS = 0x2003,    // 0; 0
  XFER_IDLE = 0x2004,           // 0; 0
  XFER_RECV_128 = 0x2005,       // 128-byte buffer; 1 filled, 0 cancelled
  XFER_RECV_1024 = 0x2006,      // 1024-byte buffer; as XFER_RECV_128
  XFER_MAKE_PATH = 0x2007,      // TransferStatus*; 0
  XFER_SET_FILE_TIME = 0x2008,  // TransferStatus*; 0
  XFER_BACKUP_FILE = 0x2009,    // path; 1 (0: the file could not be moved aside)
  XFER_CHOOSE_SEND = 0x200A,    // TransferStatus*; 1 chosen, 0 cancelled
  XFER_CHOOSE_SAVE = 0x200B,    // TransferStatus*; 1 chosen, 0 cancelled
  XFER_FILE_INFO = 0x200C,      // TransferStatus*; 1
  XFER_SEND_128 = 0x200D,       // 128 bytes; 1 sent, 0 cancelled
  XFER_SEND_1024 = 0x200E,      // 1024 bytes; as XFER_SEND_128
  XFER_FLUSH_RECV = 0x200F,     // 0; 0
  XFER_RECV_COUNT = 0x2010,     // 0; bytes waiting
  XFER_WAIT = 0x2011,           // seconds; 1 after the time, 0 cancelled
  XFER_DRAIN = 0x2012,          // 0; 0
  XFER_PUT_CHAR = 0x2013,       // byte; 0
  XFER_SEND_BLOCK = 0x2014,     // + n (0..2048): n bytes; 1 sent, 0 cancelled
  XFER_MODE_UPLOAD = 0x2815,    // 0; 0
  XFER_MODE_DOWNLOAD = 0x2816,  // 0; 0
  XFER_DATA_NOTIFY = 0x2817,    // DataNotice*; 1
  XFER_CLEAR_CANCEL = 0x2818,   // 0; 0
  XFER_LAST = 0x2818,           // the end of the range a plug-in describes
  // Served by this system's hosts beyond that range: the byte the last
  // XFER_RECV_CHAR gave goes back, to be read again (by the terminal window
  // once the transfer is over).  0; 1 put back, 0 not served (a host that
  // does not know it) or nothing to put back.
  XFER_UNREAD_CHAR = 0x2819,
  XFER_HOST_LAST = 0x2819,  // the last request a host serves
};
constexpr UINT kXferSendBlockMax = 2048;

// ---- Transfer status codes (TransferStatus.statusCode) ---------------------
enum : int32_t {
  XST_PROGRESS = 0,
  XST_WAITING = 1,
  XST_CONNECTED = 2,
  XST_CANNOT_CREATE = 3,
  XST_CANNOT_OPEN = 4,
  XST_READ_ERROR = 5,
  XST_WRITE_ERROR = 6,
  XST_TOO_MANY_RETRIES = 7,
  XST_END_OF_FILE = 8,
  XST_COMPLETE = 9,
  XST_CANCELLED = 10,
  XST_REMOTE_CANCEL = 11,
  XST_ABORTED = 12,
  XST_RETRY_BASE = 13,  // + n, n from 0 to 10
  XST_CHECKING = 24,
};

#pragma pack(push, 1)

// The file being transferred.  The host reads it on every repaint.
struct TransferStatus {
  int32_t statusCode;
  uint32_t fileHandle;  // the plug-in's open file (HFILE), 0 when none is open
  int32_t fileTime;     // seconds since 1970-01-01 00:00 UTC, 0 = no time
  char* remoteName;     // the name the other side gave, in the plug-in's buffer
  char localPath[257];
  char displayName[257];
  uint32_t bytesDone;
  uint32_t fileSize;   // 0 = no size given
  uint32_t startTime;  // seconds since 1970 at which this file started
};
static_assert(sizeof(TransferStatus) == 4 + 4 + 4 + sizeof(char*) + 257 + 257 + 4 + 4 + 4);

// Parameter of XFER_DATA_NOTIFY.
struct DataNotice {
  int32_t length;
  const BYTE* data;
};
static_assert(sizeof(DataNotice) == 4 + sizeof(void*));

// A description of the plug-in (GetInfoAddr with which 1).
struct PluginInfo {
  uint16_t size;  // 50
  char productName[16];
  uint16_t nameStringId;  // 257
  uint16_t pluginNumber;
  uint32_t interfaceNumber;
  uint32_t firstRequest;  // XFER_FIRST
  uint32_t lastRequest;   // XFER_LAST
  char protocolName[16];
};
static_assert(sizeof(PluginInfo) == 50);

// Bytes fetched from the host in blocks and handed out one at a time.
// Invariant: count and pos are 0, or pos < count.
struct HostRecvBuffer {
  int32_t count;  // 0 when empty, else 128 or 1024
  int32_t pos;    // index of the next byte to hand out
  BYTE data[1024];
};
static_assert(sizeof(HostRecvBuffer) == 1032);

// The first fields of every plug-in's context; the rest is the plug-in's own.
struct TransferContextHead {
  HWND hostWindow;     // every request goes to this window
  int32_t cancelFlag;  // set to 1 by Cancel; the protocol loops test it
};

#pragma pack(pop)

// The plug-in's string table.
enum : UINT {
  IDS_PLUGIN_PRODUCT = 256,
  IDS_PLUGIN_PROTOCOL = 257,
  IDS_PLUGIN_INI_FILE = 258,
};

// ---- The six exports -----------------------------------------------------
// Initialize allocates the context (GlobalAlloc, moveable and zeroed, then
// GlobalLock); the host frees it after FreeLibrary.  which 0: TransferStatus,
// 1: PluginInfo, else NULL.
typedef BOOL (*XferLibMainProc)(HINSTANCE module, DWORD reason, LPVOID reserved);
typedef void* (*XferInitializeProc)(HWND hostWindow, int32_t receiving, int32_t protocolIndex,
                                    const char* fileName);
typedef int32_t (*XferRunProc)(void* context, int32_t autoStarted);  // Download, Upload
typedef void* (*XferCancelProc)(void* context);
typedef void* (*XferGetInfoAddrProc)(void* context, int32_t which);
