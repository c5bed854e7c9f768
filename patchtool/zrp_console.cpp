/*
 * Converts console texts from CP932 to UTF-8 on their way to the standard streams, and builds
 * formatted texts and displayable names for the callers.
 */
#include "zrp_console.h"

#include <cstdarg>
#include <cstdio>

#include "win.h"

namespace {

void writeConverted(std::FILE* stream, std::string_view text) {
  const std::string utf8 = Cp932ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

}  // namespace

void ZrpStdConsole::err(std::string_view text) { writeConverted(stderr, text); }
void ZrpStdConsole::out(std::string_view text) { writeConverted(stdout, text); }

std::string ZrpFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? size_t(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string ZrpShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    // Without the cast a signed char would make CP932 bytes from 0x80 up negative and turn them
    // into '?'.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return shown;
}
