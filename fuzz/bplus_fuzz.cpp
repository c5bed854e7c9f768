// The B Plus run against a scripted host: the fuzz input, after one byte of
// choices, is everything the host sends, waiting on the line from the
// start.  The file is made in a folder of the run's own under one fixed
// name.  The choice byte: bits 0-1 a file of that name is there (to send,
// or to receive into), bit 2 it can be moved aside, bit 3 framed input,
// bit 4 auto-started (no ENQ wait).
//
// Framed input is a list of frames the host side encodes with correct
// checks and sequence characters, so the fuzzer reaches past them: a kind
// byte (modulo 4: packet with the checksum, packet with CRC-16, the
// acknowledgement of our next packet, raw bytes), then for a packet its
// type, a length byte and the data, for raw bytes a length byte and the
// bytes.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bp_context.h"
#include "transfer_fuzz.h"

namespace {

using namespace bplus;

class Framer {
 public:
  explicit Framer(std::deque<BYTE>& out) : out_(out) { startingQuoteFlags(flags_); }

  void frames(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto take = [&](size_t n) -> const uint8_t* {
      if (size - at < n) return nullptr;
      const uint8_t* p = data + at;
      at += n;
      return p;
    };
    while (at < size) {
      const uint8_t kind = *take(1) % 4;
      if (kind <= 1) {
        const uint8_t* head = take(2);
        if (head == nullptr) return;
        const uint8_t* bytes = take(head[1]);
        if (bytes == nullptr) return;
        sequence_ = nextSequence(sequence_);
        uint8_t wire[kMaxPacket];
        const size_t n = buildPacket(wire, sequence_, typeHasT(head[0]), head[0], bytes, head[1],
                                     kind == 1, flags_);
        out_.insert(out_.end(), wire, wire + n);
      } else if (kind == 2) {
        sequence_ = nextSequence(sequence_);
        out_.insert(out_.end(), {DLE, sequence_});
      } else {
        const uint8_t* length = take(1);
        if (length == nullptr) return;
        const uint8_t* bytes = take(*length);
        if (bytes == nullptr) return;
        out_.insert(out_.end(), bytes, bytes + *length);
      }
    }
  }

 private:
  std::deque<BYTE>& out_;
  uint8_t sequence_ = '0';
  int32_t flags_[256];
};

// The host decides the direction: there is no upload choice.
struct Bplus {
  using Context = BplusContext;
  static constexpr const char* kFileName = "file";
  static constexpr uint8_t kUpload = 0, kFramed = 0x08, kExisting = 0x03, kMoveAside = 0x04;
  static void prepare(Context&, uint8_t) {}
  static void frames(std::deque<BYTE>& out, const Context&, const uint8_t* data, size_t size) {
    Framer(out).frames(data, size);
  }
  static void download(Context& context, uint8_t choices) {
    Session(context).run((choices & 0x10) != 0);
  }
  static void upload(Context& context, uint8_t choices) { download(context, choices); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qor::fuzz::runTransfer<Bplus>(data, size);
}
