/*
 * Makes a uniquely named directory under the system's temporary path and removes it with its
 * contents on destruction; an empty path_ marks a failed creation, after which nothing is removed.
 */
#include "testsupport/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace qor::testing {

TempFolder::TempFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::string pattern = (base / (prefix + ".XXXXXX")).string();
  const char* made = mkdtemp(pattern.data());
  path_ = made != nullptr ? made : "";
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace qor::testing
