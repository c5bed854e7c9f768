// The icon readers on the display: the first input byte chooses the form of
// the rest (bit 0: one icon image's bytes, as a resource holds them; else a
// whole .ico file) and the size asked for; the icon made is drawn with its
// mask into a memory bitmap and destroyed.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_folder.h"
#include "win.h"
#include "win/icon.h"

namespace {

std::string icoPath() { return qor::fuzz::scratchFolder() + "/fuzz.ico"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  HICON icon = nullptr;
  if (choice & 1) {
    const int side = (choice >> 1) % 4 * 16;  // 0: the image's own size
    icon = CreateIconFromResourceEx(const_cast<PBYTE>(data + 1), static_cast<DWORD>(size - 1), TRUE,
                                    0x00030000, side, side, 0);
  } else {
    const std::string path = icoPath();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    ExtractIcon(nullptr, path.c_str(), static_cast<UINT>(-1));
    icon = ExtractIcon(nullptr, path.c_str(), 0);
  }
  if (icon == nullptr) return 0;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 64);
  HGDIOBJ old = SelectObject(memory, bitmap);
  DrawIcon(memory, 0, 0, icon);
  DrawIconEx(memory, 2, 2, icon, 20, 20, 0, nullptr, DI_NORMAL);
  DrawIconEx(memory, 0, 0, icon, 0, 0, 0, nullptr, DI_MASK);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  DestroyIcon(icon);
  return 0;
}
