// FILETIME, SYSTEMTIME, DOS and Unix time conversions, and file times that
// are not off by the UTC offset.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::TempFolder;

// Runs a test body in a given time zone and restores the previous one.
class TimeZone {
 public:
  // Copies the old value before setenv can invalidate it, then calls tzset so that the C library
  // takes up the new zone. TZ belongs to the process, so objects of this class must end in the
  // reverse order of their making.
  explicit TimeZone(const char* zone) {
    const char* previous = getenv("TZ");
    had_ = previous != nullptr;
    if (had_) saved_ = previous;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Without the second tzset the C library could keep using the test's zone after the variable is
  // restored.
  ~TimeZone() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Tells an unset TZ from an empty one, which the saved string alone could not.
  bool had_ = false;
  std::string saved_;
};

ULONGLONG ticks(const FILETIME& f) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

TEST(FileTime, UnixAndFileTime) {
  // A FILETIME counts units of 100 ns from 1601, a Unix time seconds from 1970. The distance is
  // 11644473600 seconds, or 116444736000000000 units, so the negative row lands exactly on zero.
  struct Case {
    int64_t unix;
    ULONGLONG ticks;
  } cases[] = {
      {0, 116444736000000000ULL},
      {1, 116444736010000000ULL},
      {-11644473600LL, 0},
      {885428793, 116444736000000000ULL + 885428793ULL * 10000000ULL},
  };
  for (const Case& c : cases) {
    FILETIME f = UnixTimeToFileTime(c.unix);
    EXPECT_EQ(ticks(f), c.ticks) << c.unix;
    EXPECT_EQ(FileTimeToUnixTime(&f), c.unix);
  }
}

TEST(FileTime, SystemTimeTable) {
  // A ticks value of 0 means that the count is not compared, except in the 1601 row, where zero is
  // the real result. The third member of each SYSTEMTIME, the day of the week, is 0 on input and
  // must be computed on the way back: 1 January 1970 gives 4, a Thursday.
  struct Case {
    SYSTEMTIME st;
    ULONGLONG ticks;
    WORD weekday;
  } cases[] = {
      {{1601, 1, 0, 1, 0, 0, 0, 0}, 0, 1},
      {{1970, 1, 0, 1, 0, 0, 0, 0}, 116444736000000000ULL, 4},
      {{2000, 2, 0, 29, 23, 59, 59, 999}, 0, 2},
      {{1998, 1, 0, 22, 12, 26, 33, 0}, 0, 4},
  };
  for (Case& c : cases) {
    FILETIME f;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &f)) << c.st.wYear;
    if (c.ticks != 0 || c.st.wYear == 1601) {
      EXPECT_EQ(ticks(f), c.ticks);
    }
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&f, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.weekday) << c.st.wYear;
  }
  // A 29 February outside a leap year, month 13, hour 24 and a year before the 1601 start are each
  // refused.
  SYSTEMTIME invalid[] = {{2001, 2, 0, 29, 0, 0, 0, 0},
                          {2001, 13, 0, 1, 0, 0, 0, 0},
                          {2001, 1, 0, 1, 24, 0, 0, 0},
                          {1600, 1, 0, 1, 0, 0, 0, 0}};
  for (const SYSTEMTIME& st : invalid) {
    FILETIME f;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &f)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
  }
}

TEST(FileTime, DosDateAndTime) {
  FILETIME f;
  // The date packs the years since 1980, the month and the day: 18, 1 and 22 give 9270. The time
  // packs hour, minute and half the seconds: 12, 26 and 16 give 25424.
  WORD date = static_cast<WORD>(((1998 - 1980) << 9) | (1 << 5) | 22);
  WORD time = static_cast<WORD>((12 << 11) | (26 << 5) | (32 / 2));
  ASSERT_TRUE(DosDateTimeToFileTime(date, time, &f));
  SYSTEMTIME st;
  FileTimeToSystemTime(&f, &st);
  EXPECT_EQ(st.wYear, 1998);
  EXPECT_EQ(st.wHour, 12);
  EXPECT_EQ(st.wSecond, 32);
  WORD backDate = 0, backTime = 0;
  ASSERT_TRUE(FileTimeToDosDateTime(&f, &backDate, &backTime));
  EXPECT_EQ(backDate, date);
  EXPECT_EQ(backTime, time);
  // An odd second rounds down to the two-second grain.
  FILETIME odd = UnixTimeToFileTime(FileTimeToUnixTime(&f) + 1);
  // Second 33 halves to 16, the same field as second 32.
  ASSERT_TRUE(FileTimeToDosDateTime(&odd, &backDate, &backTime));
  EXPECT_EQ(backTime, time);
  // Seven bits of year reach from 1980 to 2107, so these are the nearest dates outside on either
  // side.
  SYSTEMTIME early = {1979, 12, 0, 31, 0, 0, 0, 0}, late = {2108, 1, 0, 1, 0, 0, 0, 0};
  for (const SYSTEMTIME& out : {early, late}) {
    FILETIME t;
    ASSERT_TRUE(SystemTimeToFileTime(&out, &t));
    EXPECT_FALSE(FileTimeToDosDateTime(&t, &backDate, &backTime)) << out.wYear;
  }
  EXPECT_FALSE(
      DosDateTimeToFileTime(static_cast<WORD>((18 << 9) | (13 << 5) | 1), 0, &f));  // month 13
}

TEST(FileTime, LocalConversionsFollowTheZoneAndItsSummerTime) {
  // POSIX zones count westwards, so CET-1 is one hour ahead of UTC. Summer time runs from the last
  // Sunday of March to the last Sunday of October.
  TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    int64_t utc;
    int offsetHours;
  } cases[] = {{1704067200, 1} /* 2024-01-01 */, {1719792000, 2} /* 2024-07-01 */};
  for (const Case& c : cases) {
    FILETIME utc = UnixTimeToFileTime(c.utc), local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    // The gap must be 3600 seconds in January and 7200 in July, so the offset belongs to the date
    // converted and not to today.
    EXPECT_EQ(FileTimeToUnixTime(&local) - c.utc, c.offsetHours * 3600) << c.utc;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(CompareFileTime(&back, &utc), 0) << c.utc;
  }
}

// A received file's time (seconds since 1970) set on a file reads back
// unchanged, and the system sees the same instant, whatever the zone.
TEST(FileTime, ReceivedTimeIsNotOffByTheUtcOffset) {
  // Nine hours ahead of UTC all year, so an offset applied by mistake would show as 32400 seconds.
  TimeZone zone("JST-9");
  TempFolder folder;
  std::string path = folder / "received.bin";
  HANDLE file =
      CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const int64_t sent = 885428793;  // 1998-01-22 00:26:33 UTC
  FILETIME stamp = UnixTimeToFileTime(sent);
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp));
  FILETIME written;
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  EXPECT_EQ(FileTimeToUnixTime(&written), sent);
  CloseHandle(file);
  struct stat st;
  // Asks the system directly, since a wrong offset in both SetFileTime and GetFileTime would
  // cancel out above.
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, sent);
  // The DOS form is local time: 09:26:32 in Tokyo.
  FILETIME local;
  FileTimeToLocalFileTime(&written, &local);
  WORD date = 0, time = 0;
  ASSERT_TRUE(FileTimeToDosDateTime(&local, &date, &time));
  // The hour is the top five bits: 0 UTC plus 9. The day is the low five bits of the date.
  EXPECT_EQ(time >> 11, 9);
  EXPECT_EQ(date & 0x1F, 22);
}

TEST(FileTime, ClockReadings) {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  EXPECT_GE(utc.wYear, 2024);
  EXPECT_GE(local.wYear, 2024);
  FILETIME a, b;
  GetSystemTimeAsFileTime(&a);
  GetSystemTimeAsFileTime(&b);
  // Equal readings are allowed, as the clock may not have advanced between the calls.
  EXPECT_LE(CompareFileTime(&a, &b), 0);
  EXPECT_EQ(CompareFileTime(&b, &a) >= 0, true);
}

}  // namespace
