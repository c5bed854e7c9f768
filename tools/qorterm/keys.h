// Key names as qorterm takes them ("F3", "Ctrl+C", "Shift+Up", "Alt+X",
// "a") and the toolkit's key events they stand for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct KeyStroke {
  int key = 0;             // the toolkit's key code
  unsigned modifiers = 0;  // the toolkit's modifier bits
  std::string text;        // what the key types when no accelerator takes it
};

std::optional<KeyStroke> parseKeyName(std::string_view name);
