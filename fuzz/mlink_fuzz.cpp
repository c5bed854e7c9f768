// The MLink receiver and sender against a scripted host: the fuzz input,
// after one byte of choices, is everything the other side sends, waiting
// on the line from the start.  Files are made in a folder of the run's own
// under one fixed name, whatever name the other side offers.  The choice
// byte: bit 0 upload instead of download, bit 1 a file of that name already
// there, bit 2 it can be moved aside.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ml_context.h"
#include "transfer_fuzz.h"

namespace {

using namespace mlink;

struct MLink {
  using Context = MLinkContext;
  static constexpr const char* kFileName = "received";
  static constexpr uint8_t kUpload = 0x01, kFramed = 0, kExisting = 0x02, kMoveAside = 0x04;
  static void prepare(Context&, uint8_t) {}
  static void frames(std::deque<BYTE>&, const Context&, const uint8_t*, size_t) {}
  static void download(Context& context, uint8_t) { mlink::download(context); }
  static void upload(Context& context, uint8_t) { mlink::upload(context); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qor::fuzz::runTransfer<MLink>(data, size);
}
