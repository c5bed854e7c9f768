// Entries of the directory file: read and written a section at a time,
// stamped with their last access, deleted; the id of a new entry.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "directory/net_file.h"
#include "shell/ini_section.h"
#include "shell/password.h"
#include "shell/paths.h"
#include "shell/reg_values.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_functions.h"

namespace {

// The longest name is "-2147483648", 11 characters and a terminator.
constexpr int kSectionBytes = 16;
constexpr int kWordBytes = 40;
constexpr int kClassNameBytes = 128;
constexpr int kTitleBytes = 80;
// A stored password: scrambled, up to two characters per byte after the
// marker.
constexpr int kStoredPasswordBytes = 2 * kNetPasswordBytes + 2;

// A null path selects the program's own directory file. The result is a copy, so it outlives the
// local buffer.
std::string netPath(LPCSTR path) {
  if (path != nullptr) return path;
  char buffer[kNetPathBytes];
  makeNetFilePath(buffer, sizeof buffer);
  return buffer;
}

// newEntryId compares section names with this exact decimal form, so the two formats must stay the
// same.
void sectionName(LPSTR output, int32_t id) { wsprintf(output, "%ld", static_cast<long>(id)); }

// A text field of a record, which need not hold a terminator.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The index (0-8) of the record whose line settings an entry on this port
// follows: the port's, or the default port's for 0.
int recordIndex(int32_t port) {
  // Port 3 gives index 2. A port past the last session is held at the last record, so the result
  // can index the per-session arrays without a further check.
  int session = port != 0 ? port : Settings.Startup.Port;
  if (session < 1) session = 1;
  if (session > kSessionCount) session = kSessionCount;
  return session - 1;
}

void setNumber(IniSection& section, LPCSTR key, long value) {
  char text[24];
  wsprintf(text, "%ld", value);
  section.set(key, text);
}

// The flag is stored as a word from the resources rather than as 0 or 1; readNetEntry turns it
// back with iniBoolFromText.
void setWord(IniSection& section, LPCSTR key, int flag) {
  char word[kWordBytes];
  loadText(flag ? IDS_TRUE : IDS_FALSE, word, sizeof word);
  section.set(key, word);
}

}  // namespace

// The result is 1 even when the file has no section for the id: the entry is then filled with
// defaults, so a caller cannot use the result to learn whether the entry exists.
int readNetEntry(int32_t id, NetEntry* entry, LPCSTR path) {
  const std::string file = netPath(path);
  char name[kSectionBytes];
  sectionName(name, id);
  IniSection section;
  section.load(file.c_str(), name);

  entry->id = id;
  section.text("Name", "", entry->Name, kNetNameBytes);
  int32_t port = section.number("Port", 0);
  if (port < 0) port = 0;
  // Ports past the serial ones all become the first number after them: with 4 serial ports, 9 is
  // read as 5. This has to be settled before recordIndex picks the record that supplies the
  // defaults.
  if (port != 0 && port > serialPortCount) port = serialPortCount + 1;
  entry->Port = port;

  const int index = recordIndex(port);
  // Line settings missing from the section follow those of the matching session, so the defaults
  // are complete before any port key is read.
  PortSettings defaults{};
  if (Settings.Port != nullptr) {
    defaults = Settings.Port[index];
  } else {
    setDefaultPortSettings(&defaults);
  }
  iniReadPortSettings(section, &entry->portSettings, &defaults);
  StringBoxSet boxDefaults = defaults.stringBox;
  // The saved string boxes, where there are any, take precedence over the copy inside the port
  // settings.
  if (Settings.SavedStringBox != nullptr) boxDefaults = Settings.SavedStringBox[index];
  iniReadStringBox(section, &entry->portSettings.stringBox, &boxDefaults);

  section.text("TelNo", "", entry->TelNo, kNetTelNoBytes);
  section.text("UserID", "", entry->UserID, kNetUserIdBytes);
  // The stored form is read whole: a scrambled password is longer than
  // the field it fills.
  char stored[kStoredPasswordBytes];
  section.text("Password", "", stored, sizeof stored);
  unscramblePassword(entry->Password, stored, kNetPasswordBytes);
  section.text("Log", "", entry->Log, kNetTextBytes);
  section.text("Macro", "", entry->Macro, kNetTextBytes);
  section.text("AutoLogin", "", entry->AutoLogin, kNetTextBytes);
  section.text("Icon", "", entry->Icon, kNetIconBytes);
  entry->LastAccess = section.number("LastAccess", 0);
  section.text("AutoStr1", "", entry->AutoStr1, kNetTextBytes);
  section.text("AutoStr2", "", entry->AutoStr2, kNetTextBytes);
  section.text("AutoStr3", "", entry->AutoStr3, kNetTextBytes);
  entry->FixedLine = section.number("FixedLine", 0);
  // A negative hour means no limit: isInHourWindow then offers the entry at any time of day.
  entry->StartHour = section.number("StartHour", -1);
  entry->EndHour = section.number("EndHour", -1);
  entry->DialPlus = iniBoolFromText(section.find("DialPlus"), Settings.Dial.Plus);
  entry->TAPIUsed = iniBoolFromText(section.find("TAPIUsed"), 0);
  return 1;
}

// The section is loaded before it is changed, so saving starts from what the file holds and not
// from an empty section. A null mask writes all port keys. The result is 0 when the folder cannot
// be made or the save fails.
int writeNetEntry(const NetEntry* entry, const ChangeMask* mask, LPCSTR path) {
  const std::string file = netPath(path);
  char name[kSectionBytes];
  sectionName(name, entry->id);
  IniSection section;
  section.load(file.c_str(), name);

  // scramblePassword takes a terminated string, which the record's field need not be, hence the
  // bounded copy.
  const std::string password = field(entry->Password, kNetPasswordBytes);
  char scrambled[kStoredPasswordBytes];
  scramblePassword(scrambled, password.c_str());

  section.set("Name", field(entry->Name, kNetNameBytes).c_str());
  setNumber(section, "Port", entry->Port);
  section.set("TelNo", field(entry->TelNo, kNetTelNoBytes).c_str());
  section.set("UserID", field(entry->UserID, kNetUserIdBytes).c_str());
  section.set("Password", scrambled);
  section.set("Log", field(entry->Log, kNetTextBytes).c_str());
  section.set("AutoLogin", field(entry->AutoLogin, kNetTextBytes).c_str());
  section.set("Icon", field(entry->Icon, kNetIconBytes).c_str());
  section.set("Macro", field(entry->Macro, kNetTextBytes).c_str());
  setNumber(section, "LastAccess", entry->LastAccess);
  section.set("AutoStr1", field(entry->AutoStr1, kNetTextBytes).c_str());
  section.set("AutoStr2", field(entry->AutoStr2, kNetTextBytes).c_str());
  section.set("AutoStr3", field(entry->AutoStr3, kNetTextBytes).c_str());
  setNumber(section, "FixedLine", entry->FixedLine);
  setNumber(section, "StartHour", entry->StartHour);
  setNumber(section, "EndHour", entry->EndHour);
  setWord(section, "DialPlus", entry->DialPlus);
  setWord(section, "TAPIUsed", entry->TAPIUsed);
  iniWritePortSettings(section, &entry->portSettings, mask != nullptr ? *mask : kAllPortKeys);
  // The file's folder (the data folder by default) is made on the first write.
  if (!ensureFolderOf(file.c_str())) return 0;
  return section.save() ? 1 : 0;
}

// Ids count as taken if they are in the file or in the caller's list. An id found in both is
// counted twice, which only makes the search range larger.
int32_t newEntryId(const NetListItem* items, int count, LPCSTR path) {
  const std::string file = netPath(path);
  const std::vector<std::string> names = iniSectionNames(file.c_str());
  // The smallest free id is at most the number of ids taken.
  const size_t taken = names.size() + static_cast<size_t>(count > 0 ? count : 0);
  // Among taken + 1 candidates at least one is free: ids 0, 1 and 3 give a limit of 4 and the
  // result 2. The cap keeps the range within kNetIdLimit.
  const size_t limit = taken + 1 < static_cast<size_t>(kNetIdLimit) ? taken + 1 : kNetIdLimit;
  std::vector<bool> used(limit, false);
  auto mark = [&](long id) {
    // An id at or above the limit cannot be the smallest free one, so it is left out instead of
    // growing the vector.
    if (id >= 0 && static_cast<size_t>(id) < limit) used[static_cast<size_t>(id)] = true;
  };
  for (int i = 0; i < count; ++i) mark(items[i].id);
  for (const std::string& name : names) {
    // Only the name an id is written as ("%ld") is that id's section.
    const long id = parseInteger(name.c_str(), 10);
    char canonical[kSectionBytes];
    wsprintf(canonical, "%ld", id);
    // A section "007" parses as 7 but is written back as "7", so it does not take id 7.
    if (name == canonical) mark(id);
  }
  for (size_t id = 0; id < limit; ++id) {
    if (!used[id]) return static_cast<int32_t>(id);
  }
  // Reached only when the limit was capped and each id below it is taken, so callers must treat
  // this value as no id.
  return kNetIdLimit;
}

LRESULT recordLastAccessAt(int32_t id, int32_t now, LPCSTR path) {
  const std::string file = netPath(path);
  char name[kSectionBytes];
  sectionName(name, id);
  bool found = false;
  for (const std::string& section : iniSectionNames(file.c_str())) {
    if (section == name) found = true;
  }
  // WritePrivateProfileString creates a missing section, so without this check a deleted entry
  // would come back with nothing but its LastAccess.
  if (!found) return 0;
  char text[24];
  wsprintf(text, "%ld", static_cast<long>(now));
  WritePrivateProfileString(name, "LastAccess", text, file.c_str());

  char className[kClassNameBytes];
  char title[kTitleBytes];
  loadText(IDS_NET_SELECT_CLASS, className, sizeof className);
  loadText(IDS_NET_SELECT_TITLE, title, sizeof title);
  HWND window = className[0] != '\0' ? FindWindow(className, title) : nullptr;
  if (window == nullptr) return 0;
  // The stamp is written before the message is sent, and SendMessage returns only once the window
  // has handled it. The result is the window's answer; 0 also stands for no section or no window.
  return SendMessage(window, WM_COMMAND, CMD_NETSEL_REDRAW_ITEM, static_cast<LPARAM>(id));
}

LRESULT recordLastAccess(int32_t id, LPCSTR path) {
  return recordLastAccessAt(id, static_cast<int32_t>(std::time(nullptr)), path);
}

int deleteNetSection(int32_t id, LPCSTR path) {
  const std::string file = netPath(path);
  char name[kSectionBytes];
  sectionName(name, id);
  // With three nulls the call only flushes the cached copy of the file.
  WritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str());
  // A null key removes the whole section, not a single value.
  return WritePrivateProfileString(name, nullptr, nullptr, file.c_str()) ? 1 : 0;
}

int copyNetSection(int32_t from, int32_t to, LPCSTR path) {
  const std::string file = netPath(path);
  char name[kSectionBytes];
  sectionName(name, from);
  IniSection section;
  section.load(file.c_str(), name);
  sectionName(name, to);
  section.rename(name);
  // The copy starts with 0, the value an entry without LastAccess reads, and so does not inherit
  // the source's last call.
  setNumber(section, "LastAccess", 0);
  if (!ensureFolderOf(file.c_str())) return 0;
  return section.save() ? 1 : 0;
}
