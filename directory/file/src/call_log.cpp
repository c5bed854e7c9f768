// The call log and the transfer log: one line appended per call or file.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "directory/call_log.h"
#include "shell/error_box.h"
#include "shell/paths.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_file.h"
#include "shell/text_functions.h"

namespace {

constexpr int kLineBytes = 1024;
constexpr int kWordBytes = 30;  // a weekday or protocol name: 29 bytes
// Twice the size of a path value, because logPath joins a folder of up to kPathValueBytes bytes to
// an expanded name held in a buffer of the same size.
constexpr int kLogPathBytes = 2 * kPathValueBytes;

// strnlen stops at size, so a field filled to its last byte with no terminator is not read past
// its end.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// "yy/mm/dd(weekday) hh:mm:ss" of a time on the local clock.
std::string startStamp(time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  char date[32];
  char time[32];
  std::strftime(date, sizeof date, "%y/%m/%d(", &local);
  std::strftime(time, sizeof time, ") %H:%M:%S", &local);
  char weekday[kWordBytes];
  // tm_wday runs from 0 for Sunday to 6, so the weekday texts must have consecutive ids starting
  // with Sunday at IDS_WEEKDAY.
  loadText(IDS_WEEKDAY + static_cast<UINT>(local.tm_wday), weekday, sizeof weekday);
  return std::string(date) + weekday + time;
}

// Lower-cases ASCII letters, stepping over double-byte characters whole.
void lowerSingleBytes(std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<BYTE>(text[i]);
    // The second byte of a double-byte character can have the value of an ASCII capital;
    // lower-casing it would turn the character into another one. A lead byte at the very end has
    // no partner, and falls through unchanged because it is not below 0x80.
    if (QorIsLeadByte(c) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (c < 0x80) text[i] = static_cast<char>(std::tolower(c));
  }
}

void finish(LPSTR output, int size, const std::string& line) {
  if (size > 0) copyBounded(output, line.c_str(), size);
}

// The log's path: the folder, then the file name with its template
// expanded (the session digit is the session index - 1).
void logPath(LPSTR output, LPCSTR folder, LPCSTR nameTemplate, int index, time_t now) {
  struct tm local {};
  localtime_r(&now, &local);
  SYSTEMTIME clock{};
  // struct tm counts years from 1900 and months from 0, SYSTEMTIME counts both as written: 126 and
  // 11 become 2026 and 12.
  clock.wYear = static_cast<WORD>(local.tm_year + 1900);
  clock.wMonth = static_cast<WORD>(local.tm_mon + 1);
  clock.wDay = static_cast<WORD>(local.tm_mday);
  clock.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  clock.wHour = static_cast<WORD>(local.tm_hour);
  clock.wMinute = static_cast<WORD>(local.tm_min);
  clock.wSecond = static_cast<WORD>(local.tm_sec);
  char name[kPathValueBytes];
  expandFileNameTemplateAt(name, nameTemplate, index, clock);
  // No separator is put between the two parts, so the folder has to end with its own.
  std::string path = field(folder, kPathValueBytes) + name;
  copyBounded(output, path.c_str(), kLogPathBytes);
}

// Appends one line; a file that cannot take it is reported as every
// failed write is.
// The log's folder is made on its first line.
void appendLine(LPCSTR path, LPCSTR line) {
  if (!ensureFolderOf(path)) {
    showFileErrorBox(IDS_CANNOT_WRITE_FILE, path, GetLastError());
    return;
  }
  TextFile file;
  bool written = file.openAppend(path) != 0;
  if (written) {
    written = file.write(line) != 0;
    // close() stands to the left of && so that it runs even after a failed write; a failure on
    // closing also makes the line count as not written.
    written = file.close() != 0 && written;
  }
  if (!written)
    showFileErrorBoxWithReason(IDS_CANNOT_WRITE_FILE, path, file.failureReason().c_str());
}

// Null means that no records are loaded or the index is out of range. The access log then writes
// nothing, while the transfer log still writes its line with an empty name.
const NetEntry* sessionEntry(int index) {
  if (sessionRecords == nullptr || index < 0 || index >= kSessionCount) return nullptr;
  return &sessionRecords[index];
}

}  // namespace

// The entry must not be null here. A clock set back during the call gives 0 seconds, and hours are
// not wrapped into days: 3725 seconds print as 01:02:05, 360000 as 100:00:00.
void formatAccessLogLine(LPSTR output, int size, const NetEntry* entry, time_t start, time_t end,
                         int32_t charge) {
  int64_t seconds = static_cast<int64_t>(end - start);
  if (seconds < 0) seconds = 0;
  char duration[48];
  std::snprintf(duration, sizeof duration, " %02" PRId64 ":%02d:%02d", seconds / 3600,
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  char money[kThousandsBytes];
  formatThousands(money, charge, 9);
  const std::string line = startStamp(start) + duration + money + "円 " +
                           field(entry->Name, kNetNameBytes) + " [" +
                           field(entry->TelNo, kNetTelNoBytes) + "]\r\n";
  finish(output, size, line);
}

void formatTransferLogLine(LPSTR output, int size, const NetEntry* entry, LPCSTR fileName,
                           time_t start, time_t end, int64_t bytes, int receiving, int protocol) {
  char name[kPathValueBytes + 8];
  // Short names are padded on the left to 13 characters to line up the columns; longer ones push
  // the rest of the line to the right.
  std::snprintf(name, sizeof name, " %13s", fileName);
  std::string namePart = name;
  lowerSingleBytes(namePart);
  char count[kThousandsBytes];
  formatThousands(count, bytes, 11);
  const int64_t seconds = static_cast<int64_t>(end - start);
  char rate[kThousandsBytes];
  // With no measurable time the byte count itself is the rate, which avoids dividing by zero;
  // 10000 bytes in 4 seconds give 2500.
  formatThousands(rate, seconds > 0 ? bytes / seconds : bytes, -1);
  char protocolName[kWordBytes];
  // Protocol 0 takes the text after IDS_PROTOCOL; -1 would wrap round to IDS_PROTOCOL itself.
  loadText(IDS_PROTOCOL + 1 + static_cast<UINT>(protocol), protocolName, sizeof protocolName);
  const std::string line = startStamp(start) + namePart + count + " " + (receiving ? "D*" : "U*") +
                           "(" + rate + ") " + protocolName + " " +
                           (entry != nullptr ? field(entry->Name, kNetNameBytes) : "") + "\r\n";
  finish(output, size, line);
}

void writeAccessLogAt(int index, time_t now) {
  const NetEntry* entry = sessionEntry(index);
  // A line needs the log switched on, a number to call, a file name and a charge table chosen; a
  // negative TelMoney stands for no table.
  if (!Settings.Startup.AccessLog || entry == nullptr || entry->TelNo[0] == '\0' ||
      Settings.FileName.Access[0] == '\0' || entry->portSettings.TelMoney < 0) {
    return;
  }
  // Network sessions make no calls: their TelNo is a host.
  if (index + 1 > serialPortCount) return;
  // LastAccess serves as the start of the call, so it must be stamped on connecting and left alone
  // until this runs. The file name is expanded from the end time instead, so a call over midnight
  // can go into the next day's file.
  const time_t start = entry->LastAccess;
  char path[kLogPathBytes];
  logPath(path, Settings.Directory.Access, Settings.FileName.Access, index, now);
  char line[kLineBytes];
  formatAccessLogLine(line, sizeof line, entry, start, now,
                      computeCallCharge(entry, &entry->portSettings, static_cast<int32_t>(now),
                                        static_cast<int32_t>(start)));
  appendLine(path, line);
}

void writeAccessLog(int index) { writeAccessLogAt(index, std::time(nullptr)); }

void writeTransferLogAt(int index, LPCSTR fileName, int32_t start, int32_t bytes, int receiving,
                        int protocol, time_t now) {
  // Transfers of less than a second, or with a start later than now, leave no line.
  if (!Settings.Startup.BinaryLog || fileName == nullptr || fileName[0] == '\0' ||
      Settings.FileName.BinaryLog[0] == '\0' || now - start < 1) {
    return;
  }
  char path[kLogPathBytes];
  logPath(path, Settings.Directory.BinaryLog, Settings.FileName.BinaryLog, index, now);
  char line[kLineBytes];
  formatTransferLogLine(line, sizeof line, sessionEntry(index), fileName, start, now, bytes,
                        receiving, protocol);
  appendLine(path, line);
}

void writeTransferLog(int index, LPCSTR fileName, int32_t start, int32_t bytes, int receiving,
                      int protocol) {
  writeTransferLogAt(index, fileName, start, bytes, receiving, protocol, std::time(nullptr));
}
