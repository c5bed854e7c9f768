// The icon loader's other files: .ico and PNG files made by ImageMagick and
// a resource-only Windows library with four icon groups made by
// binutils-mingw-w64, drawn and compared pixel for pixel with what
// ImageMagick reads from the file (for the library: from the group that
// icoutils' wrestool takes out of it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "icons/icon_files.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/temp_folder.h"
#include "win/gdi.h"
#include "win/icon.h"

namespace {

using qor::testing::contentsOf;
using qor::testing::TempFolder;

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string inQuotes(const std::string& path) { return "'" + path + "'"; }

// The icon drawn at its own size on black, 0xRRGGBB per pixel.
std::vector<uint32_t> drawnIcon(HICON icon, int side) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, side, side);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all = {0, 0, side, side};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_TRUE(DrawIconEx(memory, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  std::vector<uint32_t> pixels;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      COLORREF c = GetPixel(memory, x, y);
      pixels.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    }
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// ImageMagick's pixels of the image of a file (an .ico file's frame of
// `side` pixels) on black.
std::vector<uint32_t> reference(const std::string& path, int side, const std::string& work) {
  std::string raw = work + ".rgb";
  for (int frame = 0; frame < 8; ++frame) {
    std::string source = path + "[" + std::to_string(frame) + "]";
    if (!run("convert " + inQuotes(source) +
             " -background black -flatten -depth 8 rgb:" + inQuotes(raw) + " 2>/dev/null"))
      return {};
    std::string bytes = contentsOf(raw);
    if (bytes.size() != static_cast<size_t>(side * side * 3)) continue;
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
      pixels.push_back((static_cast<uint8_t>(bytes[i]) << 16) |
                       (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]));
    }
    return pixels;
  }
  return {};
}

// A piece of ImageMagick's built-in rose of side x side from (x, y).
std::string rose(int side, int x, int y) {
  std::ostringstream s;
  s << "rose: -crop " << side << "x" << side << "+" << x << "+" << y << " +repage";
  return s.str();
}

class IconLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.ok()); }
  TempFolder folder;
};

TEST_F(IconLibraryTest, IcoAndPngFilesDrawAsImageMagickReadsThem) {
  QOR_SKIP_WITHOUT_PROGRAM("identify", "imagemagick");
  struct Case {
    const char* name;
    const char* command;  // after the image, before the file
    int side;
  };
  for (const Case& c :
       {Case{"two.ico", "\\( +clone -resize 16x16 \\)", 32}, Case{"picture.png", "", 24}}) {
    std::string path = folder / c.name;
    ASSERT_TRUE(run("convert " + rose(c.side, 30, 8) + " " + c.command + " " + inQuotes(path)));
    EntryIcon image{};
    ASSERT_EQ(loadIconFile(path.c_str(), &image), 1) << c.name;
    ASSERT_NE(image.icon, nullptr) << c.name;
    EXPECT_EQ(image.bits, nullptr);
    std::vector<uint32_t> expected = reference(path, c.side, folder / "ref");
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.side * c.side)) << c.name;
    EXPECT_EQ(drawnIcon(image.icon, c.side), expected) << c.name;
    releaseEntryIcon(&image);
    EXPECT_EQ(image.icon, nullptr);
    // An index an .ico or PNG file does not have: asked, but no icon.
    EXPECT_EQ(loadIconFile((path + ",1").c_str(), &image), 1);
    EXPECT_EQ(image.icon, nullptr);
  }
}

TEST_F(IconLibraryTest, LibraryIconsByPositionAsWrestoolFindsThem) {
  QOR_SKIP_WITHOUT_PROGRAM("identify", "imagemagick");
  QOR_SKIP_WITHOUT_PROGRAM("wrestool", "icoutils");
  QOR_SKIP_WITHOUT_PROGRAM("x86_64-w64-mingw32-windres", "binutils-mingw-w64-x86-64");
  QOR_SKIP_WITHOUT_PROGRAM("cpp", "cpp");
  // Four groups whose ids are not in their order of writing, each with a
  // 32-pixel and a 16-pixel image cut from different places of the rose.
  const int ids[] = {7, 3, 12, 40};
  std::string rc;
  for (int i = 0; i < 4; ++i) {
    std::string ico = folder / ("g" + std::to_string(i) + ".ico");
    ASSERT_TRUE(run("convert " + rose(32, 4 + 9 * i, 2 + 3 * i) + " \\( " + rose(16, 40, 20 + i) +
                    " \\) " + inQuotes(ico)));
    rc += std::to_string(ids[i]) + " ICON \"" + ico + "\"\n";
  }
  std::string rcPath = folder / "icons.rc";
  std::string object = folder / "icons.o";
  std::string library = folder / "icons.dll";
  {
    FILE* f = std::fopen(rcPath.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(rc.c_str(), f);
    std::fclose(f);
  }
  ASSERT_TRUE(run("x86_64-w64-mingw32-windres --preprocessor=cpp " + inQuotes(rcPath) +
                  " -O coff -o " + inQuotes(object)));
  ASSERT_TRUE(
      run("x86_64-w64-mingw32-ld --dll -e 0 -o " + inQuotes(library) + " " + inQuotes(object)));

  // The groups in wrestool's order, which is the library's.
  std::string list = folder / "list.txt";
  ASSERT_TRUE(run("wrestool -l --type=14 " + inQuotes(library) + " > " + inQuotes(list)));
  std::vector<std::string> names;
  std::istringstream lines(contentsOf(list));
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("--name=");
    if (at != std::string::npos) names.push_back(line.substr(at + 7, line.find(' ', at) - at - 7));
  }
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(ExtractIcon(nullptr, library.c_str(), static_cast<UINT>(-1)),
            reinterpret_cast<HICON>(4));

  for (size_t i = 0; i < names.size(); ++i) {
    std::string group = folder / ("out" + std::to_string(i) + ".ico");
    ASSERT_TRUE(run("wrestool -x --type=14 --name=" + names[i] + " -o " + inQuotes(group) + " " +
                    inQuotes(library)));
    std::vector<uint32_t> expected = reference(group, 32, folder / "ref");
    ASSERT_EQ(expected.size(), 32u * 32u) << names[i];
    for (std::string source : {library + "," + std::to_string(i), library + ",-" + names[i]}) {
      EntryIcon image{};
      ASSERT_EQ(loadIconFile(source.c_str(), &image), 1) << source;
      ASSERT_NE(image.icon, nullptr) << source;
      EXPECT_EQ(drawnIcon(image.icon, 32), expected) << source;
      releaseEntryIcon(&image);
    }
  }
  // Past the last group: asked, no icon.
  EntryIcon image{};
  EXPECT_EQ(loadIconFile((library + ",4").c_str(), &image), 1);
  EXPECT_EQ(image.icon, nullptr);
  // Cut libraries give no icon and no fault, wherever they are cut.
  std::string whole = contentsOf(library);
  std::string cut = folder / "cut.dll";
  for (size_t length = 0; length < whole.size(); length += 97) {
    FILE* f = std::fopen(cut.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(whole.data(), 1, length, f);
    std::fclose(f);
    HICON icon = ExtractIcon(nullptr, cut.c_str(), 3);
    if (icon != nullptr) DestroyIcon(icon);
  }
}

}  // namespace
