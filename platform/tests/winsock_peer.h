// Test peers for the sockets stand-in built on the system's own sockets, so
// that the calls under test meet an independent implementation.
#pragma once

#include <cstdint>
#include <string>

namespace qor::testpeer {

// A listening socket on the loopback address of the family (4 or 6); the
// descriptor, its port in *port; -1 when the family is not available.
int listenLoopback(int family, uint16_t* port);
// Accepts one connection, waiting at most timeoutMs; the descriptor or -1.
int acceptWithin(int listener, int timeoutMs);
// Reads what arrives within timeoutMs (stops early after `want` bytes).
std::string readWithin(int fd, size_t want, int timeoutMs);
bool writeAll(int fd, const std::string& bytes);
// Sends the bytes as urgent data (the last one carries the urgent mark).
bool writeUrgent(int fd, const std::string& bytes);
void closeFd(int fd);

}  // namespace qor::testpeer
