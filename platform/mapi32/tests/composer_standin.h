// A stand-in for the desktop's mail composer: a small shell script named
// xdg-email in a folder of its own, put first on PATH while the object
// lives.  Each run records its arguments and its open descriptors in a
// folder of its own and exits with the status the test set.
#pragma once

#include <string>
#include <vector>

#include "testsupport/temp_folder.h"

namespace qor::mailtest {

struct ComposerCall {
  std::vector<std::string> arguments;    // after the program name
  std::vector<std::string> descriptors;  // "N TARGET" per open descriptor
  std::vector<std::string> environment;  // "NAME=value"
};

// The fields of a composer's run, decoded from its one argument, a mailto:
// URI: name and value pairs in their order ("subject", "...", "body",
// "..."), values percent-decoded (line ends stay CR LF).  A run whose
// arguments are not one mailto: URI of plain ASCII letters, digits,
// "-._~:?&=" and %XX escapes gives {"not a mailto: URI", the arguments}.
std::vector<std::string> mailtoFields(const std::vector<std::string>& arguments);

class ComposerStandIn {
 public:
  ComposerStandIn();
  ~ComposerStandIn();
  bool ok() const { return ok_; }

  // The exit status of the following runs.
  void exitWith(int status);
  // The runs so far, in no particular order.
  std::vector<ComposerCall> calls() const;
  // Forgets the runs so far.
  void clear();
  // Takes the composer off PATH (PATH then holds only folders without one).
  void remove();
  // PATH becomes `entry` followed by the composer's folder.
  void putFirstOnPath(const std::string& entry);
  const std::string& folder() const { return folder_.path(); }
  // The recording program itself (it may also stand for a mailer that a
  // real composer runs).
  std::string program() const { return folder_ / "bin/xdg-email"; }

 private:
  qor::testing::TempFolder folder_;
  std::string savedPath_;
  bool ok_ = false;
};

// Decoy xdg-email programs that leave a mark when they run: one in the
// current folder, one in a folder relative to it; the current folder is
// the decoys' while the object lives.
class RelativeDecoy {
 public:
  RelativeDecoy();
  ~RelativeDecoy();
  bool ok() const { return ok_; }
  // The folder's name relative to the current folder.
  std::string relativeFolder() const { return "decoybin"; }
  bool ran() const;

 private:
  qor::testing::TempFolder folder_;
  std::string savedCwd_;
  bool ok_ = false;
};

}  // namespace qor::mailtest
