// Settings: the process-wide values that mirror the registry tree
// HKEY_CURRENT_USER\Software\Olvento\Terminal, loaded once at start-up,
// written back at exit and by the settings dialogs (partial saves).  The
// member for value V of key K is Settings.K.V.  GUI thread only.
//
// Stored forms: numbers as REG_DWORD, strings as REG_SZ (a longer stored
// text reads as its first characters), booleans as Yes/No or True/False
// words (any of the four, or text starting with "0" or "1", reads).
#pragma once

#include <cstdint>

#include "shell/port_settings.h"
#include "win.h"

inline constexpr int kPathValueBytes = 257;
inline constexpr int kHeaderBytes = 40;
inline constexpr int kHeaderStoredBytes = 2 * kHeaderBytes;
inline constexpr int kMailTextBytes = 80;
inline constexpr int kExtensionCount = 30;
inline constexpr int kExecuteCount = 10;
inline constexpr int kWaveCount = 9;
inline constexpr int kModemInitCount = 5;
inline constexpr int kBacklogShadowCount = 5;
inline constexpr int kSmartIconRecords = 32;
inline constexpr int kSmartIconUserMax = kSmartIconRecords - 2;
inline constexpr int kSmartIconImageBytes = 257;
inline constexpr int kSmartIconTitleBytes = 64;
inline constexpr LONG kUnsetRect = static_cast<LONG>(0x80000000u);

struct TaskSettings {
  int TaskChange;   // Yes/No
  int ChangeCount;  // DWORD
  int ResetDelay;   // DWORD ms; read only
};

struct StartupSettings {
  int Port;  // session 1-9 (a stored value outside is clamped)
  int AutoCursoronDialog, OneKeyCancel, OneKeyBacklog, BacklogFilter, EscapeCut;
  int AccessLog, BinaryLog, CheckWidth, NetSelect, AllwaysNetSelect, SyncNetSelect;
  // The quote header as used (escapes decoded) and as stored (escapes
  // kept); saving writes the stored form again unless the header was
  // changed, then the changed header in escaped form.
  char Header[kHeaderBytes];
  char HeaderStored[kHeaderStoredBytes];
  int EnableMacroPassword, WindowTopLevel;
  int BaudrateCheck;  // read only
  int TimeLong;
  int Japanese;                    // choice of resource library; kept across loadSettings, saved
  char Resource[kPathValueBytes];  // read by the resource-library loader only
};

struct NetSelectSettings {
  int CursorLoop, TextOnly, Simple;  // Yes/No
  int IconXsize, IconYsize;          // 0 = the system's icon size
};

struct DirectorySettings {
  char Log[kPathValueBytes], Macro[kPathValueBytes], Send[kPathValueBytes], Upload[kPathValueBytes],
      Download[kPathValueBytes], BackLog[kPathValueBytes], NetData[kPathValueBytes],
      Icon[kPathValueBytes], Access[kPathValueBytes], BinaryLog[kPathValueBytes];
};

struct ModemSettings {
  char Dial[16];
  char Init[kModemInitCount][60];
  char OK[20];
  char BUSY1[255];
  char BUSY2[255];
  char CONNECT[20];
  char CARRIER1[20];
  char CARRIER2[20];
  char Error[20];  // registry value "ERROR"
};

struct DialSettings {
  int Plus, ConnectNext;  // True/False
  int RedialTime;
};

struct FileNameSettings {
  char OnCDLog[kPathValueBytes], BackLog[kPathValueBytes], Access[kPathValueBytes],
      BinaryLog[kPathValueBytes], Net[kPathValueBytes], AccessTable[kPathValueBytes],
      Editor[kPathValueBytes];
};

struct BufferSettings {
  int Log, BackLog;
};

struct ViewSettings {
  int BackspaceCls;  // Yes/No
  int Width, EdgeSpace, Space, Tab, Scroll, ScrollMax;
  int StringBox;  // True/False
  int StringBoxType, CursorPercentage;
};

struct BacklogSettings {
  int Save, EdgeSpace, Space, Tab, BarHeight;
};

struct LineEditSettings {
  int MaxLine;
  int AutoIndent, Child;  // True/False
};

// The nine fonts, each a LOGFONT in its own subkey of Fonts.
struct FontSettings {
  LOGFONT ViewFont, BGFont, NetSelectFont, LineEditFont, ExtensionFont, StatusFont, MenuFont,
      DialFont, BinaryFont;
};

// The nineteen colours of the Color key.
struct ColorSettings {
  COLORREF ViewBack, ViewText, BackLogBack, BackLogText, BackLogBar, BackLogCR, BackLogTAB;
  COLORREF NetBack, NetText, NetLineUpLeft, NetLineDownRight, DialBack, BinaryBack,
      BinaryBackShadow, EditBack, EditText, StatusBack, StatusBox, StatusText;
};

struct ExtensionEntry {
  char ext[4];
  int32_t exec;
};

struct SoundSettings {
  int Wave, Connect, Binary, Sync;  // True/False
  char WaveName[kWaveCount][kPathValueBytes];
};

struct ExecuteEntry {
  int32_t kind;
  char name[kPathValueBytes];
};

struct MailSettings {
  int Used, Startup;  // True/False
  char Address[kMailTextBytes], UserName[kMailTextBytes];
  char Password[kMailTextBytes];  // plain in memory, scrambled when stored
};

// A remembered window rectangle; kUnsetRect in all four: none.
struct WindowRect {
  LONG x, y, width, height;
  int changed;  // set by the window that stores its position here
};

struct WindowPositionSettings {
  WindowRect RectPort[kSessionCount], RectDial[kSessionCount], RectLineEdit[kSessionCount],
      RectBinary[kSessionCount], RectBacklog[kSessionCount], RectMacroDebug[kSessionCount];
  WindowRect RectBacklogShadow[kSessionCount][kBacklogShadowCount];
  WindowRect RectNetSelect;
};

struct SmartIconEntry {
  int32_t command;
  char on[kSmartIconImageBytes];
  char off[kSmartIconImageBytes];
  char title[kSmartIconTitleBytes];
};

struct SmartIconSettings {
  int Max;  // user records (2 and up), at most kSmartIconUserMax
  SmartIconEntry Entries[kSmartIconRecords];
};

struct SettingsTree {
  TaskSettings Task;
  StartupSettings Startup;
  NetSelectSettings NetSelect;
  DirectorySettings Directory;
  ModemSettings Modems;
  DialSettings Dial;
  FileNameSettings FileName;
  BufferSettings Buffers;
  ViewSettings View;
  BacklogSettings Backlog;
  LineEditSettings LineEdit;
  FontSettings Fonts;
  ColorSettings Color;
  ExtensionEntry Extension[kExtensionCount];
  SoundSettings Sound;
  MailSettings Mail;
  WindowPositionSettings WindowPosition;
  SmartIconSettings SmartIcon;
  // Global blocks (allocGlobalBlocks): kExecuteCount entries; nine port
  // records followed by their nine saved string boxes.
  ExecuteEntry* Execute;
  PortSettings* Port;
  StringBoxSet* SavedStringBox;
};
extern SettingsTree Settings;

struct NetworkSlot {
  int32_t busy;
  int32_t noWindow;
};

// Colours of screen cells by colour number: 0 ViewBack, 1 ViewText, 2-9
// black, blue, red, magenta, green, cyan, yellow, white, 10 BackLogBack,
// 11 BackLogText, 12 BackLogBar, 13 BackLogCR, 14 BackLogTAB.
inline constexpr int kColourTableSize = 15;
extern COLORREF ColourTable[kColourTableSize];
// Copies the colour settings into entries 0, 1 and 10-14.
void copyColoursToTable();

// Derived at load time.
extern BYTE receiveTranslation[256];
extern NetworkSlot networkSlots[kSessionCount];  // first: session serialPortCount + 1
extern int portSettingsChanged[kSessionCount];
// Sessions 1 to serialPortCount are serial ports, the rest network slots;
// the core's count once it is bound.
extern int serialPortCount;

// The nine session records (a global block): record session - 1 is the
// directory entry of the session's current or last connection.
struct NetEntry;
extern NetEntry* sessionRecords;

// The global blocks Settings.Execute, sessionRecords and Settings.Port
// (with the saved string boxes), allocated in that order: 1 when all three
// exist.  freeGlobalBlocks releases them in the opposite order.
int allocGlobalBlocks();
void freeGlobalBlocks();

// Every member to its default (Startup.Japanese keeps its value).
void setDefaultSettings();
// Defaults, then the registry over them, then the derived values.
void loadSettings();
// Writes what the exit covers; nothing without a resource library.  1 when
// everything was stored; 0 after an error box when the store could not be
// written.
int saveSettings();
// Partial saves of the dialogs; 1 when stored, else 0 after an error box.
int saveDirectories();
int saveExecuteList();
int saveModemStrings();
int saveSmartIcons(int count, const SmartIconEntry* entries);

// Registry helpers of the settings code.
inline constexpr const char* kSettingsRoot = "Software\\Olvento\\Terminal";
// Opens (all access) a key of the settings tree ("" for the root); 0 when
// missing.
HKEY openSettingsKey(LPCSTR subKey);
// Creates or opens Olvento and Terminal with their class strings and then
// the subkey ("" for Terminal itself), each with class 17670; 0 on failure.
HKEY createSettingsKey(LPCSTR subKey);
// Closes a key opened for writing: 1 when the store took the writes.
int closeWrittenKey(HKEY key);
