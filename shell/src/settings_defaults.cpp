/*
 * Holds the global settings and session tables, allocates their larger blocks and fills in the
 * defaults. allocGlobalBlocks should run before setDefaultSettings, which skips the Execute and
 * Port blocks while they are null. The defaults can be set again at any time, because the block
 * pointers and the Japanese choice are carried over the clearing. freeGlobalBlocks releases the
 * blocks and nulls the pointers, so a new allocation can follow.
 */
#include <cstring>

#include "records/net_entry.h"
#include "settings_values.h"
#include "shell/home.h"
#include "shell/text_functions.h"

SettingsTree Settings;
BYTE receiveTranslation[256];
// Slot 0 belongs to the first session after the serial ports.
NetworkSlot networkSlots[kSessionCount];
int portSettingsChanged[kSessionCount];
// Sessions 1 to this number are serial ports; those above it use networkSlots.
int serialPortCount = 5;
NetEntry* sessionRecords = nullptr;

namespace {

// The array size is deduced, so the limit always fits the target, and passing a plain pointer does
// not compile.
template <size_t N>
void set(char (&target)[N], LPCSTR text) {
  copyBounded(target, text, static_cast<int>(N));
}

// The block stays locked for as long as it exists, which keeps the pointer valid although the
// memory is moveable. The handle is not kept: freeBlock gets it back from the pointer.
void* lockedBlock(SIZE_T bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (block == nullptr) return nullptr;
  void* pointer = GlobalLock(block);
  // A block that can't be locked is freed here, and the caller sees the same null as for a failed
  // allocation.
  if (pointer == nullptr) GlobalFree(block);
  return pointer;
}

void freeBlock(void* pointer) {
  if (pointer == nullptr) return;
  HGLOBAL block = GlobalHandle(pointer);
  GlobalUnlock(block);
  GlobalFree(block);
}

// The resource-library choice defaults to the system's double-byte support
// (the program's code page is CP932: always on here).
struct JapaneseDefault {
  // Runs during static initialization. Settings is defined earlier in the same source file, so it
  // is initialized before this writes to it.
  JapaneseDefault() { Settings.Startup.Japanese = GetACP() == 932 ? 1 : 0; }
} japaneseDefault;

}  // namespace

void setDefaultStringBox(StringBoxSet* box) {
  std::memset(box, 0, sizeof *box);
  // Titles count from 1, "F1" for the first button; the texts stay empty from the clearing.
  for (int n = 0; n < kStringBoxButtons; ++n) wsprintf(box->title[n], "F%d", n + 1);
}

void setDefaultPortSettings(PortSettings* p) {
  // Members not set below, such as Parity and StopBits, default to 0.
  std::memset(p, 0, sizeof *p);
  p->Baudrate = 2400;
  p->ByteSize = 8;
  p->RecvMax = 8192;
  p->SendMax = 4096;
  p->XonLimits = 7168;
  p->XoffLimits = 1024;
  p->Flow = 6;
  p->DBCS = 5;
  p->RecvCR = 4;
  p->RecvLF = 4;
  p->SendCR = 1;
  set(p->telnetPort, "telnet");
  setDefaultStringBox(&p->stringBox);
}

// Each block is allocated only while its pointer is null, so a call after a failure carries on
// with what is missing. A failure leaves the earlier blocks in place for freeGlobalBlocks.
int allocGlobalBlocks() {
  if (Settings.Execute == nullptr) {
    Settings.Execute =
        static_cast<ExecuteEntry*>(lockedBlock(sizeof(ExecuteEntry) * kExecuteCount));
    if (Settings.Execute == nullptr) return 0;
  }
  if (sessionRecords == nullptr) {
    sessionRecords = static_cast<NetEntry*>(lockedBlock(sizeof(NetEntry) * kSessionCount));
    if (sessionRecords == nullptr) return 0;
    // A session no dial has filled holds no entry: ids start at 0, so a
    // zero id would name the directory's first entry.
    for (int i = 0; i < kSessionCount; ++i) sessionRecords[i].id = -1;
  }
  if (Settings.Port == nullptr) {
    // One allocation holds two arrays: kSessionCount port records, then as many string boxes.
    // SavedStringBox points into its second part.
    void* block = lockedBlock((sizeof(PortSettings) + sizeof(StringBoxSet)) * kSessionCount);
    if (block == nullptr) return 0;
    Settings.Port = static_cast<PortSettings*>(block);
    Settings.SavedStringBox = reinterpret_cast<StringBoxSet*>(Settings.Port + kSessionCount);
  }
  return 1;
}

void freeGlobalBlocks() {
  // This also releases the memory behind SavedStringBox, which must not be freed on its own.
  freeBlock(Settings.Port);
  freeBlock(sessionRecords);
  freeBlock(Settings.Execute);
  sessionRecords = nullptr;
  Settings.Port = nullptr;
  Settings.SavedStringBox = nullptr;
  Settings.Execute = nullptr;
}

void setDefaultSettings() {
  // These four values outlive the clearing below. Without the saved pointers the blocks would be
  // lost and never freed.
  ExecuteEntry* execute = Settings.Execute;
  PortSettings* port = Settings.Port;
  StringBoxSet* saved = Settings.SavedStringBox;
  int japanese = Settings.Startup.Japanese;
  std::memset(&Settings, 0, sizeof Settings);
  Settings.Execute = execute;
  Settings.Port = port;
  Settings.SavedStringBox = saved;

  Settings.Task = {1, 128, 680};
  StartupSettings& s = Settings.Startup;
  s.Port = 2;
  s.AutoCursoronDialog = 1;
  s.CheckWidth = 1;
  s.WindowTopLevel = 1;
  s.BaudrateCheck = 1;
  s.Japanese = japanese;

  // The home directory has to be known before it is copied into the folders below.
  if (homeDirectory[0] == '\0') computeHomeDirectory();
  DirectorySettings& d = Settings.Directory;
  // All ten folders start out as the home directory.
  for (char* dir : {d.Log, d.Macro, d.Send, d.Upload, d.Download, d.BackLog, d.NetData, d.Icon,
                    d.Access, d.BinaryLog}) {
    copyBounded(dir, homeDirectory, kPathValueBytes);
  }

  ModemSettings& m = Settings.Modems;
  set(m.Dial, "ATD");
  for (auto& init : m.Init) set(init, "AT");
  set(m.OK, "OK");
  set(m.BUSY1, "BUSY");
  set(m.BUSY2, "NO CAR");
  set(m.CONNECT, "CONNECT");
  set(m.CARRIER1, "NO CARRIER");
  set(m.CARRIER2, "OK");
  set(m.Error, "ERROR");

  Settings.Dial = {0, 1, 3};
  FileNameSettings& f = Settings.FileName;
  set(f.OnCDLog, "TEMP$M$D.LOG");
  set(f.BackLog, "QOR.BG");
  set(f.Access, "QOR.LOG");
  set(f.BinaryLog, "QOR.DUL");
  set(f.Net, "QOR.NET");
  set(f.AccessTable, "QOR.TEL");
  Settings.Buffers = {8192, 20};
  Settings.View = {1, 80, 4, 4, 8, 1, 4, 0, 0, 25};
  Settings.Backlog = {400, 4, 4, 8, 1};
  Settings.LineEdit = {1, 1, 0};
  Settings.Sound.Sync = 1;
  for (auto& wave : Settings.Sound.WaveName) set(wave, "chimes.wav");

  // The blocks lie outside Settings, so the clearing above did not reach them.
  if (Settings.Execute != nullptr)
    std::memset(Settings.Execute, 0, sizeof(ExecuteEntry) * kExecuteCount);
  if (Settings.Port != nullptr) {
    for (int i = 0; i < kSessionCount; ++i) {
      setDefaultPortSettings(&Settings.Port[i]);
      // The saved copy starts equal to the string box inside the port record.
      setDefaultStringBox(&Settings.SavedStringBox[i]);
    }
  }
  setDefaultWindowSettings();
  setDefaultFontsAndColours();

  // Each byte maps to itself except 253, 254 and 255, which map to 0.
  for (int n = 0; n < 256; ++n) receiveTranslation[n] = n >= 253 ? 0 : static_cast<BYTE>(n);
  for (NetworkSlot& slot : networkSlots) slot = {0, 1};
  std::memset(portSettingsChanged, 0, sizeof portSettingsChanged);
}
