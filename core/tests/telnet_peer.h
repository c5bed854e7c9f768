// Peers for the telnet tests, on the system's own sockets: a scripted
// loopback server, a recording relay and the system's telnet server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qor::telnetpeer {

// A listening socket on the loopback address of the family (4 or 6): the
// descriptor and its port, or -1 when the family is not available here.
int listenLoopback(int family, uint16_t* port);
int acceptWithin(int listener, int timeoutMs);
// A plain blocking connection to the IPv4 loopback port; -1 on failure.
int connectLoopback(uint16_t port);
// Reads until the marker has arrived (included) or timeoutMs pass.
std::string readUntil(int fd, const std::string& marker, int timeoutMs);
bool writeAll(int fd, const std::string& bytes);
// The bytes as urgent data (the last one carries the mark).
bool writeUrgent(int fd, const std::string& bytes);
// True when the peer closed its side (waits at most timeoutMs).
bool closedWithin(int fd, int timeoutMs);
void closeFd(int fd);
// Closes with a reset instead of an orderly end.
void resetFd(int fd);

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
