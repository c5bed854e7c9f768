// The library as a whole: load and unload, its INI options, the port table
// and the calls by port number.
#include <cstring>

#include "core_internal.h"
#include "network.h"

namespace qor::core {
namespace {

constexpr char kSection[] = "Option";
constexpr char kMaxSerialPortKey[] = "MaxSerialPort";
constexpr char kOverlappedKey[] = "Overlapped";
constexpr char kWaitCtsKey[] = "WaitCTS";

// Holds the defaults until loadOptions runs, and again whenever no INI file is read.
Options gOptions;
// Null while no table exists, which makes portIndex return -1 and checkedPort return null, so the
// port calls refuse every handle.
PortRecord* gTable = nullptr;
// Matched to the table by index but kept outside its heap block, so these entries remain when the
// table is freed.
PortShared gShared[kMaxPorts];
LONG_PTR gTelnetServer = 0;

bool readFlag(const char* key, bool fallback, const char* ini) {
  return GetPrivateProfileInt(kSection, key, fallback ? 1 : 0, ini) != 0;
}

}  // namespace

const Options& options() { return gOptions; }

bool iniPathFor(const char* moduleFile, char* iniPath, size_t size) {
  const size_t length = std::strlen(moduleFile);
  // On this system the library file ends in ".so": the INI file is the
  // same name with ".INI".  A name with a three-letter extension has it
  // replaced by "INI"; any other name reads no INI file.
  size_t stem;
  // "/opt/libcore.so" has 15 characters, so the stem is the first 13, "/opt/libcore.", and the
  // result is "/opt/libcore.INI".
  if (length > 3 && std::strcmp(moduleFile + length - 3, ".so") == 0) {
    stem = length - 2;
  } else if (length > 4 && moduleFile[length - 4] == '.') {
    stem = length - 3;
  } else {
    return false;
  }
  // The 4 covers "INI" and its terminating zero: a 260-byte buffer takes a stem of at most 256.
  if (stem + 4 > size) return false;
  std::memcpy(iniPath, moduleFile, stem);
  std::memcpy(iniPath + stem, "INI", 4);
  return true;
}

void loadOptions(HMODULE module) {
  // Reset first, so that each early return below leaves complete defaults.
  gOptions = Options{};
  char file[MAX_PATH] = {};
  char ini[MAX_PATH] = {};
  const DWORD length = GetModuleFileName(module, file, sizeof file);
  // A length that reaches the end of the buffer is taken as a cut-off name: with 260 bytes, 259
  // and above are refused.
  if (length == 0 || length >= sizeof file - 1 || !iniPathFor(file, ini, sizeof ini)) return;
  // The count of serial ports splits the nine ports; out-of-range values
  // are held to 0..9.
  const int maxSerial = static_cast<int>(
      GetPrivateProfileInt(kSection, kMaxSerialPortKey, kDefaultMaxSerialPort, ini));
  // For example, 12 becomes 9 and makes every port serial, while 0 makes every port a network
  // slot.
  gOptions.maxSerialPort = maxSerial < 0 ? 0 : (maxSerial > kMaxPorts ? kMaxPorts : maxSerial);
  if (kNtBuild) {
    gOptions.overlapped = readFlag(kOverlappedKey, true, ini);
    gOptions.waitCts = readFlag(kWaitCtsKey, true, ini);
  }
}

PortRecord* portTable() { return gTable; }
PortShared& shared(int index) { return gShared[index]; }

bool allocatePortTable() {
  HGLOBAL block =
      GlobalAlloc(GMEM_SHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(PortRecord) * kMaxPorts);
  if (!block) return false;
  // The block stays locked until freePortTable, because callers hold record addresses that must
  // not move.
  gTable = static_cast<PortRecord*>(GlobalLock(block));
  if (!gTable) {
    GlobalFree(block);
    return false;
  }
  for (int i = 0; i < kMaxPorts; ++i) {
    PortRecord& port = gTable[i];
    // With the default of 5, indexes 0 to 4 are serial and 5 to 8 are network, so the options must
    // be loaded before the table is built.
    port.kind = i < gOptions.maxSerialPort ? CORE_KIND_SERIAL : CORE_KIND_NETWORK;
    port.socket = -1;  // no socket; 0 would be a valid descriptor
    port.windowLines = -1;
    port.windowColumns = -1;
    // Zeroed heap memory does not reach gShared, which may still hold values from an earlier
    // table.
    gShared[i].open = 0;
    gShared[i].handle = nullptr;
    gShared[i].window = nullptr;
    gShared[i].receiver.reset();
  }
  return true;
}

void freePortTable() {
  if (!gTable) return;
  // Only the locked address is kept, so the handle is recovered from it before unlocking.
  HGLOBAL block = GlobalHandle(gTable);
  GlobalUnlock(block);
  GlobalFree(block);
  gTable = nullptr;
}

int portIndex(const PortRecord* port) {
  if (!gTable || !port) return -1;
  // Compares addresses without reading through the pointer, so a stale one can be tested; an
  // address inside a record also gives -1.
  for (int i = 0; i < kMaxPorts; ++i) {
    if (port == &gTable[i]) return i;
  }
  return -1;
}

PortRecord* checkedPort(PortRecord* port) { return portIndex(port) >= 0 ? port : nullptr; }

void setDeviceHandle(PortRecord* port, HANDLE handle) {
  port->handle = handle;
  const int index = portIndex(port);
  // The atomic copy is the one the receive thread reads, so handle changes must go through here.
  if (index >= 0) gShared[index].handle = handle;
}

}  // namespace qor::core

using namespace qor::core;

BOOL LibMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    loadOptions(module);
    networkLoad();
    mailLoad();
    tapiLoad();
  } else if (reason == DLL_PROCESS_DETACH) {
    tapiUnload();
    mailUnload();
    networkUnload();
  }
  return TRUE;
}

BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return LibMain(module, reason, reserved);
}

int GetMaxSerialPort() { return options().maxSerialPort; }

int GetSerialEvent(PortRecord*) { return 0; }

LONG_PTR SetupTelnetServer(LONG_PTR value) {
  gTelnetServer = value;
  return gTelnetServer;
}

HWND GetPortWindow(int portNo) {
  PortRecord* table = portTable();
  // Port numbers start at 1 and indexes at 0: port 9 is record 8, while 0 and 10 are refused
  // before indexing.
  if (!table || portNo < 1 || portNo > kMaxPorts || !table[portNo - 1].open) return nullptr;
  return table[portNo - 1].window;
}

int GetPortRecvSize(int portNo) {
  PortRecord* table = portTable();
  if (!table || portNo < 1 || portNo > kMaxPorts || !table[portNo - 1].open) return 0;
  return GetRecvSize(&table[portNo - 1]);
}
