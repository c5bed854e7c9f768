// The Japanese and the English library carry the same ids, the same
// resources and the same layouts; only their texts differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "libraries.h"
#include "template_reader.h"

namespace qor::resources::testing {
namespace {

// All strings of a library, read from its string blocks.
std::map<UINT, std::string> allStrings(HMODULE module) {
  std::map<UINT, std::string> out;
  // Block n holds the 16 ids from (n - 1) * 16, so 0x1000 blocks span all 16-bit ids. Id 0x4A00,
  // for example, is slot 0 of block 0x4A1.
  for (UINT block = 1; block <= 0x1000; ++block) {
    ResourceData data = findResourceData(module, static_cast<WORD>(block), RT_STRING);
    if (data.data == nullptr) continue;
    const char* p = static_cast<const char*>(data.data);
    const char* end = p + data.size;
    // A block is a run of slots, each a two-byte length and then that many bytes. An unused slot
    // still has its length, 0, so the slot's index keeps giving the id.
    for (UINT i = 0; i < 16 && p + 2 <= end; ++i) {
      WORD length;
      // Copied rather than read through a WORD pointer, since a text of odd length leaves the next
      // length unaligned.
      std::memcpy(&length, p, 2);
      p += 2;
      // A text that would run past the block is left out; p then passes end and the loop stops.
      if (length > 0 && p + length <= end) out[(block - 1) * 16 + i] = std::string(p, length);
      p += length;
    }
  }
  return out;
}

// Loads both libraries anew for each test. A fatal failure in SetUp keeps the test body from
// running, so the tests use both modules without checking them again.
class ResBothLanguages : public ::testing::Test {
 protected:
  LoadedLibrary japanese{kJapanese};
  LoadedLibrary english{kEnglish};
  void SetUp() override {
    ASSERT_NE(japanese.module(), nullptr);
    ASSERT_NE(english.module(), nullptr);
  }
};

// Compares the id sets in both directions, because one pass would miss ids that only the other
// library has. Each text parsed from the blocks must also equal what the library's own XLoadString
// returns, so the two ways of reading check each other.
TEST_F(ResBothLanguages, EveryStringIdHasATextInBoth) {
  auto jp = allStrings(japanese.module());
  auto en = allStrings(english.module());
  ASSERT_FALSE(jp.empty());
  for (const auto& [id, text] : jp) {
    EXPECT_TRUE(en.count(id)) << "English lacks " << std::hex << id;
    EXPECT_EQ(japanese.text(id), text) << std::hex << id;
  }
  for (const auto& [id, text] : en) {
    EXPECT_TRUE(jp.count(id)) << "Japanese lacks " << std::hex << id;
    EXPECT_EQ(english.text(id), text) << std::hex << id;
  }
}

TEST_F(ResBothLanguages, TheShellsIdsArePresent) {
  struct Range {
    UINT first;
    UINT count;
  };
  // Each row is a first id and a count: {0x6801, 181} covers 0x6801 to 0x68B5.
  const Range ranges[] = {
      {0x400C, 1}, {0x4057, 1},  {0x405E, 1},   {0x4043, 1},  {0x4058, 1},
      {0x405F, 1}, {0x4041, 1},  {0x4048, 1},   {0x400E, 1},  {0x403D, 1},
      {0x4500, 7}, {0x4600, 20}, {0x4700, 8},   {0x4A00, 13}, {0x6500, 10},
      {0x6600, 3}, {0x6700, 5},  {0x6801, 181}, {0x6900, 74}, {0x7800, 20},
  };
  for (const Range& r : ranges) {
    for (UINT id = r.first; id < r.first + r.count; ++id) {
      EXPECT_FALSE(japanese.text(id).empty()) << std::hex << id;
      EXPECT_FALSE(english.text(id).empty()) << std::hex << id;
    }
  }
}

TEST_F(ResBothLanguages, TitleFormatsTakeOneNumber) {
  for (UINT id : {0x400Cu, 0x4057u, 0x405Eu, 0x4043u, 0x4058u, 0x405Fu}) {
    for (const LoadedLibrary* library : {&japanese, &english}) {
      std::string format = library->text(id);
      size_t at = format.find('%');
      ASSERT_NE(at, std::string::npos) << std::hex << id;
      EXPECT_EQ(format.compare(at, 2, "%d"), 0) << format;
      // Any second '%' fails, even the literal "%%".
      EXPECT_EQ(format.find('%', at + 1), std::string::npos) << format;
    }
  }
}

TEST_F(ResBothLanguages, BaudRateTextsAreNumbersInRisingOrder) {
  // Starting at 0 makes the first rate positive. It also catches an empty text, which strtol turns
  // into 0 with end at the terminator, so the check of *end alone would let it pass.
  long previous = 0;
  for (UINT id = 0x4A00; id <= 0x4A0C; ++id) {
    std::string text = english.text(id);
    EXPECT_EQ(japanese.text(id), text);
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Text after the digits, as in "9600 bps", leaves end on the space and fails.
    EXPECT_EQ(*end, '\0') << text;
    EXPECT_GT(value, previous) << text;
    previous = value;
  }
}

TEST_F(ResBothLanguages, ResourcesOfEveryTypeMatch) {
  for (LPCSTR type : {RT_DIALOG, RT_MENU, RT_ACCELERATOR, RT_GROUP_ICON, RT_ICON}) {
    int found = 0;
    for (WORD id = 1; id < 256; ++id) {
      ResourceData jp = findResourceData(japanese.module(), id, type);
      ResourceData en = findResourceData(english.module(), id, type);
      EXPECT_EQ(jp.data != nullptr, en.data != nullptr)
          << "type " << reinterpret_cast<uintptr_t>(type) << " id " << id;
      if (jp.data != nullptr) ++found;
    }
    // Without this, a type absent from both libraries would count as a match.
    EXPECT_GT(found, 0) << "type " << reinterpret_cast<uintptr_t>(type);
  }
  ResourceData jp = findResourceData(japanese.module(), 20, RT_ACCELERATOR);
  ResourceData en = findResourceData(english.module(), 20, RT_ACCELERATOR);
  // Equal sizes must be certain before memcmp, which reads jp.size bytes from both tables.
  ASSERT_EQ(jp.size, en.size);
  EXPECT_EQ(std::memcmp(jp.data, en.data, jp.size), 0)
      << "accelerators do not depend on the language";
}

TEST_F(ResBothLanguages, DialogLayoutsMatch) {
  for (WORD id = 1; id < 256; ++id) {
    ResourceData jpData = findResourceData(japanese.module(), id, RT_DIALOG);
    ResourceData enData = findResourceData(english.module(), id, RT_DIALOG);
    // A dialog found in only one library is skipped here; ResourcesOfEveryTypeMatch reports it.
    if (jpData.data == nullptr || enData.data == nullptr) continue;
    auto jp = readDialog(jpData.data, jpData.size);
    auto en = readDialog(enData.data, enData.size);
    ASSERT_TRUE(jp && en) << id;
    // The fixed header holds the styles, item count, position and size, so these must agree byte
    // for byte; the title lies outside it and may differ.
    EXPECT_EQ(std::memcmp(&jp->header, &en->header, sizeof(DLGTEMPLATE)), 0) << id;
    // Fatal, because the loop uses one index for both item lists.
    ASSERT_EQ(jp->items.size(), en->items.size()) << id;
    for (size_t i = 0; i < jp->items.size(); ++i) {
      EXPECT_EQ(std::memcmp(&jp->items[i].header, &en->items[i].header, sizeof(DLGITEMTEMPLATE)), 0)
          << id << " item " << i;
      // Two classes given by name both lack an ordinal and compare equal; their names are not
      // compared.
      EXPECT_EQ(jp->items[i].windowClass.ordinal, en->items[i].windowClass.ordinal)
          << id << " item " << i;
    }
  }
}

// Lists a menu depth first, each item before its children: File with New and Exit, then Help,
// gives File, New, Exit, Help. Texts are left out, so translated menus can be compared as plain
// lists.
void flatten(const std::vector<MenuItem>& items, std::vector<std::pair<WORD, WORD>>& out) {
  for (const MenuItem& item : items) {
    out.push_back({item.flags, item.id});
    flatten(item.items, out);
  }
}

TEST_F(ResBothLanguages, MenuStructuresMatch) {
  for (WORD id = 1; id < 256; ++id) {
    ResourceData jpData = findResourceData(japanese.module(), id, RT_MENU);
    ResourceData enData = findResourceData(english.module(), id, RT_MENU);
    if (jpData.data == nullptr || enData.data == nullptr) continue;
    auto jp = readMenu(jpData.data, jpData.size);
    auto en = readMenu(enData.data, enData.size);
    ASSERT_TRUE(jp && en) << id;
    std::vector<std::pair<WORD, WORD>> jpItems;
    std::vector<std::pair<WORD, WORD>> enItems;
    flatten(*jp, jpItems);
    flatten(*en, enItems);
    EXPECT_EQ(jpItems, enItems) << "menu " << id;
  }
}

TEST_F(ResBothLanguages, DefaultCommandIconImagesAreInstalledBitmaps) {
  // These 20 texts are file names, so unlike most texts they must be the same in both languages.
  for (UINT id = 0x7800; id <= 0x7813; ++id) {
    std::string name = english.text(id);
    EXPECT_EQ(japanese.text(id), name);
    std::string path = std::string(QOR_BIN_DIR) + "/" + name;
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    // 18 bytes reach just past the 14-byte bitmap file header, to the size field that opens the
    // next header.
    unsigned char header[18] = {};
    size_t got = std::fread(header, 1, sizeof(header), file);
    // Closed before the assertions, since a fatal one returns at once and would leave the file
    // open.
    std::fclose(file);
    ASSERT_EQ(got, sizeof(header)) << path;
    EXPECT_EQ(header[0], 'B') << path;
    EXPECT_EQ(header[1], 'M') << path;
    // The low byte of that little-endian size; 40 is the size of BITMAPINFOHEADER.
    EXPECT_EQ(header[14], 40) << path << ": an information header";
  }
}

}  // namespace
}  // namespace qor::resources::testing
