// Path edits, templates, the file-name filter and numbered backups.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "shell/home.h"
#include "shell/paths.h"
#include "shell_test_support.h"
#include "win/folders.h"

namespace {

// Checks the string helpers for paths against tables of inputs and expected results, then the home
// folder and the numbered backups against real files in a temporary folder. Several inputs hold
// two-byte characters whose second byte equals a backslash or a bar, so a helper that looks at
// single bytes gives a wrong answer. The home tests work through the process environment:
// computeHomeDirectory has to run after each change of a variable before homeDirectory or the
// functions built on it reflect the change. Those tests unset their variables at the end so that
// later tests don't inherit them.
struct EditCase {
  const char* input;
  const char* expected;
};

TEST(ShellPaths, StripFileName) {
  const EditCase cases[] = {
      {"C:\\dir\\file.txt", "C:\\dir\\"},
      {"/home/u/file.txt", "/home/u/"},
      {"file.txt", ""},
      {"dir\\\x95\\", "dir\\"},  // 0x95 0x5C is one character, not a separator
      {"\x95\\name", ""},
  };
  for (const EditCase& c : cases) {
    char path[64];
    // The helper edits the path in place, so the literal is copied into a writable buffer first.
    std::strcpy(path, c.input);
    stripFileName(path);
    EXPECT_STREQ(path, c.expected) << "input '" << c.input << "'";
  }
}

TEST(ShellPaths, AppendBackslashAddsTheSeparatorOnce) {
  // The separator added is a forward slash even after a drive, but a backslash already at the end
  // counts as one. In the last case the final 0x5C belongs to the character begun by 0x95, so a
  // slash is still added.
  const EditCase cases[] = {
      {"C:", "C:/"}, {"/tmp/x/", "/tmp/x/"}, {"dir\\", "dir\\"}, {"", "/"}, {"a\x95\\", "a\x95\\/"},
  };
  for (const EditCase& c : cases) {
    char path[64];
    std::strcpy(path, c.input);
    appendBackslash(path, sizeof path);
    EXPECT_STREQ(path, c.expected) << "input '" << c.input << "'";
  }
  // Three characters and the terminator fill all four bytes; a separator would need a fifth.
  char full[4] = "abc";
  appendBackslash(full, sizeof full);
  EXPECT_STREQ(full, "abc");  // no room: unchanged, never overrun
}

TEST(ShellPaths, CopyTrimmedPath) {
  // At most one trailing separator goes, so two become one, and a root such as "C:\" or "/" keeps
  // its own because without it the path would mean something else.
  const EditCase cases[] = {
      {"C:\\", "C:\\"},
      {"C:\\dir\\", "C:\\dir"},
      {"C:\\dir\\\\", "C:\\dir\\"},
      {"/tmp/", "/tmp"},
      {"dir", "dir"},
      {"\x95\\", "\x95\\"},
      {"/", "/"},
      {"//", "/"},
  };
  for (const EditCase& c : cases) {
    char out[64];
    copyTrimmedPath(out, c.input);
    EXPECT_STREQ(out, c.expected) << "input '" << c.input << "'";
  }
}

TEST(ShellPaths, SeparatorAndDriveTests) {
  // The backslash here stands in the argument after the blank, which doesn't count; in the next
  // line the separator is in the program's own part.
  EXPECT_EQ(hasPathSeparator("notepad C:\\x.txt"), 0);
  EXPECT_EQ(hasPathSeparator("/usr/bin/vi file"), 1);
  EXPECT_EQ(hasPathSeparator("\x95\\"), 0);
  EXPECT_EQ(endsWithSeparator("a/"), 1);
  EXPECT_EQ(endsWithSeparator("a\x95\\"), 0);
  EXPECT_EQ(endsWithSeparator(""), 0);
  EXPECT_EQ(isDriveSpec("C:"), 1);
  EXPECT_EQ(isDriveSpec("C:\\"), 0);
  EXPECT_EQ(isDriveSpec("\x95:"), 0);
}

TEST(ShellPaths, CleanFileName) {
  // The folder part is dropped first, then forbidden characters are removed without a substitute:
  // "C:\x\<a|b>" leaves "<a|b>", then "ab".
  const EditCase cases[] = {
      {"dir/a*b?.txt", "ab.txt"},
      {"C:\\x\\<a|b>", "ab"},
      {"\x83\x7C\x83\x43.txt", "\x83\x7C\x83\x43.txt"},  // trail byte 0x7C kept with its lead byte
      {"a\tb,c=d\"e", "abcde"},
  };
  for (const EditCase& c : cases) {
    char out[300];
    cleanFileName(out, c.input);
    EXPECT_STREQ(out, c.expected) << "input '" << c.input << "'";
  }
  // A name of 400 characters is cut to 256, which with its terminator fits the 300-byte buffer.
  std::string longName(400, 'x');
  char out[300];
  cleanFileName(out, longName.c_str());
  EXPECT_EQ(std::strlen(out), 256u);
}

TEST(ShellPaths, TemplateExpansion) {
  // A fixed time keeps the results independent of the clock; fields left out stay zero.
  SYSTEMTIME when{};
  when.wYear = 1998;
  when.wMonth = 3;
  when.wDay = 7;
  when.wHour = 9;
  // With port 3 and this time $M gives "03", $D "07", $y "98", $t "09" and $P "3". A dollar before
  // an unknown letter is dropped and the letter kept, one at the very end vanishes, and a doubled
  // one gives a single dollar.
  const EditCase cases[] = {
      {"TEMP$M$D.LOG", "TEMP0307.LOG"}, {"A$xB", "AxB"}, {"A$", "A"}, {"$y-$t", "98-09"},
      {"LOG$P.TXT", "LOG3.TXT"},        {"$$", "$"},
  };
  for (const EditCase& c : cases) {
    char out[64];
    expandFileNameTemplateAt(out, c.input, 3, when);
    EXPECT_STREQ(out, c.expected) << "template '" << c.input << "'";
    // A two-character code becomes at most two characters here, so a result never outgrows its
    // template.
    EXPECT_LE(std::strlen(out), std::strlen(c.input));
  }
}

TEST(ShellPaths, MakeHomePathUsesQordir) {
  setenv("QORDIR", "/some/where", 1);
  computeHomeDirectory();
  char path[kPathBytes];
  makeHomePath(path, "QOR.KEY");
  EXPECT_STREQ(path, "/some/where/QOR.KEY");
  unsetenv("QORDIR");
  setenv("qordir", "/not/this", 1);  // the name is matched exactly
  setenv("XDG_DATA_HOME", "/data", 1);
  computeHomeDirectory();
  EXPECT_STREQ(homeDirectory, "/data/qor/");
  unsetenv("qordir");
  unsetenv("XDG_DATA_HOME");
  // With neither variable set the path depends on the user's own home, so only its tail is
  // checked.
  computeHomeDirectory();
  EXPECT_NE(std::string(homeDirectory).find("/.local/share/qor/"), std::string::npos);
}

// Folders are made with their missing parents, each for the user alone;
// one that exists keeps its mode; one that cannot be made gives 0 and the
// system's reason.
TEST(ShellPaths, FoldersAreMadeWithTheirParentsForTheUserAlone) {
  TempFolder folder;
  const std::string existing = folder / "a";
  std::filesystem::create_directory(existing);
  // The mode is set explicitly because the one given at creation depends on the process umask.
  chmod(existing.c_str(), 0755);
  std::string home = folder / "a/b/c";
  setenv("QORDIR", home.c_str(), 1);
  computeHomeDirectory();
  EXPECT_EQ(ensureHomeDirectory(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(home));
  auto mode = [](const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    // The mask drops the file type bits and leaves only the permission bits to compare.
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(existing), 0755u);
  EXPECT_EQ(mode(folder / "a/b"), 0700u);
  EXPECT_EQ(mode(home), 0700u);
  EXPECT_EQ(ensureHomeDirectory(), 1);  // already there
  EXPECT_EQ(ensureFolderOf((folder / "d/e/QOR.LOG").c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "d/e"));
  EXPECT_FALSE(std::filesystem::exists(folder / "d/e/QOR.LOG"));
  EXPECT_EQ(ensureFolderOf("QOR.LOG"), 1);  // a bare name needs no folder
  // A plain file stands where a parent folder is needed, so the folder below it can't be made.
  writeAll(folder / "file", "x");
  setenv("QORDIR", (folder / "file/sub").c_str(), 1);
  computeHomeDirectory();
  EXPECT_EQ(ensureHomeDirectory(), 0);
  const DWORD error = GetLastError();
  char reason[160] = "";
  EXPECT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                          error, 0, reason, sizeof reason, nullptr),
            0u);
  EXPECT_STREQ(reason, "Not a directory");
  unsetenv("QORDIR");
}

class ShellBackups : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(ShellBackups, FirstFreeNumberIsUsed) {
  writeAll(folder_ / "DATA.TXT", "new");
  writeAll(folder_ / "DATA.000", "old");
  EXPECT_EQ(renameToNumberedBackup((folder_ / "DATA.TXT").c_str()), 1);
  EXPECT_EQ(readAll(folder_ / "DATA.001"), "new");
  EXPECT_EQ(readAll(folder_ / "DATA.000"), "old");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "DATA.TXT"));
}

TEST_F(ShellBackups, NameWithoutDotGetsTheNumberAppended) {
  writeAll(folder_ / "README", "x");
  EXPECT_EQ(renameToNumberedBackup((folder_ / "README").c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "README.000"));
}

// The extension must be looked for after the last separator only; otherwise the dot in "my.dir"
// would turn the whole path into "my.000".
TEST_F(ShellBackups, DotOfTheFolderIsNotTheExtension) {
  std::filesystem::create_directory(folder_ / "my.dir");
  writeAll(folder_ / "my.dir/README", "x");
  EXPECT_EQ(renameToNumberedBackup((folder_ / "my.dir/README").c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "my.dir/README.000"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "my.000"));
}

// A leading dot starts the name, not an extension; replacing from it would leave just ".000".
TEST_F(ShellBackups, HiddenFileKeepsItsName) {
  writeAll(folder_ / ".profile", "x");
  EXPECT_EQ(renameToNumberedBackup((folder_ / ".profile").c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(folder_ / ".profile.000"));
}

TEST_F(ShellBackups, AllNumbersTakenIsReportedAndNothingIsReplaced) {
  writeAll(folder_ / "F.TXT", "keep");
  // Occupies every number from 0 to kBackupNumbers - 1, so the search for a free one runs out.
  for (int n = 0; n < kBackupNumbers; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "F.%03d", n);
    writeAll(folder_ / name, "old");
  }
  EXPECT_EQ(renameToNumberedBackup((folder_ / "F.TXT").c_str()), 0);
  EXPECT_EQ(readAll(folder_ / "F.TXT"), "keep");
  EXPECT_EQ(readAll(folder_ / "F.997"), "old");
}

TEST_F(ShellBackups, MissingFileIsReported) {
  EXPECT_EQ(renameToNumberedBackup((folder_ / "ABSENT.TXT").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "ABSENT.000"));
}

}  // namespace
