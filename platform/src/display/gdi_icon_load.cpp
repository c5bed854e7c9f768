// Where icons come from: the stock icons, a module's icon groups
// (LoadIcon) and .ico files (ExtractIcon).
#include <QPainter>
#include <QPolygon>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gdi_icon.h"

namespace qor::platform::gdi {
namespace {

// Stock icons are drawn at this size, and it is the size handed to pickIconEntry for module groups
// and .ico files, so the two kinds of source aim at the same picture size.
constexpr int kSystemIconSize = 32;
// An icon file larger than this is not read.
constexpr DWORD kMaximumIconFile = 1024 * 1024;
// Nor a program or library larger than this.
constexpr DWORD kMaximumLibraryFile = 64 * 1024 * 1024;
constexpr size_t kDirectoryHeader = 6;
// A file entry ends in a 4-byte size and a 4-byte file offset; a module's group entry ends in the
// 4-byte size and a 2-byte RT_ICON id, hence 16 bytes against 14. The fields before them lie at
// the same offsets.
constexpr size_t kFileEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;
constexpr int kFirstStockIcon = 32512;
constexpr int kLastStockIcon = 32517;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(u16(p)) | (static_cast<uint32_t>(u16(p + 2)) << 16);
}

// The stock icons, drawn once: a window, a stop sign, a question, a
// warning triangle, an information sign, a flag.
std::shared_ptr<Icon> drawStockIcon(int id) {
  auto icon = std::make_shared<Icon>();
  icon->colour = QImage(kSystemIconSize, kSystemIconSize, QImage::Format_ARGB32);
  icon->colour.fill(Qt::transparent);
  QPainter p(&icon->colour);
  p.setPen(Qt::black);
  switch (id) {
    case 32512:  // application
    case 32517:
      p.fillRect(2, 4, 28, 24, Qt::white);
      p.fillRect(2, 4, 28, 5, id == 32512 ? QColor(0, 0, 128) : QColor(0, 128, 0));
      // A one-pixel outline covers one column and row more than the size given, so 27 by 23 here
      // traces the edge of the 28 by 24 area filled above.
      p.drawRect(2, 4, 27, 23);
      break;
    case 32513:  // hand: a red disc with a white cross
      p.setBrush(QColor(255, 0, 0));
      p.drawEllipse(2, 2, 27, 27);
      p.setPen(QPen(Qt::white, 3));
      p.drawLine(10, 10, 21, 21);
      p.drawLine(21, 10, 10, 21);
      break;
    case 32515: {  // exclamation: a yellow triangle with a black bar
      p.setBrush(QColor(255, 255, 0));
      p.drawPolygon(QPolygon({QPoint(16, 2), QPoint(30, 29), QPoint(2, 29)}));
      p.fillRect(15, 11, 3, 11, Qt::black);
      p.fillRect(15, 24, 3, 3, Qt::black);
      break;
    }
    default:  // question and information: a white bubble with a blue mark
      p.setBrush(Qt::white);
      p.drawEllipse(2, 2, 27, 27);
      // The bubble's mark is two blocks: id 32514 gets rows 20 to 23 here, the other id rows 13 to
      // 23, and both get rows 8 to 10 from the next call.
      p.fillRect(14, id == 32514 ? 20 : 13, 4, id == 32514 ? 4 : 11, QColor(0, 0, 255));
      p.fillRect(14, id == 32514 ? 8 : 8, 4, 3, QColor(0, 0, 255));
      break;
  }
  // The painter has to let go of the colour image before the icon is handed on.
  p.end();
  icon->inverted = QImage(kSystemIconSize, kSystemIconSize, QImage::Format_RGB32);
  icon->inverted.fill(Qt::black);
  icon->shared = true;
  return icon;
}

// Shared icons by module and name.
struct SharedIcons {
  std::mutex mutex;
  std::map<std::pair<HINSTANCE, std::string>, HICON> icons;
};

SharedIcons& shared() {
  // Allocated once and never deleted, so the cache can still be used while other static objects
  // are being destroyed at exit.
  static auto* instance = new SharedIcons;
  return *instance;
}

// An integer id may not be read as a string pointer, so it becomes text: id 101 gives "#101". Real
// names are copied, which keeps the key independent of the caller's buffer.
std::string nameKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

// The image of a module's icon group nearest the system icon size.
std::shared_ptr<Icon> loadGroup(HINSTANCE instance, LPCSTR name) {
  HRSRC group = FindResource(instance, name, RT_GROUP_ICON);
  if (!group) return nullptr;
  HGLOBAL loaded = LoadResource(instance, group);
  auto* data = static_cast<const uint8_t*>(LockResource(loaded));
  DWORD size = SizeofResource(instance, group);
  if (!data || size < kDirectoryHeader) return nullptr;
  size_t count = u16(data + 4);
  // The whole entry table must fit before any entry is read: three images need 6 + 3 * 14 = 48
  // bytes.
  if (u16(data) != 0 || u16(data + 2) != 1 || kDirectoryHeader + count * kGroupEntrySize > size)
    return nullptr;
  std::vector<IconEntry> entries;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + kDirectoryHeader + i * kGroupEntrySize;
    entries.push_back({e[0], e[1], u16(e + 6), i});
  }
  auto pick = pickIconEntry(entries, kSystemIconSize);
  if (!pick) return nullptr;
  WORD id = u16(data + kDirectoryHeader + *pick * kGroupEntrySize + 12);
  HRSRC image = FindResource(instance, MAKEINTRESOURCE(id), RT_ICON);
  if (!image) return nullptr;
  auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(instance, image)));
  return readIconImage(bytes, SizeofResource(instance, image));
}

std::vector<uint8_t> readSmallFile(LPCSTR path, DWORD limit) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  DWORD size = GetFileSize(file, nullptr);
  // A file over the limit is left unread and gives the same empty result as one that cannot be
  // opened.
  if (size != INVALID_FILE_SIZE && size <= limit) {
    bytes.resize(size);
    DWORD read = 0;
    // A short read counts as failure, so callers never see a partly filled buffer.
    if (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size) bytes.clear();
  }
  CloseHandle(file);
  return bytes;
}

// The best image of an .ico file or the image of a PNG file, or null when
// the bytes are neither.
std::shared_ptr<Icon> iconFromFile(const std::vector<uint8_t>& file) {
  static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
  if (file.size() >= 4 && std::memcmp(file.data(), kPng, 4) == 0)
    return readIconImage(file.data(), file.size());
  if (file.size() < kDirectoryHeader || u16(file.data()) != 0 || u16(file.data() + 2) != 1)
    return nullptr;
  size_t count = u16(file.data() + 4);
  if (count == 0 || kDirectoryHeader + count * kFileEntrySize > file.size()) return nullptr;
  std::vector<IconEntry> entries;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = file.data() + kDirectoryHeader + i * kFileEntrySize;
    entries.push_back({e[0], e[1], u16(e + 6), i});
  }
  auto pick = pickIconEntry(entries, kSystemIconSize);
  if (!pick) return nullptr;
  const uint8_t* e = file.data() + kDirectoryHeader + *pick * kFileEntrySize;
  size_t size = u32(e + 8);
  size_t offset = u32(e + 12);
  // The offset is tested first so that the subtraction cannot wrap. In a 1000-byte file, an image
  // at offset 900 may have 100 bytes but not 101.
  if (offset > file.size() || size > file.size() - offset) return nullptr;
  return readIconImage(file.data() + offset, size);
}

}  // namespace
}  // namespace qor::platform::gdi

using namespace qor::platform::gdi;

// Repeated calls with the same module and name return the same handle while its icon exists. A
// null instance selects the stock icons, which have integer ids only.
HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  if (name == nullptr) return nullptr;
  if (instance == nullptr) {
    auto id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    if (!IS_INTRESOURCE(name) || id < kFirstStockIcon || id > kLastStockIcon) return nullptr;
  }
  SharedIcons& s = shared();
  // Held across the load too, so two threads asking for the same new icon cannot each insert one.
  std::lock_guard lock(s.mutex);
  auto key = std::make_pair(instance, nameKey(name));
  auto it = s.icons.find(key);
  // A remembered handle whose icon is gone falls through to a fresh load, which replaces the map
  // entry.
  if (it != s.icons.end() && lookupIcon(it->second)) return it->second;
  std::shared_ptr<Icon> icon =
      instance ? loadGroup(instance, name)
               : drawStockIcon(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
  if (!icon) return nullptr;
  icon->shared = true;
  HICON handle = insertIcon(std::move(icon));
  s.icons[key] = handle;
  return handle;
}

HICON ExtractIcon(HINSTANCE, LPCSTR path, UINT index) {
  if (path == nullptr) return nullptr;
  // The larger limit applies here because the kind of file is known only from its first bytes; the
  // smaller icon limit follows once it proves not to be a library.
  std::vector<uint8_t> file = readSmallFile(path, kMaximumLibraryFile);
  const bool count = index == static_cast<UINT>(-1);
  if (isLibraryFile(file)) {
    size_t groups = 0;
    std::shared_ptr<Icon> icon =
        iconFromLibrary(file, count ? 0 : static_cast<int>(index), &groups);
    if (count) return reinterpret_cast<HICON>(static_cast<uintptr_t>(groups));
    return insertIcon(std::move(icon));
  }
  if (file.size() > kMaximumIconFile) return nullptr;
  std::shared_ptr<Icon> icon = iconFromFile(file);
  // The result of a count is a plain number in a handle's type, here 1 or 0, and must not be used
  // as an icon.
  if (count) return reinterpret_cast<HICON>(static_cast<uintptr_t>(icon ? 1 : 0));
  if (!icon || index != 0) return nullptr;
  return insertIcon(std::move(icon));
}
