// Registry tree and its file form.
#include "registry_store.h"

#include <algorithm>

#include "profile_document.h"

namespace qor::platform {
namespace {

constexpr char kHeader[] = "QOR-REGISTRY 1";
constexpr char kHex[] = "0123456789abcdef";

bool mustEscape(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\' || byte == '[' || byte == ']' || byte == 0x7F;
}

void appendEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

std::string escapeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (mustEscape(byte)) {
      appendEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of the two hex digits at text[at], or -1.
int hexPairAt(const std::string& text, size_t at) {
  if (at + 1 >= text.size()) return -1;
  const int high = hexDigit(text[at]), low = hexDigit(text[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Whether 'x' followed by text[at...] reads as an escape: the two hex
// digits of a byte that names always escape, or of 'x' again followed
// likewise.
bool escapeAfterX(const std::string& text, size_t at) {
  for (;; at += 2) {
    const int byte = hexPairAt(text, at);
    if (byte < 0) return false;
    if (mustEscape(static_cast<unsigned char>(byte))) return true;
    if (byte != 'x') return false;
  }
}

// In a key path a backslash separates names unless it starts an escape:
// "\\xHH" of a byte that names always escape, or "\\x78" (an escaped
// 'x') where the 'x' and what follows would read as such an escape.
// Names the writer leaves plain, such as "x41", still follow a separator
// as they always did.
bool escapeInPath(const std::string& path, size_t backslash) {
  if (backslash + 1 >= path.size() || path[backslash + 1] != 'x') return false;
  const int byte = hexPairAt(path, backslash + 2);
  if (byte < 0) return false;
  if (mustEscape(static_cast<unsigned char>(byte))) return true;
  return byte == 'x' && escapeAfterX(path, backslash + 4);
}

// A name as it stands in a key path: escaped, and with a leading 'x'
// escaped too where the reader would take the separator before it for an
// escape.
std::string escapePathName(const std::string& name) {
  std::string out = escapeName(name);
  if (escapeInPath("\\" + out, 0)) {
    std::string escaped;
    appendEscape(escaped, 'x');
    out = escaped + out.substr(1);
  }
  return out;
}

bool unescapeName(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 3 >= text.size()) return false;
    if (text[i + 1] != 'x') return false;
    int high = hexDigit(text[i + 2]), low = hexDigit(text[i + 3]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return true;
}

void writeKey(const RegistryKey& key, const std::string& path, std::string& out) {
  if (!path.empty()) {
    out += "[" + path + "]\n";
    for (const RegistryValue& value : key.values) {
      out += "\"" + escapeName(value.name) + "\"=" + std::to_string(value.type) + ":";
      for (char c : value.data) {
        auto byte = static_cast<unsigned char>(c);
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
      }
      out += "\n";
    }
  }
  for (const auto& child : key.children) {
    const std::string name = escapePathName(child->name);
    writeKey(*child, path.empty() ? name : path + "\\" + name, out);
  }
}

// "[a\b\c]" -> the key, created along the way.
RegistryKey* keyForHeader(RegistryKey& root, const std::string& path) {
  RegistryKey* key = &root;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !(path[end] == '\\' && !escapeInPath(path, end)))
      end += path[end] == '\\' ? 4 : 1;
    if (end > path.size()) end = path.size();
    std::string name;
    if (end == start || !unescapeName(path.substr(start, end - start), name)) return nullptr;
    key = &key->childOrNew(name, nullptr);
    start = end + 1;
  }
  return key;
}

bool parseValue(const std::string& line, RegistryValue& value) {
  if (line.size() < 2 || line[0] != '"') return false;
  size_t close = line.find('"', 1);
  if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '=')
    return false;
  if (!unescapeName(line.substr(1, close - 1), value.name)) return false;
  size_t colon = line.find(':', close + 2);
  if (colon == std::string::npos || colon == close + 2 || colon - close - 2 > 10) return false;
  unsigned long long type = 0;
  for (size_t i = close + 2; i < colon; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    type = type * 10 + static_cast<unsigned>(line[i] - '0');
  }
  if (type > 0xFFFFFFFFULL) return false;
  value.type = static_cast<DWORD>(type);
  std::string hex = line.substr(colon + 1);
  if (hex.size() % 2 != 0 || hex.size() / 2 > kMaxRegistryValueBytes) return false;
  value.data.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    value.data += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

RegistryKey* RegistryKey::child(const std::string& childName) const {
  for (const auto& c : children) {
    if (sameName(c->name, childName)) return c.get();
  }
  return nullptr;
}

RegistryKey& RegistryKey::childOrNew(const std::string& childName, bool* created) {
  if (RegistryKey* existing = child(childName)) {
    if (created != nullptr) *created = false;
    return *existing;
  }
  children.push_back(std::make_unique<RegistryKey>());
  children.back()->name = childName;
  if (created != nullptr) *created = true;
  return *children.back();
}

RegistryValue* RegistryKey::value(const std::string& valueName) {
  for (RegistryValue& v : values) {
    if (sameName(v.name, valueName)) return &v;
  }
  return nullptr;
}

bool RegistryKey::removeValue(const std::string& valueName) {
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const RegistryValue& v) { return sameName(v.name, valueName); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

bool RegistryKey::removeChild(const std::string& childName) {
  auto it = std::find_if(
      children.begin(), children.end(),
      [&](const std::unique_ptr<RegistryKey>& c) { return sameName(c->name, childName); });
  if (it == children.end()) return false;
  children.erase(it);
  return true;
}

std::string serializeRegistry(const RegistryKey& root) {
  std::string out = std::string(kHeader) + "\n";
  writeKey(root, "", out);
  return out;
}

bool parseRegistry(const std::string& text, RegistryKey& root) {
  root.values.clear();
  root.children.clear();
  size_t start = 0;
  bool first = true;
  RegistryKey* current = nullptr;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (line[0] == '[' && line.back() == ']') {
      current = keyForHeader(root, line.substr(1, line.size() - 2));
      continue;
    }
    RegistryValue value;
    // A damaged line is skipped; the rest of the store still reads.
    if (current == nullptr || !parseValue(line, value)) continue;
    if (RegistryValue* existing = current->value(value.name)) {
      *existing = value;
    } else {
      current->values.push_back(value);
    }
  }
  return !first;
}

}  // namespace qor::platform
