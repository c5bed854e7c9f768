/*
 * Puts each test into its own temporary folder and runs the tool inside the test process. SetUp()
 * fixes the time zone and changes the current folder, so relative names in tests and tool meet in
 * the same place, and TearDown() undoes the folder change. The time helpers go through the same
 * Windows-style calls as the tool.
 */
#include "zrp_tool_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "win.h"
#include "zrp_format.h"
#include "zrp_tool.h"

namespace fs = std::filesystem;

void ZrpFolderTest::SetUp() {
  // With UTC as local time, the local times the tool stores and prints equal those given to
  // setTime().
  setenv("TZ", "UTC", 1);
  tzset();
  folder_ = std::make_unique<qor::testing::TempFolder>("zrp-test");
  ASSERT_TRUE(folder_->ok());
  dir_ = folder_->path();
  previous_ = fs::current_path().string();
  fs::current_path(dir_);
}

void ZrpFolderTest::TearDown() {
  // The current folder is left before it is removed.
  fs::current_path(previous_);
  folder_.reset();
}

int ZrpFolderTest::run(const std::vector<std::string>& args) {
  // Clearing the console first means its texts belong to the latest run alone.
  console_ = {};
  return ZrpMain(args, console_);
}

void ZrpFolderTest::setTime(const std::string& name, int year, int month, int day, int hour,
                            int minute, int second, int milliseconds) {
  SYSTEMTIME st{};
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  st.wDay = WORD(day);
  st.wHour = WORD(hour);
  st.wMinute = WORD(minute);
  st.wSecond = WORD(second);
  st.wMilliseconds = WORD(milliseconds);
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  HANDLE h = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
}

std::string ZrpFolderTest::timeText(const std::string& name) {
  HANDLE h =
      CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  FILETIME ft{}, local{};
  SYSTEMTIME st{};
  GetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
  FileTimeToLocalFileTime(&ft, &local);
  FileTimeToSystemTime(&local, &st);
  char text[kZrpTimeTextSize];
  ZrpFormatTime(st, text);
  return text;
}

std::vector<std::string> ZrpFolderTest::names() const {
  std::vector<std::string> all;
  for (const auto& entry : fs::directory_iterator(dir_)) all.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted before tests compare them.
  std::sort(all.begin(), all.end());
  return all;
}
