// Internal: the system side of the Windows Sockets stand-in.  This half owns
// the socket table, the descriptors, the watcher thread that posts the
// asynchronous notices and the name-service calls; it speaks in plain
// values (Windows error codes, raw address bytes) so that it never sees the
// Windows structure names, and the API half (winsock.cpp) never sees the
// system's socket headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"
#include "win/user.h"

namespace qor::platform::net {

// Highest socket value + 1: values index the system's fd_set safely.
constexpr int kMaxSockets = 1024;

// Windows error code of the calling thread's last failing call.
int lastError();
void setLastError(int error);

struct Address {
  int family = 0;  // 4 or 6
  uint8_t bytes[16] = {};
  uint16_t port = 0;  // host order
};

// Every call returns -1 (and sets the error) on failure unless noted.
int open(int type, int protocol);  // IPv4 stream or datagram socket
int close(int s);
int bind(int s, const Address& address);
int listen(int s, int backlog);
int accept(int s, Address* peer);
int connect(int s, const Address& address);
int localAddress(int s, Address* address);
int peerAddress(int s, Address* address);
int send(int s, const void* data, int length, bool outOfBand);
int recv(int s, void* data, int length, bool outOfBand, bool peek);
int shutdown(int s, int how);  // 0 receive, 1 send, 2 both
int setNonBlocking(int s, bool on);
int readable(int s, unsigned long* count);
int atMark(int s, bool* mark);

enum class Option {
  ReuseAddress,
  KeepAlive,
  OutOfBandInline,
  NoDelay,
  SendBuffer,
  ReceiveBuffer,
  Error,
  Type
};
int setOption(int s, Option option, int value);
int getOption(int s, Option option, int* value);

struct PollItem {
  int s;
  bool read, write, except;  // in: wanted; out: ready
};
// Waits up to timeoutMs (-1 forever) for any wanted condition; returns the
// number of ready items.
int poll(std::vector<PollItem>& items, int timeoutMs);

int asyncSelect(int s, HWND hwnd, UINT msg, long events);
int asyncConnectByName(HWND hwnd, UINT msg, const std::string& host, uint16_t port);

// Name service.  False when not found (error set).
struct HostEntry {
  std::string name;
  std::vector<std::string> aliases;
  std::vector<uint32_t> addresses;  // IPv4, network order
};
bool hostByName(const char* name, HostEntry* entry);
struct ServiceEntry {
  std::string name, protocol;
  std::vector<std::string> aliases;
  uint16_t port = 0;  // network order
};
bool serviceByName(const char* name, const char* protocol, ServiceEntry* entry);
struct ProtocolEntry {
  std::string name;
  std::vector<std::string> aliases;
  int number = 0;
};
bool protocolByName(const char* name, ProtocolEntry* entry);
uint32_t parseDotted(const char* text);  // network order; 0xffffffff when not an address

}  // namespace qor::platform::net
