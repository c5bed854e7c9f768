// The connect request's global block.
#include "directory/dial_request.h"

#include "shell/settings.h"
#include "win.h"

// Keeps a connect request in one movable global block, the entries directly behind the header, and
// fills in an entry's missing port. The block is handed out still locked, as a plain pointer.
DialRequest* allocDialRequest(int count) {
  if (count <= 0) return nullptr;
  const SIZE_T bytes = sizeof(DialRequest) + static_cast<SIZE_T>(count) * sizeof(NetEntry);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, bytes);
  if (block == nullptr) return nullptr;
  auto* request = static_cast<DialRequest*>(GlobalLock(block));
  if (request == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  request->count = count;
  request->remaining = count;
  return request;
}

void freeDialRequest(DialRequest* request) {
  if (request == nullptr) return;
  // The handle is looked up from the locked pointer, which is all callers receive.
  HGLOBAL block = GlobalHandle(request);
  if (block == nullptr) return;
  GlobalUnlock(block);
  GlobalFree(block);
}

void resolveDefaultPort(NetEntry& entry) {
  if (entry.Port == 0) entry.Port = Settings.Startup.Port;
}
