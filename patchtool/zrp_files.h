// Files of the patch tool: whole-file images, names, and the exit codes
// with their messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "win.h"
#include "zrp_console.h"

enum ZrpExit : int {
  kZrpOk = 0,
  kZrpNotExist = 1,        // "[%s] not exist.\n"
  kZrpNoMemory = 3,        // "[%s] can not create mapping pointer.\n", or too large
  kZrpCannotCreate = 4,    // "[%s] can not create.\n" (also "[%s] can not write.\n")
  kZrpCannotClose = 5,     // "[%s] can not close.\n"
  kZrpSeekError = 6,       // "file seek error.\n"
  kZrpNoHeaderMemory = 7,  // no memory for an entry header (no message)
  kZrpHeaderBroken = -2,   // "Header broken.\n"
  kZrpPatchBroken = -3,    // ".zrp broken.\n"
  kZrpSourceCrc = -4,      // "source file CRC is not match(broken?).\n"
  kZrpOutputCrc = -5,      // "internal error out put CRC not match.\n"
  kZrpRenameError = -6,    // "Rename error temp file.\n"
  kZrpUsage = -10,
};

// The largest file the format's 32-bit sizes can describe.
inline constexpr uint64_t kZrpMaxFileSize = 0xFFFFFFFFu;

// A file read whole into memory.
struct ZrpImage {
  std::unique_ptr<BYTE[]> data;
  size_t size = 0;
  FILETIME lastWrite{};
};

// Reads `name` whole; on failure reports it on `console` and returns the
// exit code (files of 4 GiB or more are refused as too large).
int ZrpReadWhole(const std::string& name, ZrpImage& image, ZrpConsole& console);

// An open file handle, closed when it goes out of scope.
class ZrpHandle {
 public:
  ZrpHandle() = default;
  explicit ZrpHandle(HANDLE h) : h_(h) {}
  ~ZrpHandle() { close(); }
  ZrpHandle(const ZrpHandle&) = delete;
  ZrpHandle& operator=(const ZrpHandle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  bool close();  // true when closed cleanly (or nothing was open)
  void reset(HANDLE h) {
    close();
    h_ = h;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Writes all of `size` bytes; false on any failure.
bool ZrpWriteAll(HANDLE file, const BYTE* data, size_t size);
// Moves the file position to `offset` from the start.
bool ZrpSeek(HANDLE file, uint64_t offset);

// The name without directory (separators '/' and '\\', stepping over
// double-byte characters).
std::string ZrpBaseName(const std::string& path);
// The path with the extension of its last component replaced by `ext`
// (which includes its dot); a name without extension gets it appended.
std::string ZrpWithExtension(const std::string& path, const std::string& ext);
// A name from a difference file may name a file of the current folder
// only: not empty, no separator, not "." or "..".
bool ZrpIsPlainName(const std::string& name);

bool ZrpFileExists(const std::string& name);
// Deletes `name`; a failure writes "ERROR = %x\n" to the output stream.
void ZrpDelete(const std::string& name, ZrpConsole& console);
