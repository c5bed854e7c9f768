/*
 * Gives the tests an in-memory way through the encoder and decoder, repeatable input data,
 * readable forms of bytes and patches, and plain file access. Encoding and decoding both write
 * through a ZrpOutput into a MemorySink, and the output must be flushed before the sink's bytes
 * are taken. OpLines() walks a patch record by record without applying it, so it needs no source
 * data and stops quietly where a record cannot be read.
 */
#include "zrp_test_util.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "zrp_decoder.h"
#include "zrp_format.h"

Bytes EncodePatch(const Bytes& src, const Bytes& dst, const ZrpParams& params) {
  MemorySink sink;
  ZrpOutput out(sink);
  ZrpEncode(src.data(), src.size(), dst.data(), dst.size(), params, out, nullptr);
  out.flush();
  return sink.bytes;
}

Bytes DecodePatch(const Bytes& patch, const Bytes& src, uint64_t destSize, bool* ok) {
  MemorySink sink;
  ZrpOutput out(sink);
  const ZrpDecodeStatus status =
      ZrpDecode(patch.data(), patch.size(), src.data(), src.size(), destSize, out, nullptr);
  out.flush();
  // An empty result can also be a correct one, so ok is what tells it from a failure.
  if (ok) *ok = status == ZrpDecodeStatus::ok;
  return status == ZrpDecodeStatus::ok ? sink.bytes : Bytes{};
}

Bytes RandomBytes(size_t size, uint32_t seed) {
  Bytes bytes(size);
  // A xorshift state of 0 would stay 0 for good; the added 1 gives seed 0 a usable start.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = uint8_t(x >> 24);
  }
  return bytes;
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  char cell[4];
  for (uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, text.empty() ? "%02x" : " %02x", b);
    text += cell;
  }
  return text;
}

std::vector<std::string> OpLines(const Bytes& patch) {
  std::vector<std::string> lines;
  size_t p = 0;
  char line[64];
  auto hexRun = [&](size_t at, size_t n) {
    std::string text;
    for (size_t i = 0; i < n && at + i < patch.size(); ++i) {
      std::snprintf(line, sizeof line, "%02x", patch[at + i]);
      text += line;
    }
    return text;
  };
  while (p < patch.size()) {
    // A clear top bit marks a two-byte mask followed by one delta per set bit; 4001 has two bits
    // set, so that record takes 4 bytes.
    if (!(patch[p] & 0x80)) {
      if (p + 2 > patch.size()) break;
      const unsigned mask = unsigned(patch[p]) << 8 | patch[p + 1];
      const size_t count = size_t(__builtin_popcount(mask));
      std::snprintf(line, sizeof line, "modify %04x ", mask);
      const std::string head = line;
      lines.push_back(head + hexRun(p + 2, count));
      p += 2 + count;
      continue;
    }
    ZrpOp op;
    uint32_t n;
    const size_t used = ZrpDecodeOp(patch.data() + p, patch.size() - p, op, n);
    // An operation that cannot be decoded ends the listing, and the lines found so far are
    // returned.
    if (!used) break;
    p += used;
    switch (op) {
      case kZrpCopy:
        lines.push_back("copy " + std::to_string(n));
        break;
      case kZrpSkip:
        lines.push_back("skip " + std::to_string(n));
        break;
      case kZrpInsert:
        // Up to 16 inserted bytes are shown. Longer data shows its count alone but is passed over
        // in full, so that p lands on the next operation.
        lines.push_back("insert " + std::to_string(n) +
                        (n <= 16 ? " " + hexRun(p, n) : std::string()));
        p += n;
        break;
      case kZrpReplaceOne:
        std::snprintf(line, sizeof line, "replace %u +%02x", n, p < patch.size() ? patch[p] : 0);
        lines.push_back(line);
        p += 1;
        break;
    }
  }
  return lines;
}

// A file that cannot be opened reads as empty, without an error.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
