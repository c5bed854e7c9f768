/*
 * Checks and applies the patch data of one entry. Both functions walk it alike: a first byte below
 * 0x80 starts a two-byte mask followed by one delta per set bit, anything else goes to
 * ZrpDecodeOp. ZrpDecode keeps three positions, in the patch, the source and the output, and clips
 * each operation to what is left of the files it touches.
 */
#include "zrp_decoder.h"

#include <algorithm>

#include "zrp_format.h"

namespace {

// One window of up to 15 bytes: source bytes with deltas added where the
// mask has its bits; deltas past the window's end are read and dropped.
void emitWindow(const BYTE* src, size_t width, unsigned mask, const BYTE* deltas, ZrpOutput& out) {
  BYTE bytes[kZrpBlock];
  // For example, mask 0x0005 with deltas 01 FF turns 10 20 30 into 11 20 2F; sums wrap at 256.
  size_t next = 0;
  for (size_t i = 0; i < kZrpBlock; ++i) {
    const bool changed = mask & (1u << i);
    if (i < width) bytes[i] = BYTE(src[i] + (changed ? deltas[next] : 0));
    next += changed;
  }
  out.put(bytes, width);
}

}  // namespace

bool ZrpCheckPatch(const BYTE* patch, size_t patchLen) {
  size_t p = 0;
  while (p < patchLen) {
    if (!(patch[p] & 0x80)) {
      if (patchLen - p < 2) return false;
      const size_t count = size_t(__builtin_popcount(unsigned(patch[p]) << 8 | patch[p + 1]));
      p += 2;
      // Comparing with patchLen - p cannot wrap, because p never exceeds patchLen.
      if (patchLen - p < count) return false;
      p += count;
      continue;
    }
    ZrpOp op;
    uint32_t n;
    const size_t used = ZrpDecodeOp(patch + p, patchLen - p, op, n);
    if (!used) return false;
    p += used;
    const size_t extra = op == kZrpInsert ? n : op == kZrpReplaceOne ? 1 : 0;
    if (patchLen - p < extra) return false;
    p += extra;
  }
  return true;
}

ZrpDecodeStatus ZrpDecode(const BYTE* patch, size_t patchLen, const BYTE* src, size_t srcLen,
                          uint64_t destSize, ZrpOutput& out, ZrpProgress* progress) {
  size_t p = 0;
  size_t s = 0;
  uint64_t written = 0;
  while (p < patchLen) {
    if (progress) progress->update(s + written);
    // A window shrinks near the end of either file: with 4 source bytes and 10 output bytes left
    // it is 4, and at 0 it writes nothing.
    const size_t window = size_t(std::min<uint64_t>({kZrpBlock, srcLen - s, destSize - written}));
    const BYTE b0 = patch[p];
    if (!(b0 & 0x80)) {
      if (patchLen - p < 2) return ZrpDecodeStatus::overrun;
      const unsigned mask = unsigned(b0) << 8 | patch[p + 1];
      const size_t count = size_t(__builtin_popcount(mask));
      p += 2;
      if (patchLen - p < count) return ZrpDecodeStatus::overrun;
      emitWindow(src + s, window, mask, patch + p, out);
      p += count;
      s += window;
      written += window;
      continue;
    }
    ZrpOp op;
    uint32_t n;
    const size_t used = ZrpDecodeOp(patch + p, patchLen - p, op, n);
    if (!used) return ZrpDecodeStatus::overrun;
    p += used;
    switch (op) {
      case kZrpCopy: {
        const size_t m = size_t(std::min<uint64_t>({n, srcLen - s, destSize - written}));
        out.put(src + s, m);
        s += m;
        written += m;
        break;
      }
      case kZrpSkip:
        s += std::min<size_t>(n, srcLen - s);
        break;
      case kZrpInsert: {
        if (patchLen - p < n) return ZrpDecodeStatus::overrun;
        const size_t m = size_t(std::min<uint64_t>(n, destSize - written));
        out.put(patch + p, m);
        // Steps over the whole literal even when the output took only part of it, so the next
        // operation is read from its proper start.
        p += n;
        written += m;
        break;
      }
      case kZrpReplaceOne: {
        if (patchLen - p < 1) return ZrpDecodeStatus::overrun;
        const BYTE delta = patch[p++];
        // n counts from 1; a position outside 1 to 15 gives an empty mask, so the window is copied
        // unchanged though its delta was read.
        const unsigned mask = n >= 1 && n <= kZrpBlock ? 1u << (n - 1) : 0u;
        emitWindow(src + s, window, mask, &delta, out);
        s += window;
        written += window;
        break;
      }
    }
  }
  if (progress) progress->update(s + written);
  // A patch that ends early also returns ok, with fewer than destSize bytes written.
  return ZrpDecodeStatus::ok;
}
