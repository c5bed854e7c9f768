// The two libraries of the program: the resource library and the
// communication core, both loaded from the install folder only.
#include <cstring>

#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/error_box.h"
#include "shell/home.h"
#include "shell/paths.h"
#include "shell/reg_values.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_functions.h"

// Loads the resource library and the core, binds their contents and releases them again, the core
// first. readDriverName has to run before bindCoreDriver, which loads whatever coreDriverName
// holds, and startCoreTimer needs the core bound. coreInstance stays null until every export is
// found, so the timer and unloading code use it to tell whether core may be called.
static bool coreTimerStarted = false;

namespace {

// Loads a library by its file name from the install folder (LoadLibrary
// looks for a bare name there only); the loaded file's path, or the bare
// name when none was loaded, goes to shownPath.
HMODULE loadFromInstallFolder(LPCSTR name, LPSTR shownPath, int size) {
  copyBounded(shownPath, name, size);
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return nullptr;
  HMODULE module = LoadLibrary(name);
  if (module != nullptr) GetModuleFileName(module, shownPath, static_cast<DWORD>(size));
  return module;
}

// Takes every export or none.
int bindCoreFunctions(HMODULE module) {
  // Filled as a local copy, so a missing export leaves the global core as it was.
  CoreFunctions bound;
#define QOR_BIND(result, name, parameters)                                            \
  bound.name = reinterpret_cast<decltype(bound.name)>(GetProcAddress(module, #name)); \
  if (bound.name == nullptr) return 0;
  QOR_CORE_EXPORTS(QOR_BIND)
#undef QOR_BIND
  core = bound;
  return 1;
}

}  // namespace

int loadResourceLibrary() {
  resourceInstance = nullptr;
  Settings.Startup.Japanese = GetSystemMetrics(SM_DBCSENABLED) != 0 ? 1 : 0;
  char name[kPathValueBytes] = "";
  if (HKEY key = openSettingsKey("Startup")) {
    regReadBool(key, "Japanese", &Settings.Startup.Japanese);
    regReadString(key, "Resource", name, sizeof name);
    RegCloseKey(key);
  }
  if (name[0] == '\0')
    copyBounded(name, Settings.Startup.Japanese ? "qorresjp.dll" : "qorreseg.dll", sizeof name);
  computeHomeDirectory();
  char path[kPathBytes];
  HMODULE module = loadFromInstallFolder(fileNamePart(name), path, sizeof path);
  if (module == nullptr || bindResourceLibrary(module) == 0) {
    // A library that loaded but did not bind is freed here; path already holds its full name for
    // the error box.
    if (module != nullptr) FreeLibrary(module);
    showErrorBoxWithText(IDS_FAILURE_READ_DLL, path);
    return 0;
  }
  return 1;
}

void readDriverName() {
  char iniPath[kPathBytes];
  computeHomeDirectory();
  makeHomePath(iniPath, "QOR.INI");
  char value[kCoreDriverNameBytes] = "";
  GetPrivateProfileString("Driver", "COMM", "QORCORE32.DLL", value, sizeof value, iniPath);
  copyBounded(coreDriverName, fileNamePart(value), sizeof coreDriverName);
}

int bindCoreDriver() {
  coreInstance = nullptr;
  char path[kPathBytes];
  HMODULE module = loadFromInstallFolder(coreDriverName, path, sizeof path);
  if (module == nullptr || bindCoreFunctions(module) == 0) {
    if (module != nullptr) FreeLibrary(module);
    showErrorBoxWithText(IDS_FAILURE_READ_DLL, path);
    return 0;
  }
  coreInstance = module;
  int ports = core.GetMaxSerialPort();
  // Clamped to 0..kSessionCount: an answer of -1 gives 0 ports.
  serialPortCount = ports < 0 ? 0 : ports > kSessionCount ? kSessionCount : ports;
  return 1;
}

int startCoreTimer() {
  // InitTimer is called only through a bound core, and its result is kept so that unloadCoreDriver
  // ends only a timer that started.
  coreTimerStarted = coreInstance != nullptr && core.InitTimer() != 0;
  return coreTimerStarted ? 1 : 0;
}

void unloadCoreDriver() {
  if (coreInstance == nullptr) return;
  // EndTimer is code inside the library, so it must run before FreeLibrary; clearing core
  // afterwards leaves no pointers into unloaded code.
  if (coreTimerStarted) core.EndTimer();
  coreTimerStarted = false;
  FreeLibrary(coreInstance);
  coreInstance = nullptr;
  core = CoreFunctions{};
}

// Also serves a start-up that stopped halfway, since each library is released only when its handle
// is set.
int unloadLibraries() {
  unloadCoreDriver();
  if (resourceInstance != nullptr) {
    // Copied first, so FreeLibrary still has the handle if unbinding clears resourceInstance.
    HINSTANCE library = resourceInstance;
    unbindResourceLibrary();
    FreeLibrary(library);
  }
  return 1;
}
