// Version, environment.  Environment text is UTF-8 on the system and CP932
// in the program.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// Serves the program's environment calls from the C library's environment, converting names and
// values between the two encodings on the way. One mutex covers lookups, changes and the walk over
// environ, since a change may move or free the strings another thread is reading. The block of all
// entries is a separate heap copy that the caller gives back to FreeEnvironmentStrings.
extern char** environ;

#include "win.h"

namespace {
std::mutex& environmentMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
}  // namespace

// Reports Windows NT 4.0: major 4 in the low byte, minor 0, bit 31 clear.
DWORD GetVersion() { return 0x00000004; }

DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(environmentMutex());
  const char* raw = std::getenv(Cp932ToUtf8(name).c_str());  // exact, case-sensitive name
  if (raw == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::string value = Utf8ToCp932(raw);
  size_t length = value.size();
  // Too small a buffer is left untouched and the needed size, NUL included, is returned: "abc"
  // with size 3 gives 4, while size 4 copies it and gives 3.
  if (buffer == nullptr || length + 1 > size) return static_cast<DWORD>(length + 1);
  std::memcpy(buffer, value.c_str(), length + 1);
  return static_cast<DWORD>(length);
}

BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value) {
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '=') != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(environmentMutex());
  std::string systemName = Cp932ToUtf8(name);
  // A null value removes the variable; an existing one is overwritten.
  int result = value == nullptr ? unsetenv(systemName.c_str())
                                : setenv(systemName.c_str(), Cp932ToUtf8(value).c_str(), 1);
  if (result != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

LPSTR GetEnvironmentStrings() {
  std::string block;
  {
    std::lock_guard lock(environmentMutex());
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      std::string text = Utf8ToCp932(*entry);
      // An empty string inside the block would look like its end, so such entries are left out.
      if (text.empty() || text.find('=') == std::string::npos) continue;
      block += text;
      block += '\0';
    }
  }
  // A=1 and B=2 become "A=1\0B=2\0\0", 9 bytes.
  block += '\0';
  if (block.size() == 1) block += '\0';  // an empty block still ends in two NULs
  auto* copy = new char[block.size()];
  std::memcpy(copy, block.data(), block.size());
  return copy;
}

BOOL FreeEnvironmentStrings(LPSTR block) {
  delete[] block;
  return TRUE;
}
