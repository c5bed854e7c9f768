// Dropped files: the HDROP block (a global memory block holding the drop
// point and the CP932 paths) and the calls that read and free it.
#include <algorithm>
#include <cstring>

#include "drop_internal.h"
#include "win/text.h"

namespace qor::platform::drop {
namespace {

// The head of a drop block; the paths follow, each ended by a NUL, and an
// empty one ends the list.
struct DropHead {
  uint32_t count;
  int32_t x;
  int32_t y;
  int32_t nonClient;
};

// Runs `use` on the locked block; false for a handle that is not one.
template <typename Use>
bool withDrop(HDROP drop, Use use) {
  auto block = reinterpret_cast<HGLOBAL>(drop);
  SIZE_T size = GlobalSize(block);
  auto* data = static_cast<const char*>(GlobalLock(block));
  if (data == nullptr || size < sizeof(DropHead)) {
    if (data) GlobalUnlock(block);
    return false;
  }
  DropHead head;
  std::memcpy(&head, data, sizeof head);
  use(head, data + sizeof head, data + size);
  GlobalUnlock(block);
  return true;
}

}  // namespace

HDROP makeDrop(const std::vector<std::string>& paths, POINT point, bool nonClient) {
  SIZE_T size = sizeof(DropHead) + 1;
  for (const std::string& p : paths) size += p.size() + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size);
  if (block == nullptr) return nullptr;
  auto* data = static_cast<char*>(GlobalLock(block));
  DropHead head{static_cast<uint32_t>(paths.size()), point.x, point.y, nonClient ? 1 : 0};
  std::memcpy(data, &head, sizeof head);
  char* at = data + sizeof head;
  for (const std::string& p : paths) {
    std::memcpy(at, p.c_str(), p.size() + 1);
    at += p.size() + 1;
  }
  GlobalUnlock(block);
  return reinterpret_cast<HDROP>(block);
}

}  // namespace qor::platform::drop

using qor::platform::drop::withDrop;

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  UINT result = 0;
  withDrop(drop, [&](const auto& head, const char* names, const char* end) {
    if (index == 0xFFFFFFFF) {
      result = head.count;
      return;
    }
    if (index >= head.count) return;
    const char* name = names;
    for (UINT i = 0; i < index && name < end; ++i)
      name += strnlen(name, static_cast<size_t>(end - name)) + 1;
    if (name >= end) return;
    size_t length = strnlen(name, static_cast<size_t>(end - name));
    if (buffer == nullptr) {
      result = static_cast<UINT>(length);
      return;
    }
    if (size == 0) return;
    // At most size - 1 bytes, and never the first half of a pair alone.
    size_t n = 0;
    while (n < length) {
      size_t step = (QorIsLeadByte(static_cast<unsigned char>(name[n])) && n + 1 < length) ? 2 : 1;
      if (n + step > size - 1) break;
      n += step;
    }
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
    result = static_cast<UINT>(n);
  });
  return result;
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
  BOOL inClient = FALSE;
  withDrop(drop, [&](const auto& head, const char*, const char*) {
    if (point) *point = POINT{head.x, head.y};
    inClient = head.nonClient ? FALSE : TRUE;
  });
  return inClient;
}

void DragFinish(HDROP drop) {
  if (drop) GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (!IsWindow(hwnd)) return;
  LONG_PTR ex = GetWindowLong(hwnd, GWL_EXSTYLE);
  SetWindowLong(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
  if (accept) qor::platform::drop::watchDrops();
}
