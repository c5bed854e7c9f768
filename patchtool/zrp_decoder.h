// Applying the patch data of one entry: the operations are read from the
// start of the source and the start of the output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zrp_output.h"

enum class ZrpDecodeStatus {
  ok,
  overrun,  // an operation runs past the end of the patch data
};

// Walks the operations of `patch` without a source: true when every
// operation with its length, literal and delta bytes lies inside it.
bool ZrpCheckPatch(const BYTE* patch, size_t patchLen);

// Runs the operations of `patch` over `src` into `out`, writing at most
// `destSize` bytes; `progress` (may be null) is told the bytes of source
// and output passed.  Every read is bounded by the patch data.
ZrpDecodeStatus ZrpDecode(const BYTE* patch, size_t patchLen, const BYTE* src, size_t srcLen,
                          uint64_t destSize, ZrpOutput& out, ZrpProgress* progress);
