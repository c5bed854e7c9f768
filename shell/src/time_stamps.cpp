/*
 * Formats times as local date and clock text, such as 24/03/05 with the weekday in brackets, then
 * 14:07:09. The public functions convert through localTimeOf first and share dateOf and timeOf.
 */
#include "shell/time_stamps.h"

#include <cstring>

#include "shell/resource.h"

namespace {

void dateOf(LPSTR output, const SYSTEMTIME& t) {
  // Holds two bytes of weekday text and the terminator.
  char weekday[3];
  loadText(IDS_WEEKDAY + t.wDayOfWeek % 7, weekday, sizeof weekday);
  // The remainders keep each number at two digits, which bounds the output length.
  wsprintf(output, "%02u/%02u/%02u(%s)", t.wYear % 100u, t.wMonth % 100u, t.wDay % 100u, weekday);
}

void timeOf(LPSTR output, const SYSTEMTIME& t) {
  wsprintf(output, "%02u:%02u:%02u", t.wHour % 100u, t.wMinute % 100u, t.wSecond % 100u);
}

}  // namespace

SYSTEMTIME localTimeOf(time_t time) {
  SYSTEMTIME local{};
  // Zero stands for the current time, not for 1970.
  if (time == 0) {
    GetLocalTime(&local);
    return local;
  }
  FILETIME utc = UnixTimeToFileTime(time);
  FILETIME localFile;
  // If a conversion fails, the zeroed fields are returned.
  if (FileTimeToLocalFileTime(&utc, &localFile)) FileTimeToSystemTime(&localFile, &local);
  return local;
}

void formatDateStamp(LPSTR output, time_t time) { dateOf(output, localTimeOf(time)); }

void formatTimeOfDay(LPSTR output, time_t time) { timeOf(output, localTimeOf(time)); }

void formatTimeStamp(LPSTR output, time_t time) {
  SYSTEMTIME t = localTimeOf(time);  // taken once: date and time agree
  dateOf(output, t);
  size_t length = std::strlen(output);
  output[length] = ' ';
  timeOf(output + length + 1, t);
}
