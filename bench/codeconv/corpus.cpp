/*
 * Generates reproducible Shift-JIS text. The table cells are first turned into Shift-JIS strings
 * by the converter itself and sorted into two lists, kana and everything else. A seeded generator
 * then draws runs from these lists, ASCII words, further kana and punctuation, and joins them into
 * lines until the wanted size is reached.
 */
#include "corpus.h"

#include <random>
#include <vector>

#include "codeconv.h"

namespace codeconv_bench {
namespace {

// Assigned cells of JIS X 0208 used here: {row, first cell, last cell}.
struct CellRange {
  int row;
  int first;
  int last;
};

std::vector<CellRange> cellRanges() {
  // The rows that are only partly used or stand apart; the two loops below add the full rows 16 to
  // 46 and 48 to 83.
  std::vector<CellRange> ranges = {{1, 1, 94}, {4, 1, 83}, {5, 1, 86}, {47, 1, 51}, {84, 1, 6}};
  for (int row = 16; row <= 46; ++row) ranges.push_back({row, 1, 94});
  for (int row = 48; row <= 83; ++row) ranges.push_back({row, 1, 94});
  return ranges;
}

// One cell as Shift-JIS, through the converter's EUC decoding.
std::string cellAsShiftJis(int row, int cell) {
  CodeConvState state;
  SetDBCSCode(&state, kCodeEuc, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  // EUC carries row and cell as two bytes, each with 0xA0 added: row 16, cell 1 is B0 A1, which
  // comes out as 88 9F. The lead byte only primes the state; output is ready after the second.
  DecodeChar(static_cast<BYTE>(0xA0 + row), &state);
  std::string out;
  if (DecodeChar(static_cast<BYTE>(0xA0 + cell), &state)) {
    BYTE b;
    while (DecodeCharBack(&b, &state)) out += static_cast<char>(b);
  }
  return out;
}

}  // namespace

std::string makeShiftJisCorpus(size_t bytes, bool halfWidthKana, unsigned seed) {
  std::vector<std::string> kanji;
  std::vector<std::string> kana;  // hiragana and katakana
  for (const CellRange& range : cellRanges()) {
    for (int cell = range.first; cell <= range.last; ++cell) {
      // Row 1 (punctuation and symbols) and row 84 also go to the `kanji` list.
      auto& list = (range.row == 4 || range.row == 5) ? kana : kanji;
      list.push_back(cellAsShiftJis(range.row, cell));
    }
  }
  const char* const words[] = {"the",  "host",    "login:",  "Password", "OK",
                               "2024", "ATDT",    "CONNECT", "9600",     "file.txt",
                               "(1)",  "[ready]", "#",       "%",        "--"};
  // mt19937's sequence is fixed by the C++ standard and only `%` is applied to it, so a seed gives
  // the same text everywhere.
  std::mt19937 rng(seed);
  std::string text;
  text.reserve(bytes + 256);
  while (text.size() < bytes) {
    const int pieces = 8 + static_cast<int>(rng() % 24);
    for (int i = 0; i < pieces; ++i) {
      switch (rng() % 6) {
        case 0:
        case 1:
          for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
            text += kanji[rng() % kanji.size()];
          break;
        case 2:
          for (int n = 1 + static_cast<int>(rng() % 5); n > 0; --n)
            text += kana[rng() % kana.size()];
          break;
        case 3:
          text += words[rng() % std::size(words)];
          text += ' ';
          break;
        case 4:
          for (int n = 1 + static_cast<int>(rng() % 5); n > 0; --n) {
            if (halfWidthKana) {
              // The 63 single-byte codes A1 to DF.
              text += static_cast<char>(0xA1 + rng() % (0xDF - 0xA1 + 1));
            } else {
              text += cellAsShiftJis(5, 1 + static_cast<int>(rng() % 86));
            }
          }
          break;
        default:
          text += cellAsShiftJis(1, 2 + static_cast<int>(rng() % 2));  // 、 or 。
          break;
      }
    }
    text += '\n';
  }
  return text;
}

}  // namespace codeconv_bench
