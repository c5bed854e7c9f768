#include "macro/loader.h"

#include <algorithm>
#include <cstring>

#include "resource_ids.h"
#include "win.h"

unsigned macroLoadMessageId(MacroLoadError error) {
  switch (error) {
    case MacroLoadError::None:
      return 0;
    case MacroLoadError::CannotOpen:
      return IDS_CANNOT_OPEN_FILE;
    case MacroLoadError::CannotRead:
      return IDS_CANNOT_READ_FILE;
    case MacroLoadError::NotMacro:
      return IDS_NOT_MATCH_MACRO_ID;
  }
  return 0;
}

MacroLoadLine splitMacroLoadLine(std::string_view line) {
  line = line.substr(0, kMacroLoadLineMax);
  MacroLoadLine result;
  // The name ends at the first blank outside double quotes, which are
  // dropped ("my macro.mbc" is one name).
  std::size_t blank = 0;
  bool quoted = false;
  for (; blank < line.size() && (quoted || line[blank] != ' '); ++blank) {
    if (line[blank] == '"') {
      quoted = !quoted;
    } else {
      result.name += line[blank];
    }
  }
  if (blank >= line.size()) return result;
  std::string_view rest = line.substr(blank + 1);
  while (!rest.empty()) {
    std::size_t end = rest.find(' ');
    result.arguments.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  return result;
}

void storeMacroArguments(MacroImage& image, const std::vector<std::string>& arguments) {
  std::size_t count = std::min<std::size_t>(arguments.size(), kMacroGlobalSlots);
  for (std::size_t i = 0; i < count; ++i) {
    image.storeSlot(MacroImage::globalSlotOffset(uint8_t(i)), arguments[i]);
  }
}

std::optional<std::string> macroDrivePath(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!drive) return std::string(path);
  if (path[0] != 'C' && path[0] != 'c') return std::nullopt;
  return path.size() == 2 ? std::string(".") : std::string(path.substr(2));
}

std::vector<std::string> macroFileCandidates(std::string_view name, std::string_view macroFolder) {
  std::vector<std::string> paths;
  const std::optional<std::string> onDrive = macroDrivePath(name);
  if (!onDrive) return paths;
  const std::string& plain = *onDrive;
  const bool bare = plain.find_first_of("/\\") == std::string::npos;
  const bool absolute = !plain.empty() && (plain[0] == '/' || plain[0] == '\\');
  if (bare && !macroFolder.empty()) {
    paths.push_back(std::string(macroFolder) + plain);
    paths.push_back(std::string(macroFolder) + plain + ".mbc");
  }
  paths.push_back(plain);
  paths.push_back(plain + ".mbc");
  // A relative name with a folder part is also looked for under the macro
  // folder, after the current one.
  if (!bare && !absolute && !macroFolder.empty()) {
    paths.push_back(std::string(macroFolder) + plain);
    paths.push_back(std::string(macroFolder) + plain + ".mbc");
  }
  return paths;
}

namespace {

uint16_t fileWord(std::span<const uint8_t> file, std::size_t offset) {
  return uint16_t(file[offset] | file[offset + 1] << 8);
}

// Reads at most kMacroFileMax bytes (plus one, to see that the file is
// longer); false on a read error.
bool readMacroFile(HFILE file, std::vector<uint8_t>& bytes) {
  bytes.resize(kMacroFileMax);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    UINT got = _lread(file, bytes.data() + filled, UINT(bytes.size() - filled));
    if (got == HFILE_ERROR_UINT) return false;
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return true;
}

}  // namespace

MacroLoadResult loadMacroBytes(MacroImage& image, std::span<const uint8_t> file) {
  MacroLoadResult result;
  file = file.first(std::min(file.size(), kMacroFileMax));
  if (!file.empty()) std::memcpy(image.bytes() + kMacroFileBase, file.data(), file.size());
  result.size = file.size();
  if (file.size() < kMacroMinimumFile) {
    result.error = MacroLoadError::CannotRead;
    return result;
  }
  if (std::memcmp(file.data() + kMacroHeaderTextField, kMacroHeaderText.data(),
                  kMacroHeaderText.size()) != 0) {
    result.error = MacroLoadError::NotMacro;
    return result;
  }
  if (fileWord(file, kMacroFormatField) == kMacroExtendedFormat) {
    // The extended header carries the local area's descriptor at 45.
    if (file.size() < kMacroHeaderBytes) {
      result.error = MacroLoadError::CannotRead;
      return result;
    }
    image.setWord(uint16_t(kMacroFileBase + kMacroLoadMarkField), 0xFFFF);
    uint16_t descriptor = fileWord(file, kMacroLocalDescriptorField);
    uint16_t base = uint16_t(descriptor + 3);
    // The area stays inside the image: a capacity that would run past its
    // end is cut to the slots that fit.
    std::size_t fitting = (kMacroImageBytes - base) / kMacroSlotBytes;
    image.localCapacity =
        uint8_t(std::min<std::size_t>(image.byte(uint16_t(descriptor + 2)), fitting));
    image.localBase = base;
  }
  result.entry = fileWord(file, kMacroEntryField);
  return result;
}

MacroLoadResult loadMacro(MacroImage& image, std::string_view fileName, std::string_view line,
                          std::string_view macroFolder) {
  std::string name(fileName);
  if (!line.empty()) {
    MacroLoadLine split = splitMacroLoadLine(line);
    storeMacroArguments(image, split.arguments);
    name = split.name;
  }
  for (const std::string& path : macroFileCandidates(name, macroFolder)) {
    // A folder of that name is no macro file (it opens here, not there),
    // nor is a pipe or a device (whose opening may wait for ever).
    DWORD attributes = GetFileAttributes(path.c_str());
    if (name.empty() || (attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))) {
      continue;
    }
    HFILE file = _lopen(path.c_str(), OF_READ);
    if (file == HFILE_ERROR) continue;
    std::vector<uint8_t> bytes;
    bool read = readMacroFile(file, bytes);
    _lclose(file);
    MacroLoadResult result;
    if (read) {
      result = loadMacroBytes(image, bytes);
    } else {
      result.error = MacroLoadError::CannotRead;
    }
    result.path = path;
    return result;
  }
  MacroLoadResult result;
  result.error = MacroLoadError::CannotOpen;
  result.path = name;
  return result;
}
