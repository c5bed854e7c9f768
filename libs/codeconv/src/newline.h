// The CR and LF modes, applied to the last byte of a conversion's output.
#pragma once

#include <cstdint>

#include "codeconv.h"
#include "jis_pair.h"

namespace codeconv {

// Applies the modes to buf[count - 1] when it is CR or LF and returns the new
// count: the byte may be dropped, replaced, or followed by an LF.
inline uint32_t applyNewlineModes(uint8_t* buf, uint32_t count, uint32_t crMode, uint32_t lfMode) {
  if (count == 0 || count >= kCodeConvBufSize) return count;
  uint8_t& last = buf[count - 1];
  uint32_t mode;
  if (last == kCr) {
    mode = crMode;
  } else if (last == kLf) {
    mode = lfMode;
  } else {
    return count;
  }
  switch (mode) {
    case kNewlineDrop:
      return count - 1;
    case kNewlineAsCr:
      last = kCr;
      return count;
    case kNewlineAsLf:
      last = kLf;
      return count;
    case kNewlineAsCrLf:
      last = kCr;
      buf[count] = kLf;
      return count + 1;
    default:  // kNewlineKeep, and any unknown mode
      return count;
  }
}

}  // namespace codeconv
