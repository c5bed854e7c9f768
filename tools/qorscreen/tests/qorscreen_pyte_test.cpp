// qorscreen against pyte, a standard VT100 emulator: every stream here uses
// only what both agree on, and both must show the same text grid.  Where
// this terminal deliberately differs (erase display 2 homes the cursor,
// backspace blanks, control bytes are shown, counts of 0, cursor up and
// down inside a region, tabs near the right edge, a double-byte character
// with one column left, half-overwritten double-byte characters) the
// streams stay away, and so they do from two places where pyte is not a
// VT100: a bare ESC [ r keeps its margins (the streams name all rows
// instead) and ESC E does not return the carriage.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "tool_support.h"

namespace qorscreentest {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

struct Stream {
  std::string name;
  int columns;
  int rows;
  std::string bytes;
};

std::string esc(std::string_view text) {
  std::string bytes(text);
  for (char& c : bytes) {
    if (c == '^') c = '\x1b';
  }
  return bytes;
}

const std::string kNumbered = "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9";

std::vector<Stream> fixedStreams() {
  return {
      {"lines and scrolling", 20, 5, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven"},
      {"autowrap", 10, 4, "abcdefghijklmnopqrstuvwxyz"},
      {"line feed after the last column", 10, 4, "0123456789\nab"},
      {"carriage return overwrites", 20, 3, "hello world\rHELLO"},
      {"backspace then overwrite", 20, 3, "abc\b\bXY"},
      {"cursor position", 20, 6, esc("^[3;5Hx^[1;1Hy^[6;20Hz^[99;99Hw")},
      {"cursor moves", 20, 6, esc("^[3;10H^[2Aa^[3Bb^[5Dc^[4Cd")},
      {"clear and home", 20, 6, esc("junk\r\njunk^[H^[2Jclean")},
      {"erase in line", 20, 4,
       esc("abcdefghij^[1;4H^[K\r\nabcdefghij^[2;4H^[1K\r\nabcdefghij^[2K")},
      {"erase below", 20, 5, esc("aaaa\r\nbbbb\r\ncccc\r\ndddd^[2;3H^[J")},
      {"insert and delete chars", 20, 3, esc("abcdefgh^[1;3H^[2@\r\nabcdefgh^[2;3H^[3P")},
      {"erase chars", 20, 3, esc("abcdefgh^[1;3H^[3X")},
      {"insert lines", 10, 10, kNumbered + esc("^[4;1H^[2L")},
      {"delete lines", 10, 10, kNumbered + esc("^[4;1H^[3M")},
      {"region scroll", 10, 10, kNumbered + esc("^[3;6r^[6;1H\n\nX^[1;10r")},
      {"region insert and delete lines", 10, 10,
       kNumbered + esc("^[2;8r^[4;1H^[2L^[6;1H^[M^[1;10r")},
      {"reverse index at the top", 10, 6, esc("a\r\nb\r\nc^[H^M^Mtop")},
      {"reverse index at the region top", 10, 10, kNumbered + esc("^[4;7r^[4;1H^M^Mx^[1;10r")},
      {"index", 10, 5, esc("a^Db^Dc^D^D^D^D^Dz")},
      {"save and restore", 20, 5, esc("ab^7^[4;4Hcd^8ef")},
      {"tabs", 40, 3, "a\tb\tc\r\n\tx"},
      {"colours do not change the text", 20, 3, esc("^[31;44mred^[7m rev^[0m^[1;32mok")},
      {"cursor visibility and modes", 20, 3, esc("^[?25lab^[?25h^[?1hc^[?1l")},
      {"Japanese text", 20, 4,
       "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\r\n\xb6\xc5 kana"},
      {"Japanese text wraps before the pair", 7, 3, "abc\x93\xfa\x96\x7b\x8c\xea"},
  };
}

// A random screen-painting host that uses only what both terminals agree
// on: every piece starts with an absolute position that leaves room for
// what follows.
std::string randomStream(unsigned seed, int columns, int rows, int pieces) {
  std::mt19937 random(seed);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const kWords[] = {"total", "drwxr-xr-x", "PID", "load", "ok", "x", "mail"};
  std::string out;
  char sequence[64];
  for (int i = 0; i < pieces; ++i) {
    const int row = 1 + pick(rows);
    const int column = 1 + pick(columns / 2);
    std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
    out += sequence;
    switch (pick(11)) {
      case 0:
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dm", 30 + pick(8), 40 + pick(8));
        out += sequence;
        out += kWords[pick(7)];
        break;
      case 1:
        std::snprintf(sequence, sizeof sequence, "\x1b[%dK", pick(3));
        out += sequence;
        break;
      case 2:
        std::snprintf(sequence, sizeof sequence, "\x1b[%d@", 1 + pick(4));
        out += sequence;
        break;
      case 3:
        std::snprintf(sequence, sizeof sequence, "\x1b[%dP", 1 + pick(4));
        out += sequence;
        break;
      case 4:
        std::snprintf(sequence, sizeof sequence, "\x1b[%dX", 1 + pick(4));
        out += sequence;
        break;
      case 5:
        std::snprintf(sequence, sizeof sequence, "\x1b[%d%c", 1 + pick(3), pick(2) ? 'L' : 'M');
        out += sequence;
        break;
      case 6: {
        const int top = 1 + pick(rows - 1);
        const int bottom = top + 1 + pick(rows - top);
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dr\x1b[%d;1H", top, bottom, bottom);
        out += sequence;
        for (int n = pick(4); n >= 0; --n)
          out += pick(2) ? "\n"
                         : "\x1b"
                           "D";
        out += kWords[pick(7)];
        // pyte keeps the margins on a bare ESC [ r: reset by naming all rows.
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;1H\x1bM\x1b[1;%dr", top, rows);
        out += sequence;
        break;
      }
      case 7:
        out += "\x1b[J";
        break;
      case 8:
        std::snprintf(sequence, sizeof sequence, "\x1b[%dC\x1b[%dD", 1 + pick(5), 1 + pick(5));
        out += sequence;
        out += kWords[pick(7)];
        break;
      case 9:
        out += "\r\n";
        out += kWords[pick(7)];
        break;
      default:
        out += kWords[pick(7)];
        out += "\x1b[m ";
        out += kWords[pick(7)];
        break;
    }
  }
  return out;
}

std::vector<Stream> allStreams() {
  std::vector<Stream> streams = fixedStreams();
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const int columns = seed % 2 == 0 ? 80 : 40;
    const int rows = seed % 2 == 0 ? 24 : 10;
    streams.push_back({"random host " + std::to_string(seed), columns, rows,
                       randomStream(seed, columns, rows, 400)});
  }
  return streams;
}

bool pyteAvailable() {
  return runCommand(std::string(kPython) + " -c 'import pyte' 2>/dev/null").status == 0;
}

// pyte's screens by stream number.
std::map<int, std::string> pyteScreens(const TempFolder& folder) {
  const ToolRun run =
      runCommand(std::string(kPython) + " '" QOR_TEST_SOURCE_DIR "/tests/pyte_screen.py' '" +
                 folder.path() + "'");
  std::map<int, std::string> screens;
  std::istringstream lines(run.output);
  std::string line;
  int current = -1;
  while (std::getline(lines, line)) {
    if (line.rfind("=== ", 0) == 0) {
      current = std::stoi(line.substr(4));
    } else if (current >= 0) {
      screens[current] += line + "\n";
    }
  }
  return screens;
}

TEST(QorscreenAgainstPyte, SameTextGrid) {
  if (!pyteAvailable()) {
    GTEST_SKIP() << "SKIPPED LOUDLY: python3-pyte is not installed; the screen is not compared"
                    " with a standard emulator";
  }
  const std::vector<Stream> streams = allStreams();
  TempFolder folder;
  for (size_t i = 0; i < streams.size(); ++i) {
    const Stream& s = streams[i];
    folder.write(
        std::to_string(i) + "-" + std::to_string(s.columns) + "x" + std::to_string(s.rows) + ".bin",
        s.bytes);
  }
  const std::map<int, std::string> reference = pyteScreens(folder);
  ASSERT_EQ(reference.size(), streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    const Stream& s = streams[i];
    SCOPED_TRACE(s.name);
    const ToolRun run = runQorscreen(
        "--cols " + std::to_string(s.columns) + " --rows " + std::to_string(s.rows), s.bytes);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.output, reference.at(static_cast<int>(i)));
  }
}

}  // namespace
}  // namespace qorscreentest
