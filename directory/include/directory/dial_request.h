// DialRequest: the connect request the directory hands a terminal window
// with CMD_DIAL.  One shareable global block: the number of entries, the
// number not yet connected, then the entries themselves, each a whole
// NetEntry.  It is handled by pointer (the block stays locked) and freed
// through the handle found from the pointer; whoever holds it frees it
// (the dialler once it took it, else the sender).
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/net_entry.h"

#pragma pack(push, 1)
struct DialRequest {
  int32_t count;      // entries
  int32_t remaining;  // entries not yet connected; count at first
  // `count` NetEntry records follow.
  NetEntry* entries() { return reinterpret_cast<NetEntry*>(this + 1); }
  const NetEntry* entries() const { return reinterpret_cast<const NetEntry*>(this + 1); }
};
#pragma pack(pop)

static_assert(sizeof(DialRequest) == 8, "connect request header layout");

// A zero-filled, locked block for `count` entries (count and remaining
// set), or null.
DialRequest* allocDialRequest(int count);
// Unlocks and frees the block of a request from allocDialRequest; null is
// ignored.
void freeDialRequest(DialRequest* request);

// An entry that names the default port (Port 0) takes the start-up port
// (Settings.Startup.Port), as every connect of its request does.
void resolveDefaultPort(NetEntry& entry);
