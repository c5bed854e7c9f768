// Global and local memory blocks.  A fixed block's handle is its address; a
// moveable block has a separate handle and is reached through GlobalLock.
// One table serves the program and every library, since the layer is one
// shared library.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "win.h"

namespace {

// Keeps heap blocks in two maps under one mutex, one from handle to block and one from data
// address to handle. Allocating enters a block in both maps, and resizing or freeing has to keep
// both in step. The Local functions share this code, so either family accepts the other's handles.
// Locks are counted for moveable blocks only.
struct Block {
  void* data = nullptr;
  SIZE_T size = 0;
  UINT flags = 0;
  UINT locks = 0;
};

class MemoryTable {
 public:
  // Held for every use of the maps and of a block still registered in them; findOrFail expects its
  // caller to hold it already.
  std::mutex mutex;
  std::unordered_map<HGLOBAL, Block*> byHandle;
  std::unordered_map<const void*, HGLOBAL> byData;

  // The block, or null with ERROR_INVALID_HANDLE set.
  Block* findOrFail(HGLOBAL handle) {
    auto it = byHandle.find(handle);
    if (it != byHandle.end()) return it->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
};

MemoryTable& table() {
  static auto* instance = new MemoryTable;  // outlives every static destructor
  return *instance;
}

// Storage is never empty, so every block has a distinct address.
void* allocateData(SIZE_T bytes, bool zero) {
  SIZE_T size = bytes == 0 ? 1 : bytes;
  return zero ? std::calloc(1, size) : std::malloc(size);
}

HGLOBAL allocate(UINT flags, SIZE_T bytes) {
  void* data = allocateData(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The requested size is stored, so a block of 0 bytes reports 0 although one byte is reserved.
  auto* block = new Block{data, bytes, flags, 0};
  // A moveable handle is the address of the Block record, which stays put when the data moves.
  HGLOBAL handle =
      (flags & GMEM_MOVEABLE) ? static_cast<HGLOBAL>(block) : static_cast<HGLOBAL>(data);
  MemoryTable& t = table();
  std::lock_guard lock(t.mutex);
  t.byHandle[handle] = block;
  t.byData[data] = handle;
  return handle;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return allocate(flags, bytes); }

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  MemoryTable& t = table();
  // Held across realloc, because another thread may be given the old address as soon as it is
  // released and must not register it before the old entries are erased.
  std::lock_guard lock(t.mutex);
  Block* block = t.findOrFail(mem);
  if (block == nullptr) return nullptr;
  if (flags & GMEM_MODIFY) return mem;  // only attribute changes; none are kept
  bool moveable = (block->flags & GMEM_MOVEABLE) != 0;
  // A fixed block that moves gets its new address as its new handle.
  void* data = std::realloc(block->data, bytes == 0 ? 1 : bytes);
  // A failed realloc leaves the old data in place, and the maps are still unchanged, so the old
  // handle stays valid.
  if (data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Only the added tail is cleared: growing from 10 to 16 bytes zeroes the last 6.
  if (bytes > block->size && (flags & GMEM_ZEROINIT)) {
    std::memset(static_cast<char*>(data) + block->size, 0, bytes - block->size);
  }
  t.byData.erase(block->data);
  block->data = data;
  block->size = bytes;
  HGLOBAL handle = mem;
  if (!moveable) {
    t.byHandle.erase(mem);
    handle = data;
    t.byHandle[handle] = block;
  }
  t.byData[data] = handle;
  return handle;
}

LPVOID GlobalLock(HGLOBAL mem) {
  MemoryTable& t = table();
  std::lock_guard lock(t.mutex);
  Block* block = t.findOrFail(mem);
  if (block == nullptr) return nullptr;
  if (block->flags & GMEM_MOVEABLE) ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  MemoryTable& t = table();
  std::lock_guard lock(t.mutex);
  Block* block = t.findOrFail(mem);
  if (block == nullptr) return FALSE;
  // Fixed blocks end up here too, since GlobalLock never raises their count.
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  // The last unlock also returns FALSE; NO_ERROR tells it apart from a failure.
  if (--block->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

HGLOBAL GlobalHandle(LPCVOID pointer) {
  MemoryTable& t = table();
  std::lock_guard lock(t.mutex);
  // Only the start address of a block is found, not a pointer into its middle.
  auto it = t.byData.find(pointer);
  if (it == t.byData.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (mem == nullptr) return nullptr;
  Block* block;
  {
    MemoryTable& t = table();
    std::lock_guard lock(t.mutex);
    block = t.findOrFail(mem);
    if (block == nullptr) return mem;
    // Both entries go before the memory is released. Otherwise a new block at the same address
    // could be registered first and then lose its entries here.
    t.byHandle.erase(mem);
    t.byData.erase(block->data);
  }
  std::free(block->data);
  delete block;
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  MemoryTable& t = table();
  std::lock_guard lock(t.mutex);
  Block* block = t.findOrFail(mem);
  if (block == nullptr) return 0;
  return block->size;
}

UINT GlobalFlags(HGLOBAL mem) {
  MemoryTable& t = table();
  std::lock_guard lock(t.mutex);
  Block* block = t.findOrFail(mem);
  if (block == nullptr) return GMEM_INVALID_HANDLE;
  return block->locks & GMEM_LOCKCOUNT;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return allocate(flags, bytes); }
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) {
  return GlobalReAlloc(mem, bytes, flags);
}
LPVOID LocalLock(HLOCAL mem) { return GlobalLock(mem); }
BOOL LocalUnlock(HLOCAL mem) { return GlobalUnlock(mem); }
HLOCAL LocalFree(HLOCAL mem) { return GlobalFree(mem); }
SIZE_T LocalSize(HLOCAL mem) { return GlobalSize(mem); }
