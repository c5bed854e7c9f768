// Received names as local paths.
#include "received_name.h"

#include <cstring>

#include "win.h"

namespace hostlink {
namespace {

bool isTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool isSeparator(unsigned char c) { return c == '/' || c == '\\'; }
bool isNameByte(unsigned char c) { return c >= 32 && std::strchr("\"*,<=>?|", c) == nullptr; }

// Bytes of the character at text (2 for a lead byte with its second byte,
// else 1; 0 at the end).
size_t characterAt(const unsigned char* text) {
  if (text[0] == 0) return 0;
  return QorIsLeadByte(text[0]) && isTrail(text[1]) ? 2 : 1;
}

// The first byte after the last separator.
const unsigned char* lastComponent(const unsigned char* text) {
  const unsigned char* start = text;
  for (size_t n; (n = characterAt(text)) != 0; text += n) {
    if (n == 1 && isSeparator(text[0])) start = text + 1;
  }
  return start;
}

bool endsWithSeparator(const char* text) {
  bool separator = false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t n; (n = characterAt(p)) != 0; p += n) separator = n == 1 && isSeparator(p[0]);
  return separator;
}

}  // namespace

std::string receivedFileName(const char* remote) {
  std::string name;
  if (remote == nullptr) return name;
  const auto* p = lastComponent(reinterpret_cast<const unsigned char*>(remote));
  for (size_t n; (n = characterAt(p)) != 0; p += n) {
    if (n == 2) {
      if (name.size() + 2 > kReceivedNameMax) break;
      name.append(reinterpret_cast<const char*>(p), 2);
    } else if (!QorIsLeadByte(p[0]) && isNameByte(p[0])) {
      // A lead byte without its second byte is no character: kept, it
      // would pair with whatever byte came next.
      if (name.size() + 1 > kReceivedNameMax) break;
      name.push_back(static_cast<char>(p[0]));
    }
  }
  return name;
}

std::string receivedFilePath(const char* folder, const char* remote) {
  const std::string name = receivedFileName(remote);
  if (name.empty() || name == "." || name == "..") return std::string();
  std::string path = folder != nullptr ? folder : "";
  if (!path.empty() && !endsWithSeparator(path.c_str())) path.push_back('/');
  path += name;
  if (path.size() > kReceivedPathMax) return std::string();
  const DWORD attributes = GetFileAttributes(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::string();
  }
  return path;
}

}  // namespace hostlink
