// The dialler's transition table: every state reachable from the start of
// an attempt, and the changes that would mean a fault refused.  The
// dialler's own runs are held to the table by every DialerTest (its
// TearDown fails on a change the table does not hold).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "directory/dialer.h"

namespace {

// This is a graph search over the table: `open` holds states that were reached but whose
// successors are still untried. A state is marked before it is pushed, so it enters `open` once
// and the loop ends even though the table allows cycles and a state to itself.
TEST(DialerStatesTest, EveryStateIsReachedFromTheStart) {
  std::vector<bool> reached(kDialStateCount, false);
  std::vector<int32_t> open{DIAL_START};
  reached[DIAL_START] = true;
  while (!open.empty()) {
    const int32_t from = open.back();
    open.pop_back();
    for (int32_t to = 0; to < kDialStateCount; ++to) {
      if (!reached[to] && dialTransitionAllowed(from, to)) {
        reached[to] = true;
        open.push_back(to);
      }
    }
  }
  // A state still unmarked has no chain of allowed changes leading to it from DIAL_START; the
  // failure prints its name.
  for (int32_t state = 0; state < kDialStateCount; ++state) {
    EXPECT_TRUE(reached[state]) << dialStateName(state);
  }
}

TEST(DialerStatesTest, TransitionCases) {
  struct Case {
    const char* what;
    int32_t from, to;
    bool allowed;
  };
  // Besides plain pairs, the refused rows hold one number past each end, -1 and kDialStateCount,
  // so the table lookup has to reject a bad `from` as well as a bad `to`.
  const Case cases[] = {
      {"the next entry from a wait", DIAL_WAIT_RESULT, DIAL_START, true},
      {"the next entry after a connection", DIAL_CONNECTED_MORE, DIAL_START, true},
      {"a TAPI report ends a pause", DIAL_PAUSE, DIAL_TAPI_CONNECTED, true},
      {"a TAPI busy report while the result is awaited", DIAL_WAIT_RESULT, DIAL_TAPI_BUSY, true},
      {"a repeated pass in one state", DIAL_REDIAL, DIAL_REDIAL, true},
      {"the initialisation refused starts again", DIAL_INIT_SENT, DIAL_START, true},
      {"a pause counted past its own state", DIAL_PAUSE, DIAL_WAIT_RESULT, false},
      {"a dial without the pause after the initialisation", DIAL_INIT_SENT, DIAL_DIAL, false},
      {"a connected dial redialled", DIAL_CONNECTED_MORE, DIAL_REDIAL, false},
      {"a refused TAPI dial dialling again by itself", DIAL_TAPI_REFUSED, DIAL_DIAL, false},
      {"a network answer without a network call", DIAL_WAIT_RESULT, DIAL_HOST_CONNECTED, false},
      {"past the last state", DIAL_TAPI_DONE_MORE, kDialStateCount, false},
      {"from no state", -1, DIAL_START, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialTransitionAllowed(c.from, c.to), c.allowed) << c.what;
  }
}

// insert() reports false for a name already in the set, which catches two states sharing one. "?"
// is the answer for a number outside the states, so no real state may use it.
TEST(DialerStatesTest, EachStateHasItsOwnName) {
  std::set<std::string> names;
  for (int32_t state = 0; state < kDialStateCount; ++state) {
    const std::string name = dialStateName(state);
    EXPECT_NE(name, "?") << state;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  EXPECT_STREQ(dialStateName(kDialStateCount), "?");
}

}  // namespace
