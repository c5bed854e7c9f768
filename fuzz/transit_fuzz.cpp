// The TransIt receiver and sender against a scripted host: the fuzz input,
// after one byte of choices, is everything the other side sends, waiting
// on the line from the start.  Files are made in a folder of the run's own
// under one fixed name, whatever name the other side offers.  The choice
// byte: bit 0 upload instead of download, bit 1 framed input, bit 2 a file
// of that name already there, bit 3 it can be moved aside.
//
// Framed input is a list of packets that the host side encodes with valid
// checks, so the fuzzer reaches past them: a flags byte (bit 0 the G
// encoding, bit 1 a control packet), the sequence, a length byte and the
// payload.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ti_context.h"
#include "transfer_fuzz.h"

namespace {

using namespace transit;

void frames(std::deque<BYTE>& out, const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t flags = data[at];
    const uint8_t sequence = data[at + 1];
    const size_t length = data[at + 2];
    at += 3;
    if (size - at < length) return;
    uint8_t chars[kSlotChars];
    const size_t n = encodePacket(chars, (flags & 1) != 0, (flags & 2) ? kControl : kSequenced,
                                  sequence, data + at, length);
    out.insert(out.end(), chars, chars + n);
    at += length;
  }
}

struct Transit {
  using Context = TransitContext;
  static constexpr const char* kFileName = "received";
  static constexpr uint8_t kUpload = 0x01, kFramed = 0x02, kExisting = 0x04, kMoveAside = 0x08;
  static void prepare(Context&, uint8_t) {}
  static void frames(std::deque<BYTE>& out, const Context&, const uint8_t* data, size_t size) {
    ::frames(out, data, size);
  }
  static void download(Context& context, uint8_t) { Session(context).download(); }
  static void upload(Context& context, uint8_t) { Session(context).upload(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qor::fuzz::runTransfer<Transit>(data, size);
}
