// Folder change notifications.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>

#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::TempFolder;

// Watches real temporary folders through change notification handles: a handle is opened on a
// folder, a file is made or renamed in it, and a wait on the handle reports the change. A
// signalled handle has to be re-armed with FindNextChangeNotification before the next change can
// be told from the last. Waits that expect an event get the long limit, while waits that expect
// none poll with a zero timeout.
constexpr DWORD kLimitMs = 30000;  // an event that never comes fails the test, never hangs it

TEST(FileChange, SignalsOnceForAChangeAndAgainForTheNext) {
  TempFolder folder;
  HANDLE change = FindFirstChangeNotification(
      folder.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
  ASSERT_NE(change, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT);
  std::ofstream(folder / "a.txt") << "x";
  EXPECT_EQ(WaitForSingleObject(change, kLimitMs), WAIT_OBJECT_0);
  EXPECT_TRUE(FindNextChangeNotification(change));
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT);  // the events were taken
  // A file replaced by a rename counts as a write.
  std::ofstream(folder / ".a.tmp") << "y";
  // Takes the event caused by making .a.tmp and re-arms, so that the signal checked after the
  // rename is not left over from this write.
  WaitForSingleObject(change, kLimitMs);
  FindNextChangeNotification(change);
  ASSERT_EQ(rename((folder / ".a.tmp").c_str(), (folder / "a.txt").c_str()), 0);
  EXPECT_EQ(WaitForSingleObject(change, kLimitMs), WAIT_OBJECT_0);
  EXPECT_TRUE(FindCloseChangeNotification(change));
  EXPECT_FALSE(FindNextChangeNotification(change));
}

TEST(FileChange, SubtreeWatchSeesNestedFolders) {
  TempFolder folder;
  ASSERT_TRUE(CreateDirectory((folder / "inner").c_str(), nullptr));
  HANDLE flat =
      FindFirstChangeNotification(folder.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  HANDLE deep =
      FindFirstChangeNotification(folder.path().c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(flat, INVALID_HANDLE_VALUE);
  ASSERT_NE(deep, INVALID_HANDLE_VALUE);
  std::ofstream(folder / "inner/b.txt") << "x";
  EXPECT_EQ(WaitForSingleObject(deep, kLimitMs), WAIT_OBJECT_0);
  // The deep watch has already signalled by now, so the change has happened and a silent flat
  // watch means that it ignores nested folders.
  EXPECT_EQ(WaitForSingleObject(flat, 0), WAIT_TIMEOUT);
  FindCloseChangeNotification(flat);
  FindCloseChangeNotification(deep);
}

TEST(FileChange, MissingFolderFails) {
  EXPECT_EQ(FindFirstChangeNotification("/nonexistent/qor", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
