// A fresh folder under the system's temporary folder, removed with its
// contents at the end of a test.
#pragma once

#include <string>

namespace qor::testing {

class TempFolder {
 public:
  // The folder's name starts with `prefix`; path() is empty when it could
  // not be made.
  explicit TempFolder(const std::string& prefix = "qortest");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // A path inside the folder (system and program form alike for ASCII).
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace qor::testing
