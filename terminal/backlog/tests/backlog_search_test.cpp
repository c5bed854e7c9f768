// The backlog's search: every occurrence, character boundaries, case
// folded one way for single-byte letters only, and the lines it walks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backlog_test_support.h"
#include "terminal/backlog_ring.h"
#include "terminal/backlog_search.h"

using backlog_test::sjis;

namespace {

TEST(BacklogSearch, LineMatches) {
  BACKLOG_NEEDS_ICONV();
  struct Case {
    std::string line, text;
    bool found;
  };
  const std::vector<Case> cases = {
      {"aab", "ab", true},                             // a match inside a partial match
      {"abab", "bab", true},   {"ABC", "abc", true},   // lower case finds upper case
      {"xAbC", "abc", true},   {"abc", "ABC", false},  // never the reverse
      {"abc", "abd", false},   {"ab", "abc", false},
      {"表", "\\", false},  // a trail byte is no character
      {"表a", "\\a", false},   {"表\\", "\\", true},
      {"ア", "ヂ", false},  // a trail byte of the text is not folded
      {"ヂ", "ヂ", true},      {"テスト表示", "表示", true},
      {"x表示y", "示y", true}, {"ｱｲｳ", "ｲｳ", true},  // half-width katakana: single bytes
      {"ｱｲｳ", "ｨ", false},                           // and not folded
      {"ａｂ", "ab", false},   {"a\t       b", "\t", true},
      {"", "a", false},        {"abc", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " / " + c.text);
    EXPECT_EQ(backlogLineMatches(sjis(c.line), sjis(c.text)), c.found);
  }
}

TEST(BacklogSearch, WalksLinesFromTheTop) {
  BACKLOG_NEEDS_ICONV();
  auto ring = std::make_unique<BacklogRing>();
  ASSERT_TRUE(ring->allocate({80, 20, 8}));
  // 0 ab, 1 x, 2 AB, 3 表, 4 ab
  ring->put(sjis("ab\nx\nAB\n表\nab\n"));
  struct Case {
    const char* name;
    std::string text;
    int top;
    bool forward;
    int found;
  };
  const std::vector<Case> cases = {
      {"forward skips the top line", "ab", 0, true, 2},
      {"forward from before the first", "ab", -1, true, 0},
      {"backward skips the top line", "ab", 4, false, 2},
      {"forward from the newest finds nothing", "ab", 4, true, -1},
      {"backward from line 0 finds nothing", "ab", 0, false, -1},
      {"upper case text only finds upper case", "AB", 3, false, 2},
      {"japanese", "表", 0, true, 3},
      {"nothing", "zz", 0, true, -1},
      {"top past the end backward", "x", 99, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(searchBacklogRing(*ring, sjis(c.text), c.top, c.forward), c.found);
  }
}

TEST(BacklogSearch, StopsWhenTold) {
  auto ring = std::make_unique<BacklogRing>();
  ASSERT_TRUE(ring->allocate({80, 20, 8}));
  for (int i = 0; i < 1000; ++i) ring->put("nothing here\n");
  ring->put("needle\n");
  int asked = 0;
  EXPECT_EQ(searchBacklogRing(*ring, "needle", 0, true, [&] { return ++asked < 2; }), -1);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(searchBacklogRing(*ring, "needle", 0, true, [] { return true; }), 1000);
}

}  // namespace
