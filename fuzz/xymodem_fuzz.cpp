// The X/Ymodem receiver and sender against a scripted host: the fuzz input,
// after one byte of choices, is everything the other side sends, waiting
// on the line from the start.  Files are made in a folder of the run's own
// under one fixed name, whatever name block 0 offers.  The choice byte:
// bits 0-3 the type (modulo 11, in the order 0-4, 10-15), bit 4 upload
// instead of download, bit 5 framed input, bit 6 a file of that name
// already there, bit 7 it can be moved aside.
//
// Framed input is a list of items the host side encodes with the checks of
// the chosen type, so the fuzzer reaches past them: a kind byte (modulo 4:
// block, EOT, CAN, raw bytes), then for a block its number, a size byte
// (odd: 1024 bytes) and a length byte and that many data bytes (the rest
// zero), for raw bytes a length byte and the bytes.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "transfer_fuzz.h"
#include "xy_context.h"

namespace {

using namespace xymodem;

const int32_t kTypes[] = {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 15};

// Blocks with the checks of the mode.
void frames(std::deque<BYTE>& out, bool checksum, const uint8_t* data, size_t size) {
  size_t at = 0;
  auto take = [&](size_t n) -> const uint8_t* {
    if (size - at < n) return nullptr;
    const uint8_t* p = data + at;
    at += n;
    return p;
  };
  while (at < size) {
    const uint8_t kind = *take(1) % 4;
    if (kind == 1) {
      out.push_back(EOT);
    } else if (kind == 2) {
      out.push_back(CAN);
    } else if (kind == 3) {
      const uint8_t* length = take(1);
      if (length == nullptr) return;
      const uint8_t* bytes = take(*length);
      if (bytes == nullptr) return;
      out.insert(out.end(), bytes, bytes + *length);
    } else {
      const uint8_t* head = take(3);
      if (head == nullptr) return;
      const uint8_t* bytes = take(head[2]);
      if (bytes == nullptr) return;
      const size_t length = (head[1] & 1) ? 1024 : 128;
      uint8_t block[1024] = {};
      std::copy(bytes, bytes + head[2], block);
      out.push_back(length == 128 ? SOH : STX);
      out.push_back(head[0]);
      out.push_back(static_cast<uint8_t>(~head[0]));
      out.insert(out.end(), block, block + length);
      if (checksum) {
        out.push_back(checksum8(block, length));
      } else {
        const uint16_t crc = crc16(block, length);
        out.push_back(static_cast<uint8_t>(crc >> 8));
        out.push_back(static_cast<uint8_t>(crc));
      }
    }
  }
}

struct Xymodem {
  using Context = XymodemContext;
  static constexpr const char* kFileName = "received";
  static constexpr uint8_t kUpload = 0x10, kFramed = 0x20, kExisting = 0x40, kMoveAside = 0x80;
  static void prepare(Context& context, uint8_t choices) {
    context.mode = modeOfType(kTypes[(choices & 0x0F) % 11]);
    context.flyingBurst = kDefaultFlyingBurst;
  }
  static void frames(std::deque<BYTE>& out, const Context& context, const uint8_t* data,
                     size_t size) {
    ::frames(out, (context.mode & kChecksum) != 0, data, size);
  }
  static void download(Context& context, uint8_t) {
    lstrcpyn(context.status.localPath, (qor::fuzz::scratchFolder() + "/received").c_str(),
             sizeof context.status.localPath);
    Session(context).download();
  }
  static void upload(Context& context, uint8_t) { Session(context).upload(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qor::fuzz::runTransfer<Xymodem>(data, size);
}
