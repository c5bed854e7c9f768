// Walking the entries of a difference file held in memory.
#pragma once

#include <cstddef>
#include <string>

#include "zrp_console.h"
#include "zrp_format.h"

struct ZrpEntry {
  ZrpHeaderInfo info;
  size_t headerStart = 0;
  size_t patchStart = 0;  // the patch data follows the header at once
};

// Finds the entries one after the other, checking each header and that its
// patch data lies inside the file.
class ZrpEntryWalker {
 public:
  ZrpEntryWalker(const BYTE* data, size_t size) : data_(data), size_(size) {}

  // The next entry: 1 when found, 0 when there is none, or a (negative)
  // exit code with its message written to `console`.
  int next(ZrpEntry& entry, ZrpConsole& console);
  // After the last entry: bytes left over that belong to no entry mean a
  // damaged entry (its magic can no longer be found).
  bool leftOver() const { return pos_ < size_; }

 private:
  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
};
