// The pattern list's table against the list's matcher written out plainly,
// on lists whose entries overlap, with wild cards, and with a table too
// small to hold their states.
#include "pattern_automaton.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The list's matcher: each entry on its own, in the list's order; returns
// whether c completes an entry (the positions then stay as they were).
bool plainStep(const std::vector<std::string>& texts, std::vector<uint8_t>& positions, uint8_t c) {
  const auto accepts = [](uint8_t p, uint8_t b) {
    return p == b || p == '?' || (p == 0x01 && b == '?');
  };
  std::vector<uint8_t> after = positions;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    unsigned position = after[i];
    if (accepts(uint8_t(text[position]), c)) {
      if (++position >= text.size()) return true;
    } else {
      position = accepts(uint8_t(text[0]), c) ? 1 : 0;
    }
    after[i] = uint8_t(position);
  }
  positions = after;
  return false;
}

TEST(PatternAutomaton, FollowsTheListsMatcher) {
  const std::vector<std::string> overlapping = {"aab", "abab", "ab?", "?bc", "a\x01c", "ca", "bb"};
  const struct {
    const char* name;
    std::vector<std::string> texts;
    std::string alphabet;
    int maxStates;
  } cases[] = {
      {"overlapping entries", overlapping, "abc?\x01x", 254},
      {"a table of four states", overlapping, "abc?\x01x", 4},
      {"a table of one state", {"abcabd", "bcd"}, "abcd", 1},
      {"one entry of one byte", {"x"}, "abx", 254},
      // Without wild cards: bytes that no entry holds, entries that end
      // alike and one of one byte.
      {"entries without wild cards", {"aab", "abab", "bb", "ca", "c"}, "aabbcx\r", 254},
      {"prompts in text",
       {"login: ", "Password:", "NO CARRIER", "line ok>", "ok"},
       "line okgPasswrd: NOCARIE>\r\n01",
       254},
      {"long texts",
       {std::string(60, 'a') + "b", std::string(30, 'a') + "c"},
       std::string(40, 'a') + "bc",
       254},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string_view> views(c.texts.begin(), c.texts.end());
    PatternAutomaton automaton(c.maxStates);
    automaton.setPatterns(views);
    std::mt19937 random(7);
    std::string bytes;
    for (int n = 0; n < 20000; ++n) bytes += c.alphabet[random() % c.alphabet.size()];
    // Fed in pieces of every size from 1 to 64, each piece until a byte
    // ends a wait; the next wait starts from nothing matched.
    std::vector<uint8_t> plain(c.texts.size(), 0);
    std::vector<uint8_t> followed(c.texts.size(), 0);
    int ends = 0;
    size_t at = 0;
    for (int piece = 1; at < bytes.size(); piece = piece % 64 + 1) {
      const int count = int(std::min<size_t>(size_t(piece), bytes.size() - at));
      int plainTaken = 0;
      while (plainTaken < count && !plainStep(c.texts, plain, uint8_t(bytes[at + plainTaken]))) {
        ++plainTaken;
      }
      const int taken = automaton.follow(
          followed.data(), reinterpret_cast<const uint8_t*>(bytes.data()) + at, count);
      ASSERT_EQ(taken, plainTaken) << "at byte " << at;
      ASSERT_EQ(followed, plain) << "at byte " << at;
      at += size_t(taken);
      if (taken < count) {
        ++ends;
        ++at;
        std::fill(plain.begin(), plain.end(), 0);
        std::fill(followed.begin(), followed.end(), 0);
      }
    }
    EXPECT_GT(ends, 0);
    EXPECT_LE(automaton.states(), c.maxStates);
  }
}

// A text that keeps meeting more states than the table holds is followed
// entry by entry, with the same results.
TEST(PatternAutomaton, GivesUpATableTooSmall) {
  const std::vector<std::string> texts = {"abcabcabd", "bcbcbce", "cacacad"};
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  PatternAutomaton automaton(2);
  automaton.setPatterns(views);
  std::mt19937 random(3);
  std::vector<uint8_t> plain(texts.size(), 0), followed(texts.size(), 0);
  for (int n = 0; n < 5000; ++n) {
    const auto b = uint8_t("abc"[random() % 3]);
    if (plainStep(texts, plain, b)) std::fill(plain.begin(), plain.end(), 0);
    if (automaton.follow(followed.data(), &b, 1) == 0)
      std::fill(followed.begin(), followed.end(), 0);
    ASSERT_EQ(followed, plain) << "byte " << n;
  }
  EXPECT_TRUE(automaton.byEntry());
}

// The same texts keep the states found; other texts start a new table.
TEST(PatternAutomaton, KeepsItsStatesForTheSameTexts) {
  PatternAutomaton automaton;
  automaton.setPatterns({"login: ", "Password:"});
  uint8_t positions[2] = {0, 0};
  const std::string log = "log";
  EXPECT_EQ(automaton.follow(positions, reinterpret_cast<const uint8_t*>(log.data()), 3), 3);
  EXPECT_EQ(positions[0], 3);
  const int found = automaton.states();
  EXPECT_GT(found, 1);
  automaton.setPatterns({"login: ", "Password:"});
  EXPECT_EQ(automaton.states(), found);
  automaton.setPatterns({"login: ", "password:"});
  EXPECT_EQ(automaton.states(), 0);
}

}  // namespace
