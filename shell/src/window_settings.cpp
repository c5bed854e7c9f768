/*
 * Sets the defaults of the window rectangles and smart icons, and moves both between Settings and
 * the registry. One visitor walks the rectangles with their subkey names, so resetting, reading,
 * checking and writing agree on names and order. Icon records 0 and 1 are the page buttons and
 * user icons follow from record 2, while Max counts the user icons alone. A registry key that
 * cannot be opened leaves the settings as they were, so the defaults have to be in place before
 * reading.
 */
#include <cstring>
#include <string>

#include "settings_values.h"
#include "shell/reg_values.h"
#include "shell/resource.h"
#include "shell/window_settings.h"

namespace {

struct IconDefault {
  int command;
  UINT title, on, off;
};
// A record's command, its title IDS_ICON_TITLE_FIRST + title and its images
// IDS_ICON_IMAGE_FIRST + image (pressed) and + image + 1 (normal).
constexpr IconDefault iconDefault(UINT command, UINT title, UINT image) {
  // The line editor's row, with title 2 and image 0x08, gets pressed image 8 and normal image 9
  // after the first image id.
  return {static_cast<int>(command), IDS_ICON_TITLE_FIRST + title, IDS_ICON_IMAGE_FIRST + image,
          IDS_ICON_IMAGE_FIRST + image + 1};
}
// The row index is the record number, so moving a row changes which record it fills.
constexpr IconDefault kIconDefaults[] = {
    iconDefault(CMD_ICON_PAGE_LEFT, 8, 0x00),
    iconDefault(CMD_ICON_PAGE_RIGHT, 9, 0x02),
    iconDefault(CMD_SEND_TEXT_FILE_DIALOG, 0, 0x06),
    iconDefault(CMD_NET_SELECT, 1, 0x04),
    iconDefault(CMD_LINE_EDITOR, 2, 0x08),
    iconDefault(CMD_RUN_MACRO_DIALOG, 3, 0x0A),
    iconDefault(CMD_DOWNLOAD, 4, 0x0C),
    iconDefault(CMD_UPLOAD, 5, 0x0E),
    iconDefault(CMD_HELP, 6, 0x10),
    iconDefault(CMD_CLOSE, 7, 0x12),
};
// Must match the rows after the two page buttons: setDefaultIcon does not check its index.
constexpr int kDefaultUserIcons = 8;

void setDefaultIcon(int record) {
  const IconDefault& d = kIconDefaults[record];
  SmartIconEntry& e = Settings.SmartIcon.Entries[record];
  e.command = d.command;
  loadText(d.title, e.title, sizeof e.title);
  loadText(d.on, e.on, sizeof e.on);
  loadText(d.off, e.off, sizeof e.off);
}

// Every rectangle with its subkey name, in the stored order.
template <typename Visit>
void forEachRect(Visit visit) {
  WindowPositionSettings& w = Settings.WindowPosition;
  // Reused for each numbered rectangle, so a visitor must not keep the pointer it is given.
  char name[32];
  for (int n = 1; n <= kSessionCount; ++n) {
    const struct {
      const char* stem;
      WindowRect* rect;
    } rects[] = {
        {"RectPort", &w.RectPort[n - 1]},         {"RectDial", &w.RectDial[n - 1]},
        {"RectLineEdit", &w.RectLineEdit[n - 1]}, {"RectBinary", &w.RectBinary[n - 1]},
        {"RectBacklog", &w.RectBacklog[n - 1]},   {"RectMacroDebug", &w.RectMacroDebug[n - 1]}};
    for (const auto& r : rects) {
      // Names count sessions from 1 and arrays from 0: "RectPort1" belongs to RectPort[0].
      wsprintf(name, "%s%d", r.stem, n);
      visit(name, r.rect);
    }
    for (int copy = 0; copy < kBacklogShadowCount; ++copy) {
      // The copy number does start at 0, so the first name is "RectBacklogShadow1-0".
      wsprintf(name, "RectBacklogShadow%d-%d", n, copy);
      visit(name, &w.RectBacklogShadow[n - 1][copy]);
    }
  }
  visit("RectNetSelect", &w.RectNetSelect);
}

}  // namespace

void setDefaultPageButtons() {
  setDefaultIcon(0);
  setDefaultIcon(1);
}

// Fills records 2 to 9 and sets Max to 8; the page buttons are left alone.
void installDefaultSmartIcons() {
  for (int record = 2; record < 2 + kDefaultUserIcons; ++record) setDefaultIcon(record);
  Settings.SmartIcon.Max = kDefaultUserIcons;
}

void setDefaultWindowSettings() {
  // The final 0 clears the changed mark, so a default rectangle is not written until something
  // marks it.
  forEachRect([](const char*, WindowRect* rect) {
    *rect = {kUnsetRect, kUnsetRect, kUnsetRect, kUnsetRect, 0};
  });
  // Clearing also wipes the page buttons, hence their return on the next line. Max stays 0, so
  // there are no user icons until they are installed or read.
  std::memset(&Settings.SmartIcon, 0, sizeof Settings.SmartIcon);
  setDefaultPageButtons();
}

void regReadRect(HKEY key, LPCSTR subKey, WindowRect* rect) {
  HKEY sub = nullptr;
  if (RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS) return;
  regReadDword(sub, "left", &rect->x);
  regReadDword(sub, "top", &rect->y);
  // The values named "right" and "bottom" hold the width and height, not edges; regWriteRect
  // stores them the same way.
  regReadDword(sub, "right", &rect->width);
  regReadDword(sub, "bottom", &rect->height);
  RegCloseKey(sub);
}

int regWriteRect(HKEY key, LPCSTR subKey, const WindowRect* rect) {
  HKEY sub = nullptr;
  if (RegCreateKeyEx(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) !=
      ERROR_SUCCESS) {
    return 0;
  }
  bool ok = regWriteDword(sub, "left", rect->x) == ERROR_SUCCESS;
  // The write stands left of && so that it is still tried after an earlier one failed.
  ok = regWriteDword(sub, "top", rect->y) == ERROR_SUCCESS && ok;
  ok = regWriteDword(sub, "right", rect->width) == ERROR_SUCCESS && ok;
  ok = regWriteDword(sub, "bottom", rect->height) == ERROR_SUCCESS && ok;
  return closeWrittenKey(sub) && ok;
}

void readWindowPositions(HKEY terminal) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(terminal, "WindowPosition", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  forEachRect([&](const char* name, WindowRect* rect) { regReadRect(key, name, rect); });
  RegCloseKey(key);
}

int writeWindowPositions(HKEY terminal) {
  bool any = false;
  forEachRect([&](const char*, WindowRect* rect) { any = any || rect->changed; });
  // With nothing changed this counts as success, and the key is not even created.
  if (!any) return 1;
  HKEY key = nullptr;
  if (RegCreateKeyEx(terminal, "WindowPosition", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  int ok = 1;
  forEachRect([&](const char* name, WindowRect* rect) {
    // One failed rectangle makes the result 0 for good, but the remaining ones are still written.
    if (rect->changed) ok &= regWriteRect(key, name, rect);
  });
  return closeWrittenKey(key) && ok;
}

void readSmartIcons(HKEY terminal) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(terminal, "SmartIcon", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  SmartIconSettings& icons = Settings.SmartIcon;
  int max = 0;
  // Without a stored Max the present icons stay untouched, page buttons included.
  if (regReadDword(key, "Max", &max)) {
    char name[24];
    // Page buttons keep their present commands: titles and images are read here, but not the
    // Message values that saveSmartIcons stores for them.
    for (int record = 0; record < 2; ++record) {
      SmartIconEntry& e = icons.Entries[record];
      wsprintf(name, "On%d", record);
      regReadString(key, name, e.on, sizeof e.on);
      wsprintf(name, "Off%d", record);
      regReadString(key, name, e.off, sizeof e.off);
      wsprintf(name, "Title%d", record);
      regReadString(key, name, e.title, sizeof e.title);
    }
    int last = max < kSmartIconScanLimit ? max : kSmartIconScanLimit;
    icons.Max = 0;
    // A stored Max of 3 scans records 2, 3 and 4. Zero or a negative number scans none and leaves
    // no user icons.
    for (int k = 2; k < last + 2 && icons.Max < kSmartIconUserMax; ++k) {
      // Read into a local so that an incomplete record leaves no trace, and later ones close the
      // gap: if On3 is missing, records 2 and 4 land in entries 2 and 3 and Max becomes 2. A
      // missing title does not drop a record.
      SmartIconEntry e{};
      wsprintf(name, "Message%d", k);
      if (!regReadDword(key, name, &e.command)) continue;
      wsprintf(name, "On%d", k);
      if (!regReadString(key, name, e.on, sizeof e.on)) continue;
      wsprintf(name, "Off%d", k);
      if (!regReadString(key, name, e.off, sizeof e.off)) continue;
      wsprintf(name, "Title%d", k);
      regReadString(key, name, e.title, sizeof e.title);
      icons.Entries[2 + icons.Max++] = e;
    }
  }
  RegCloseKey(key);
}

int saveSmartIcons(int count, const SmartIconEntry* entries) {
  // The count includes the two page buttons, so entries must hold at least two records even when a
  // smaller count is passed.
  if (count < 2) count = 2;
  if (count > kSmartIconRecords) count = kSmartIconRecords;
  KeyTable table{"SmartIcon", {}};
  int max = count - 2;
  // The table is given addresses, so max and the entries have to stay alive until saveKey has run.
  table.values.push_back({"Max", Form::Dword, &max, 0});
  for (int i = 0; i < count; ++i) {
    SmartIconEntry& e = const_cast<SmartIconEntry&>(entries[i]);
    std::string n = std::to_string(i);
    table.values.push_back({"Message" + n, Form::Dword, &e.command, 0});
    table.values.push_back({"Title" + n, Form::String, e.title, sizeof e.title});
    table.values.push_back({"On" + n, Form::String, e.on, sizeof e.on});
    table.values.push_back({"Off" + n, Form::String, e.off, sizeof e.off});
  }
  return saveKey(table);
}
