// The help file is taken from the install folder, else from the home
// folder, never from the current folder; the viewer (cp here, copying the
// file it is given into a folder) shows which copy was opened.
#include "shell/help.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "shell/home.h"
#include "shell_test_support.h"

namespace {

bool appears(const std::string& path) {
  struct stat st;
  for (int i = 0; i < 6000; ++i) {  // a safety net, not a timing
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
    Sleep(10);
  }
  return false;
}

std::string environmentValue(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

void restore(const char* name, const std::string& value) {
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

class ShellHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBin_ = environmentValue("QOR_BIN_DIR");
    savedHome_ = environmentValue("QORDIR");
    ASSERT_NE(getcwd(savedCwd_, sizeof savedCwd_), nullptr);
    setenv("QOR_BIN_DIR", install_.path().c_str(), 1);
    setenv("QORDIR", home_.path().c_str(), 1);
    computeHomeDirectory();
    ASSERT_EQ(chdir(current_.path().c_str()), 0);
    const char* viewer[] = {"cp", "-t", shown_.path().c_str(), nullptr};
    SetHelpViewer(viewer);
  }
  void TearDown() override {
    SetHelpViewer(nullptr);
    EXPECT_EQ(chdir(savedCwd_), 0);
    restore("QOR_BIN_DIR", savedBin_);
    restore("QORDIR", savedHome_);
    computeHomeDirectory();
  }
  TempFolder install_, home_, current_, shown_;
  std::string savedBin_, savedHome_;
  char savedCwd_[4096] = "";
};

TEST_F(ShellHelp, InstallFolderFirstThenHomeNeverTheCurrentFolder) {
  struct Case {
    std::vector<std::string> folders;  // where a help file lies
    UINT keyword;
    BOOL result;
    std::string opened;  // which copy the viewer got
  };
  const std::vector<Case> cases = {
      {{"install", "home", "current"}, 0, TRUE, "install"},
      {{"home", "current"}, 0x6401, TRUE, "home"},
      {{"current"}, 0, FALSE, ""},
      {{}, 0x6401, FALSE, ""},
  };
  for (const Case& c : cases) {
    for (TempFolder* f : {&install_, &home_, &current_, &shown_})
      unlink((*f / kHelpFileName).c_str());
    for (const std::string& where : c.folders) {
      TempFolder& f = where == "install" ? install_ : where == "home" ? home_ : current_;
      writeAll(f / kHelpFileName, where);
    }
    EXPECT_EQ(showHelp(nullptr, c.keyword) != 0, c.result != 0) << c.opened;
    if (!c.opened.empty()) {
      ASSERT_TRUE(appears(shown_ / kHelpFileName));
      EXPECT_EQ(readAll(shown_ / kHelpFileName), c.opened);
    }
  }
}

}  // namespace
