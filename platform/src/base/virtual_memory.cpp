// Virtual memory regions: anonymous mappings, whose pages the system gives
// zero-filled when first touched.  The layer remembers each region's size,
// since VirtualFree names only its base.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "win.h"

namespace {

// Regions this large are placed on large-page boundaries and asked for in
// large pages: a page fault every 2 MB instead of every 4 KB as they fill.
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
constexpr SIZE_T kLargeRegion = 4 * kLargePage;

class RegionTable {
 public:
  std::mutex mutex;
  std::map<void*, SIZE_T> sizes;  // base -> bytes mapped
};

RegionTable& regions() {
  static auto* instance = new RegionTable;  // outlives every static destructor
  return *instance;
}

void* mapPages(SIZE_T bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

// A large region on a large-page boundary: mapped with one large page to
// spare, the ends beyond the boundaries given back.  Best effort: the
// advice may be refused and the region works the same without it.
void* mapLargeRegion(SIZE_T bytes) {
  if (bytes > SIZE_MAX - kLargePage) return nullptr;
  auto* raw = static_cast<char*>(mapPages(bytes + kLargePage));
  if (raw == nullptr) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (first + kLargePage - 1) & ~(kLargePage - 1);
  char* region = raw + (start - first);
  if (region > raw) ::munmap(raw, static_cast<size_t>(region - raw));
  const long page = ::sysconf(_SC_PAGESIZE);
  const SIZE_T pageSize = page > 0 ? static_cast<SIZE_T>(page) : 4096;
  const SIZE_T kept = (bytes + pageSize - 1) / pageSize * pageSize;
  char* end = raw + bytes + kLargePage;
  if (region + kept < end) ::munmap(region + kept, static_cast<size_t>(end - (region + kept)));
#ifdef MADV_HUGEPAGE
  ::madvise(region, kept, MADV_HUGEPAGE);
#endif
  return region;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect) {
  if (address != nullptr) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  if (bytes == 0 || (type & MEM_COMMIT) == 0 || (type & ~DWORD{MEM_COMMIT | MEM_RESERVE}) != 0 ||
      protect != PAGE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* region = bytes >= kLargeRegion ? mapLargeRegion(bytes) : mapPages(bytes);
  if (region == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  RegionTable& t = regions();
  std::lock_guard lock(t.mutex);
  t.sizes[region] = bytes;
  return region;
}

BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type) {
  if (address == nullptr || bytes != 0 || type != MEM_RELEASE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SIZE_T size;
  {
    RegionTable& t = regions();
    std::lock_guard lock(t.mutex);
    auto it = t.sizes.find(address);
    if (it == t.sizes.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    size = it->second;
    t.sizes.erase(it);
  }
  ::munmap(address, size);
  return TRUE;
}
