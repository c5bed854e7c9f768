// Probes of how a program saves a file: the rewrites a save makes, and
// what a kill in the middle of one leaves.
#pragma once

#include <functional>
#include <string>

namespace qor::testing {

// Counts the rewrites of one file from now on: each rename onto its name
// and each close of it after writing it in place (a close that follows a
// rename onto it is part of that rename's rewrite).  The events are queued
// by the kernel before the call that caused them returns, so a count taken
// after a save returns holds all of that save's rewrites.
class RewriteCounter {
 public:
  RewriteCounter(const std::string& folder, const std::string& name);
  ~RewriteCounter();
  RewriteCounter(const RewriteCounter&) = delete;
  RewriteCounter& operator=(const RewriteCounter&) = delete;
  // The rewrites since the last call (or since the counter was made).
  int take();

 private:
  int fd_ = -1;
  std::string name_;
  bool movedLast_ = false;
};

// How a save run by saveKilledAtWrite ended.
enum class SaveEnd {
  kKilled,    // stopped at the chosen write and killed there with SIGKILL
  kFinished,  // done before reaching that write
  kFailed,    // the child could not be made or ended otherwise
};

// Runs `save` in a child process.  When the child begins its nth write()
// or fwrite() (counted from 1) into a file whose name contains `fragment`, it tells
// this process and blocks there; it is then killed with SIGKILL, as a user
// or the system would kill the program in the middle of the save.  The
// test program's definitions of write() and fwrite() make the stop: link the object
// library qor_testsupport_saves.
SaveEnd saveKilledAtWrite(const std::string& fragment, int nth, const std::function<void()>& save);

}  // namespace qor::testing
