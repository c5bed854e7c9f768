/*
 * Keeps the table that gives each key a command, a prefixed command and up to two characters, and
 * moves it to and from a text file. Loading fills in the defaults first and then lays the file's
 * entries over them, so a missing or short file still gives a complete table. An entry takes three
 * lines, and its position in the file is its key number. Saving formats the whole table in the
 * same layout, so that a saved file reads back to the same values.
 */
#include "shell/key_assignments.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "shell/error_box.h"
#include "shell/home.h"
#include "shell/paths.h"
#include "shell/resource.h"
#include "shell/text_file.h"
#include "win/folders.h"

KeyAssignment keyAssignments[kKeyCount];

namespace {

constexpr int kLineBytes = 128;

// A run of keys, both ends included, that share one command. Without a given character the entry
// sets KEY_NO_CHARACTER.
struct CommandDefault {
  int first, last;  // key numbers
  uint16_t command;
  uint16_t characters = KEY_NO_CHARACTER;
};

// Key numbers are indexes into the table and must stay below kKeyCount, since
// setDefaultKeyAssignments does not check them.
constexpr CommandDefault kCommandDefaults[] = {
    {0, 0, CMD_HELP},
    {1, 1, CMD_RUN_PROGRAM},
    {2, 2, CMD_SEND_TEXT_FILE_DIALOG},
    {3, 3, CMD_EDIT_AND_SEND},
    {4, 4, CMD_NET_SELECT},
    {5, 5, CMD_RUN_MACRO_DIALOG},
    {6, 6, CMD_DOWNLOAD},
    {7, 7, CMD_BACKLOG_KEYBOARD},
    {8, 8, CMD_LINE_EDITOR},
    {9, 9, CMD_CLOSE},
    {11, 11, CMD_SEND_RECENT_FILE_NAME},
    {17, 17, CMD_ESCAPE, 27},
    {20, 20, CMD_BACKLOG_SEARCH_BACK},
    {21, 21, CMD_BACKLOG_SEARCH_FORWARD},
    {22, 22, CMD_SEND_RECENT_FILE_NAME},
    {23, 23, CMD_BACKLOG_TOP},
    {24, 24, CMD_BACKLOG_BOTTOM},
    {25, 25, CMD_BACKLOG_LINE_DOWN},
    {26, 26, CMD_BACKLOG_LINE_UP},
    {27, 27, CMD_BACKLOG_SHRINK},
    {28, 28, CMD_BACKLOG_GROW},
    {29, 29, CMD_BACKLOG_PAGE_DOWN},
    {30, 30, CMD_BACKLOG_PAGE_UP},
    {32, 32, CMD_COMMAND_SHELL},
    {34, 34, CMD_RUN_EDITOR},
    {37, 37, CMD_UPLOAD},
    {38, 38, CMD_LOG_STOP},
    {39, 39, CMD_LOG_START_DIALOG},
    {40, 40, CMD_HANG_UP},
    {42, 42, CMD_RECENT_FILE_NAME_MENU},
    {46, 46, CMD_EDIT_LOG},
    {53, 53, CMD_RECENT_FILE_NAME_MENU},
    {54, 54, CMD_BACKLOG_BOTTOM},
    {56, 56, CMD_BACKLOG_LINE_DOWN_REPEAT},
    {57, 57, CMD_BACKLOG_LINE_UP_REPEAT},
    {60, 61, CMD_BACKLOG_WINDOW},
    {108, 108, CMD_BACKLOG_LINE_DOWN},
    {109, 109, CMD_BACKLOG_LINE_UP},
    {110, 110, CMD_BACKLOG_SHRINK},
    {111, 111, CMD_BACKLOG_GROW},
    {112, 112, CMD_BACKLOG_PAGE_DOWN},
    {113, 113, CMD_BACKLOG_PAGE_UP},
    {156, 156, CMD_SEND_BREAK},
    {158, 158, CMD_OPEN_MENU_D},
    {159, 159, CMD_OPEN_MENU_E},
    {162, 162, CMD_OPEN_MENU_H},
    {166, 166, CMD_OPEN_MENU_L},
    {167, 167, CMD_OPEN_MENU_M},
    {169, 169, CMD_OPEN_MENU_O},
    {170, 170, CMD_OPEN_MENU_P},
    {175, 175, CMD_OPEN_MENU_U},
};
constexpr uint16_t kStringBoxFirst = CMD_STRING_BOX_FIRST;  // keys 114-128: string-box buttons 1-15

struct TypingDefault {
  int key;
  uint16_t character;
};
// These keys send a character and have no command of their own.
constexpr TypingDefault kTypingDefaults[] = {{15, 13}, {16, 32}, {47, 32},
                                             {18, 8},  {19, 9},  {48, 27}};

// The C conversion: leading blanks, sign, digits up to the first other
// character; 0 when there are none.  Saturates instead of overflowing.
unsigned long number(const char* text) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  return end == text ? 0 : value;
}

// Only the low 16 bits are kept: 65537 becomes 1, and -1 becomes 65535.
uint16_t field(const char* text) { return static_cast<uint16_t>(number(text)); }

// Packs two numbers into one value, the first in the low byte: "27,13" gives 27 + 13 * 256 = 3355.
// A line with one number keeps all its 16 bits, so older single values are not cut to a byte.
uint16_t charactersOf(const char* line) {
  uint16_t value = field(line);
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  // Steps over the same blanks, sign and digits that field has just converted, to find where a
  // second number could begin.
  if (*p == '+' || *p == '-') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p != '\0') {
    while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
    // A separator with no digits after it, as in "27,", leaves the first number unchanged.
    if (*p != '\0') value = static_cast<uint16_t>((value & 0xFF) | (field(p) & 0xFF) << 8);
  }
  return value;
}

}  // namespace

// Every entry is reset first, so nothing of the table's former contents survives. The command
// defaults write the characters too and would therefore override a typing default for the same
// key.
void setDefaultKeyAssignments(KeyAssignment* table) {
  for (int k = 0; k < kKeyCount; ++k)
    table[k] = {KEY_COMMAND_TYPE, KEY_COMMAND_TYPE, KEY_NO_CHARACTER};
  for (const TypingDefault& t : kTypingDefaults) table[t.key].characters = t.character;
  // Keys 72 to 97 send the control characters 1 to 26.
  for (int k = 72; k <= 97; ++k) table[k].characters = static_cast<uint16_t>(k - 71);
  for (const CommandDefault& c : kCommandDefaults) {
    for (int k = c.first; k <= c.last; ++k) {
      table[k].command = c.command;
      table[k].characters = c.characters;
    }
  }
  // Key 114 gets the first string-box command and key 128 the one 14 above it, so those command
  // numbers must be consecutive.
  for (int k = 114; k <= 128; ++k)
    table[k].command = static_cast<uint16_t>(kStringBoxFirst + k - 114);
}

namespace {

// The entries over the defaults, from a file opened for reading.
void readEntries(TextFile& file, KeyAssignment* table) {
  // If the file ends early, the fields read so far stay and the rest keep their defaults: four
  // lines set all of key 0 and only the command of key 1.
  char line[kLineBytes];
  for (int k = 0; k < kKeyCount; ++k) {
    if (file.readLine(line, sizeof line, 0) == 0) break;
    table[k].command = field(line);
    if (file.readLine(line, sizeof line, 0) == 0) break;
    table[k].prefixedCommand = field(line);
    if (file.readLine(line, sizeof line, 0) == 0) break;
    table[k].characters = charactersOf(line);
  }
  file.close();
}

}  // namespace

// The table must have room for kKeyCount entries. A file that cannot be opened is not reported;
// the defaults simply remain.
void loadKeyAssignmentsFrom(LPCSTR path, KeyAssignment* table) {
  setDefaultKeyAssignments(table);
  QorRemoveLeftoverTemporaries(path);
  TextFile file;
  if (file.openRead(path)) readEntries(file, table);
}

// Does the same for a file image already in memory.
void readKeyAssignments(const void* data, size_t size, KeyAssignment* table) {
  setDefaultKeyAssignments(table);
  TextFile file;
  if (file.openBytes(data, size)) readEntries(file, table);
}

void loadKeyAssignments() {
  char path[kPathBytes];
  makeHomePath(path, "QOR.KEY");
  loadKeyAssignmentsFrom(path, keyAssignments);
}

// The longest entry, 65535, 65535 and 255,255 with their line ends, takes 23 characters, so both
// the 24 reserved per key and the line buffer are enough.
std::string formatKeyAssignments(const KeyAssignment* table) {
  std::string text;
  text.reserve(static_cast<size_t>(kKeyCount) * 24);
  for (int k = 0; k < kKeyCount; ++k) {
    char line[64];
    // The low byte is written first, matching charactersOf: 3355 becomes 27,13 and reads back as
    // 3355.
    wsprintf(line, "%u\r\n%u\r\n%u,%u\r\n", static_cast<unsigned>(table[k].command),
             static_cast<unsigned>(table[k].prefixedCommand), table[k].characters & 0xFFu,
             table[k].characters >> 8u);
    text += line;
  }
  return text;
}

// The whole table goes into the file in one replacement: a save cut short
// (a kill, a full disk) leaves the keys saved before.
int saveKeyAssignmentsTo(LPCSTR path, const KeyAssignment* table) {
  const std::string text = formatKeyAssignments(table);
  return QorReplaceFile(path, text.data(), static_cast<DWORD>(text.size())) ? 1 : 0;
}

// The folder is created before the file is written, because a first save may find none. Its result
// is not checked here; failure of the save itself is what brings up the error box.
int saveKeyAssignments() {
  char path[kPathBytes];
  makeHomePath(path, "QOR.KEY");
  ensureHomeDirectory();
  if (saveKeyAssignmentsTo(path, keyAssignments)) return 1;
  showErrorBoxWithText(IDS_CANNOT_WRITE_FILE, path);
  return 0;
}
