// The Zmodem receiver and sender against a scripted host: the fuzz input,
// after one byte of choices, is everything the other side sends, waiting
// on the line from the start.  Files are made in a folder of the run's own
// under one fixed name, whatever name the other side offers.  The choice
// byte: bit 0 upload instead of download, bit 1 exact resume, bit 2 text
// mode, bit 3 a file of that name already there, bit 4 it can be moved
// aside, bit 5 the opening exchange of an upload, bit 6 framed input.
//
// Framed input is a list of frames that the host side encodes with correct
// CRCs, so the fuzzer reaches past the checks: a kind byte (modulo 6: hex
// header, binary header with CRC-16, with CRC-32, data subpacket with
// CRC-16, with CRC-32, raw bytes), then for a header its type and four
// data bytes, for a subpacket its frame end (modulo 4) and a length byte
// and the data, for raw bytes a length byte and the bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "transfer_fuzz.h"
#include "zm_context.h"

namespace {

using namespace zmodem;

// The sender's side of the wire: what encodeBinHeader and encodeSubpacket
// write, with a CRC-32 where the kind asks for one.
class Framer {
 public:
  explicit Framer(std::deque<BYTE>& out) : out_(out) {}

  void frames(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto take = [&](size_t n) -> const uint8_t* {
      if (size - at < n) return nullptr;
      const uint8_t* p = data + at;
      at += n;
      return p;
    };
    while (at < size) {
      const uint8_t kind = *take(1) % 6;
      if (kind <= 2) {
        const uint8_t* h = take(5);
        if (h == nullptr) return;
        header(kind, h[0], h + 1);
      } else if (kind <= 4) {
        const uint8_t* head = take(2);
        if (head == nullptr) return;
        const uint8_t* bytes = take(head[1]);
        if (bytes == nullptr) return;
        static const uint8_t kEnds[] = {ZCRCE, ZCRCG, ZCRCQ, ZCRCW};
        subpacket(kind == 4, kEnds[head[0] % 4], bytes, head[1]);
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
  void header(uint8_t kind, uint8_t type, const uint8_t data[4]) {
    uint8_t buffer[kHexHeaderMax + kBinHeaderMax + 16];
    size_t n = 0;
    if (kind == 0) {
      n = encodeHexHeader(buffer, type, data);
    } else if (kind == 1) {
      n = encodeBinHeader(buffer, escaper_, type, data);
    } else {
      buffer[n++] = ZPAD;
      buffer[n++] = ZDLE;
      buffer[n++] = ZBIN32;
      uint8_t plain[5] = {type, data[0], data[1], data[2], data[3]};
      for (uint8_t b : plain) n += escaper_.put(buffer + n, b);
      const uint32_t crc = ~crc32(plain, sizeof plain);
      for (int i = 0; i < 4; ++i)
        n += escaper_.put(buffer + n, static_cast<uint8_t>(crc >> (8 * i)));
    }
    out_.insert(out_.end(), buffer, buffer + n);
  }

  void subpacket(bool crc32Frame, uint8_t end, const uint8_t* data, size_t length) {
    uint8_t buffer[subpacketMax(256) + 8];
    size_t n = 0;
    if (!crc32Frame) {
      n = encodeSubpacket(buffer, escaper_, data, length, end);
    } else {
      for (size_t i = 0; i < length; ++i) n += escaper_.put(buffer + n, data[i]);
      buffer[n++] = ZDLE;
      buffer[n++] = end;
      uint32_t crc = crc32(data, length);
      crc = ~crc32(&end, 1, crc);
      for (int i = 0; i < 4; ++i)
        n += escaper_.put(buffer + n, static_cast<uint8_t>(crc >> (8 * i)));
    }
    out_.insert(out_.end(), buffer, buffer + n);
  }

  std::deque<BYTE>& out_;
  Escaper escaper_;
};

struct Zmodem {
  using Context = ZmodemContext;
  static constexpr const char* kFileName = "received";
  static constexpr uint8_t kUpload = 0x01, kFramed = 0x40, kExisting = 0x08, kMoveAside = 0x10;
  static void prepare(Context& context, uint8_t choices) {
    context.exactResume = (choices & 0x02) != 0;
    context.textMode = (choices & 0x04) != 0;
  }
  static void frames(std::deque<BYTE>& out, const Context&, const uint8_t* data, size_t size) {
    Framer(out).frames(data, size);
  }
  static void download(Context& context, uint8_t) {
    context.receiving = 1;
    Session(context).download();
  }
  static void upload(Context& context, uint8_t choices) {
    Session(context).upload((choices & 0x20) == 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qor::fuzz::runTransfer<Zmodem>(data, size);
}
