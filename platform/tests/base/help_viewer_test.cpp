// Help files on the desktop's viewer: the viewer here is cp, which copies
// the help file into a folder, so the copy shows which path the viewer was
// given, as one argument however odd its characters.  A missing file or
// viewer fails without starting anything; HELP_QUIT succeeds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::TempFolder;

// Waits (bounded, as a safety net) for the viewer to have made the file.
bool appears(const std::string& path) {
  struct stat st;
  for (int i = 0; i < 6000; ++i) {
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
    Sleep(10);
  }
  return false;
}

class HelpViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(shown_.ok());
    copyTo_ = shown_.path();
    const char* command[] = {"cp", "-t", copyTo_.c_str(), nullptr};
    SetHelpViewer(command);
  }
  void TearDown() override { SetHelpViewer(nullptr); }
  std::string writeHelpFile(const std::string& name) {
    std::string path = folder_ / name;
    std::ofstream(path) << "help text of " << name;
    return path;
  }
  TempFolder folder_, shown_;
  std::string copyTo_;
};

TEST_F(HelpViewer, ContentsAndKeywordOpenTheFileAsOneArgument) {
  struct Case {
    UINT command;
    const char* name;
  };
  for (const Case& c : {Case{HELP_CONTENTS, "QORWIN32.HLP"}, Case{HELP_KEY, "-a b;$(x) 'q'.hlp"},
                        Case{HELP_CONTEXT, "ctx.hlp"}}) {
    std::string path = writeHelpFile(c.name);
    EXPECT_TRUE(WinHelp(nullptr, path.c_str(), c.command, reinterpret_cast<ULONG_PTR>("Port")))
        << c.name;
    ASSERT_TRUE(appears(shown_ / c.name)) << c.name;
    EXPECT_EQ(qor::testing::contentsOf(shown_ / c.name), std::string("help text of ") + c.name);
  }
}

TEST_F(HelpViewer, RelativeNameStartingWithAMinusIsNotTakenAsAnOption) {
  std::string path = writeHelpFile("-t");
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  BOOL shown = WinHelp(nullptr, "-t", HELP_CONTENTS, 0);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(appears(shown_ / "-t"));
}

TEST_F(HelpViewer, MissingFileOrViewerFailsQuitSucceeds) {
  EXPECT_FALSE(WinHelp(nullptr, (folder_ / "none.hlp").c_str(), HELP_CONTENTS, 0));
  EXPECT_FALSE(WinHelp(nullptr, "", HELP_CONTENTS, 0));
  std::string path = writeHelpFile("QORWIN32.HLP");
  const char* missing[] = {"qor-no-such-viewer", nullptr};
  SetHelpViewer(missing);
  EXPECT_FALSE(WinHelp(nullptr, path.c_str(), HELP_CONTENTS, 0));
  EXPECT_TRUE(WinHelp(nullptr, path.c_str(), HELP_QUIT, 0));
}

TEST_F(HelpViewer, ViewerIsNotLookedForInRelativeFoldersOfThePath) {
  // A copy of cp in the current folder, with "." on the search path.
  std::string fake = folder_ / "qorfakeviewer";
  {
    std::ifstream in("/bin/cp", std::ios::binary);
    if (!in) GTEST_SKIP() << "!!! /bin/cp is missing";
    std::ofstream(fake, std::ios::binary) << in.rdbuf();
  }
  chmod(fake.c_str(), 0755);
  std::string path = writeHelpFile("QORWIN32.HLP");
  const char* command[] = {"qorfakeviewer", "-t", copyTo_.c_str(), nullptr};
  SetHelpViewer(command);
  std::string savedPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  setenv("PATH", (".:" + savedPath).c_str(), 1);
  BOOL shown = WinHelp(nullptr, path.c_str(), HELP_CONTENTS, 0);
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_FALSE(shown);
}

}  // namespace
