/*
 * Hands callers one shared SessionRecords object whose methods pass on to the free functions for
 * logs and access stamps.
 */
#include "directory/session_records.h"

#include "directory/call_log.h"
#include "directory/net_file.h"
#include "terminal/services.h"

namespace {

struct ProgramSessionRecords : SessionRecords {
  // The leading :: matters: without it the method would call itself without end.
  void writeAccessLog(int sessionSlot) override { ::writeAccessLog(sessionSlot); }
  void writeTransferLog(int sessionSlot, LPCSTR fileName, int32_t start, int32_t bytes,
                        int receiving, int protocol) override {
    ::writeTransferLog(sessionSlot, fileName, start, bytes, receiving, protocol);
  }
  void recordLastAccess(int32_t entryId) override { ::recordLastAccess(entryId); }
};

}  // namespace

SessionRecords* programSessionRecords() {
  static ProgramSessionRecords records;
  return &records;
}
