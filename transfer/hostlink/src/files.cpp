// File wrappers: the OpenFile family with the share modes the plug-ins use.
#include "hostlink.h"

namespace hostlink {
namespace {

// Descriptor 0 is a valid file here, but a handle of 0 means "no file" to
// the host: a file that lands on 0 is opened a second time and the first
// handle given back.
uint32_t openWith(const char* path, UINT style) {
  OFSTRUCT of{};
  HFILE file = OpenFile(path, &of, style);
  if (file == HFILE_ERROR) return 0;
  if (file == 0) {
    const UINT again = (style & OF_CREATE) ? ((style & ~OF_CREATE) | OF_READWRITE) : style;
    // The first handle holds the share lock; release it before opening again.
    _lclose(file);
    file = OpenFile(path, &of, again);
    if (file == HFILE_ERROR) return 0;
    if (file == 0) {  // still the lowest free descriptor: give up rather than hand out 0
      _lclose(file);
      return 0;
    }
  }
  return static_cast<uint32_t>(file);
}

}  // namespace

uint32_t openForReadWrite(const char* path) {
  return openWith(path, OF_READWRITE | OF_SHARE_EXCLUSIVE);
}

uint32_t openForRead(const char* path) { return openWith(path, OF_READ | OF_SHARE_DENY_WRITE); }

uint32_t openForCreate(const char* path) {
  return openWith(path, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
}

// OpenFile cannot test paths longer than its own record holds; such a file
// is found by its attributes, so that it is never taken for absent.
int fileExists(const char* path) {
  OFSTRUCT of{};
  if (OpenFile(path, &of, OF_EXIST | OF_SHARE_DENY_WRITE) != HFILE_ERROR) return 1;
  const DWORD attributes = GetFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

LONG seekFile(uint32_t handle, LONG offset, int origin) {
  return _llseek(static_cast<HFILE>(handle), offset, origin);
}

int readFileBytes(uint32_t handle, void* buffer, UINT count) {
  const UINT got = _lread(static_cast<HFILE>(handle), buffer, count);
  return got == HFILE_ERROR_UINT ? -1 : static_cast<int>(got);
}

int writeFileBytes(uint32_t handle, const void* buffer, UINT count) {
  if (count == 0) return 0;
  const UINT put = _lwrite(static_cast<HFILE>(handle), static_cast<LPCSTR>(buffer), count);
  return put == count ? 0 : 1;
}

int closeFile(uint32_t handle) { return _lclose(static_cast<HFILE>(handle)) == 0 ? 0 : 1; }

}  // namespace hostlink
