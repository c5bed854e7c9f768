// Peers on the system's own sockets for tests: loopback listeners and
// connections, and reads and writes that give up after a time limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor::testing {

// A listening socket on the loopback address of the family (4 or 6): the
// descriptor, its port in *port; -1 when the family is not available here.
int listenLoopback(int family, uint16_t* port);
// Accepts one connection, waiting at most timeoutMs; the descriptor or -1.
int acceptWithin(int listener, int timeoutMs);
// A plain blocking connection to the IPv4 loopback port; -1 on failure.
int connectLoopback(uint16_t port);

// Reads until the marker has arrived (included) or timeoutMs pass; an
// empty marker reads until the time is up or the peer closes.
std::string readUntil(int fd, const std::string& marker, int timeoutMs);
// Reads what arrives within timeoutMs (stops early after `want` bytes).
std::string readWithin(int fd, size_t want, int timeoutMs);
bool writeAll(int fd, const std::string& bytes);
// Sends the bytes as urgent data (the last one carries the urgent mark).
bool writeUrgent(int fd, const std::string& bytes);
// True when the peer closed its side (waits at most timeoutMs).
bool closedWithin(int fd, int timeoutMs);

void closeFd(int fd);
// Closes with a reset instead of an orderly end.
void resetFd(int fd);

// Milliseconds on the monotonic clock, for deadlines.
long long monotonicMs();

}  // namespace qor::testing
