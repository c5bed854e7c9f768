// Icons (internal): the table of icon handles and the reading of icon
// images and .ico directories.
#pragma once

#include <QIcon>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "win.h"

namespace qor::platform::gdi {

struct Icon {
  QImage colour;    // ARGB32: transparent where the mask is set
  QImage inverted;  // RGB32: colours combined by exclusive or (black: none)
  bool hasInverted = false;
  bool shared = false;  // from LoadIcon: DestroyIcon leaves it
};

// Reads one icon image (a DIB with its AND mask, or a PNG); nothing when
// the bytes are not a well-formed image.
std::shared_ptr<Icon> readIconImage(const uint8_t* data, size_t size);
HICON insertIcon(std::shared_ptr<Icon> icon);
std::shared_ptr<Icon> lookupIcon(HICON icon);

// One entry of an icon directory (.ico file or icon group).
struct IconEntry {
  int width = 0;  // 0 in the directory means 256
  int height = 0;
  int bitCount = 0;
  size_t index = 0;  // position in the directory
};
// The entry to use for an icon of `size` pixels: the exact size with the
// most colours, else the nearest larger, else the largest.
std::optional<size_t> pickIconEntry(const std::vector<IconEntry>& entries, int size);

// Windows programs and libraries (gdi_icon_library.cpp): whether the bytes
// begin as one, and the icon of its icon group at position `index` (a
// negative index: the group whose id is -index), the number of its icon
// groups in `groups`; null when there is no such group or it is damaged.
bool isLibraryFile(const std::vector<uint8_t>& file);
std::shared_ptr<Icon> iconFromLibrary(const std::vector<uint8_t>& file, int index, size_t* groups);

// The icon of a window's class (small icon first) for its surface; an
// empty icon when it has none.
QIcon classIcon(HWND hwnd);

}  // namespace qor::platform::gdi
