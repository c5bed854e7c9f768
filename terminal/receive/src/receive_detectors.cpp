// The two file-transfer auto-start detectors, fed every displayed byte.
#include "terminal/receive_path.h"

namespace {

constexpr BYTE kEnq = 0x05;
constexpr BYTE kLf = 0x0A;
constexpr BYTE kCr = 0x0D;
constexpr BYTE kCan = 0x18;
constexpr BYTE kXon = 0x11;
// A Zmodem hex header ends CR, LF with bit 7 set, XON.
constexpr BYTE kLfHigh = 0x8A;

}  // namespace

// ENQ directly after LF.  The flag follows every byte whether or not the
// auto-start is on.
int ReceivePath::bplusAutoStart(BYTE d) {
  if (d == kLf) {
    bplusAfterLf = 1;
    return 0;
  }
  if (d == kEnq && bplusAfterLf) {
    if (!bplusAuto) return 0;
    bplusAfterLf = 0;
    start(ReceiveTransfer::BplusDownload);
    return 1;
  }
  bplusAfterLf = 0;
  return 0;
}

// A line end, "**", CAN, "B0", then '0' (the host asks us to receive) or
// '1' (the host's receiver is ready).  While off the state is kept.  The
// end of the host's previous header (LF with bit 7 set, XON) after the
// line end keeps it: a receiver that repeats its ZRINIT sends the next
// one right behind it.
int ReceivePath::zmodemAutoStart(BYTE d) {
  if (!zmodemAuto) return 0;
  const int state = zmodemState;
  zmodemState = 0;
  if ((d == kCr || d == kLf) && state <= 1) {
    zmodemState = 1;
  } else if ((d == kLfHigh || d == kXon) && state == 1) {
    zmodemState = 1;
  } else if (d == '*' && (state == 1 || state == 2)) {
    zmodemState = state + 1;
  } else if (d == kCan && state == 3) {
    zmodemState = 4;
  } else if (d == 'B' && state == 4) {
    zmodemState = 5;
  } else if (d == '0' && state == 5) {
    zmodemState = 6;
  } else if (state == 6 && (d == '0' || d == '1')) {
    start(d == '0' ? ReceiveTransfer::ZmodemDownload : ReceiveTransfer::ZmodemUpload);
    return 1;
  }
  return 0;
}
