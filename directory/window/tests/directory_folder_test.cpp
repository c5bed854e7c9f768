// The directory file's folder: made (for the user alone) by the first
// entry written into it, so the entry is there at the next opening; a
// folder that takes no write gives a box with the full path and the
// system's reason, and the entry stays in the open window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "directory/net_file.h"
#include "directory_window_support.h"
#include "shell/home.h"
#include "shell/settings.h"
#include "win/testing.h"

namespace netselecttest {
namespace {

constexpr char kNewName[] = "初めての接続先";

// The new-entry row with the dialog's OK: the entry named kNewName.
void addEntry(NetSelectWindow* w) {
  NetSelectTest::dialogAnswer = 1;
  NetSelectTest::dialogEdit = [](NetEntry* entry) { lstrcpy(entry->Name, kNewName); };
  HWND list = w->list;
  SendMessage(list, LB_SETSEL, FALSE, -1);
  SendMessage(list, LB_SETSEL, TRUE, w->count);
  SendMessage(list, LB_SETCARETINDEX, w->count, 0);
  SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_CONNECT, 0);
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

using DirectoryFolder = NetSelectTest;

TEST_F(DirectoryFolder, TheFirstEntryMakesTheMissingDataFolderAndIsThereAtTheNextOpening) {
  // A data folder two levels below anything that exists.
  const std::string parent = folder_ / "fresh";
  const std::string data = parent + "/qor";
  setenv("QORDIR", data.c_str(), 1);
  computeHomeDirectory();
  setDefaultSettings();
  char path[kNetPathBytes];
  makeNetFilePath(path, sizeof path);
  ASSERT_EQ(std::string(path), data + "/QOR.NET");

  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->count, 0);
  addEntry(w);
  pumpPending();
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
  EXPECT_EQ(modeOf(parent), 0700u);
  EXPECT_EQ(modeOf(data), 0700u);
  DestroyWindow(live()->window());

  // The next opening reads the file the entry went into.
  w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->count, 1);
  EXPECT_STREQ(w->items[0].Name, kNewName);
}

// Whether this process is kept out of a folder without write permission
// (a process with the system's powers is not).
bool permissionsHold(const std::string& folder) {
  const std::string probe = folder + "/probe";
  const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
  if (fd < 0) return true;
  ::close(fd);
  ::unlink(probe.c_str());
  return false;
}

TEST_F(DirectoryFolder, AFolderThatTakesNoWriteIsNamedWithItsReasonAndTheEntryStays) {
  const struct {
    const char* what;
    const char* folder;  // the directory setting, below the test's folder
    const char* reason;
  } cases[] = {
      // A file stands where a folder of the path should be made.
      {"file in the way", "blocked/data/", "Not a directory"},
      // The folder exists and refuses the file.
      {"read-only folder", "readonly/", "Permission denied"},
  };
  writeFile(folder_ / "blocked", "not a folder");
  mkdir((folder_ / "readonly").c_str(), 0500);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "read-only folder" && !permissionsHold(folder_ / "readonly")) {
      std::printf("SKIPPED LOUDLY: %s: this process writes into read-only folders\n", c.what);
      continue;
    }
    lstrcpy(Settings.Directory.NetData, (folder_ / c.folder).c_str());
    char path[kNetPathBytes];
    makeNetFilePath(path, sizeof path);
    NetSelectWindow* w = open();
    ASSERT_NE(w, nullptr);
    addEntry(w);
    pumpPending();
    const auto boxes = TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // The entry is still in the window, as the dialog left it.
    w = live();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->count, 1);
    EXPECT_STREQ(w->items[0].Name, kNewName);
    DestroyWindow(w->window());
  }
  chmod((folder_ / "readonly").c_str(), 0700);
}

}  // namespace
}  // namespace netselecttest
