// One function per request to the host window.
#include <cstring>

#include "hostlink.h"

namespace hostlink {
namespace {

// One route for the whole process, whatever the window; while it is null, requests go out as
// window messages.
RequestRoute route = nullptr;

int lowWord(LRESULT reply) { return static_cast<int>(reply & 0xFFFF); }

}  // namespace

void setRequestRoute(RequestRoute newRoute) { route = newRoute; }

// A route gets the id whole, while WM_COMMAND carries its low 16 bits in wParam. SendMessage
// returns once the window has handled the message, so the result is the host's own reply.
LRESULT request(HWND window, UINT id, LPARAM lParam) {
  if (route) return route(window, id, lParam);
  return SendMessage(window, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF), lParam);
}

LRESULT requestFileDone(HWND window, TransferStatus* status) {
  return request(window, XFER_FILE_DONE, reinterpret_cast<LPARAM>(status));
}

int recvCharTimed(HWND window, BYTE* byte, int seconds) {
  const LRESULT reply = request(window, XFER_RECV_CHAR, seconds);
  // The high word tells a received byte from a time-out: 0x10000 is a byte of value 0, while 0
  // means nothing came and leaves *byte untouched.
  if (((static_cast<uint64_t>(reply) >> 16) & 0xFFFF) == 0) return 0;
  *byte = static_cast<BYTE>(reply & 0xFF);
  return 1;
}

int recvChar(HWND window, BYTE* byte) { return recvCharTimed(window, byte, 5); }

int unreadChar(HWND window) { return lowWord(request(window, XFER_UNREAD_CHAR, 0)); }

int sendChar(HWND window, BYTE byte) {
  return lowWord(request(window, XFER_SEND_CHAR, byte & 0xFF));
}

// The code goes into the record before the request, which itself carries neither code nor record.
LRESULT setStatus(HWND window, TransferStatus* status, int32_t code) {
  status->statusCode = code;
  return request(window, XFER_SHOW_STATUS, 0);
}

LRESULT requestIdle(HWND window) { return request(window, XFER_IDLE, 0); }

int recvBlock(HWND window, BYTE* buffer, int length) {
  if (length == 128)
    return lowWord(request(window, XFER_RECV_128, reinterpret_cast<LPARAM>(buffer)));
  if (length == 1024) {
    return lowWord(request(window, XFER_RECV_1024, reinterpret_cast<LPARAM>(buffer)));
  }
  // Other lengths have no request: the host is not asked, and the caller sees the same 0 as for a
  // block that did not come.
  return 0;
}

LRESULT requestMakePath(HWND window, TransferStatus* status) {
  return request(window, XFER_MAKE_PATH, reinterpret_cast<LPARAM>(status));
}

void requestSetFileTime(HWND window, TransferStatus* status) {
  if (status->fileTime != 0) request(window, XFER_SET_FILE_TIME, reinterpret_cast<LPARAM>(status));
}

int requestBackup(HWND window, const char* path) {
  return lowWord(request(window, XFER_BACKUP_FILE, reinterpret_cast<LPARAM>(path)));
}

int requestChooseFile(HWND window, TransferStatus* status, int save) {
  return lowWord(request(window, save ? XFER_CHOOSE_SAVE : XFER_CHOOSE_SEND,
                         reinterpret_cast<LPARAM>(status)));
}

int requestFileInfo(HWND window, TransferStatus* status) {
  return lowWord(request(window, XFER_FILE_INFO, reinterpret_cast<LPARAM>(status)));
}

int sendBlock(HWND window, const BYTE* buffer, int length) {
  // The length becomes part of the request id, so one outside the range would turn into some other
  // request.
  if (length < 0 || length > static_cast<int>(kXferSendBlockMax)) return 0;
  // With XFER_SEND_BLOCK at 0x2014, a length of 1 gives 0x2015 and 2048 gives 0x2814. Lengths 128
  // and 1024 are then replaced by ids of their own.
  UINT id = XFER_SEND_BLOCK + static_cast<UINT>(length);
  if (length == 128) id = XFER_SEND_128;
  if (length == 1024) id = XFER_SEND_1024;
  return lowWord(request(window, id, reinterpret_cast<LPARAM>(buffer)));
}

LRESULT requestFlushRecv(HWND window) { return request(window, XFER_FLUSH_RECV, 0); }

// The reply is cut to 16 bits, so 0x10005 would read as 5; TransferHost caps its count at 0xFFFF,
// which passes whole.
int requestRecvCount(HWND window) { return lowWord(request(window, XFER_RECV_COUNT, 0)); }

LRESULT requestWait(HWND window, int seconds) { return request(window, XFER_WAIT, seconds); }

LRESULT requestDrain(HWND window) { return request(window, XFER_DRAIN, 0); }

// Sends CAN bytes, then backspaces, one request each. They go by XFER_PUT_CHAR because
// TransferHost refuses sendChar and sendBlock once a stop is requested, but still queues and
// writes these.
void abortRun(HWND window, int cancels, int backspaces) {
  for (int i = 0; i < cancels; ++i) request(window, XFER_PUT_CHAR, 0x18);
  for (int i = 0; i < backspaces; ++i) request(window, XFER_PUT_CHAR, 0x08);
}

// In TransferHost this lifts a cancel but not a lost line, after which sends and receives go on
// being refused.
LRESULT requestClearCancel(HWND window) { return request(window, XFER_CLEAR_CANCEL, 0); }

LRESULT requestModeUpload(HWND window) { return request(window, XFER_MODE_UPLOAD, 0); }

LRESULT requestModeDownload(HWND window) { return request(window, XFER_MODE_DOWNLOAD, 0); }

LRESULT requestDataNotify(HWND window, DataNotice* notice, int32_t length, const BYTE* data) {
  // The notice keeps the caller's pointer rather than a copy, so the data must outlive the
  // notice's use.
  notice->length = length;
  notice->data = data;
  return request(window, XFER_DATA_NOTIFY, reinterpret_cast<LPARAM>(notice));
}

}  // namespace hostlink
