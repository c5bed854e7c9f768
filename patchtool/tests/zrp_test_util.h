// Helpers shared by the patch tool's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zrp_console.h"
#include "zrp_encoder.h"
#include "zrp_output.h"

using Bytes = std::vector<uint8_t>;

// Collects everything written through a ZrpOutput.
class MemorySink : public ZrpSink {
 public:
  bool write(const BYTE* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes bytes;
};

// Records what the tool writes, stream by stream.
class RecordingConsole : public ZrpConsole {
 public:
  void err(std::string_view text) override { errText += text; }
  void out(std::string_view text) override { outText += text; }
  std::string errText;
  std::string outText;
};

// The patch data that turns `src` into `dst`.
Bytes EncodePatch(const Bytes& src, const Bytes& dst, const ZrpParams& params = {});
// The patch data run over `src`; empty with ok false when it fails.
Bytes DecodePatch(const Bytes& patch, const Bytes& src, uint64_t destSize, bool* ok = nullptr);

// Deterministic pseudo-random bytes.
Bytes RandomBytes(size_t size, uint32_t seed);
// Bytes as "b8 e2 2c".
std::string Hex(const Bytes& bytes);

// One line per operation of a patch, for transcripts ("copy 30",
// "insert 3 616263", "modify 4001 01ff", "replace 2 +01").
std::vector<std::string> OpLines(const Bytes& patch);

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
