// The icon groups of a Windows program or library (a PE file): found
// through its resource directory, counted and taken by position, as
// ExtractIcon does on the system those files come from.
#include <cstring>

#include "gdi_icon.h"

namespace qor::platform::gdi {
namespace {

constexpr uint32_t kResourceIcon = 3;
constexpr uint32_t kResourceGroupIcon = 14;
constexpr size_t kDirectoryHeader = 16;
constexpr size_t kDirectoryEntry = 8;
constexpr size_t kSectionHeader = 40;
constexpr size_t kGroupHeader = 6;
constexpr size_t kGroupEntry = 14;
constexpr uint32_t kSubdirectory = 0x80000000u;
// Directories deeper or wider than this are not followed.
constexpr size_t kMaximumEntries = 4096;
constexpr int kSystemIconSize = 32;

// Bounds-checked little-endian reads: every read of the file goes through
// these and gives 0 past its end.
class Bytes {
 public:
  explicit Bytes(const std::vector<uint8_t>& file) : file_(file) {}
  bool has(size_t at, size_t n) const { return at <= file_.size() && n <= file_.size() - at; }
  uint16_t u16(size_t at) const {
    return has(at, 2) ? static_cast<uint16_t>(file_[at] | (file_[at + 1] << 8)) : 0;
  }
  uint32_t u32(size_t at) const {
    return has(at, 4) ? static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16)
                      : 0;
  }
  const uint8_t* at(size_t offset) const { return file_.data() + offset; }

 private:
  const std::vector<uint8_t>& file_;
};

struct Section {
  uint32_t address;
  uint32_t size;
  uint32_t raw;
  uint32_t rawSize;
};

// The parts of a PE file the resources need: where its sections lie and
// the resource directory's file offset.
struct Image {
  std::vector<Section> sections;
  size_t resources = 0;
  size_t resourcesSize = 0;
  bool ok = false;
};

// The file offset of an address, when a section's stored bytes hold n
// bytes from it.
std::optional<size_t> fileOffset(const Image& image, uint32_t address, uint32_t n) {
  for (const Section& s : image.sections) {
    if (address < s.address) continue;
    uint64_t into = uint64_t{address} - s.address;
    if (into + n <= s.rawSize) return static_cast<size_t>(s.raw + into);
  }
  return std::nullopt;
}

Image readImage(const Bytes& b) {
  Image image;
  if (b.u16(0) != 0x5A4D) return image;  // "MZ"
  size_t pe = b.u32(0x3C);
  if (b.u32(pe) != 0x00004550) return image;  // "PE\0\0"
  size_t coff = pe + 4;
  size_t sectionCount = b.u16(coff + 2);
  size_t optionalSize = b.u16(coff + 16);
  size_t optional = coff + 20;
  uint16_t magic = b.u16(optional);
  size_t countAt, directories;
  if (magic == 0x10B) {
    countAt = optional + 92, directories = optional + 96;
  } else if (magic == 0x20B) {
    countAt = optional + 108, directories = optional + 112;
  } else {
    return image;
  }
  if (b.u32(countAt) < 3 || directories + 3 * 8 > optional + optionalSize) return image;
  uint32_t resourceAddress = b.u32(directories + 2 * 8);
  uint32_t resourceSize = b.u32(directories + 2 * 8 + 4);
  size_t table = optional + optionalSize;
  if (sectionCount > 96 || !b.has(table, sectionCount * kSectionHeader)) return image;
  for (size_t i = 0; i < sectionCount; ++i) {
    size_t s = table + i * kSectionHeader;
    Section section{b.u32(s + 12), b.u32(s + 8), b.u32(s + 20), b.u32(s + 16)};
    if (!b.has(section.raw, section.rawSize)) continue;
    image.sections.push_back(section);
  }
  auto at = fileOffset(image, resourceAddress, kDirectoryHeader);
  if (resourceAddress == 0 || !at) return image;
  image.resources = *at;
  image.resourcesSize = resourceSize;
  image.ok = true;
  return image;
}

struct Entry {
  uint32_t name;  // an id, or kSubdirectory set for a name string
  uint32_t target;
};

// The entries of the directory at `offset` of the resource section.
std::vector<Entry> entriesOf(const Bytes& b, const Image& image, size_t offset) {
  std::vector<Entry> entries;
  size_t at = image.resources + offset;
  if (!b.has(at, kDirectoryHeader)) return entries;
  size_t count = size_t{b.u16(at + 12)} + b.u16(at + 14);
  if (count > kMaximumEntries || !b.has(at + kDirectoryHeader, count * kDirectoryEntry))
    return entries;
  for (size_t i = 0; i < count; ++i) {
    size_t e = at + kDirectoryHeader + i * kDirectoryEntry;
    entries.push_back({b.u32(e), b.u32(e + 4)});
  }
  return entries;
}

// The directory of a resource type (by id), as its entries.
std::vector<Entry> typeEntries(const Bytes& b, const Image& image, uint32_t type) {
  for (const Entry& e : entriesOf(b, image, 0)) {
    if (e.name == type && (e.target & kSubdirectory))
      return entriesOf(b, image, e.target & ~kSubdirectory);
  }
  return {};
}

// The bytes of a resource's first language.
std::optional<std::pair<size_t, size_t>> dataOf(const Bytes& b, const Image& image,
                                                const Entry& named) {
  if (!(named.target & kSubdirectory)) return std::nullopt;
  std::vector<Entry> languages = entriesOf(b, image, named.target & ~kSubdirectory);
  if (languages.empty() || (languages[0].target & kSubdirectory)) return std::nullopt;
  size_t entry = image.resources + languages[0].target;
  if (!b.has(entry, 16)) return std::nullopt;
  uint32_t address = b.u32(entry);
  uint32_t size = b.u32(entry + 4);
  auto at = fileOffset(image, address, size);
  if (!at) return std::nullopt;
  return std::make_pair(*at, static_cast<size_t>(size));
}

std::shared_ptr<Icon> iconOfGroup(const Bytes& b, const Image& image, const Entry& group) {
  auto data = dataOf(b, image, group);
  if (!data || data->second < kGroupHeader) return nullptr;
  size_t at = data->first;
  size_t count = b.u16(at + 4);
  if (b.u16(at + 2) != 1 || count == 0 || kGroupHeader + count * kGroupEntry > data->second)
    return nullptr;
  std::vector<IconEntry> entries;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = b.at(at + kGroupHeader + i * kGroupEntry);
    entries.push_back({e[0], e[1], static_cast<int>(e[6] | (e[7] << 8)), i});
  }
  auto pick = pickIconEntry(entries, kSystemIconSize);
  if (!pick) return nullptr;
  uint32_t id = b.u16(at + kGroupHeader + *pick * kGroupEntry + 12);
  for (const Entry& e : typeEntries(b, image, kResourceIcon)) {
    if (e.name != id) continue;
    auto bytes = dataOf(b, image, e);
    if (!bytes) return nullptr;
    return readIconImage(b.at(bytes->first), bytes->second);
  }
  return nullptr;
}

}  // namespace

bool isLibraryFile(const std::vector<uint8_t>& file) {
  return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

std::shared_ptr<Icon> iconFromLibrary(const std::vector<uint8_t>& file, int index, size_t* groups) {
  if (groups) *groups = 0;
  Bytes b(file);
  Image image = readImage(b);
  if (!image.ok) return nullptr;
  std::vector<Entry> entries = typeEntries(b, image, kResourceGroupIcon);
  if (groups) *groups = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    // A negative index names the group's id instead of its position.
    bool chosen = index >= 0 ? i == static_cast<size_t>(index)
                             : !(entries[i].name & kSubdirectory) &&
                                   entries[i].name == static_cast<uint32_t>(-int64_t{index});
    if (chosen) return iconOfGroup(b, image, entries[i]);
  }
  return nullptr;
}

}  // namespace qor::platform::gdi
