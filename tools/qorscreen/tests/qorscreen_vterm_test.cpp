// Screens of real programs against libvterm: streams captured once from
// ls, git, top, vim, less, mc and dialog (80 x 24, TERM=vt100, LANG=C;
// tests/data) go through the windowless session as a "vt100" terminal and
// through libvterm's screen, and each row must read the same, in text and
// in the colours of its visible cells.  The line-drawing set is compared in
// this terminal's one-cell look-alikes, bright colours as their base
// colours, and 256-colour and RGB cells of libvterm's match any colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/screen_session.h"

#ifdef QOR_HAVE_VTERM
#include <vterm.h>
#endif

namespace qorscreentest {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;

struct Capture {
  const char* file;     // under tests/data
  const char* program;  // what made it
  int textRows;         // rows whose text must match libvterm's
  int colourRows;       // rows whose text and colours must match
};

// dialog moves back over its box with two backspaces, which blank cells
// here (the view's backspace setting, on by default): one row differs.
const Capture kCaptures[] = {
    {"ls-color.bin", "ls --color=always -l -F with dircolors' colours", 24, 24},
    {"git-diff-color.bin", "git diff --color", 24, 24},
    {"top-vt100.bin", "top -n 1", 24, 24},
    {"vim-vt100.bin", "vim -u NONE on a source file", 24, 24},
    {"less-vt100.bin", "less on a long file", 24, 24},
    {"mc-vt100.bin", "mc --nosubshell", 24, 24},
    {"mc-colour-vt100.bin", "mc -c --nosubshell", 24, 24},
    {"dialog-vt100.bin", "dialog --menu", 23, 23},
};

std::string readCapture(const char* file) {
  std::ifstream in(std::string(QOR_TEST_SOURCE_DIR "/tests/data/") + file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A row as text and one colour pair per column ("fg/bg" tokens: T default
// text, D default background, 0-7 the SGR colours, * any).
struct Row {
  std::string text;
  std::vector<std::string> colours;  // empty string: blank cell, not compared
};

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void trimRow(Row& row) {
  while (!row.text.empty() && row.text.back() == ' ') row.text.pop_back();
}

std::vector<Row> sessionRows(const std::string& bytes) {
  ScreenSession session;
  ScreenSessionOptions options;
  options.columns = kColumns;
  options.rows = kRows;
  options.terminalType = ESCAPE_TYPE_VT100;
  std::vector<Row> rows(kRows);
  if (!session.open(options)) return rows;
  session.feed(bytes);
  // Colour-table indexes 2-9 in SGR order 0-7.
  static const char* const kToken[16] = {"D", "T", "0", "4", "1", "5", "2", "6",
                                         "3", "7", "?", "?", "?", "?", "?", "?"};
  for (int r = 0; r < kRows; ++r) {
    const ScreenLine line = session.pane().line(r);
    rows[r].text = screenRowText(session.pane(), r);
    for (int c = 0; c < line.used(); ++c) {
      const bool blank = line.text()[c] == ' ';
      rows[r].colours.push_back(blank ? ""
                                      : std::string(kToken[line.foreground(c) & 0x0F]) + "/" +
                                            kToken[line.background(c) & 0x0F]);
    }
  }
  return rows;
}

#ifdef QOR_HAVE_VTERM

// libvterm's line-drawing characters as this terminal's look-alikes.
char lookAlike(uint32_t c) {
  static const struct {
    uint32_t unicode;
    char ascii;
  } kTable[] = {
      {0x25C6, '+'},  {0x2592, ':'}, {0x2409, ' '}, {0x240C, ' '}, {0x240D, ' '}, {0x240A, ' '},
      {0x00B0, '\''}, {0x00B1, '#'}, {0x2424, ' '}, {0x240B, ' '}, {0x2518, '+'}, {0x2510, '+'},
      {0x250C, '+'},  {0x2514, '+'}, {0x253C, '+'}, {0x23BA, '~'}, {0x23BB, '-'}, {0x2500, '-'},
      {0x23BC, '-'},  {0x23BD, '_'}, {0x251C, '+'}, {0x2524, '+'}, {0x2534, '+'}, {0x252C, '+'},
      {0x2502, '|'},  {0x2264, '<'}, {0x2265, '>'}, {0x03C0, '*'}, {0x2260, '!'}, {0x00A3, 'f'},
      {0x00B7, 'o'},
  };
  for (const auto& row : kTable) {
    if (row.unicode == c) return row.ascii;
  }
  return 0;
}

std::string colourToken(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return foreground ? "T" : "D";
  }
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    return std::to_string(colour.indexed.idx % 8);
  }
  return "*";
}

std::vector<Row> vtermRows(const std::string& bytes) {
  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  std::vector<Row> rows(kRows);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      const uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      const char ascii = lookAlike(ch);
      if (ascii != 0) {
        rows[r].text += ascii;
      } else {
        appendUtf8(rows[r].text, ch);
      }
      std::string fg = colourToken(cell.fg, true);
      std::string bg = colourToken(cell.bg, false);
      if (cell.attrs.reverse) std::swap(fg, bg);
      const bool blank = ch == ' ' || (ascii == ' ');
      rows[r].colours.push_back(blank ? "" : fg + "/" + bg);
    }
    trimRow(rows[r]);
  }
  vterm_free(vt);
  return rows;
}

bool sameColours(const Row& ours, const Row& theirs) {
  for (size_t c = 0; c < ours.colours.size() && c < theirs.colours.size(); ++c) {
    const std::string& a = ours.colours[c];
    const std::string& b = theirs.colours[c];
    if (a.empty() || b.empty()) continue;
    const size_t slash = b.find('/');
    const std::string fg = b.substr(0, slash);
    const std::string bg = b.substr(slash + 1);
    if ((fg != "*" && a.substr(0, a.find('/')) != fg) ||
        (bg != "*" && a.substr(a.find('/') + 1) != bg)) {
      return false;
    }
  }
  return true;
}

TEST(QorscreenAgainstLibvterm, CapturedProgramsShowTheSameRows) {
  for (const Capture& capture : kCaptures) {
    SCOPED_TRACE(std::string(capture.file) + " (" + capture.program + ")");
    const std::string bytes = readCapture(capture.file);
    ASSERT_FALSE(bytes.empty()) << "the capture is missing";
    const std::vector<Row> ours = sessionRows(bytes);
    const std::vector<Row> theirs = vtermRows(bytes);
    int textRows = 0;
    int colourRows = 0;
    std::string differences;
    for (int r = 0; r < kRows; ++r) {
      const bool text = ours[r].text == theirs[r].text;
      const bool colours = text && sameColours(ours[r], theirs[r]);
      textRows += text ? 1 : 0;
      colourRows += colours ? 1 : 0;
      if (!colours) {
        differences += "row " + std::to_string(r) + (text ? " (colours)" : "") +
                       "\n  ours:     " + ours[r].text + "\n  libvterm: " + theirs[r].text + "\n";
      }
    }
    std::printf("%-22s text rows %2d/%d, with colours %2d/%d\n", capture.file, textRows, kRows,
                colourRows, kRows);
    EXPECT_GE(textRows, capture.textRows) << differences;
    EXPECT_GE(colourRows, capture.colourRows) << differences;
  }
}

#else

TEST(QorscreenAgainstLibvterm, CapturedProgramsShowTheSameRows) {
  GTEST_SKIP() << "SKIPPED LOUDLY: libvterm is not installed (Debian: libvterm-dev); the screens"
                  " of captured programs are not compared with it";
}

#endif

}  // namespace
}  // namespace qorscreentest
