// A pseudo-terminal pair for serial-port tests: the slave stands for the
// port, the test plays the far end on the master (non-blocking).
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

namespace qor::testing {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  // The slave's device path.
  const std::string& name() const { return name_; }

  // Puts the slave in raw mode (no echo, no line editing, 8 bits).
  void makeSlaveRaw();
  // Writes the bytes to the master, retrying while the pty is full, for at
  // most limitMs; the count written.
  size_t send(const std::string& bytes, int limitMs);
  // What the slave side sent, until `count` bytes came or limitMs passed.
  std::string receive(size_t count, int limitMs);
  // The slave's line settings (a master reports its slave's).
  termios settings() const;
  // Closes the master: the slave sees a hang-up.
  void closeMaster();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

}  // namespace qor::testing
