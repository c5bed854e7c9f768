// Fuzz target of the backlog file's reader: the first two bytes choose the
// line width and the tab width, the rest is a backlog file, split into the
// ring's lines as the loader does (in pieces of varying size), saved again
// and searched for a few of its own bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/backlog_file.h"
#include "terminal/backlog_ring.h"
#include "terminal/backlog_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = 2 + data[0] % 120;
  const int tab = data[1] % 17;  // 0 is taken as 1
  const char* file = reinterpret_cast<const char*>(data + 2);
  const size_t fileSize = size - 2;

  BacklogRing ring;
  if (!ring.allocate({width, 1, tab})) return 0;
  size_t pieceBytes = 0;
  const size_t longest = width > 2 ? static_cast<size_t>(width) - 1 : 2;
  BacklogLineSplitter splitter(width, [&](std::string_view piece) {
    if (piece.size() > longest) std::abort();
    pieceBytes += piece.size();
    ring.put(piece);
    ring.putChar('\r');
    ring.putChar('\n');
  });
  // Reads of varying size, as a file arrives.
  for (size_t at = 0, step = 1; at < fileSize; at += step, step = step * 3 % 61 + 1) {
    splitter.feed(file + at, std::min(step, fileSize - at));
  }
  splitter.finish();
  size_t kept = 0;
  for (size_t i = 0; i < fileSize; ++i) {
    const char c = file[i];
    if (c != '\r' && c != '\n' && c != 0x1A) ++kept;
  }
  if (pieceBytes != kept) std::abort();
  for (int i = 0; i < ring.lineCount(); ++i) {
    if (ring.line(i).size() > static_cast<size_t>(width)) std::abort();
  }
  // The same bytes one at a time give the same lines.
  BacklogRing single;
  if (!single.allocate({width, 1, tab})) return 0;
  BacklogLineSplitter bytewise(width, [&](std::string_view piece) {
    for (char c : piece) single.putChar(static_cast<uint8_t>(c));
    single.putChar('\r');
    single.putChar('\n');
  });
  for (size_t i = 0; i < fileSize; ++i) bytewise.feed(file + i, 1);
  bytewise.finish();
  if (single.lineCount() != ring.lineCount()) std::abort();
  for (int i = 0; i < ring.lineCount(); ++i) {
    if (single.line(i) != ring.line(i)) std::abort();
  }
  const std::string saved = backlogFileText(ring, 400);
  // Each saved line ends with CR LF.
  if (saved.size() < static_cast<size_t>(std::min(ring.lineCount(), 400)) * 2) std::abort();
  const std::string_view text(file, std::min<size_t>(fileSize, 3));
  const int found = searchBacklogRing(ring, text, -1, true);
  // Against the plain rule: at each character start, each byte equal to
  // the text's or to a single-byte lower-case letter's upper-case form.
  const auto plainMatch = [&](std::string_view line) {
    if (text.empty()) return false;
    std::string upper(text);
    for (size_t i = 0, afterLead = 0; i < text.size(); ++i) {
      const auto c = static_cast<uint8_t>(text[i]);
      const bool trail = afterLead && backlogTrailByte(c);
      afterLead = !trail && QorIsLeadByte(c);
      if (!trail && c >= 'a' && c <= 'z') upper[i] = static_cast<char>(c - 32);
    }
    for (size_t at = 0; at < line.size();) {
      bool match = at + text.size() <= line.size();
      for (size_t i = 0; match && i < text.size(); ++i) {
        match = line[at + i] == text[i] || line[at + i] == upper[i];
      }
      if (match) return true;
      at += QorIsLeadByte(static_cast<uint8_t>(line[at])) && at + 1 < line.size() ? 2 : 1;
    }
    return false;
  };
  int expected = -1;
  for (int i = 0; i < ring.lineCount() && expected < 0; ++i) {
    if (plainMatch(ring.line(i))) expected = i;
  }
  if (found != expected) std::abort();
  return 0;
}
