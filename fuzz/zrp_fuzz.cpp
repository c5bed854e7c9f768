// The difference-file reader and apply, in a folder of the run's own.  The
// first input byte chooses the form of the rest:
//   even: the rest is a whole difference file; it is listed, then applied
//         over a source file "a" of 40 bytes;
//   odd:  the rest is a source length S, S source bytes, a destination
//         choice byte, a 2-byte destination size and the patch data; a
//         valid entry (lengths, names, times and CRCs right) is built
//         around them, so the patch operations are what is tried, both
//         through the apply and straight into memory.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zrp_crc.h"
#include "zrp_decoder.h"
#include "zrp_files.h"
#include "zrp_format.h"
#include "zrp_tool.h"

namespace {

void require(bool holds) {
  if (!holds) abort();
}

class QuietConsole : public ZrpConsole {
 public:
  void err(std::string_view) override {}
  void out(std::string_view) override {}
};

class CountingSink : public ZrpSink {
 public:
  bool write(const BYTE*, size_t size) override {
    written += size;
    return true;
  }
  uint64_t written = 0;
};

char folderPath[] = "/tmp/zrpfuzzXXXXXX";

void enterRunFolder() {
  static const bool made = [] {
    require(mkdtemp(folderPath) != nullptr);
    require(chdir(folderPath) == 0);
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folderPath, ignored);
    });
    return true;
  }();
  (void)made;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folderPath, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

bool writeFile(const char* name, const uint8_t* data, size_t size) {
  HANDLE file =
      CreateFile(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = size == 0 || ZrpWriteAll(file, data, size);
  CloseHandle(file);
  return ok;
}

// The source's write time as the entry stores it (local time).
bool sourceTime(const char* name, char (&text)[kZrpTimeTextSize]) {
  HANDLE file = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME written{};
  FILETIME local{};
  SYSTEMTIME st{};
  const bool ok = GetFileTime(file, nullptr, nullptr, &written) &&
                  FileTimeToLocalFileTime(&written, &local) && FileTimeToSystemTime(&local, &st);
  CloseHandle(file);
  if (ok) ZrpFormatTime(st, text);
  return ok;
}

void applyWhole(const uint8_t* data, size_t size) {
  static const char kSource[] = "the source file of forty bytes, abcdefg";
  if (!writeFile("a", reinterpret_cast<const uint8_t*>(kSource), sizeof kSource)) return;
  if (!writeFile("in.zrp", data, size)) return;
  QuietConsole console;
  ZrpList("in.zrp", console);
  ZrpApply("in.zrp", console);
}

void applyBuilt(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const size_t sourceSize = data[0];
  if (size < 1 + sourceSize + 3) return;
  const uint8_t* source = data + 1;
  const uint8_t choice = data[1 + sourceSize];
  const uint32_t destSize = data[2 + sourceSize] | (data[3 + sourceSize] << 8);
  const uint8_t* patch = data + 4 + sourceSize;
  const size_t patchSize = size - 4 - sourceSize;

  // Straight into memory: never more output than the destination size.
  CountingSink counting;
  {
    ZrpOutput out(counting);
    ZrpDecode(patch, patchSize, source, sourceSize, destSize, out, nullptr);
    require(out.count() <= destSize);
    out.flush();
  }

  if (!writeFile("a", source, sourceSize)) return;
  ZrpHeaderInfo info;
  info.sourceName = "a";
  info.destName = (choice & 1) ? "b" : "";
  ZrpEntryHeader& h = info.fixed;
  h.osType = kZrpOsWin32;
  h.constantOne = 1;
  h.flags = kZrpFlagMilliseconds;
  h.writerVersion = kZrpWriterVersion;
  std::memcpy(h.magic, kZrpMagic, sizeof h.magic);
  if (!sourceTime("a", h.sourceTime)) return;
  std::memcpy(h.destTime, h.sourceTime, sizeof h.destTime);
  h.sourceCrc = ZrpCrc(source, sourceSize);
  h.sourceSize = static_cast<DWORD>(sourceSize);
  h.destSize = destSize;
  h.destCrc = 0;  // the output's CRC is not known: a good patch ends in a CRC error
  h.patchCrc = ZrpCrc(patch, patchSize);
  h.patchLength = static_cast<DWORD>(patchSize);
  std::vector<BYTE> file = ZrpBuildHeader(info);
  file.insert(file.end(), patch, patch + patchSize);
  if (!writeFile("in.zrp", file.data(), file.size())) return;
  QuietConsole console;
  ZrpApply("in.zrp", console);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  enterRunFolder();
  if (data[0] & 1) {
    applyBuilt(data + 1, size - 1);
  } else {
    applyWhole(data + 1, size - 1);
  }
  return 0;
}
