// Name-service calls of the sockets stand-in: hosts, services, protocols.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "winsock_table.h"

namespace qor::platform::net {

// Answers host, service and protocol lookups from the system's databases and resolver, copying the
// results into plain entries of strings and numbers. A failed lookup returns false and leaves its
// code for lastError on the calling thread. The entry is reset only once the system has answered,
// so a lookup that fails before that leaves the caller's old contents alone. Addresses and ports
// stay in network byte order.
bool hostByName(const char* name, HostEntry* entry) {
  if (name == nullptr || name[0] == '\0') {
    setLastError(kErrHostNotFound);
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  int rc = ::getaddrinfo(name, nullptr, &hints, &list);
  if (rc != 0) {
    setLastError(rc == EAI_AGAIN                            ? kErrTryAgain
                 : rc == EAI_NONAME                         ? kErrHostNotFound
                 : rc == EAI_NODATA || rc == EAI_ADDRFAMILY ? kErrNoData
                                                            : kErrNoRecovery);
    return false;
  }
  *entry = HostEntry{};
  entry->name = list->ai_canonname != nullptr ? list->ai_canonname : name;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET) continue;
    uint32_t address = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    // The resolver may repeat an address; the first occurrence keeps its place and later ones are
    // dropped.
    for (uint32_t known : entry->addresses) seen = seen || known == address;
    if (!seen) entry->addresses.push_back(address);
  }
  ::freeaddrinfo(list);
  if (entry->addresses.empty()) {
    setLastError(kErrNoData);
    return false;
  }
  return true;
}

bool serviceByName(const char* name, const char* protocol, ServiceEntry* entry) {
  if (name == nullptr) {
    setLastError(kErrNoData);
    return false;
  }
  servent result{};
  servent* found = nullptr;
  char buffer[4096];
  // A zero return with found still null means no such entry, and a buffer too small gives a
  // nonzero return; both end as 11004. The strings found points to live in buffer, so they are
  // copied out before returning.
  if (::getservbyname_r(name, protocol, &result, buffer, sizeof(buffer), &found) != 0 ||
      found == nullptr) {
    setLastError(kErrNoData);
    return false;
  }
  *entry = ServiceEntry{};
  entry->name = found->s_name;
  entry->protocol = found->s_proto;
  for (char** alias = found->s_aliases; alias != nullptr && *alias != nullptr; ++alias)
    entry->aliases.push_back(*alias);
  // s_port is already in network order: port 80 is held as 0x5000 on a little-endian machine.
  entry->port = static_cast<uint16_t>(found->s_port);
  return true;
}

bool protocolByName(const char* name, ProtocolEntry* entry) {
  if (name == nullptr) {
    setLastError(kErrNoData);
    return false;
  }
  protoent result{};
  protoent* found = nullptr;
  char buffer[4096];
  if (::getprotobyname_r(name, &result, buffer, sizeof(buffer), &found) != 0 || found == nullptr) {
    setLastError(kErrNoData);
    return false;
  }
  *entry = ProtocolEntry{};
  entry->name = found->p_name;
  for (char** alias = found->p_aliases; alias != nullptr && *alias != nullptr; ++alias)
    entry->aliases.push_back(*alias);
  entry->number = found->p_proto;
  return true;
}

uint32_t parseDotted(const char* text) {
  if (text == nullptr) return 0xffffffffU;
  return ::inet_addr(text);
}

}  // namespace qor::platform::net
