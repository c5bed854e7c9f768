// Ends the test program when a test runs longer than it may, so that a
// test pumping messages fails instead of hanging.
#pragma once

namespace panetest {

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

}  // namespace panetest
