// FILETIME (100 ns since 1601-01-01 UTC), SYSTEMTIME, DOS date/time and
// Unix time conversions.  DOS dates are local time: FileTimeToDosDateTime
// takes a local FILETIME, as FileTimeToLocalFileTime produces.
#include <time.h>

#include "win.h"

namespace {

constexpr LONGLONG kTicksPerSecond = 10000000;
constexpr LONGLONG kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 in FILETIME ticks
constexpr LONGLONG kDaysFrom1601To1970 = 134774;

LONGLONG ticksOf(const FILETIME& f) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}

FILETIME fileTimeOf(LONGLONG ticks) {
  auto value = static_cast<ULONGLONG>(ticks);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
LONGLONG daysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  y -= m <= 2;
  LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  auto yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

void civilFromDays(LONGLONG z, LONGLONG& y, unsigned& m, unsigned& d) {
  z += 719468;
  LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<LONGLONG>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool isLeap(LONGLONG y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(LONGLONG y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Offset of local time from UTC, in seconds, at a UTC instant.
long localOffsetAt(time_t utc) {
  struct tm local;
  if (localtime_r(&utc, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

FILETIME UnixTimeToFileTime(int64_t seconds) {
  return fileTimeOf(seconds * kTicksPerSecond + kUnixEpochTicks);
}

int64_t FileTimeToUnixTime(const FILETIME* time) {
  if (time == nullptr) return 0;
  LONGLONG ticks = ticksOf(*time) - kUnixEpochTicks;
  LONGLONG seconds = ticks / kTicksPerSecond;
  if (ticks % kTicksPerSecond < 0) --seconds;  // floor
  return seconds;
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
  if (time == nullptr) return;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  *time = fileTimeOf(static_cast<LONGLONG>(now.tv_sec) * kTicksPerSecond + now.tv_nsec / 100 +
                     kUnixEpochTicks);
}

BOOL FileTimeToSystemTime(const FILETIME* time, LPSYSTEMTIME system) {
  if (time == nullptr || system == nullptr || (time->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONGLONG ticks = ticksOf(*time);
  LONGLONG seconds = ticks / kTicksPerSecond;
  LONGLONG days = seconds / 86400;
  LONGLONG rest = seconds % 86400;
  LONGLONG year;
  unsigned month, day;
  civilFromDays(days - kDaysFrom1601To1970, year, month, day);
  if (year > 30827) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  system->wYear = static_cast<WORD>(year);
  system->wMonth = static_cast<WORD>(month);
  system->wDay = static_cast<WORD>(day);
  system->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  system->wHour = static_cast<WORD>(rest / 3600);
  system->wMinute = static_cast<WORD>(rest / 60 % 60);
  system->wSecond = static_cast<WORD>(rest % 60);
  system->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system, LPFILETIME time) {
  if (system == nullptr || time == nullptr || system->wYear < 1601 || system->wYear > 30827 ||
      system->wMonth < 1 || system->wMonth > 12 || system->wDay < 1 ||
      system->wDay > daysInMonth(system->wYear, system->wMonth) || system->wHour > 23 ||
      system->wMinute > 59 || system->wSecond > 59 || system->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONGLONG days = daysFromCivil(system->wYear, system->wMonth, system->wDay) + kDaysFrom1601To1970;
  LONGLONG seconds = days * 86400 + system->wHour * 3600 + system->wMinute * 60 + system->wSecond;
  *time = fileTimeOf(seconds * kTicksPerSecond + system->wMilliseconds * 10000LL);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
  if (utc == nullptr || local == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto seconds = static_cast<time_t>(FileTimeToUnixTime(utc));
  *local =
      fileTimeOf(ticksOf(*utc) + static_cast<LONGLONG>(localOffsetAt(seconds)) * kTicksPerSecond);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
  if (local == nullptr || utc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset in force at that local time: mktime reads the fields as
  // local time.
  auto localSeconds = static_cast<time_t>(FileTimeToUnixTime(local));
  struct tm fields;
  if (gmtime_r(&localSeconds, &fields) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  fields.tm_isdst = -1;
  time_t utcSeconds = mktime(&fields);
  LONGLONG offset =
      utcSeconds == static_cast<time_t>(-1) ? 0 : static_cast<LONGLONG>(localSeconds - utcSeconds);
  *utc = fileTimeOf(ticksOf(*local) - offset * kTicksPerSecond);
  return TRUE;
}

void GetSystemTime(LPSYSTEMTIME time) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  FileTimeToSystemTime(&now, time);
}

void GetLocalTime(LPSYSTEMTIME time) {
  FILETIME now, local;
  GetSystemTimeAsFileTime(&now);
  FileTimeToLocalFileTime(&now, &local);
  FileTimeToSystemTime(&local, time);
}

BOOL FileTimeToDosDateTime(const FILETIME* time, LPWORD date, LPWORD dosTime) {
  SYSTEMTIME st;
  if (time == nullptr || !FileTimeToSystemTime(time, &st) || st.wYear < 1980 || st.wYear > 2107) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (date != nullptr)
    *date = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
  if (dosTime != nullptr)
    *dosTime = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
  return TRUE;
}

BOOL DosDateTimeToFileTime(WORD date, WORD dosTime, LPFILETIME time) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(1980 + (date >> 9));
  st.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
  st.wDay = static_cast<WORD>(date & 0x1F);
  st.wHour = static_cast<WORD>(dosTime >> 11);
  st.wMinute = static_cast<WORD>((dosTime >> 5) & 0x3F);
  st.wSecond = static_cast<WORD>((dosTime & 0x1F) * 2);
  return SystemTimeToFileTime(&st, time);
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  ULONGLONG x = static_cast<ULONGLONG>(ticksOf(*a));
  ULONGLONG y = static_cast<ULONGLONG>(ticksOf(*b));
  return x < y ? -1 : x > y ? 1 : 0;
}
