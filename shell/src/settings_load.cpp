/*
 * Fills the global Settings from the registry in three stages: defaults first, then the values
 * found under the terminal key, then the values that depend on others. A root key that cannot be
 * opened skips the middle stage only, so Settings still ends up complete. Most values travel
 * through the key tables, while the header, the password, the ports, fonts, windows and icons have
 * readers of their own.
 */
#include <cstring>
#include <string>

#include "settings_values.h"
#include "shell/password.h"
#include "shell/paths.h"
#include "shell/reg_values.h"
#include "shell/resource.h"
#include "shell/text_functions.h"

namespace {

constexpr int kStoredPasswordBytes = 2 * kMailTextBytes + 2;

// A key that cannot be opened returns before any read, so its settings keep what
// setDefaultSettings gave them.
void readTable(HKEY terminal, const KeyTable& table) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(terminal, table.key, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  readValues(key, table.values);
  // Wrapping the name in std::string makes == compare the text; two plain char pointers would
  // compare addresses.
  if (table.key == std::string("Startup")) {
    regReadString(key, "Header", Settings.Startup.HeaderStored, kHeaderStoredBytes);
  } else if (table.key == std::string("Mail")) {
    char stored[kStoredPasswordBytes] = {};
    // Unscrambles only after a successful read, so a missing password leaves
    // Settings.Mail.Password alone.
    if (regReadString(key, "Password", stored, sizeof stored)) {
      unscramblePassword(Settings.Mail.Password, stored, kMailTextBytes);
    }
  }
  RegCloseKey(key);
}

// Key names count from 1 and the arrays from 0: Port1 fills Settings.Port[0].
void readPorts(HKEY terminal) {
  if (Settings.Port == nullptr) return;
  for (int n = 1; n <= kSessionCount; ++n) {
    char name[16];
    wsprintf(name, "Port%d", n);
    HKEY key = nullptr;
    if (RegOpenKeyEx(terminal, name, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      regReadStringBox(key, &Settings.SavedStringBox[n - 1]);
      Settings.Port[n - 1].stringBox = Settings.SavedStringBox[n - 1];
      regReadPortSettings(key, &Settings.Port[n - 1]);
      RegCloseKey(key);
    }
  }
}

// Runs on defaults and loaded values alike, so it must come after every read.
void deriveValues() {
  StartupSettings& s = Settings.Startup;
  char decoded[kHeaderStoredBytes];
  decodeBackslashEscapes(decoded, s.HeaderStored);
  copyBounded(s.Header, decoded, kHeaderBytes);
  // Clamps Port to 1..kSessionCount: a stored 0 becomes 1.
  if (s.Port < 1) s.Port = 1;
  if (s.Port > kSessionCount) s.Port = kSessionCount;
  DirectorySettings& d = Settings.Directory;
  for (char* dir : {d.Log, d.Macro, d.Send, d.Upload, d.Download, d.BackLog, d.NetData, d.Icon,
                    d.Access, d.BinaryLog}) {
    appendBackslash(dir, kPathValueBytes);
  }
  Settings.Fonts.ExtensionFont.lfHeight = Settings.Fonts.ViewFont.lfHeight;
  Settings.Fonts.ExtensionFont.lfWidth = Settings.Fonts.ViewFont.lfWidth;
  copyColoursToTable();
  if (Settings.SmartIcon.Max == 0) installDefaultSmartIcons();
}

}  // namespace

// A null or empty subKey opens the root itself. The caller closes the returned key; null means it
// could not be opened.
HKEY openSettingsKey(LPCSTR subKey) {
  std::string path = kSettingsRoot;
  if (subKey != nullptr && subKey[0] != '\0') path += std::string("\\") + subKey;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

void loadSettings() {
  setDefaultSettings();
  HKEY terminal = openSettingsKey("");
  if (terminal != nullptr) {
    for (const KeyTable& table :
         {taskValues(), startupValues(), netSelectValues(), directoryValues(), modemValues(),
          dialValues(), fileNameValues(), bufferValues(), viewValues(), backlogValues()}) {
      readTable(terminal, table);
    }
    readFonts(terminal);
    readTable(terminal, lineEditValues());
    readTable(terminal, extensionValues());
    readPorts(terminal);
    readWindowPositions(terminal);
    readTable(terminal, colourValues());
    for (const KeyTable& table : {soundValues(), executeValues(), mailValues()})
      readTable(terminal, table);
    readSmartIcons(terminal);
    RegCloseKey(terminal);
  }
  deriveValues();
}
