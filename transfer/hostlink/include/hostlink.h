// The host link compiled into every transfer plug-in: wrappers for the file
// calls a plug-in makes itself, one function per request to the host, the
// buffered byte receiver and the abort run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "xfer_contract.h"

namespace hostlink {

// ---- Files ---------------------------------------------------------------
// Handles are never 0 (0 means "no file"); results as stated per function.
uint32_t openForReadWrite(const char* path);                   // 0 on failure
uint32_t openForRead(const char* path);                        // 0 on failure
uint32_t openForCreate(const char* path);                      // creates or empties; 0 on failure
int fileExists(const char* path);                              // 1 when a file of that name exists
LONG seekFile(uint32_t handle, LONG offset, int origin);       // new position, -1 on error
int readFileBytes(uint32_t handle, void* buffer, UINT count);  // bytes, 0 at the end, -1 on error
int writeFileBytes(uint32_t handle, const void* buffer, UINT count);  // 0 all written, 1 error
int closeFile(uint32_t handle);                                       // 0, or 1 on failure

// File bytes taken from the line, held and written Size at a time (a piece
// as large goes to the file at once).  What is held is written before the
// file's time is set and before it is closed on a failure, so a file cut
// off keeps every byte taken.
template <size_t Size>
class WriteBehind {
 public:
  // Holds n bytes for the file; false when a write failed.
  bool put(uint32_t file, const void* data, size_t n) {
    if (count_ + n > Size && !flush(file)) return false;
    if (n >= Size) return writeFileBytes(file, data, static_cast<UINT>(n)) == 0;
    std::memcpy(bytes_ + count_, data, n);
    count_ += n;
    return true;
  }
  // Writes what is held (then nothing is); false when the write failed.
  bool flush(uint32_t file) {
    const size_t count = count_;
    count_ = 0;
    return count == 0 || writeFileBytes(file, bytes_, static_cast<UINT>(count)) == 0;
  }
  void drop() { count_ = 0; }

 private:
  uint8_t bytes_[Size];
  size_t count_ = 0;
};

// ---- Requests --------------------------------------------------------------
// Every request is SendMessage(window, WM_COMMAND, id, lParam).  A test may
// route the requests elsewhere; nullptr restores SendMessage.
typedef LRESULT (*RequestRoute)(HWND window, UINT id, LPARAM lParam);
void setRequestRoute(RequestRoute route);
LRESULT request(HWND window, UINT id, LPARAM lParam);

LRESULT requestFileDone(HWND window, TransferStatus* status);
int recvCharTimed(HWND window, BYTE* byte, int seconds);  // 1 with a byte, 0 without
int recvChar(HWND window, BYTE* byte);                    // 5 seconds
// Puts back the byte the last recvChar gave: 1 done, 0 when the host does
// not serve it (the byte is then gone).
int unreadChar(HWND window);
int sendChar(HWND window, BYTE byte);
LRESULT setStatus(HWND window, TransferStatus* status, int32_t code);
LRESULT requestIdle(HWND window);
int recvBlock(HWND window, BYTE* buffer, int length);  // length 128 or 1024 only
LRESULT requestMakePath(HWND window, TransferStatus* status);
void requestSetFileTime(HWND window, TransferStatus* status);  // only when fileTime is not 0
int requestBackup(HWND window, const char* path);
int requestChooseFile(HWND window, TransferStatus* status, int save);
int requestFileInfo(HWND window, TransferStatus* status);
int sendBlock(HWND window, const BYTE* buffer, int length);  // 0..2048 bytes
LRESULT requestFlushRecv(HWND window);
int requestRecvCount(HWND window);
LRESULT requestWait(HWND window, int seconds);
LRESULT requestDrain(HWND window);
void abortRun(HWND window, int cancels, int backspaces);
LRESULT requestClearCancel(HWND window);
LRESULT requestModeUpload(HWND window);
LRESULT requestModeDownload(HWND window);
LRESULT requestDataNotify(HWND window, DataNotice* notice, int32_t length, const BYTE* data);

// ---- Records ---------------------------------------------------------------
// Fills the record from the calling plug-in's own string table (256, 257).
void fillPluginInfo(PluginInfo* info, HINSTANCE module, uint16_t nameStringId,
                    uint16_t pluginNumber, uint32_t interfaceNumber);
void resetStatus(TransferStatus* status);

// ---- Buffered receive ------------------------------------------------------
int bufRecvCharTimed(HWND window, BYTE* byte, HostRecvBuffer* buffer, int seconds);
int bufRecvChar(HWND window, BYTE* byte, HostRecvBuffer* buffer);  // 5 seconds
void bufFlushRecv(HWND window, HostRecvBuffer* buffer);
int bufRecvCount(HWND window, HostRecvBuffer* buffer);

// ---- Context -----------------------------------------------------------------
// A zeroed context of the given size as the host expects it (GlobalAlloc,
// moveable, locked); freeContext undoes it (only before it is handed out).
void* allocContext(SIZE_T bytes);
void freeContext(void* context);

}  // namespace hostlink
