// The telnet receive machine and its option answers, fed directly: the
// socket calls are stand-ins that hand the fuzz input to the machine in
// blocks as the host's bytes and take the replies.  The first three input
// bytes choose the block size, how much of each reply the socket takes, and
// the sizes the terminal asks for.  Besides the sanitizers' findings, a
// position outside the blocks, data handed out that the host did not send,
// or more owed reply bytes than the machine's limit aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core_internal.h"
#include "network.h"
#include "telnet.h"
#include "win/testing.h"

namespace {

using namespace qor::core;

void require(bool holds) {
  if (!holds) abort();
}

struct Host {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  size_t block = 1;
  int accept = 0;  // bytes a send takes, 0: all
  size_t sent = 0;
  int lastError = 0;
};
Host host;

int WINAPI fakeSelect(int, fd_set*, fd_set*, fd_set*, const struct timeval*) {
  return host.at < host.size ? 1 : 0;
}

int WINAPI fakeRecv(SOCKET, char* buffer, int length, int) {
  if (host.at >= host.size) return 0;  // the host closed the connection
  size_t n = host.size - host.at;
  if (n > host.block) n = host.block;
  if (n > static_cast<size_t>(length)) n = static_cast<size_t>(length);
  std::memcpy(buffer, host.data + host.at, n);
  host.at += n;
  return static_cast<int>(n);
}

int WINAPI fakeSend(SOCKET, const char*, int length, int) {
  require(length > 0);
  if (host.accept == 0 || length <= host.accept) {
    host.sent += static_cast<size_t>(length);
    return length;
  }
  host.sent += static_cast<size_t>(host.accept);
  return host.accept;
}

int WINAPI fakeLastError() { return WSAEWOULDBLOCK; }
int WINAPI fakeClose(SOCKET) { return 0; }
BOOL WINAPI fakeIsBlocking() { return FALSE; }

PortRecord* networkSlot() {
  static PortRecord* slot = [] {
    require(allocatePortTable());
    telnet::Winsock& w = telnet::winsock();
    w.select = fakeSelect;
    w.recv = fakeRecv;
    w.send = fakeSend;
    w.WSAGetLastError = fakeLastError;
    w.closesocket = fakeClose;
    w.WSAIsBlocking = fakeIsBlocking;
    return &portTable()[kMaxPorts - 1];
  }();
  return slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 3;
  if (size < kHeader) return 0;
  PortRecord* port = networkSlot();
  std::memset(port, 0, sizeof *port);
  port->open = 1;
  port->kind = CORE_KIND_NETWORK;
  port->lineFlags = CORE_LINE_CARRIER;
  port->socket = 7;
  std::strcpy(port->terminalType, "vt100");
  port->windowLines = 24 + data[2] % 3 * 40000;  // also sizes that need IAC doubling
  port->windowColumns = 80;
  telnet::resetExtra(port);
  host = Host{};
  host.data = data + kHeader;
  host.size = size - kHeader;
  host.block = 1 + static_cast<size_t>(data[0]) * 4;
  host.accept = data[1] % 8;
  std::string handed;
  BYTE buffer[CORE_NET_BUFFER_SIZE + 16];
  const int lengths[] = {1, 0, 7, CORE_NET_BUFFER_SIZE + 16};
  for (int round = 0;; ++round) {
    const int length = lengths[(round + data[2]) % 4];
    const int n = networkReceive(port, buffer, length);
    require(n >= 0 && n <= (length == 0 ? CORE_NET_BUFFER_SIZE : length));
    if (length != 0) handed.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    require(port->readPos >= 0 && port->readPos <= port->scanPos &&
            port->scanPos <= port->netCount && port->netCount <= CORE_NET_BUFFER_SIZE);
    require(port->subCount >= 0 && port->subCount <= CORE_SUB_BUFFER_SIZE);
    require(telnet::extra(port).owed.size() <= 4096 + 64);
    if (n == 0 && length != 0 && (host.at >= host.size || !telnet::connected(port))) break;
  }
  require(handed.size() <= host.size);
  TakeMessageBoxRecords();
  return 0;
}
