// Date and time stamps in the program's fixed forms (local time, two-digit
// year); the weekday word is the resource library's IDS_WEEKDAY + day.
// Outputs need kTimeStampBytes; a time of 0 means now.
#pragma once

#include <ctime>

#include "win.h"

inline constexpr int kTimeStampBytes = 24;

void formatTimeStamp(LPSTR output, time_t time);  // 98/01/22(W) 12:26:33
void formatDateStamp(LPSTR output, time_t time);  // 98/01/22(W)
void formatTimeOfDay(LPSTR output, time_t time);  // 12:26:33
// The local time of a time_t (0: now).
SYSTEMTIME localTimeOf(time_t time);
