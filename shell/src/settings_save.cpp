/*
 * Writes Settings back to the registry, creating missing keys on the way. saveSettings stores most
 * keys in one pass and reports failure once at the end, while saveKey stores a single table by
 * itself. Both get their key from createSettingsKey, write through the shared tables and count a
 * failed close as a failed save. Values whose stored form differs from the one in memory, such as
 * the header and the password, are converted just before writing.
 */
#include <cstring>
#include <string>

#include "settings_values.h"
#include "shell/error_box.h"
#include "shell/password.h"
#include "shell/reg_values.h"
#include "shell/resource.h"

namespace {

constexpr int kClassBytes = 64;
constexpr int kStoredPasswordBytes = 2 * kMailTextBytes + 2;

// Opens the key if it already exists. A classId of 0 passes an empty class name.
HKEY createKey(HKEY parent, LPCSTR name, UINT classId) {
  char className[kClassBytes] = "";
  if (classId != 0) loadText(classId, className, sizeof className);
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(parent, name, 0, className, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &key, &disposition) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// Returns 0 so that a caller can show the error and fail in one return statement.
int failed() {
  showErrorBox(IDS_CANNOT_WRITE_FILE);
  return 0;
}

// Writes one subkey of Terminal with the given writer; 1 when stored.
template <typename Writer>
int writeSubKey(HKEY terminal, LPCSTR name, UINT classId, Writer write) {
  HKEY key = createKey(terminal, name, classId);
  if (key == nullptr) return 0;
  int ok = write(key);
  // The close stands left of && so that the key is closed even when the writer failed.
  return closeWrittenKey(key) && ok;
}

int writeTable(HKEY terminal, const KeyTable& table) {
  return writeSubKey(terminal, table.key, 0,
                     [&](HKEY key) { return writeValues(key, table.values); });
}

// The header is held twice, escaped in HeaderStored and plain in Header. The escaped text is
// rebuilt only when it no longer decodes to Header, so an unchanged header keeps its stored
// spelling.
int writeStartup(HKEY key) {
  StartupSettings& s = Settings.Startup;
  char decoded[kHeaderStoredBytes];
  decodeBackslashEscapes(decoded, s.HeaderStored);
  if (std::strcmp(decoded, s.Header) != 0) {
    encodeBackslashEscapes(s.HeaderStored, s.Header, kHeaderStoredBytes);
  }
  int ok = regWriteString(key, "Header", s.HeaderStored) == ERROR_SUCCESS;
  // writeValues comes before && ok, so the plain values are written even if the header was not.
  return writeValues(key, startupValues().values) && ok;
}

int writeMail(HKEY key) {
  char stored[kStoredPasswordBytes];
  scramblePassword(stored, Settings.Mail.Password);
  int ok = regWriteString(key, "Password", stored) == ERROR_SUCCESS;
  return writeValues(key, mailValues().values) && ok;
}

int writePorts(HKEY terminal) {
  int ok = 1;
  if (Settings.Port == nullptr) return ok;
  for (int n = 1; n <= kSessionCount; ++n) {
    // Ports whose settings have not changed are skipped and do not count as failures.
    if (!portSettingsChanged[n - 1]) continue;
    char name[16];
    wsprintf(name, "Port%d", n);
    ok &= writeSubKey(terminal, name, 0,
                      [&](HKEY key) { return regWritePortSettings(key, &Settings.Port[n - 1]); });
  }
  return ok;
}

}  // namespace

// Builds the path one level at a time, closing each parent once its child has been requested. A
// null or empty subKey yields the Terminal key. The caller owns the result and must close it.
HKEY createSettingsKey(LPCSTR subKey) {
  HKEY software = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &software) != ERROR_SUCCESS &&
      RegCreateKeyEx(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                     &software, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  HKEY olvento = createKey(software, "Olvento", IDS_REGISTRY_CLASS);
  RegCloseKey(software);
  if (olvento == nullptr) return nullptr;
  HKEY terminal = createKey(olvento, "Terminal", IDS_REGISTRY_CLASS_TERMINAL);
  RegCloseKey(olvento);
  if (terminal == nullptr || subKey == nullptr || subKey[0] == '\0') return terminal;
  HKEY key = createKey(terminal, subKey, IDS_REGISTRY_CLASS_TERMINAL);
  RegCloseKey(terminal);
  return key;
}

int closeWrittenKey(HKEY key) { return RegCloseKey(key) == ERROR_SUCCESS ? 1 : 0; }

int saveKey(const KeyTable& table) {
  HKEY key = createSettingsKey(table.key);
  if (key == nullptr) return failed();
  int ok = writeValues(key, table.values);
  ok = closeWrittenKey(key) && ok;
  return ok ? 1 : failed();
}

// Each step runs even if an earlier one failed, because &= does not short-circuit. It works on
// bits, so the writers must return 0 or 1. Without a resourceInstance nothing is written and the
// result is still 1.
int saveSettings() {
  if (resourceInstance == nullptr) return 1;
  HKEY terminal = createSettingsKey("");
  if (terminal == nullptr) return failed();
  int ok = writeWindowPositions(terminal);
  for (const KeyTable& table :
       {dialValues(), fileNameValues(), bufferValues(), viewValues(), backlogValues()}) {
    ok &= writeTable(terminal, table);
  }
  ok &= writeFonts(terminal);
  ok &= writeTable(terminal, colourValues());
  ok &= writeSubKey(terminal, "Startup", 0, writeStartup);
  ok &= writeTable(terminal, netSelectValues());
  ok &= writeTable(terminal, taskValues());
  ok &= writeTable(terminal, lineEditValues());
  ok &= writePorts(terminal);
  ok &= writeTable(terminal, soundValues());
  ok &= writeSubKey(terminal, "Mail", 0, writeMail);
  ok &= closeWrittenKey(terminal);
  return ok ? 1 : failed();
}

// These three keys are not written by saveSettings; a change to them needs its own call here.
int saveDirectories() { return saveKey(directoryValues()); }
int saveExecuteList() { return saveKey(executeValues()); }
int saveModemStrings() { return saveKey(modemValues()); }
