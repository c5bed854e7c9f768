// The key-assignment table: what each of the 181 keys KEY_FIRST + k does
// (a command, a prefix for the next key, or one or two characters), with
// its built-in defaults and its file QOR.KEY in the home directory.
//
// QOR.KEY: for each entry in order three CR LF lines: the command, the
// prefixed command, and "first,second" character bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "resource_ids.h"  // KEY_FIRST, CMD_NONE, CMD_PREFIX_KEY
#include "win.h"

inline constexpr int kKeyCount = 181;
inline constexpr uint16_t KEY_COMMAND_TYPE = CMD_NONE;          // type the characters
inline constexpr uint16_t KEY_COMMAND_PREFIX = CMD_PREFIX_KEY;  // the next key's prefixed command
inline constexpr uint16_t KEY_NO_CHARACTER = 255;               // low byte: nothing to type

struct KeyAssignment {
  uint16_t command;
  uint16_t prefixedCommand;
  uint16_t characters;  // low byte: first character (255 none); high byte: second (0 none)
};

extern KeyAssignment keyAssignments[kKeyCount];

// The built-in table.
void setDefaultKeyAssignments(KeyAssignment* table);
// Defaults, then QOR.KEY over them (a missing or short file leaves the
// rest at their defaults).
void loadKeyAssignments();
// The same from a given path.
void loadKeyAssignmentsFrom(LPCSTR path, KeyAssignment* table);
// The same from the file's size bytes at data.
void readKeyAssignments(const void* data, size_t size, KeyAssignment* table);
// The whole table as the file holds it.
std::string formatKeyAssignments(const KeyAssignment* table);
// Writes the whole table to QOR.KEY; 1 when written, else 0 after an
// error box naming the file.
int saveKeyAssignments();
// The same to a given path, without a box.
int saveKeyAssignmentsTo(LPCSTR path, const KeyAssignment* table);
