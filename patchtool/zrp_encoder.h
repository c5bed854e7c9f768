// Creating the patch data of one entry: the source and destination images
// are walked in step, 15 bytes at a time; equal stretches become copies,
// similar ones modify windows, and where the files drift apart a bounded
// search for a realignment decides between skipping source bytes and
// inserting destination bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zrp_output.h"

struct ZrpParams {
  bool wideSearch = true;  // option B turns it off
  int window = 47;         // option S: shifts 0 to window - 1 are tried
  int threshold = 65;      // option M: percentage of equal bytes that counts as aligned
};

inline constexpr int kZrpWideThreshold = 68;
// Steps of 15 bytes the wide search tries in each file (1 to 29).
inline constexpr size_t kZrpWideSteps = 30;
// Bytes written as modify windows when no realignment is found.
inline constexpr size_t kZrpStretch = 75;

// Writes the operations that turn `src` into `dst` to `out`; `progress`
// (may be null) is told the bytes of both files passed so far.
void ZrpEncode(const BYTE* src, size_t srcLen, const BYTE* dst, size_t dstLen,
               const ZrpParams& params, ZrpOutput& out, ZrpProgress* progress);
