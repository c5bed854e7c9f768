// Loading a macro file: the header's checks and messages, the cut, the
// slots over the file's first 1 KB, the local area, the load arguments
// and the file search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "macro/loader.h"
#include "resource_ids.h"
#include "testsupport/temp_folder.h"

namespace {

// A file of size bytes: a valid plain header (entry 0x1C2F), then a
// counting pattern.
std::vector<uint8_t> macroFile(std::size_t size, uint16_t format = 0, uint16_t descriptor = 0) {
  // At least a whole header is allocated, so the fields below can be written even for a size that
  // ends inside it; the resize at the end makes the cut.
  std::vector<uint8_t> file(std::max<std::size_t>(size, kMacroHeaderBytes));
  // Neighbouring bytes differ, and the pattern repeats only after 256 bytes, so data loaded at a
  // slightly wrong offset shows up.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + 1);
  // The entry is stored low byte first.
  file[0] = 0x2F;
  file[1] = 0x1C;
  std::memcpy(file.data() + kMacroHeaderTextField, kMacroHeaderText.data(),
              kMacroHeaderText.size());
  // The format takes bytes 31 and 32, which makes 33 bytes the shortest plain file that loads.
  file[31] = uint8_t(format);
  file[32] = uint8_t(format >> 8);
  // The descriptor takes bytes 45 and 46, so an extended header needs 47 bytes.
  file[45] = uint8_t(descriptor);
  file[46] = uint8_t(descriptor >> 8);
  file.resize(size);
  return file;
}

struct HeaderCase {
  const char* what;
  std::vector<uint8_t> file;
  // None also makes the test check the entry.
  MacroLoadError error;
};

// Sizes are tried on both sides of each limit: 32 bytes lack the format's high byte and 33 do not.
// A plain file of 46 bytes loads although its descriptor is cut, while the extended one needs byte
// 46 too.
TEST(MacroLoader, HeaderChecks) {
  std::vector<uint8_t> lowerCase = macroFile(100);
  lowerCase[kMacroHeaderTextField] = 'p';
  std::vector<uint8_t> noNul = macroFile(100);
  noNul[30] = 'x';
  std::vector<uint8_t> shortText = macroFile(100);
  // Byte 29 holds the text's last character and byte 30 its NUL, so this ends the text one
  // character early.
  shortText[29] = 0;
  std::vector<uint8_t> extendedShort = macroFile(46, kMacroExtendedFormat);
  const HeaderCase cases[] = {
      {"empty file", {}, MacroLoadError::CannotRead},
      {"32 bytes", macroFile(32), MacroLoadError::CannotRead},
      {"33 bytes", macroFile(33), MacroLoadError::None},
      {"46 bytes, plain format", macroFile(46), MacroLoadError::None},
      {"text in another letter case", lowerCase, MacroLoadError::NotMacro},
      {"text without its NUL", noNul, MacroLoadError::NotMacro},
      {"text one character short", shortText, MacroLoadError::NotMacro},
      {"extended header cut before its descriptor", extendedShort, MacroLoadError::CannotRead},
      {"extended header whole", macroFile(47, kMacroExtendedFormat), MacroLoadError::None},
  };
  for (const HeaderCase& c : cases) {
    MacroImage image;
    MacroLoadResult result = loadMacroBytes(image, c.file);
    EXPECT_EQ(result.error, c.error) << c.what;
    if (c.error == MacroLoadError::None) {
      EXPECT_EQ(result.entry, 0x1C2F) << c.what;
    }
  }
}

// Message number 0 stands for success, so a caller can tell it from the resource ids.
TEST(MacroLoader, EachFailureHasItsMessage) {
  EXPECT_EQ(macroLoadMessageId(MacroLoadError::None), 0u);
  EXPECT_EQ(macroLoadMessageId(MacroLoadError::CannotOpen), IDS_CANNOT_OPEN_FILE);
  EXPECT_EQ(macroLoadMessageId(MacroLoadError::CannotRead), IDS_CANNOT_READ_FILE);
  EXPECT_EQ(macroLoadMessageId(MacroLoadError::NotMacro), IDS_NOT_MATCH_MACRO_ID);
}

TEST(MacroLoader, LongFileIsCutAndTheImageIsNeverCleared) {
  MacroImage image;
  // The pattern would put 0xFA at this place, so 0xEE survives only if the load stops before it.
  image.setByte(0xFFFF, 0xEE);
  image.storeSlot(MacroImage::globalSlotOffset(5), "kept");
  std::vector<uint8_t> file = macroFile(60000);
  ASSERT_EQ(loadMacroBytes(image, file).error, MacroLoadError::None);
  EXPECT_EQ(0, std::memcmp(image.bytes() + kMacroFileBase, file.data(), kMacroFileMax));
  EXPECT_EQ(image.byte(0xFFFF), 0xEE) << "byte 58,367 of the file is beyond the cut";
  EXPECT_EQ(image.slotText(MacroImage::globalSlotOffset(5)), "kept");

  // A shorter file overwrites only its own bytes.
  ASSERT_EQ(loadMacroBytes(image, macroFile(100)).error, MacroLoadError::None);
  // Offset 100 is the first byte after the short file and still holds the long file's data.
  EXPECT_EQ(image.byte(kMacroFileBase + 100), file[100]);
}

// Slot 56 starts at 56 * 128 = 7168, the file's base, and slot 63 ends at 8192. Storing to one of
// these eight slots therefore changes the loaded file's first 1024 bytes, header included.
TEST(MacroLoader, SlotsFiftySixToSixtyThreeLieOverTheFileStart) {
  MacroImage image;
  std::vector<uint8_t> file = macroFile(2000);
  ASSERT_EQ(loadMacroBytes(image, file).error, MacroLoadError::None);
  EXPECT_EQ(MacroImage::globalSlotOffset(56), kMacroFileBase);
  for (int slot = 56; slot < 64; ++slot) {
    uint16_t at = MacroImage::globalSlotOffset(uint8_t(slot));
    EXPECT_EQ(image.byte(at), file[at - kMacroFileBase]) << slot;
  }
  EXPECT_EQ(MacroImage::globalSlotOffset(63) + kMacroSlotBytes,
            kMacroFileBase + kMacroOverlaidBytes);
}

// The descriptor is an image offset, not a file offset. The capacity is the byte at descriptor + 2
// and the slots start at descriptor + 3, both wrapping at the image's end.
struct LocalAreaCase {
  const char* what;
  uint16_t descriptor;
  uint8_t capacity;
  uint16_t base;
  uint8_t loadedCapacity;
};

// The capacity is cut to the slots that fit whole: from 0xFE03 there are 509 bytes left, room for
// 3 slots of 128, so 200 becomes 3. With descriptor 0xFFFF the base wraps to 2, where all 9 fit.
TEST(MacroLoader, ExtendedFormatTakesItsLocalArea) {
  const LocalAreaCase cases[] = {
      {"inside the file", 0x1C40, 4, 0x1C43, 4},
      {"below the file, in the global slots", 0x0100, 2, 0x0103, 2},
      {"cut where the image ends", 0xFE00, 200, 0xFE03, 3},
      {"descriptor at the very end", 0xFFFF, 9, 0x0002, 9},
  };
  for (const LocalAreaCase& c : cases) {
    MacroImage image;
    // Set before the load for descriptors outside the file, where the loader finds what the image
    // already held.
    image.setByte(uint16_t(c.descriptor + 2), c.capacity);
    std::vector<uint8_t> file = macroFile(100, kMacroExtendedFormat, c.descriptor);
    // A descriptor inside the file needs the capacity in the file's own bytes, because the load
    // overwrites the image there. 0x1C40 is byte 64 of the file, so the capacity goes to byte 66.
    if (c.descriptor >= kMacroFileBase && c.descriptor - kMacroFileBase + 2 < 100) {
      file[c.descriptor - kMacroFileBase + 2] = c.capacity;
    }
    ASSERT_EQ(loadMacroBytes(image, file).error, MacroLoadError::None) << c.what;
    EXPECT_EQ(image.localBase, c.base) << c.what;
    EXPECT_EQ(image.localCapacity, c.loadedCapacity) << c.what;
    EXPECT_EQ(image.word(kMacroFileBase + kMacroLoadMarkField), 0xFFFF) << c.what;
    if (image.localCapacity != 0) {
      // The last slot must end inside the image, as slots are not wrapped.
      EXPECT_LE(*image.localSlotOffset(image.localCapacity - 1u) + kMacroSlotBytes,
                kMacroImageBytes)
          << c.what;
    }
  }
}

// With a format other than the extended one the descriptor 0x1C40 is ignored, and the local area
// set before the load stays. The mark field keeps the file's own bytes 33 and 34, here 0xEFE8,
// where an extended load puts 0xFFFF.
TEST(MacroLoader, PlainFormatKeepsTheEarlierLocalArea) {
  MacroImage image;
  image.localBase = 0x3003;
  image.localCapacity = 7;
  std::vector<uint8_t> file = macroFile(100, 0xFF02, 0x1C40);
  ASSERT_EQ(loadMacroBytes(image, file).error, MacroLoadError::None);
  EXPECT_EQ(image.localBase, 0x3003);
  EXPECT_EQ(image.localCapacity, 7);
  EXPECT_EQ(image.word(kMacroFileBase + kMacroLoadMarkField), uint16_t(file[33] | file[34] << 8));
}

struct LineCase {
  std::string line;
  std::string name;
  std::vector<std::string> arguments;
};

// Each blank ends one field, so two in a row enclose an empty argument. A single blank at the end
// adds nothing: "m a " gives one argument, "m a  " gives a second, empty one. The 200 letters come
// back as 125, which with "m " makes 127 characters. Quotes are dropped wherever they stand in the
// name; between them blanks don't split, and an unclosed quote runs to the end of the line.
TEST(MacroLoader, LoadLineSplitsAtSingleBlanks) {
  const LineCase cases[] = {
      {"m", "m", {}},
      {"m ", "m", {}},
      {"m a  b", "m", {"a", "", "b"}},
      {"m a ", "m", {"a"}},
      {"m a  ", "m", {"a", ""}},
      {"m  a", "m", {"", "a"}},
      {" a", "", {"a"}},
      {"m " + std::string(200, 'z'), "m", {std::string(125, 'z')}},
      // A name in double quotes may hold blanks.
      {"\"my macro.qmc\" a b", "my macro.qmc", {"a", "b"}},
      {"\"my macro\"", "my macro", {}},
      {"\"my  macro\"  b", "my  macro", {"", "b"}},
      {"dir\\\"a b\"\\m x", "dir\\a b\\m", {"x"}},
      {"\"open to the end", "open to the end", {}},
      {"\"\" x", "", {"x"}},
  };
  for (const LineCase& c : cases) {
    MacroLoadLine split = splitMacroLoadLine(c.line);
    EXPECT_EQ(split.name, c.name) << "[" << c.line << "]";
    EXPECT_EQ(split.arguments, c.arguments) << "[" << c.line << "]";
  }
}

// An empty argument still overwrites its slot, so slot 1 turns from "old" to "", while slot 3, for
// which there is no argument, keeps its text.
TEST(MacroLoader, ArgumentsFillTheFirstSlotsAndLeaveTheRest) {
  MacroImage image;
  for (uint8_t slot = 0; slot < 4; ++slot)
    image.storeSlot(MacroImage::globalSlotOffset(slot), "old");
  storeMacroArguments(image, splitMacroLoadLine("m a  b").arguments);
  EXPECT_EQ(image.slotText(0), "a");
  EXPECT_EQ(image.slotText(128), "");
  EXPECT_EQ(image.slotText(256), "b");
  EXPECT_EQ(image.slotText(384), "old");

  // More arguments than the 64 global slots, each longer than a slot: the extra ones are dropped
  // and the rest cut to 127 bytes. A slot 64 would begin at 8192, the byte checked last.
  std::vector<std::string> many(100, std::string(300, 'q'));
  storeMacroArguments(image, many);
  EXPECT_EQ(image.slotText(MacroImage::globalSlotOffset(63)), std::string(127, 'q'));
  EXPECT_EQ(image.byte(kMacroFileBase + kMacroOverlaidBytes), 0) << "no slot beyond 63";
}

struct SearchCase {
  const char* name;
  // Put in front of the name as it stands, so it has to bring its own separator.
  const char* folder;
  // In the order of the search; empty when the name can't lead to a file.
  std::vector<std::string> paths;
};

// Every place is tried with the name as given and then with ".mbc" added. Only a bare name puts
// the macro folder first, and an absolute name is not looked for there at all. The drive is taken
// off before this choice, so "c:logon" counts as bare and "C:\\logon" as absolute.
TEST(MacroLoader, BareNamesAreLookedForInTheMacroFolderFirst) {
  // The macro folder comes before the current folder (the other order let
  // a stray file in the current folder shadow an installed macro); a
  // relative name with a folder part is looked for under the macro folder
  // after the current one.
  const SearchCase cases[] = {
      {"logon", "/m/", {"/m/logon", "/m/logon.mbc", "logon", "logon.mbc"}},
      {"logon", "", {"logon", "logon.mbc"}},
      {"sub/logon", "/m/", {"sub/logon", "sub/logon.mbc", "/m/sub/logon", "/m/sub/logon.mbc"}},
      {"sub\\logon", "", {"sub\\logon", "sub\\logon.mbc"}},
      {"/abs/logon", "/m/", {"/abs/logon", "/abs/logon.mbc"}},
      {"\\abs\\logon", "/m/", {"\\abs\\logon", "\\abs\\logon.mbc"}},
      // The one drive's names lose their drive; another drive has none.
      {"C:\\logon", "/m/", {"\\logon", "\\logon.mbc"}},
      {"c:logon", "/m/", {"/m/logon", "/m/logon.mbc", "logon", "logon.mbc"}},
      {"C:sub\\logon",
       "/m/",
       {"sub\\logon", "sub\\logon.mbc", "/m/sub\\logon", "/m/sub\\logon.mbc"}},
      {"D:\\logon", "/m/", {}},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(macroFileCandidates(c.name, c.folder), c.paths) << c.name;
  }
}

// The stream closes the file on return, so the bytes are on disk before a load reads them.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The current folder belongs to the whole process. All loads that depend on it therefore run
// first, their results are kept, and the folder is changed back before anything is compared.
TEST(MacroLoader, LoadFindsTheFileStoresArgumentsAndReports) {
  qor::testing::TempFolder top("qormacro");
  ASSERT_TRUE(top.ok());
  std::string macroFolder = top / "macros";
  std::string current = top / "here";
  ASSERT_EQ(mkdir(macroFolder.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(current.c_str(), 0700), 0);
  writeFile(macroFolder + "/logon.mbc", macroFile(200));
  // A folder called "folder" stands where the search looks first, so the load has to go on to
  // folder.mbc in the current folder.
  ASSERT_EQ(mkdir((macroFolder + "/folder").c_str(), 0700), 0);
  writeFile(current + "/folder.mbc", macroFile(100));
  // A valid macro of the same name as the installed one: it must lose to the macro folder for
  // "logon" and win for "./logon".
  writeFile(current + "/logon", macroFile(300));
  writeFile(current + "/bad.mbc", macroFile(32));
  std::vector<uint8_t> foreign = macroFile(100);
  foreign[5] = 'A';
  writeFile(current + "/foreign", foreign);
  ASSERT_EQ(mkdir((macroFolder + "/sub").c_str(), 0700), 0);
  writeFile(macroFolder + "/sub/deep.mbc", macroFile(100));
  writeFile(macroFolder + "/my logon.qmc", macroFile(100));

  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(current.c_str()), 0);
  MacroImage image;
  // With an empty name argument the macro's name comes from the line, and the words after it
  // become the arguments.
  MacroLoadResult found = loadMacro(image, "", "logon one two", macroFolder + "/");
  // Copied at once, because later loads store their arguments in the same slots.
  std::string first(image.slotText(0)), second(image.slotText(128));
  MacroLoadResult local = loadMacro(image, "./logon", "", macroFolder + "/");
  MacroLoadResult bad = loadMacro(image, "bad", "", macroFolder + "/");
  MacroLoadResult notMacro = loadMacro(image, "foreign", "", macroFolder + "/");
  MacroLoadResult missing = loadMacro(image, "nothing", "", macroFolder + "/");
  MacroLoadResult pastFolder = loadMacro(image, "folder", "", macroFolder + "/");
  // The line starts with a blank, so the name is empty and "a" is the first argument.
  MacroLoadResult noName = loadMacro(image, "", " a", macroFolder + "/");
  const std::string stored(image.slotText(0));
  // The backslash works as a separator when the file is opened, yet the reported path keeps it as
  // typed.
  MacroLoadResult deep = loadMacro(image, "sub\\deep", "", macroFolder + "/");
  MacroLoadResult spaced = loadMacro(image, "", "\"my logon.qmc\" x y", macroFolder + "/");
  const std::string x(image.slotText(0)), y(image.slotText(128));
  ASSERT_EQ(chdir(previous), 0);

  EXPECT_EQ(found.error, MacroLoadError::None);
  EXPECT_EQ(found.path, macroFolder + "/logon.mbc");
  EXPECT_EQ(first, "one");
  EXPECT_EQ(second, "two");
  EXPECT_EQ(local.error, MacroLoadError::None);
  EXPECT_EQ(local.path, "./logon");
  EXPECT_EQ(bad.error, MacroLoadError::CannotRead);
  EXPECT_EQ(notMacro.error, MacroLoadError::NotMacro);
  EXPECT_EQ(missing.error, MacroLoadError::CannotOpen);
  // When no candidate opens, the path is the name as asked for, without folder or ".mbc".
  EXPECT_EQ(missing.path, "nothing");
  EXPECT_EQ(pastFolder.error, MacroLoadError::None);
  EXPECT_EQ(pastFolder.path, "folder.mbc") << "a folder of the name is passed over";
  EXPECT_EQ(noName.error, MacroLoadError::CannotOpen);
  EXPECT_EQ(stored, "a") << "arguments are stored before the search";
  EXPECT_EQ(deep.error, MacroLoadError::None);
  EXPECT_EQ(deep.path, macroFolder + "/sub\\deep.mbc") << "a folder part under the macro folder";
  EXPECT_EQ(spaced.error, MacroLoadError::None);
  EXPECT_EQ(spaced.path, macroFolder + "/my logon.qmc");
  EXPECT_EQ(x, "x");
  EXPECT_EQ(y, "y");
}

}  // namespace
