// XLoadString: the one export of a resource library.
#include <algorithm>
#include <cstring>

#include "string_table.h"

namespace {

// Bytes of text that fit in limit bytes without splitting a double-byte
// character.
size_t wholeCharacters(const char* text, size_t limit) {
  size_t i = 0;
  while (text[i] != '\0') {
    size_t step = QorIsLeadByte(static_cast<unsigned char>(text[i])) && text[i + 1] != '\0' ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

}  // namespace

// Copies the string of id into buffer: at most size bytes including the
// terminator, never half of a double-byte character.  An unknown id leaves
// an empty text.  Returns the number of bytes copied (terminator excluded).
QOR_EXPORT int XLoadString(UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  size_t count = 0;
  const StringResource* table = qor::resources::stringTable(&count);
  const StringResource* end = table + count;
  const StringResource* found = std::lower_bound(
      table, end, id, [](const StringResource& s, UINT wanted) { return s.id < wanted; });
  if (found == end || found->id != id) {
    buffer[0] = '\0';
    return 0;
  }
  size_t copied = wholeCharacters(found->text, static_cast<size_t>(size) - 1);
  std::memcpy(buffer, found->text, copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}
