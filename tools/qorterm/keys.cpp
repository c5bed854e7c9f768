/*
 * Turns a key name into a key code, modifier bits and the text the key types. Modifier prefixes
 * are stripped first; what remains is tried as a named key, then as F1 to F15, then as one
 * printable ASCII character. A name that fits none of these gives nullopt.
 */
#include "keys.h"

#include <QtCore/qnamespace.h>

#include <cctype>
#include <iterator>

namespace {

struct NamedKey {
  std::string_view name;
  int key;
  const char* text;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", Qt::Key_Return, "\r"},    {"Space", Qt::Key_Space, " "},
    {"Esc", Qt::Key_Escape, "\x1b"},    {"BackSpace", Qt::Key_Backspace, "\b"},
    {"Tab", Qt::Key_Tab, "\t"},         {"Delete", Qt::Key_Delete, ""},
    {"Insert", Qt::Key_Insert, ""},     {"Pause", Qt::Key_Pause, ""},
    {"Home", Qt::Key_Home, ""},         {"End", Qt::Key_End, ""},
    {"Down", Qt::Key_Down, ""},         {"Up", Qt::Key_Up, ""},
    {"Left", Qt::Key_Left, ""},         {"Right", Qt::Key_Right, ""},
    {"PageDown", Qt::Key_PageDown, ""}, {"PageUp", Qt::Key_PageUp, ""},
};

struct NamedModifier {
  std::string_view name;
  unsigned bit;
};

constexpr NamedModifier kModifiers[] = {
    {"Ctrl+", Qt::ControlModifier}, {"Shift+", Qt::ShiftModifier}, {"Alt+", Qt::AltModifier}};

}  // namespace

std::optional<KeyStroke> parseKeyName(std::string_view name) {
  KeyStroke stroke;
  // Rescanning after each match accepts prefixes in any order, such as "Alt+Ctrl+X". A bare
  // "Ctrl+" is not stripped, because something must follow the prefix.
  for (bool again = true; again;) {
    again = false;
    for (const NamedModifier& m : kModifiers) {
      if (name.size() > m.name.size() && name.substr(0, m.name.size()) == m.name) {
        stroke.modifiers |= m.bit;
        name.remove_prefix(m.name.size());
        again = true;
      }
    }
  }
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == name) {
      stroke.key = k.key;
      if (stroke.modifiers == 0) stroke.text = k.text;
      return stroke;
    }
  }
  // A lone "F" is too short for this branch and is handled below as a letter.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && std::isdigit(name[1])) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 15) return std::nullopt;
    stroke.key = Qt::Key_F1 + n - 1;
    return stroke;
  }
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
    const char c = name[0];
    // Qt's letter codes are the capitals, so "a" gives the key 'A' but keeps "a" as its text.
    stroke.key = std::isalpha(static_cast<unsigned char>(c)) ? std::toupper(c) : c;
    if (stroke.modifiers == 0 || stroke.modifiers == Qt::ShiftModifier) {
      stroke.text = std::string(1, c);
    } else if (stroke.modifiers == Qt::ControlModifier &&
               std::isalpha(static_cast<unsigned char>(c))) {
      // Maps a letter to its control character: for Ctrl+C, 'C' (0x43) minus '@' (0x40) is 0x03.
      stroke.text = std::string(1, static_cast<char>(std::toupper(c) - '@'));
    }
    return stroke;
  }
  return std::nullopt;
}
