#include "pattern_automaton.h"

#include <cstring>

namespace {
// A pattern byte p accepts a received byte c ('?' any byte, 0x01 a '?').
bool accepts(uint8_t p, uint8_t c) { return p == c || p == '?' || (p == 0x01 && c == '?'); }
}  // namespace

void PatternAutomaton::setPatterns(const std::vector<std::string_view>& texts) {
  std::string signature;
  for (std::string_view text : texts) {
    signature += static_cast<char>(text.size());
    signature += text;
  }
  if (signature == signature_ && !texts_.empty()) return;
  signature_ = std::move(signature);
  texts_.assign(texts.begin(), texts.end());
  entries_ = texts_.size();
  starts_.assign(256, 0);
  for (size_t i = 0; i < entries_; ++i) {
    for (unsigned b = 0; b < 256; ++b) {
      if (accepts(uint8_t(texts_[i][0]), uint8_t(b))) starts_[b] |= uint64_t(1) << i;
    }
  }
  plain_ = true;
  resets_.assign(256, 1);
  lasts_.assign(256, 0);
  endings_.assign(65536 / 64, 0);
  for (const std::string& text : texts_) {
    for (char c : text) {
      if (c == '?' || c == 0x01) plain_ = false;
      resets_[uint8_t(c)] = 0;
    }
    const auto last = uint8_t(text.back());
    lasts_[last] = 1;
    // An entry of one byte may end after any byte.
    for (unsigned before = 0; before < 256; ++before) {
      if (text.size() > 1 && before != uint8_t(text[text.size() - 2])) continue;
      const unsigned pair = before << 8 | last;
      endings_[pair / 64] |= uint64_t(1) << (pair % 64);
    }
  }
  clear();
  clears_ = 0;
  byEntry_ = false;
}

void PatternAutomaton::clear() {
  tuples_.clear();
  next_.clear();
  index_.clear();
  current_ = -1;
  zero_ = -1;
  ++clears_;
}

// The entries part-way and those c may begin move, in the list's order;
// the first that c completes ends the step with the positions as they were.
bool PatternAutomaton::step(uint8_t* positions, uint8_t c) const {
  uint64_t candidates = starts_[c];
  for (size_t i = 0; i < entries_; ++i) {
    if (positions[i] != 0) candidates |= uint64_t(1) << i;
  }
  uint8_t after[64];
  std::memcpy(after, positions, entries_);
  for (; candidates != 0; candidates &= candidates - 1) {
    const unsigned i = unsigned(__builtin_ctzll(candidates));
    const std::string& text = texts_[i];
    unsigned position = after[i];
    if (accepts(uint8_t(text[position]), c)) {
      if (++position >= text.size()) return true;
    } else {
      position = accepts(uint8_t(text[0]), c) ? 1 : 0;
    }
    after[i] = uint8_t(position);
  }
  std::memcpy(positions, after, entries_);
  return false;
}

int PatternAutomaton::stateOf(const uint8_t* positions) {
  std::string key(reinterpret_cast<const char*>(positions), entries_);
  const auto found = index_.find(key);
  if (found != index_.end()) return found->second;
  if (states() >= maxStates_) {
    clear();
    if (clears_ > kClearsBeforeGivingUp) {
      byEntry_ = true;
      return -1;
    }
  }
  const int state = states();
  tuples_.insert(tuples_.end(), positions, positions + entries_);
  next_.resize(next_.size() + 256, kUnknown);
  if (std::all_of(positions, positions + entries_, [](uint8_t p) { return p == 0; })) zero_ = state;
  index_.emplace(std::move(key), state);
  return state;
}

// The first place in the bytes where an entry could complete (count if
// none); prev is the byte before them (-1: not known).
int PatternAutomaton::firstEnding(const uint8_t* bytes, int count, int prev) const {
  if (count == 0) return 0;
  if (prev < 0 ? lasts_[bytes[0]] != 0 : endsAt(unsigned(prev), bytes[0])) return 0;
  for (int k = 1; k < count; ++k) {
    if (endsAt(bytes[k - 1], bytes[k])) return k;
  }
  return count;
}

int PatternAutomaton::follow(uint8_t* positions, const uint8_t* bytes, int count) {
  if (!plain_) return followTable(positions, bytes, count);
  // From one place where an entry could complete to the next: the bytes up
  // to the last one that no entry holds are passed over.
  int done = 0;
  int prev = -1;
  while (done < count) {
    const uint8_t* const at = bytes + done;
    const int left = count - done;
    const int ending = firstEnding(at, left, prev);
    int skip = 0;
    for (int k = ending - 1; k >= 0; --k) {
      if (resets_[at[k]] != 0) {
        skip = k + 1;
        break;
      }
    }
    if (skip > 0) {
      std::memset(positions, 0, entries_);
      if (zero_ >= 0) current_ = zero_;
    }
    const int through = std::min(ending + 1, left);
    const int n = through - skip;
    const int k = followTable(positions, at + skip, n);
    done += skip + k;
    if (k < n) break;
    prev = at[through - 1];
  }
  return done;
}

int PatternAutomaton::followTable(uint8_t* positions, const uint8_t* bytes, int count) {
  int k = 0;
  if (!byEntry_) {
    int at = current_;
    if (at < 0 || std::memcmp(positions, tuples_.data() + size_t(at) * entries_, entries_) != 0) {
      at = stateOf(positions);
    }
    while (at >= 0 && k < count) {
      // The rows known: one look-up a byte.
      const uint8_t* const table = next_.data();
      unsigned to = at;
      for (; k < count; ++k) {
        const unsigned n = table[(to << 8) | bytes[k]];
        if (n >= kEnds) break;
        to = n;
      }
      at = int(to);
      if (k == count) break;
      const size_t cell = (size_t(at) << 8) | bytes[k];
      if (next_[cell] == kEnds) break;
      uint8_t after[64];
      std::memcpy(after, tuples_.data() + size_t(at) * entries_, entries_);
      if (step(after, bytes[k])) {
        next_[cell] = kEnds;
        break;
      }
      const int clearsBefore = clears_;
      const int found = stateOf(after);
      if (found >= 0 && clears_ == clearsBefore) next_[cell] = uint8_t(found);
      ++k;
      if (found < 0) {
        // Given up: on entry by entry from here.
        std::memcpy(positions, after, entries_);
        break;
      }
      at = found;
    }
    if (!byEntry_) {
      std::memcpy(positions, tuples_.data() + size_t(at) * entries_, entries_);
      current_ = at;
      return k;
    }
  }
  for (; k < count; ++k) {
    if (step(positions, bytes[k])) break;
  }
  return k;
}
