// Private-profile (INI) files: lookups, rewrites that keep every other
// line, deletions and listings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::contentsOf;
using qor::testing::TempFolder;

// Reads and writes INI files whose bytes are known exactly, comparing the values returned and
// often the whole file afterwards. The Profile fixture writes kOriginal anew for each of its tests
// and reads values through get(); the tests of line ends, arbitrary bytes and bare names make
// their own files. Listings arrive as strings laid end to end, each with its terminator, and an
// empty string closes the list; splitList walks them by stepping over each item's length plus one.
std::vector<std::string> splitList(const char* buffer) {
  std::vector<std::string> items;
  for (const char* p = buffer; *p != '\0'; p += items.back().size() + 1) items.emplace_back(p);
  return items;
}

// The sample holds what a rewrite could damage: comments, blanks around an equals sign, a quoted
// value and two-byte names. Some second bytes equal ASCII characters: 0x5C is a backslash, 0x61 is
// a and 0x41 is A.
const char kOriginal[] =
    "; settings\r\n"
    "[Driver]\r\n"
    "COMM=QORCORE32.DLL\r\n"
    "; keep me\r\n"
    "Unknown = spaced value \r\n"
    "\r\n"
    "[Port1]\r\n"
    "Baudrate=9600\r\n"
    "Quoted=\"  padded  \"\r\n"
    "\r\n"
    "[\x95\x5C]\r\n"
    "\x83\x61=\x83\x41\r\n";

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_ / "QOR.INI";
    // Binary mode keeps the line ends as written, which the comparisons of whole files depend on.
    std::ofstream(path_, std::ios::binary) << kOriginal;
  }
  std::string get(const char* section, const char* key, const char* fallback = "") {
    char buffer[256];
    DWORD length =
        GetPrivateProfileString(section, key, fallback, buffer, sizeof(buffer), path_.c_str());
    // Built from the returned length, so a length that does not fit the text shows up as a wrong
    // value.
    return std::string(buffer, length);
  }
  TempFolder folder_;
  std::string path_;
};

TEST_F(Profile, LookupsIgnoreCaseAndTrimBlanks) {
  // Quotes around a value are removed but the blanks inside them stay. The last two keys differ
  // only in a second byte, 0x61 against 0x41; folding case byte by byte would take them for the
  // same key, so the last lookup must give the fallback.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Driver", "COMM", "QORCORE32.DLL"},
      {"driver", "comm", "QORCORE32.DLL"},
      {"DRIVER", "unknown", "spaced value"},
      {"Port1", "Quoted", "  padded  "},
      {"Port1", "Missing", "fallback"},
      {"Nowhere", "COMM", "fallback"},
      {"\x95\x5C", "\x83\x61", "\x83\x41"},
      {"\x95\x5C", "\x83\x41", "fallback"},  // trail bytes are not letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get(c.section, c.key, "fallback"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(GetPrivateProfileInt("PORT1", "BAUDRATE", 5, path_.c_str()), 9600u);
  EXPECT_EQ(GetPrivateProfileInt("Port1", "Missing", 5, path_.c_str()), 5u);
  // The key exists but its value is no number, which gives 0; the default of 5 is for a missing
  // key.
  EXPECT_EQ(GetPrivateProfileInt("Port1", "Quoted", 5, path_.c_str()), 0u);
  // Trailing blanks are trimmed from the fallback too.
  EXPECT_EQ(get("Driver", "Nothing", "trailing   "), "trailing");
}

TEST_F(Profile, RewriteKeepsEveryOtherLine) {
  ASSERT_TRUE(WritePrivateProfileString("port1", "BAUDRATE", "38400", path_.c_str()));
  std::string expected = kOriginal;
  // The key is found in any case, but the file keeps its own spelling and not the caller's. 13 is
  // the length of "Baudrate=9600".
  expected.replace(expected.find("Baudrate=9600"), 13, "Baudrate=38400");
  EXPECT_EQ(contentsOf(path_), expected);
  ASSERT_TRUE(WritePrivateProfileString("Port1", "Parity", "None", path_.c_str()));
  // Adding 2 steps past the line end of the Quoted line, so the new key goes before the blank line
  // that separates the sections.
  expected.insert(expected.find("\r\n\r\n[\x95\x5C]") + 2, "Parity=None\r\n");
  EXPECT_EQ(contentsOf(path_), expected);  // added after the section's last key
  ASSERT_TRUE(WritePrivateProfileString("New", "Key", "v", path_.c_str()));
  expected += "[New]\r\nKey=v\r\n";
  EXPECT_EQ(contentsOf(path_), expected);
  EXPECT_EQ(get("new", "key"), "v");
}

// Each line keeps its own line end through a rewrite: only the edited
// line changes, and lines added take the first line's end.
TEST(ProfileLineEnds, EveryLineKeepsItsOwnEnd) {
  // In the last case the unfinished line y=2 is given the first line's end so that the section can
  // follow it, and the new last line goes without one, so the file still ends as it did.
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"mixed ends, value changed", "[A]\nx=1\r\n; note\n\ny=2\r\n[B]\r\nz=3\n", "A", "y", "9",
       "[A]\nx=1\r\n; note\n\ny=9\r\n[B]\r\nz=3\n"},
      {"mixed ends, key added", "[A]\r\nx=1\n[B]\nz=3\r\n", "B", "w", "4",
       "[A]\r\nx=1\n[B]\nz=3\r\nw=4\r\n"},
      {"LF file with a CR CR LF line", "[A]\nx=1\nnote\r\r\n[B]\nz=3\n", "B", "z", "4",
       "[A]\nx=1\nnote\r\r\n[B]\nz=4\n"},
      {"CR CR LF first", "; head\r\r\n[A]\r\nx=1\n", "A", "x", "2", "; head\r\r\n[A]\r\nx=2\n"},
      {"new section after a last line without end", "[A]\nx=1\r\ny=2", "C", "k", "v",
       "[A]\nx=1\r\ny=2\n[C]\nk=v"},
  };
  TempFolder folder;
  const std::string path = folder / "ENDS.INI";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()));
    EXPECT_EQ(contentsOf(path), c.after);
    // A second save of the same value changes nothing more.
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()));
    EXPECT_EQ(contentsOf(path), c.after);
  }
}

TEST_F(Profile, DeletionsOfKeysAndSections) {
  // A null value deletes the key, and a null key further down deletes the section with everything
  // in it.
  ASSERT_TRUE(WritePrivateProfileString("Driver", "unknown", nullptr, path_.c_str()));
  EXPECT_EQ(get("Driver", "Unknown", "gone"), "gone");
  EXPECT_EQ(get("Driver", "COMM"), "QORCORE32.DLL");
  EXPECT_NE(contentsOf(path_).find("; keep me"), std::string::npos);
  ASSERT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, path_.c_str()));  // flush
  ASSERT_TRUE(WritePrivateProfileString("PORT1", nullptr, nullptr, path_.c_str()));
  EXPECT_EQ(get("Port1", "Baudrate", "gone"), "gone");
  EXPECT_EQ(contentsOf(path_).find("Quoted"), std::string::npos);
  // The section after the deleted one must survive.
  EXPECT_EQ(get("\x95\x5C", "\x83\x61"), "\x83\x41");
}

TEST_F(Profile, ListsSectionsAndKeys) {
  char buffer[256];
  DWORD length =
      GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof(buffer), path_.c_str());
  EXPECT_EQ(splitList(buffer), (std::vector<std::string>{"Driver", "Port1", "\x95\x5C"}));
  // Each name counts with its terminator: 7 for Driver, 6 for Port1 and 3 for the two-byte name
  // make 16. The final terminator is not counted.
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(GetPrivateProfileSectionNames(buffer, sizeof(buffer), path_.c_str()), 16u);
  GetPrivateProfileString("driver", nullptr, "", buffer, sizeof(buffer), path_.c_str());
  EXPECT_EQ(splitList(buffer), (std::vector<std::string>{"COMM", "Unknown"}));
  // This call gives whole lines, so the quotes that a single lookup removes are still there.
  GetPrivateProfileSection("Port1", buffer, sizeof(buffer), path_.c_str());
  EXPECT_EQ(splitList(buffer),
            (std::vector<std::string>{"Baudrate=9600", "Quoted=\"  padded  \""}));
  // A list that does not fit is cut and doubly terminated.
  char small[8];
  // The result is the size less 2: "Driver" fills places 0 to 5, and the two terminators take 6
  // and 7.
  EXPECT_EQ(GetPrivateProfileSectionNames(small, sizeof(small), path_.c_str()), 6u);
  EXPECT_EQ(small[6], '\0');
  EXPECT_EQ(small[7], '\0');
}

TEST_F(Profile, ReplacesAWholeSection) {
  // The literal's own terminator is the second one that ends the list. The keys given replace the
  // old ones and are not merged with them.
  ASSERT_TRUE(WritePrivateProfileSection("port1", "A=1\0B=2\0", path_.c_str()));
  EXPECT_EQ(get("Port1", "A"), "1");
  EXPECT_EQ(get("Port1", "Baudrate", "gone"), "gone");
  EXPECT_EQ(get("Driver", "COMM"), "QORCORE32.DLL");
}

TEST_F(Profile, ValuesAreCutToTheBufferAndLineBreaksCannotAddKeys) {
  char buffer[5];
  EXPECT_EQ(GetPrivateProfileString("Driver", "COMM", "", buffer, sizeof(buffer), path_.c_str()),
            4u);
  EXPECT_STREQ(buffer, "QORC");
  // The value is cut at its first line break. Written whole, it would have added a header and a
  // second COMM line.
  ASSERT_TRUE(
      WritePrivateProfileString("Driver", "Name", "evil\r\n[Driver]\r\nCOMM=other", path_.c_str()));
  EXPECT_EQ(get("Driver", "Name"), "evil");
  EXPECT_EQ(get("Driver", "COMM"), "QORCORE32.DLL");
  // A bracket in a section name or an equals sign in a key would be read back as a different name,
  // so both are refused.
  EXPECT_FALSE(WritePrivateProfileString("Bad]Section", "k", "v", path_.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("Driver", "bad=key", "v", path_.c_str()));
}

TEST_F(Profile, NewFilesAreCreatedForTheUserAlone) {
  std::string fresh = folder_ / "NEW.INI";
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "V", fresh.c_str()));
  // A missing parent folder is not created, and the error is read next, before another call can
  // change it.
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", (folder_ / "no/such/folder.ini").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(contentsOf(fresh), "[S]\r\nK=V\r\n");
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  // The mask leaves the permission bits: reading and writing for the owner and nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(get("Missing", "K", "d"), "d");
  char buffer[16];
  std::string none = folder_ / "none.ini";
  // A missing file acts like a missing key: the fallback is returned, 4 characters long.
  EXPECT_EQ(GetPrivateProfileString("S", "K", "dflt", buffer, sizeof(buffer), none.c_str()), 4u);
}

TEST_F(Profile, OversizedFileIsNotReadNorRewritten) {
  std::string big = folder_ / "BIG.INI";
  {
    std::ofstream out(big, std::ios::binary);
    out << "[S]\r\nK=V\r\n";
  }
  // The file starts with a real entry and is only lengthened, by a hole up to one byte past 4 MiB.
  // Getting the fallback for K therefore shows that the file was not read, not that the key was
  // absent.
  ASSERT_EQ(truncate(big.c_str(), 4 * 1024 * 1024 + 1), 0);  // past the cap, sparse
  char buffer[16];
  EXPECT_EQ(GetPrivateProfileString("S", "K", "d", buffer, sizeof(buffer), big.c_str()), 1u);
  EXPECT_STREQ(buffer, "d");
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "new", big.c_str()));
  struct stat st;
  ASSERT_EQ(stat(big.c_str(), &st), 0);
  // The refused write must leave the file at its full length.
  EXPECT_EQ(st.st_size, 4 * 1024 * 1024 + 1);
}

// Files of arbitrary bytes read without harm, and a rewrite changes only
// the line it sets.
TEST(ProfileGarbage, ArbitraryBytesReadAndRewriteSafely) {
  TempFolder folder;
  std::string path = folder / "garbage.ini";
  // A fixed seed gives the same files on each run, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 23 are used because the low bits of such a generator repeat after short periods.
    return static_cast<char>((seed >> 16) & 0xFF);
  };
  const char alphabet[] = "[]=;\r\n \x81\x5C";
  for (int round = 0; round < 60; ++round) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
      // Odd bytes are swapped for characters that matter to the parser, and even ones stay as they
      // are. 65, for example, is odd and 65 % 9 is 2, which picks the equals sign; the 1 taken off
      // the size leaves out the terminator.
      char c = next();
      text += (static_cast<unsigned char>(c) & 1)
                  ? alphabet[static_cast<unsigned char>(c) % (sizeof(alphabet) - 1)]
                  : c;
    }
    std::ofstream(path, std::ios::binary) << text;
    char buffer[64];
    // The results of these three reads are not compared, since such content has no expected
    // answer; they only have to return and stay within the buffer.
    GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof(buffer), path.c_str());
    GetPrivateProfileString("a", "b", "", buffer, sizeof(buffer), path.c_str());
    GetPrivateProfileSection("a", buffer, sizeof(buffer), path.c_str());
    ASSERT_TRUE(WritePrivateProfileString("Fixed", "Key", "Value", path.c_str()));
    EXPECT_EQ(GetPrivateProfileString("fixed", "key", "", buffer, sizeof(buffer), path.c_str()), 5u)
        << round;
    std::string after = contentsOf(path);
    EXPECT_GE(after.size(), text.size()) << round;  // nothing else was dropped
  }
}

TEST(ProfileBareName, LivesInTheConfigurationFolder) {
  TempFolder folder;
  const char* previous = getenv("XDG_CONFIG_HOME");
  std::string saved = previous != nullptr ? previous : "";
  // Points the configuration folder at a temporary one, so the test does not write among the
  // user's own settings.
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  BOOL written = WritePrivateProfileString("S", "K", "V", "BARE.INI");
  // The variable is restored before the checks, so their outcome cannot affect later tests.
  if (saved.empty()) {
    unsetenv("XDG_CONFIG_HOME");
  } else {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  }
  EXPECT_TRUE(written);
  // The test does not make the qor folder, so the write has to create it.
  EXPECT_EQ(contentsOf(folder / "qor/BARE.INI"), "[S]\r\nK=V\r\n");
}

}  // namespace
