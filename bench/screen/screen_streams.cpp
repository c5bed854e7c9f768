/*
 * Generates the benchmarks' three text streams in memory and times libvterm on them. forEachStream
 * builds each wanted stream in Shift-JIS or ASCII, makes the UTF-8 copy libvterm needs, and hands
 * both to the caller's report function, which does the measuring. The generators use fixed seeds,
 * so repeated runs of one build get the same bytes. Without QOR_HAVE_VTERM, stubs stand in for the
 * libvterm calls, so callers ask haveVterm before using a time from runVterm.
 */
#include "screen_streams.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

#include "win.h"

#ifdef QOR_HAVE_VTERM
#include <vterm.h>
#endif

namespace screenbench {

// (<chrono> does not build with a CP932 execution charset.)
double now() {
  timespec ts{};
  timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string plainStream(size_t bytes) {
  static const char* const kWords[] = {"the",   "quick",      "brown",      "fox",
                                       "jumps", "over",       "lazy",       "dog",
                                       "total", "drwxr-xr-x", "2024-05-01", "12:00"};
  std::mt19937 random(1);
  std::string out;
  // The last line may overshoot bytes: a line holds at most 78 + 11 characters plus the line end,
  // 91 in all, so the spare 128 avoids a reallocation.
  out.reserve(bytes + 128);
  while (out.size() < bytes) {
    size_t line = 0;
    const size_t width = 20 + random() % 60;
    while (line < width) {
      const char* word = kWords[random() % 12];
      out += word;
      out += ' ';
      line += std::char_traits<char>::length(word) + 1;
    }
    out += "\r\n";
  }
  return out;
}

// Widths are counted in bytes, which here equals screen columns: a double-byte character fills two
// cells and a half-width kana one. Words are appended whole, so a line end never splits a
// character.
std::string japaneseStream(size_t bytes) {
  // Shift-JIS words: kanji, hiragana, katakana, half-width kana, ASCII.
  static const char* const kWords[] = {"\x93\xfa\x96\x7b\x8c\xea",
                                       "\x82\xcc",
                                       "\x83\x65\x83\x4c\x83\x58\x83\x67",
                                       "\x8a\xbf\x8e\x9a",
                                       "\xb6\xc5",
                                       "\x92\xca\x90\x4d",
                                       "\x83\x74\x83\x40\x83\x43\x83\x8b",
                                       "OK",
                                       "\x81\x42",
                                       "\x82\xa0\x82\xa2\x82\xa4"};
  std::mt19937 random(2);
  std::string out;
  out.reserve(bytes + 128);
  while (out.size() < bytes) {
    size_t line = 0;
    const size_t width = 20 + random() % 56;
    while (line < width) {
      const char* word = kWords[random() % 10];
      out += word;
      line += std::char_traits<char>::length(word);
    }
    out += "\r\n";
  }
  return out;
}

std::string sgrStream(size_t bytes) {
  static const char* const kText[] = {"total 48", "drwxr-xr-x  2 user staff", "Load average: 0.42",
                                      "PID USER  PR  NI", "\x93\xfa\x96\x7b\x8c\xea"};
  std::mt19937 random(3);
  auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::string out;
  out.reserve(bytes + 256);
  char sequence[64];
  while (out.size() < bytes) {
    // Four cases in ten are a cursor move, an erase to the line end, inverse text and a scroll;
    // the other six are coloured text.
    switch (pick(10)) {
      case 0:
        std::snprintf(sequence, sizeof sequence, "\x1b[%u;%uH", 1 + pick(24), 1 + pick(60));
        out += sequence;
        break;
      case 1:
        out += "\x1b[K";
        break;
      case 2:
        out += "\x1b[7m";
        out += kText[pick(5)];
        out += "\x1b[m";
        break;
      case 3:
        // Limits scrolling to rows 1 to 20, goes to row 20 so that the line feed scrolls that
        // region by one line, then restores the full region.
        out += "\x1b[1;20r\x1b[20;1H\r\n\x1b[r";
        break;
      default:
        // Foreground 30 to 37 and background 40 to 47; picks of 1 and 4 give 31;44. The colours
        // stay set until the reset after an inverse text.
        std::snprintf(sequence, sizeof sequence, "\x1b[%u;%um", 30 + pick(8), 40 + pick(8));
        out += sequence;
        out += kText[pick(5)];
        out += pick(3) == 0 ? "\r\n" : " ";
        break;
    }
  }
  return out;
}

#ifdef QOR_HAVE_VTERM
double runVterm(const std::string& input, bool utf8) {
  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, utf8 ? 1 : 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  // The screen layer must be reset before it takes input. Setup stays ahead of the clock, so only
  // parsing and screen updates are timed.
  vterm_screen_reset(screen, 1);
  const double start = now();
  for (size_t at = 0; at < input.size(); at += kBlock) {
    vterm_input_write(vt, input.data() + at, std::min(kBlock, input.size() - at));
  }
  const double elapsed = now() - start;
  // Frees the screen layer as well, which belongs to vt.
  vterm_free(vt);
  return elapsed;
}
bool haveVterm() { return true; }
#else
double runVterm(const std::string&, bool) { return -1; }
bool haveVterm() { return false; }
#endif

// An empty name selects all three streams, and an unknown one runs none. Each stream lives in its
// own block, so its memory is released before the next is built.
void forEachStream(size_t bytes, const std::string& only, const StreamReport& report) {
  if (only.empty() || only == "plain") {
    const std::string plain = plainStream(bytes);
    report("plain", plain, plain, false);
  }
  if (only.empty() || only == "japanese") {
    const std::string japanese = japaneseStream(bytes);
    report("japanese", japanese, Cp932ToUtf8(japanese), true);
  }
  if (only.empty() || only == "sgr") {
    const std::string sgr = sgrStream(bytes);
    // This stream holds a Japanese word among its texts, so it needs converting too.
    report("sgr", sgr, Cp932ToUtf8(sgr), true);
  }
}

}  // namespace screenbench
