/*
 * Holds one section of an INI file in memory, so that several keys can be read or changed with a
 * single read and a single write. load splits the section into lines, find and set work on those
 * lines, and save writes them all back. Changes made by set reach the file only through save.
 * Lines keep their original text beside the parsed key and value, which lets save return untouched
 * lines as they were read.
 */
#include "shell/ini_section.h"

#include <cstring>

#include "shell/reg_values.h"
#include "shell/text_functions.h"

namespace {

// The section functions cut a list that does not fit their buffer; the
// buffer grows up to the largest file the private-profile functions read.
constexpr DWORD kFirstListBytes = 16 * 1024;
// Doubling from 16 KB arrives at this size exactly, after nine steps.
constexpr DWORD kLargestListBytes = 8 * 1024 * 1024;

template <typename Read>
std::vector<std::string> readList(Read read) {
  std::vector<char> buffer(kFirstListBytes);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD used = read(buffer.data(), size);
    // A cut list reports size - 2: with 16384 bytes that is 16382, and 16382 + 2 is not below
    // 16384, so the buffer doubles and the read is repeated. At the largest size the list is taken
    // even if cut.
    if (used + 2 < size || size >= kLargestListBytes) {
      // A zero byte inside a line splits it: every piece is kept.
      std::vector<std::string> items;
      for (const char* p = buffer.data(); p < buffer.data() + used; p += std::strlen(p) + 1) {
        if (*p != '\0') items.emplace_back(p);
      }
      return items;
    }
    buffer.assign(static_cast<size_t>(size) * 2, '\0');
  }
}

std::string trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

// The line name = "a b" gives the key name and the value a b. A line without an equals sign keeps
// an empty key, which find and set pass over but save still writes.
IniSection::Line IniSection::parse(std::string text) {
  Line line;
  line.text = std::move(text);
  const size_t equals = line.text.find('=');
  if (equals == std::string::npos) return line;
  line.key = trim(line.text.substr(0, equals));
  line.value = trim(line.text.substr(equals + 1));
  // A value in matching quotes reads without them.
  if (line.value.size() >= 2 && (line.value[0] == '"' || line.value[0] == '\'') &&
      line.value.back() == line.value[0]) {
    line.value = line.value.substr(1, line.value.size() - 2);
  }
  return line;
}

void IniSection::load(LPCSTR path, LPCSTR section) {
  path_ = path;
  section_ = section;
  lines_.clear();
  for (std::string& text : readList([&](LPSTR buffer, DWORD size) {
         return GetPrivateProfileSection(section, buffer, size, path);
       })) {
    lines_.push_back(parse(std::move(text)));
  }
}

// The first of several equal keys wins, and case is ignored. The pointer leads into lines_, so it
// must not be used after the next load or set.
LPCSTR IniSection::find(LPCSTR key) const {
  for (const Line& line : lines_) {
    if (!line.key.empty() && lstrcmpi(line.key.c_str(), key) == 0) return line.value.c_str();
  }
  return nullptr;
}

// Only the part after the equals sign is replaced: setting 2 on "Name = 1" stores "Name =2". Of
// duplicate keys the first is changed, the same one that find returns.
void IniSection::set(LPCSTR key, LPCSTR value) {
  // A value is one line.
  const std::string text(value, std::strcspn(value, "\r\n"));
  for (Line& line : lines_) {
    if (!line.key.empty() && lstrcmpi(line.key.c_str(), key) == 0) {
      // The key keeps its spelling.
      line = parse(line.text.substr(0, line.text.find('=')) + "=" + text);
      return;
    }
  }
  lines_.push_back(parse(std::string(key) + "=" + text));
}

void IniSection::text(LPCSTR key, LPCSTR defaultText, LPSTR output, int size) const {
  LPCSTR value = find(key);
  copyBounded(output, value != nullptr ? value : defaultText, size);
}

int IniSection::number(LPCSTR key, int defaultValue) const {
  LPCSTR value = find(key);
  int result = 0;
  return value != nullptr && parseIniNumber(value, &result) ? result : defaultValue;
}

// Each line ends in a zero byte and one more ends the block. The call replaces the whole section,
// so keys added to the file since load are lost.
BOOL IniSection::save() const {
  std::string block;
  for (const Line& line : lines_) {
    block += line.text;
    block += '\0';
  }
  block += '\0';
  return WritePrivateProfileSection(section_.c_str(), block.c_str(), path_.c_str());
}

std::vector<std::string> iniSectionNames(LPCSTR path) {
  return readList(
      [&](LPSTR buffer, DWORD size) { return GetPrivateProfileSectionNames(buffer, size, path); });
}
