// A scratch folder for the fuzz targets that go through files: made at the
// first use, removed with what is in it when the run ends.  It lies in the
// memory file system (/dev/shm) when the machine has one, so the file
// layer's reads, writes and flushes to disk cost no disk time on every
// input; else in /tmp.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace qor::fuzz {

inline const std::string& scratchFolder() {
  static const std::string folder = [] {
    static char path[64];
    const char* base = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    std::strcpy(path, base);
    std::strcat(path, "/qorfuzzXXXXXX");
    if (mkdtemp(path) == nullptr) {
      std::strcpy(path, "/tmp/qorfuzzXXXXXX");
      if (mkdtemp(path) == nullptr) abort();
    }
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    });
    return std::string(path);
  }();
  return folder;
}

}  // namespace qor::fuzz
