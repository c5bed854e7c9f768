// Fuzz target of the received names' local paths: any bytes a host gives
// as a file name become a name with no separator the system would see and
// a path that is in the folder, or are refused.
//
// Input: a byte choosing the folder (bit 0: the scratch folder with a
// trailing '/', bit 1: a folder ending in a double-byte character with the
// second byte 0x5C), then the name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "received_name.h"
#include "scratch_folder.h"
#include "win.h"

namespace {

bool isLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool isTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The name holds whole characters only, no control byte and no separator
// of its own, and the system's form of it has no '/' either.
void checkName(const std::string& name) {
  if (name.size() > hostlink::kReceivedNameMax) __builtin_trap();
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (isLead(c)) {
      if (i + 1 >= name.size() || !isTrail(static_cast<unsigned char>(name[i + 1]))) {
        __builtin_trap();
      }
      ++i;
      continue;
    }
    if (c < 0x20 || c == '/' || c == '\\' || std::strchr("\"*,<=>?|", c) != nullptr) {
      __builtin_trap();
    }
  }
  if (PathToSystem(name).find('/') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string scratch = [] {
    const std::string folder = qor::fuzz::scratchFolder();
    std::filesystem::create_directory(folder + "/?");
    std::filesystem::create_directory(folder + "/sub");
    return folder;
  }();
  const uint8_t choice = data[0];
  const std::string remote(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string folder = (choice & 2) != 0 ? scratch + "/\x95\\" : scratch;
  if ((choice & 1) != 0) folder += "/";

  const std::string name = hostlink::receivedFileName(remote.c_str());
  checkName(name);
  const std::string path = hostlink::receivedFilePath(folder.c_str(), remote.c_str());
  if (path.empty()) return 0;
  if (path.size() > hostlink::kReceivedPathMax) __builtin_trap();
  // The path is the folder, one separator and the name, never "." or "..".
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  if (path != base + name || name == "." || name == "..") __builtin_trap();
  const std::string system = PathToSystem(path);
  const std::string systemBase = PathToSystem(base);
  if (system.compare(0, systemBase.size(), systemBase) != 0) __builtin_trap();
  if (system.find('/', systemBase.size()) != std::string::npos) __builtin_trap();
  const DWORD attributes = GetFileAttributes(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    __builtin_trap();
  }
  return 0;
}
