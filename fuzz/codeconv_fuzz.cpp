// The code converter in both directions over one record, as a connection
// uses it: the first three input bytes choose the line code and the CR and LF
// modes of each direction; each further byte is decoded (received) and then
// encoded (sent), every waiting byte taken with DecodeCharBack and
// EncodeCharBack.  Besides the sanitizers' findings, a hand-out longer than
// the buffer or a count outside it aborts.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "codeconv.h"

namespace {

void require(bool holds) {
  if (!holds) abort();
}

void takeAll(BOOL (*handOut)(BYTE*, CodeConvState*), CodeConvState* state) {
  BYTE b = 0;
  size_t taken = 0;
  while (handOut(&b, state) != FALSE) require(++taken <= kCodeConvBufSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  auto state = std::make_unique<CodeConvState>();
  SetDBCSCode(state.get(), data[0] % kCodeCount, 0, data[1] % 5, (data[1] / 5) % 5, data[2] % 5,
              (data[2] / 5) % 5);
  for (size_t i = 3; i < size; ++i) {
    if (DecodeChar(data[i], state.get()) != FALSE) takeAll(DecodeCharBack, state.get());
    if (EncodeChar(data[i], state.get()) != FALSE) takeAll(EncodeCharBack, state.get());
    require(state->decCount <= kCodeConvBufSize && state->decPos <= kCodeConvBufSize);
    require(state->encCount <= kCodeConvBufSize && state->encPos <= kCodeConvBufSize);
  }
  return 0;
}
