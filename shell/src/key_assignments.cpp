#include "shell/key_assignments.h"

#include <climits>
#include <cstdlib>

#include "shell/error_box.h"
#include "shell/home.h"
#include "shell/paths.h"
#include "shell/resource.h"
#include "shell/text_file.h"

KeyAssignment keyAssignments[kKeyCount];

namespace {

constexpr int kLineBytes = 128;

struct CommandDefault {
  int first, last;  // key numbers
  uint16_t command;
  uint16_t characters = KEY_NO_CHARACTER;
};

constexpr CommandDefault kCommandDefaults[] = {
    {0, 0, 1317},   {1, 1, 2349},   {2, 2, 1300},   {3, 3, 2347},   {4, 4, 2320},
    {5, 5, 1314},   {6, 6, 1318},   {7, 7, 1354},   {8, 8, 1303},   {9, 9, 1304},
    {11, 11, 1305}, {17, 17, 1329, 27}, {20, 20, 1342}, {21, 21, 1343}, {22, 22, 1305},
    {23, 23, 1339}, {24, 24, 1340}, {25, 25, 1331}, {26, 26, 1330}, {27, 27, 1337},
    {28, 28, 1338}, {29, 29, 1334}, {30, 30, 1335}, {32, 32, 2348}, {34, 34, 2346},
    {37, 37, 1319}, {38, 38, 1284}, {39, 39, 1311}, {40, 40, 2567}, {42, 42, 1307},
    {46, 46, 2345}, {53, 53, 1307}, {54, 54, 1340}, {56, 56, 1333}, {57, 57, 1332},
    {60, 61, 1336}, {108, 108, 1331}, {109, 109, 1330}, {110, 110, 1337}, {111, 111, 1338},
    {112, 112, 1334}, {113, 113, 1335}, {156, 156, 2569}, {158, 158, 2340}, {159, 159, 2339},
    {162, 162, 2344}, {166, 166, 2342}, {167, 167, 2368}, {169, 169, 2343}, {170, 170, 2338},
    {175, 175, 2341},
};
constexpr uint16_t kStringBoxFirst = 3840;  // keys 114-128: string-box buttons 1-15

struct TypingDefault {
  int key;
  uint16_t character;
};
constexpr TypingDefault kTypingDefaults[] = {{15, 13}, {16, 32}, {47, 32}, {18, 8}, {19, 9}, {48, 27}};

// The C conversion: leading blanks, sign, digits up to the first other
// character; 0 when there are none.  Saturates instead of overflowing.
unsigned long number(const char* text) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  return end == text ? 0 : value;
}

uint16_t field(const char* text) { return static_cast<uint16_t>(number(text)); }

uint16_t charactersOf(const char* line) {
  uint16_t value = field(line);
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+' || *p == '-') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p != '\0') {
    while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
    if (*p != '\0') value = static_cast<uint16_t>((value & 0xFF) | (field(p) & 0xFF) << 8);
  }
  return value;
}

}  // namespace

void setDefaultKeyAssignments(KeyAssignment* table) {
  for (int k = 0; k < kKeyCount; ++k) table[k] = {KEY_COMMAND_TYPE, KEY_COMMAND_TYPE, KEY_NO_CHARACTER};
  for (const TypingDefault& t : kTypingDefaults) table[t.key].characters = t.character;
  for (int k = 72; k <= 97; ++k) table[k].characters = static_cast<uint16_t>(k - 71);
  for (const CommandDefault& c : kCommandDefaults) {
    for (int k = c.first; k <= c.last; ++k) {
      table[k].command = c.command;
      table[k].characters = c.characters;
    }
  }
  for (int k = 114; k <= 128; ++k) table[k].command = static_cast<uint16_t>(kStringBoxFirst + k - 114);
}

void loadKeyAssignmentsFrom(LPCSTR path, KeyAssignment* table) {
  setDefaultKeyAssignments(table);
  TextFile file;
  if (!file.openRead(path)) return;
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

void loadKeyAssignments() {
  char path[kPathBytes];
  makeHomePath(path, "QOR.KEY");
  loadKeyAssignmentsFrom(path, keyAssignments);
}

int saveKeyAssignmentsTo(LPCSTR path, const KeyAssignment* table) {
  TextFile file;
  if (!file.openWrite(path)) return 0;
  for (int k = 0; k < kKeyCount; ++k) {
    char text[64];
    wsprintf(text, "%u\r\n%u\r\n%u,%u\r\n", static_cast<unsigned>(table[k].command),
             static_cast<unsigned>(table[k].prefixedCommand), table[k].characters & 0xFFu,
             table[k].characters >> 8u);
    file.write(text);
  }
  return file.close();
}

int saveKeyAssignments() {
  char path[kPathBytes];
  makeHomePath(path, "QOR.KEY");
  ensureHomeDirectory();
  if (saveKeyAssignmentsTo(path, keyAssignments)) return 1;
  showErrorBoxWithText(IDS_CANNOT_WRITE_FILE, path);
  return 0;
}
