// The icon loader over a file of the input's bytes after the first, which
// gives the icon index of the source text ("file,index"): bitmap files
// through their header checks and StretchDIBits, other files through
// ExtractIcon (.ico and PNG files, the icon groups of Windows libraries).
// Whatever loads is drawn into a memory bitmap and released.
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "icons/icon_files.h"
#include "scratch_folder.h"
#include "win.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = qor::fuzz::scratchFolder() + "/fuzz.img";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  const int index = static_cast<int8_t>(data[0]) % 6;
  const std::string source = path + "," + std::to_string(index);
  EntryIcon image{};
  if (loadIconFile(source.c_str(), &image) == 0) return 0;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 48, 48);
  HGDIOBJ old = SelectObject(memory, bitmap);
  drawEntryIcon(memory, 0, 0, 48, 48, &image);
  drawEntryIcon(memory, 4, 4, 16, 16, &image);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  releaseEntryIcon(&image);
  return 0;
}
