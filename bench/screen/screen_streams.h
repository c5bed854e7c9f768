// What the screen benchmarks share: the three streams (plain text,
// Japanese text in Shift-JIS, an SGR-heavy VT100 host), the block size in
// which a line delivers them, a wall clock, and libvterm fed the same
// stream for comparison.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace screenbench {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 24;
// Both terminals take the stream in blocks of this size, as reads from a
// line deliver it (libvterm also fails on one call with many megabytes).
inline constexpr size_t kBlock = 4096;

// Wall-clock seconds.
double now();

std::string plainStream(size_t bytes);
std::string japaneseStream(size_t bytes);
std::string sgrStream(size_t bytes);

// Makes each stream that `only` names ("plain", "japanese", "sgr"; all
// when empty) and hands it to report with its name, the same text for
// libvterm, and whether that text is UTF-8.
using StreamReport = std::function<void(const char* name, const std::string& input,
                                        const std::string& vtermInput, bool utf8)>;
void forEachStream(size_t bytes, const std::string& only, const StreamReport& report);

// Whether libvterm is built in (libvterm-dev).
bool haveVterm();
// Seconds libvterm's state and screen layers take for the input in
// blocks; utf8 reads it as UTF-8.  Negative without libvterm.
double runVterm(const std::string& input, bool utf8);

}  // namespace screenbench
