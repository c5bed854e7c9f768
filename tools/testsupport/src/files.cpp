/*
 * Reads a whole file in binary mode; a path that cannot be opened gives an empty string.
 */
#include "testsupport/files.h"

#include <fstream>
#include <iterator>

namespace qor::testing {

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace qor::testing
