// A scratch folder for the fuzz targets that go through files: made at the
// first use, removed with what is in it when the run ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace qor::fuzz {

inline const std::string& scratchFolder() {
  static const std::string folder = [] {
    static char path[] = "/tmp/qorfuzzXXXXXX";
    if (mkdtemp(path) == nullptr) abort();
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    });
    return std::string(path);
  }();
  return folder;
}

}  // namespace qor::fuzz
