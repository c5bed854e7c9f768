// The backlog's search.
#include "terminal/backlog_search.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "terminal/backlog_ring.h"

namespace {

// The text with, per byte, the other form a line byte may take.
struct Pattern {
  std::string_view text;
  std::string alternative;
  std::array<size_t, 256> shift{};

  explicit Pattern(std::string_view t) : text(t), alternative(t) {
    bool afterLead = false;
    for (size_t i = 0; i < t.size(); ++i) {
      const auto c = static_cast<std::uint8_t>(t[i]);
      const bool trail = afterLead && backlogTrailByte(c);
      afterLead = !trail && QorIsLeadByte(c);
      if (!trail && c >= 'a' && c <= 'z') alternative[i] = static_cast<char>(c - 'a' + 'A');
    }
    shift.fill(t.size());
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      shift[static_cast<std::uint8_t>(t[i])] = t.size() - 1 - i;
      shift[static_cast<std::uint8_t>(alternative[i])] = t.size() - 1 - i;
    }
  }

  bool matchesAt(const char* line, size_t size, size_t at) const {
    if (size - at < text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = line[at + i];
      if (c != text[i] && c != alternative[i]) return false;
    }
    return true;
  }

  // Horspool's skips over the text and its folded forms; a window that
  // matches counts only when it starts at a character of the line.
  bool inLine(std::string_view line) const {
    const size_t m = text.size();
    if (m == 0 || line.size() < m) return false;
    const char* data = line.data();
    size_t boundary = 0;  // character starts walked only as far as a match needs
    for (size_t at = 0; at + m <= line.size();) {
      const auto lastByte = static_cast<std::uint8_t>(data[at + m - 1]);
      if (matchesAt(data, line.size(), at)) {
        while (boundary < at) {
          const bool pair = QorIsLeadByte(static_cast<std::uint8_t>(data[boundary])) &&
                            boundary + 1 < line.size();
          boundary += pair ? 2 : 1;
        }
        if (boundary == at) return true;
        ++at;
        continue;
      }
      at += shift[lastByte];
    }
    return false;
  }
};

}  // namespace

bool backlogLineMatches(std::string_view line, std::string_view text) {
  return Pattern(text).inLine(line);
}

int searchBacklogRing(const BacklogRing& ring, std::string_view text, int top, bool forward,
                      const std::function<bool()>& keepGoing) {
  if (text.empty()) return -1;
  const Pattern pattern(text);
  const int count = ring.lineCount();
  const int step = forward ? 1 : -1;
  int line = top + step;
  if (forward && line < 0) line = 0;
  if (!forward && line >= count) line = count - 1;
  // The lock is taken per batch of lines, keepGoing asked between batches.
  constexpr int kBatch = 256;
  while (line >= 0 && line < count) {
    {
      std::lock_guard<std::mutex> hold(ring.commitLock());
      for (int n = 0; n < kBatch && line >= 0 && line < count; ++n, line += step) {
        if (pattern.inLine(ring.line(line))) return line;
      }
    }
    if (keepGoing && !keepGoing()) return -1;
  }
  return -1;
}
