// The INI reader: the fuzz input (after one byte choosing buffer sizes) is
// the file.  Its document is read directly, and through the profile calls
// as a program reads its settings: every section and key, into exactly
// sized buffers of small and ordinary sizes; values are set and removed in
// the document.  Besides the sanitizers' findings, a result that
// claims more bytes than its buffer holds, or a string without its NUL,
// aborts.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "profile_document.h"
#include "scratch_folder.h"
#include "win.h"

namespace {

void require(bool holds) {
  if (!holds) abort();
}

std::string iniPath() { return qor::fuzz::scratchFolder() + "/fuzz.ini"; }

// A call's result into a buffer of exactly `size` bytes on the heap.
template <class Call>
std::string into(DWORD size, Call call, bool list) {
  auto buffer = std::make_unique<char[]>(size);
  const DWORD n = call(buffer.get(), size);
  if (size == 0) return "";
  require(n < size || (size == 1 && n == 0) || (list && n <= size));
  if (!list) require(buffer[n] == '\0');
  return std::string(buffer.get(), n);
}

// The NUL-separated names of a list.
std::vector<std::string> names(const std::string& list) {
  std::vector<std::string> out;
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\0', at);
    const size_t stop = end == std::string::npos ? list.size() : end;
    if (stop > at) out.push_back(list.substr(at, stop - at));
    at = stop + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DWORD small = data[0] % 8;
  const std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);

  qor::platform::ProfileDocument document;
  document.parse(contents);
  for (const std::string& section : document.sectionNames()) {
    if (auto range = document.findSection(section)) {
      document.keyLines(*range);
      for (const std::string& key : document.keyNames(*range)) {
        if (auto line = document.findKey(*range, key)) document.valueAt(*line);
      }
    }
  }
  // The rewrites a program makes, in memory (the saves only add disk time).
  document.setValue("Fuzz", "Key", "value");
  for (const std::string& section : document.sectionNames()) {
    document.setValue(section, "FuzzKey", "value");
    document.deleteKey(section, "FuzzKey");
  }
  document.deleteSection("Fuzz");
  document.serialize();

  const std::string path = iniPath();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
  const char* file = path.c_str();
  auto sectionNames = [file](LPSTR b, DWORD n) {
    return GetPrivateProfileSectionNames(b, n, file);
  };
  into(small, sectionNames, true);
  int budget = 16;  // sections and keys looked at, so a large file stays quick
  for (const std::string& section : names(into(4096, sectionNames, true))) {
    if (--budget < 0) break;
    const char* s = section.c_str();
    auto sectionText = [s, file](LPSTR b, DWORD n) {
      return GetPrivateProfileSection(s, b, n, file);
    };
    into(small, sectionText, true);
    auto keyNames = [s, file](LPSTR b, DWORD n) {
      return GetPrivateProfileString(s, nullptr, "", b, n, file);
    };
    into(small, keyNames, true);
    for (const std::string& key : names(into(4096, keyNames, true))) {
      if (--budget < 0) break;
      const char* k = key.c_str();
      auto value = [s, k, file](LPSTR b, DWORD n) {
        return GetPrivateProfileString(s, k, "default", b, n, file);
      };
      into(small, value, false);
      into(4096, value, false);
      GetPrivateProfileInt(s, k, -1, file);
    }
  }
  return 0;
}
