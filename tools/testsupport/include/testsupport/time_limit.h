// A time limit for a test whose message loop or wait may hang: past the
// limit the test program reports it and ends (a failure), instead of
// hanging until ctest's own limit.
#pragma once

namespace qor::testing {

class TimeLimit {
 public:
  explicit TimeLimit(int milliseconds);
  ~TimeLimit();
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;

 private:
  struct State;
  State* state_;
};

}  // namespace qor::testing
