// The copied pattern list's matcher as a table, built as bytes come.
//
// A list wait follows each entry's match position on its own: a byte the
// entry's next pattern byte accepts moves it on, any other byte sends it
// back to 1 or 0 (whether the pattern's first byte accepts it).  The
// positions of all entries together are a state; each state found gets a
// row of 256 next states, filled the first time a byte is seen there, so
// received text that keeps meeting the same few states costs one look-up
// a byte.  A list without wild cards is followed only where it may end: an
// entry completes only where its last two bytes stand, and a byte that no
// entry holds sends every entry back to 0, so the bytes up to the last
// such byte before the next place where an entry could complete change
// nothing that stays.  The table holds at most maxStates states (up to 254): then it
// starts anew, and a list whose text keeps filling it is followed entry by
// entry instead.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class PatternAutomaton {
 public:
  explicit PatternAutomaton(int maxStates = kMostStates)
      : maxStates_(std::clamp(maxStates, 1, kMostStates)) {}

  // The entries' texts, in the list's order (at most 64, none empty): a
  // list with the same texts keeps what was found.
  void setPatterns(const std::vector<std::string_view>& texts);

  // Follows bytes from the entries' positions (each below its entry's
  // length) up to the first byte that completes an entry: returns how many
  // bytes came before it (count if none), with the positions they left.
  int follow(uint8_t* positions, const uint8_t* bytes, int count);

  // The state follow last left the positions in (-1: none known), and the
  // table's restarts: the same state of the same table after a follow
  // means the same positions.
  int state() const { return byEntry_ ? -1 : current_; }
  int restarts() const { return clears_; }
  int states() const { return static_cast<int>(tuples_.size() / std::max<size_t>(entries_, 1)); }
  bool byEntry() const { return byEntry_; }  // the table was given up

 private:
  static constexpr int kMostStates = 254;
  static constexpr uint8_t kEnds = 254;     // in a row: the byte ends a wait
  static constexpr uint8_t kUnknown = 255;  // in a row: not seen yet
  static constexpr int kClearsBeforeGivingUp = 8;

  bool step(uint8_t* positions, uint8_t c) const;
  int followTable(uint8_t* positions, const uint8_t* bytes, int count);
  int firstEnding(const uint8_t* bytes, int count, int prev) const;
  int stateOf(const uint8_t* positions);
  void clear();

  int maxStates_;
  size_t entries_ = 0;
  std::string signature_;  // each text after its length
  std::vector<std::string> texts_;
  std::vector<uint64_t> starts_;  // 256: the entries each byte may begin
  // For a list without wild cards: the bytes no entry holds, the last
  // bytes of the entries, and the pairs of bytes an entry may end with
  // (bit b1 * 256 + b2; any b1 for an entry of one byte).
  bool plain_ = false;
  std::vector<uint8_t> resets_, lasts_;
  std::vector<uint64_t> endings_;
  bool endsAt(unsigned before, unsigned c) const {
    const unsigned pair = before << 8 | c;
    return (endings_[pair / 64] >> (pair % 64) & 1) != 0;
  }
  std::vector<uint8_t> tuples_;  // states x entries positions
  std::vector<uint8_t> next_;    // states x 256
  std::unordered_map<std::string, int> index_;
  int current_ = -1;  // the state of the positions follow last left
  int zero_ = -1;     // the state with every entry at 0
  int clears_ = 0;
  bool byEntry_ = false;
};
