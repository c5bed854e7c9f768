// The icon loader's bitmap files: images of every bit count in both header
// forms made by ImageMagick and drawn with StretchDIBits, pixel for pixel
// against ImageMagick's own reading; damaged and cut files refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "icons/icon_files.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/temp_folder.h"
#include "win/gdi.h"

namespace {

using qor::testing::contentsOf;
using qor::testing::TempFolder;

// True only when the shell reports exit status 0.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Builds the number from its highest byte down. The cast to uint8_t keeps bytes of 0x80 and above
// from being sign-extended over the others.
uint32_t get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}
void set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void set16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the loader opens it.
void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// The image drawn at its own size into a memory bitmap, as 0xRRGGBB per
// pixel, rows top down.
std::vector<uint32_t> drawn(const EntryIcon& image) {
  // The bitmap is made to match the screen, because a new memory context starts with a monochrome
  // one and a bitmap matching that would lose the colours.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, image.cx, image.cy);
  HGDIOBJ old = SelectObject(memory, bitmap);
  EXPECT_EQ(drawEntryIcon(memory, 0, 0, image.cx, image.cy, &image), 1);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < image.cy; ++y) {
    for (int x = 0; x < image.cx; ++x) {
      COLORREF c = GetPixel(memory, x, y);
      // A COLORREF keeps red in its lowest byte, so the channels are put in the opposite order
      // here to match reference().
      pixels.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    }
  }
  // The bitmap has to be out of the context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// ImageMagick's reading of the same file.
std::vector<uint32_t> reference(const std::string& path) {
  // The raw output has no header: three bytes per pixel, rows top down, the same order drawn()
  // uses. If the conversion fails the result is empty, and the size check in the test stops there.
  std::string raw = path + ".rgb";
  if (!run("convert '" + path + "' -depth 8 rgb:'" + raw + "'")) return {};
  std::string bytes = contentsOf(raw);
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
    pixels.push_back((static_cast<uint8_t>(bytes[i]) << 16) |
                     (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                     static_cast<uint8_t>(bytes[i + 2]));
  }
  return pixels;
}

struct BitmapCase {
  const char* name;
  const char* options;  // ImageMagick's options for the image
  const char* format;   // BMP3: the 40-byte header, BMP2: the 12-byte one
  int bits;
  uint32_t headerBytes;
};

// Cases with "-compress none" ask for plain rows, since the loader refuses run-length data. The
// last two columns are checked against the written file before loading, so a case cannot quietly
// test another format.
const BitmapCase kBitmapCases[] = {
    {"info1", "-colors 2 -type palette", "BMP3", 1, 40},
    {"info4", "-colors 12 -type palette -compress none", "BMP3", 4, 40},
    {"info8", "-colors 200 -type palette -compress none", "BMP3", 8, 40},
    {"info16", "-type truecolor -define bmp:subtype=RGB565", "BMP3", 16, 40},
    {"info24", "-type truecolor", "BMP3", 24, 40},
    {"core1", "-colors 2 -type palette", "BMP2", 1, 12},
    {"core4", "-colors 12 -type palette", "BMP2", 4, 12},
    {"core8", "-colors 200 -type palette -compress none", "BMP2", 8, 12},
    {"core24", "-type truecolor", "BMP2", 24, 12},
};

class IconBitmapTest : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(IconBitmapTest, DrawsAsImageMagickReadsIt) {
  QOR_SKIP_WITHOUT_PROGRAM("identify", "imagemagick");
  const BitmapCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string path = folder / (std::string(c.name) + ".bmp");
  // A piece of ImageMagick's built-in rose, odd in width so rows are padded.
  ASSERT_TRUE(run(std::string("convert rose: -crop 29x9+20+15 +repage ") + c.options + " " +
                  c.format + ":'" + path + "'"));
  std::string file = contentsOf(path);
  if (c.bits == 16) {
    // ImageMagick marks its 16-bit pixels as bit fields but leaves out the
    // three masks a Windows writer puts after the header: put them in.
    ASSERT_EQ(get32(file, 30), static_cast<uint32_t>(BI_BITFIELDS));
    // 54 is 14 + 40: the pixels follow the header directly, so this is where the masks must go in.
    ASSERT_EQ(get32(file, 10), 54u);
    std::string masks(12, '\0');
    set32(masks, 0, 0xF800), set32(masks, 4, 0x07E0), set32(masks, 8, 0x001F);
    // The 12 new bytes push the pixels from 54 to 66, so both the file size and the pixel offset
    // have to be written again.
    file.insert(54, masks);
    set32(file, 2, static_cast<uint32_t>(file.size()));
    set32(file, 10, 66);
    write(path, file);
  }
  ASSERT_EQ(get32(file, 14), c.headerBytes);
  // The bit count lies 14 bytes into the 40-byte header and 10 into the core one, which is 28 and
  // 24 from the start of the file.
  ASSERT_EQ(static_cast<uint8_t>(file[c.headerBytes == 40 ? 28 : 24]), c.bits);

  EntryIcon image{};
  ASSERT_EQ(loadIconFile(path.c_str(), &image), 1);
  ASSERT_NE(image.info, nullptr);
  ASSERT_NE(image.bits, nullptr);
  EXPECT_EQ(image.icon, nullptr);
  EXPECT_EQ(image.cx, 29);
  EXPECT_EQ(image.cy, 9);
  auto* info = static_cast<const BITMAPINFOHEADER*>(image.info);
  // Core-header files must come out in the 40-byte form as well.
  EXPECT_EQ(info->biSize, 40u);
  EXPECT_EQ(info->biBitCount, c.bits);
  // The widened header must state as many colours as there are three-byte entries between byte 26
  // and the pixels. An offset of 74 gives 48 / 3 = 16, and an offset of 26 gives 0.
  if (c.headerBytes == 12) {
    uint32_t offset = get32(file, 10);
    EXPECT_EQ(info->biClrUsed, (offset - 26) / 3);
  }
  std::vector<uint32_t> expected = reference(path);
  // 261 pixels; this also stops the test when ImageMagick gave no reading to compare with.
  ASSERT_EQ(expected.size(), 29u * 9u);
  EXPECT_EQ(drawn(image), expected);
  releaseEntryIcon(&image);
  EXPECT_EQ(image.bits, nullptr);
  EXPECT_EQ(image.info, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, IconBitmapTest, ::testing::ValuesIn(kBitmapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A small 8-bit file with a 40-byte header, written here: 3 x 2 pixels,
// four palette entries.
std::string smallBitmap() {
  // 78 bytes: file header, information header, four palette entries of 4 bytes, and two rows of 3
  // pixels padded to 4 bytes. The pixels start at 70.
  std::string b(14 + 40 + 16 + 8, '\0');
  b[0] = 'B', b[1] = 'M';
  set32(b, 2, static_cast<uint32_t>(b.size()));
  set32(b, 10, 14 + 40 + 16);
  set32(b, 14, 40);
  set32(b, 18, 3);
  set32(b, 22, 2);
  set16(b, 26, 1);
  set16(b, 28, 8);
  // The colour count has to be given, because 0 would mean 256 entries and the header block has
  // room for only 4.
  set32(b, 46, 4);
  // An entry is stored blue, green, red, unused, so + 2 reaches the red byte. Entry 3 gets 180.
  for (int i = 0; i < 4; ++i) b[54 + 4 * i + 2] = static_cast<char>(60 * i);  // reds
  // The fourth byte of each row is padding and must not show up as a pixel.
  const char rows[8] = {0, 1, 2, 0, 3, 2, 1, 0};
  std::memcpy(&b[70], rows, 8);
  return b;
}

// A name for the test and a change made in place to an otherwise good file.
struct Damage {
  const char* name;
  void (*apply)(std::string&);
};

// The good file has a 56-byte header block and 8 pixel bytes, and several cases go just past those
// limits. Header size 57 exceeds 56; 5 colours need 40 + 20 = 60; height 3 needs 12 pixel bytes;
// width 5 needs two rows of 8, which is 16.
const Damage kDamages[] = {
    {"offset_before_header", [](std::string& b) { set32(b, 10, 25); }},
    {"offset_beyond_size", [](std::string& b) { set32(b, 10, get32(b, 2) + 1); }},
    {"size_beyond_file", [](std::string& b) { set32(b, 2, get32(b, 2) + 1); }},
    {"header_longer_than_block", [](std::string& b) { set32(b, 14, 57); }},
    {"header_size_unknown", [](std::string& b) { set32(b, 14, 16); }},
    {"bit_count_3", [](std::string& b) { set16(b, 28, 3); }},
    {"bit_count_0", [](std::string& b) { set16(b, 28, 0); }},
    {"planes_2", [](std::string& b) { set16(b, 26, 2); }},
    {"run_length_compression", [](std::string& b) { set32(b, 30, BI_RLE8); }},
    {"width_0", [](std::string& b) { set32(b, 18, 0); }},
    {"width_negative", [](std::string& b) { set32(b, 18, static_cast<uint32_t>(-3)); }},
    {"width_beyond_limit", [](std::string& b) { set32(b, 18, kIconBitmapMaxSide + 1); }},
    {"height_0", [](std::string& b) { set32(b, 22, 0); }},
    {"height_beyond_limit",
     [](std::string& b) { set32(b, 22, static_cast<uint32_t>(-(kIconBitmapMaxSide + 1))); }},
    {"more_colours_than_bits", [](std::string& b) { set32(b, 46, 257); }},
    {"palette_beyond_block", [](std::string& b) { set32(b, 46, 5); }},
    {"full_palette_beyond_block", [](std::string& b) { set32(b, 46, 0); }},
    {"pixels_beyond_block", [](std::string& b) { set32(b, 22, 3); }},
    {"wide_rows_beyond_block", [](std::string& b) { set32(b, 18, 5); }},
    {"huge_size_and_offset",
     [](std::string& b) {
       // The offset stays below the stated size, so the pair agrees with itself and only the
       // comparison with the real file length refuses it, before any memory is asked for.
       set32(b, 2, 0xFFFFFFF0u);
       set32(b, 10, 0xFFFFFF00u);
     }},
};

class IconBitmapDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(IconBitmapDamageTest, IsRefusedWithNothingKept) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string bytes = smallBitmap();
  std::string path = folder / "damaged.bmp";
  write(path, bytes);
  EntryIcon image{};
  // The good file must load first; otherwise a refusal below would not show that the damage caused
  // it.
  ASSERT_EQ(loadIconFile(path.c_str(), &image), 1) << "the undamaged file";
  releaseEntryIcon(&image);
  GetParam().apply(bytes);
  write(path, bytes);
  // Not real blocks: the loader must replace these pointers with null and must not try to free
  // them.
  image.bits = image.info = reinterpret_cast<void*>(1);
  EXPECT_EQ(loadIconFile(path.c_str(), &image), 0);
  EXPECT_EQ(image.bits, nullptr);
  EXPECT_EQ(image.info, nullptr);
  EXPECT_EQ(image.icon, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, IconBitmapDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconBitmapFile, EveryCutOfAFileIsRefused) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string bytes = smallBitmap();
  std::string path = folder / "cut.bmp";
  // Each length ends at a different check: 0 and 1 at the two-byte read, 2 to 13 at the rest of
  // the file header, and 14 to 77 because the stated size of 78 exceeds the file.
  for (size_t length = 0; length < bytes.size(); ++length) {
    write(path, bytes.substr(0, length));
    EntryIcon image{};
    int result = loadIconFile(path.c_str(), &image);
    // Two bytes other than "BM" go to the icon extractor, which finds no
    // icon in them.
    if (length < 2) {
      EXPECT_EQ(result, 0) << length;
    } else {
      EXPECT_EQ(result, 0) << length;
      EXPECT_EQ(image.bits, nullptr) << length;
    }
    // Releasing an image that holds nothing is allowed.
    releaseEntryIcon(&image);
  }
}

TEST(IconBitmapFile, SmallBitmapDrawsItsPaletteTopDownAndBottomUp) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string bytes = smallBitmap();
  std::string path = folder / "small.bmp";
  // Rows as stored: 0 1 2, then 3 2 1; palette entry i is red 60 i.
  const std::vector<uint32_t> bottomUp = {180 << 16, 120 << 16, 60 << 16, 0, 60 << 16, 120 << 16};
  // With a positive height the first stored row is the lowest on screen, so 3 2 1 is drawn above 0
  // 1 2. With a negative height the rows are drawn as stored.
  const std::vector<uint32_t> topDown = {0, 60 << 16, 120 << 16, 180 << 16, 120 << 16, 60 << 16};
  for (bool flipped : {false, true}) {
    // Only the height's sign changes; the pixel bytes stay the same, so the difference in the
    // drawing comes from the row order alone.
    if (flipped) set32(bytes, 22, static_cast<uint32_t>(-2));
    write(path, bytes);
    EntryIcon image{};
    ASSERT_EQ(loadIconFile(path.c_str(), &image), 1);
    // Stays 2 for the height of -2 as well.
    EXPECT_EQ(image.cy, 2);
    EXPECT_EQ(drawn(image), flipped ? topDown : bottomUp);
    releaseEntryIcon(&image);
  }
}

TEST(IconBitmapFile, MissingFileAndSourceFormsGiveNoImage) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  // A missing file, a missing file with an index, and an empty name all fail when the file is
  // opened.
  for (std::string source : {folder / "none.bmp", folder / "none.dll,3", std::string()}) {
    EntryIcon image{};
    EXPECT_EQ(loadIconFile(source.c_str(), &image), 0) << source;
    EXPECT_EQ(image.icon, nullptr);
    EXPECT_EQ(image.bits, nullptr);
    // The system size is filled in even when nothing could be loaded.
    EXPECT_EQ(image.cx, GetSystemMetrics(SM_CXICON));
  }
  // A bitmap named with an index is still the bitmap.
  std::string path = folder / "small.bmp";
  write(path, smallBitmap());
  EntryIcon image{};
  // The loader cuts the name at the first comma, so this relies on the folder's path having none.
  EXPECT_EQ(loadIconFile((path + ",7").c_str(), &image), 1);
  EXPECT_NE(image.bits, nullptr);
  releaseEntryIcon(&image);
}

}  // namespace
