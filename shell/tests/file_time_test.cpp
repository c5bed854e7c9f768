// File wrappers, file size and time, and the time stamps.
#include <filesystem>

#include "shell/file_functions.h"
#include "shell/time_stamps.h"
#include "shell_test_support.h"

namespace {

class ShellFileFunctions : public RegistryTest {};

TEST_F(ShellFileFunctions, AppendCreatesThenReportsTheEnd) {
  std::string path = folder_ / "LOG.TXT";
  // Starts at -1 so that the 0 expected for a new file proves that the call stored a size.
  LONG size = -1;
  HFILE file = openAppendFile(path.c_str(), &size);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(writeFileBytes(file, "hello", 5), 5);
  closeFile(file);
  file = openAppendFile(path.c_str(), &size);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(size, 5);
  // Written without a seek: the file is opened at its end, so the mark follows "hello".
  writeFileBytes(file, "!", 1);
  closeFile(file);
  EXPECT_EQ(readAll(path), "hello!");
}

TEST_F(ShellFileFunctions, RenameNeverReplaces) {
  writeAll(folder_ / "A", "a");
  writeAll(folder_ / "B", "b");
  // Nonzero means failure. A has to survive the refused rename, because the next one moves it to
  // C.
  EXPECT_NE(renameFile((folder_ / "A").c_str(), (folder_ / "B").c_str()), 0);
  EXPECT_EQ(readAll(folder_ / "B"), "b");
  EXPECT_EQ(renameFile((folder_ / "A").c_str(), (folder_ / "C").c_str()), 0);
  EXPECT_EQ(fileExists((folder_ / "C").c_str()), 1);
  EXPECT_EQ(deleteFile((folder_ / "C").c_str()), 1);
  EXPECT_EQ(fileExists((folder_ / "C").c_str()), 0);
}

TEST_F(ShellFileFunctions, SizeAndTimeAreExact) {
  std::string path = folder_ / "F";
  writeAll(path, "12345");
  auto when = std::filesystem::file_time_type::clock::now();
  // Sets a known time, so the result does not depend on when the file was written.
  std::filesystem::last_write_time(path, when);
  DWORD size = 0;
  time_t t = getFileSizeAndTime(path.c_str(), &size);
  EXPECT_EQ(size, 5u);
  // The file clock may count from another epoch, so the time is converted to the system clock
  // first; the cast then drops the fraction of a second.
  auto expected = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::file_clock::to_sys(when).time_since_epoch())
                      .count();
  EXPECT_EQ(static_cast<long long>(t), static_cast<long long>(expected));  // no hour added
  // A marker: an absent file answers 0 and leaves the caller's size alone.
  size = 77;
  EXPECT_EQ(getFileSizeAndTime((folder_ / "absent").c_str(), &size), 0);
  EXPECT_EQ(size, 77u);
}

TEST_F(ShellFileFunctions, TimeStampsWithWeekdayWords) {
  // The stamps are in local time, so the zone is fixed to give the same text on every machine;
  // tzset makes the C library take it up.
  setenv("TZ", "UTC", 1);
  tzset();
  time_t thursday = 885471993;  // 1998-01-22 12:26:33 UTC
  char out[kTimeStampBytes];
  formatTimeOfDay(out, thursday);
  EXPECT_STREQ(out, "12:26:33");
  formatDateStamp(out, thursday);
  EXPECT_STREQ(out, "98/01/22()");  // no resource library: no weekday word
  // Bound after the check above, which needs the weekday word to be unavailable.
  ASSERT_TRUE(bindTestLibrary("QorShellRes"));
  formatTimeStamp(out, thursday);
  EXPECT_STREQ(out, "98/01/22(木) 12:26:33");
}

}  // namespace
