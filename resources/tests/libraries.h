// Loads a resource library for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "win.h"

namespace qor::resources::testing {

using XLoadStringProc = int (*)(UINT, LPSTR, int);

inline constexpr const char* kJapanese = "qorresjp.dll";
inline constexpr const char* kEnglish = "qorreseg.dll";

class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* name) : module_(LoadLibrary(name)) {
    if (module_ != nullptr) {
      load_ = reinterpret_cast<XLoadStringProc>(GetProcAddress(module_, "XLoadString"));
    }
  }
  ~LoadedLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  HMODULE module() const { return module_; }
  XLoadStringProc load() const { return load_; }

  // The text of id through XLoadString with a generous buffer.
  std::string text(UINT id) const {
    char buffer[4200];
    load_(id, buffer, sizeof(buffer));
    return buffer;
  }

 private:
  HMODULE module_;
  XLoadStringProc load_ = nullptr;
};

}  // namespace qor::resources::testing
