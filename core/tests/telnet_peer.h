// Peers for the telnet tests, on the system's own sockets: the shared
// loopback helpers, a recording relay and the system's telnet server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "testsupport/loopback.h"

namespace qor::telnetpeer {

using qor::testing::acceptWithin;
using qor::testing::closedWithin;
using qor::testing::closeFd;
using qor::testing::connectLoopback;
using qor::testing::listenLoopback;
using qor::testing::readUntil;
using qor::testing::resetFd;
using qor::testing::writeAll;
using qor::testing::writeUrgent;

// The system's telnet server on one connection (inetd style: the socket is
// its standard input and output).  Empty path when it is not installed.
const char* telnetdPath();
pid_t startTelnetd(int connection);
void stopTelnetd(pid_t pid);

// Relays one connection to another, keeping what passed each way.
class Relay {
 public:
  Relay(int clientSide, int serverSide);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  std::string fromClient() const;
  std::string fromServer() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qor::telnetpeer
