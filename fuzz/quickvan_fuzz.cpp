// The Quick-VAN receiver and sender against a scripted host: the fuzz input,
// after one byte of choices, is everything the other side sends, waiting on
// the line from the start.  Files are made in a folder of the run's own
// under one fixed name, whatever name the other side offers.  The choice
// byte: bit 0 upload instead of download, bit 3 a file of that name already
// there, bit 4 it can be moved aside, bit 6 framed input.
//
// Framed input is a list of frames that the host side encodes with correct
// sums, so the fuzzer reaches past the checks: a kind byte (modulo 4:
// command packet, data block, control packet, raw bytes), then for a
// command a length byte and its text, for a block its number and a length
// byte and the data (zero-filled to 128), for a control packet its type,
// sequence byte, a length byte and the text, for raw bytes a length byte
// and the bytes.
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "qv_context.h"
#include "transfer_fuzz.h"

namespace {

using namespace quickvan;

void frames(std::deque<BYTE>& out, const uint8_t* data, size_t size) {
  size_t at = 0;
  auto take = [&](size_t n) -> const uint8_t* {
    if (size - at < n) return nullptr;
    const uint8_t* p = data + at;
    at += n;
    return p;
  };
  while (at < size) {
    const uint8_t kind = *take(1) % 4;
    if (kind == 0) {
      const uint8_t* length = take(1);
      const uint8_t* text = length ? take(*length % (kCommandText + 1)) : nullptr;
      if (!text) return;
      uint8_t packet[kCommandPacket];
      buildCommand(packet, text, *length % (kCommandText + 1));
      out.insert(out.end(), packet, packet + sizeof packet);
    } else if (kind == 1) {
      const uint8_t* head = take(2);
      const uint8_t* bytes = head ? take(head[1] % (kBlockSize + 1)) : nullptr;
      if (!bytes) return;
      uint8_t block[kBlockSize] = {};
      std::memcpy(block, bytes, head[1] % (kBlockSize + 1));
      uint8_t packet[kBlockPacket];
      buildBlock(packet, head[0], block);
      out.insert(out.end(), packet, packet + sizeof packet);
    } else if (kind == 2) {
      const uint8_t* head = take(3);
      const uint8_t* bytes = head ? take(head[2] % 16) : nullptr;
      if (!bytes) return;
      std::string text(reinterpret_cast<const char*>(bytes), head[2] % 16);
      text = text.c_str();  // up to the first NUL
      uint8_t packet[4 + kControlTextMax];
      const size_t length = buildControl(packet, head[0], head[1], text.c_str());
      out.insert(out.end(), packet, packet + length);
    } else {
      const uint8_t* length = take(1);
      const uint8_t* bytes = length ? take(*length) : nullptr;
      if (!bytes) return;
      out.insert(out.end(), bytes, bytes + *length);
    }
  }
}

struct QuickVan {
  using Context = QuickVanContext;
  static constexpr const char* kFileName = "received";
  static constexpr uint8_t kUpload = 0x01, kFramed = 0x40, kExisting = 0x08, kMoveAside = 0x10;
  static void prepare(Context&, uint8_t) {}
  static void frames(std::deque<BYTE>& out, const Context&, const uint8_t* data, size_t size) {
    ::frames(out, data, size);
  }
  static void download(Context& context, uint8_t) { Session(context).download(); }
  static void upload(Context& context, uint8_t) { Session(context).upload(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qor::fuzz::runTransfer<QuickVan>(data, size);
}
