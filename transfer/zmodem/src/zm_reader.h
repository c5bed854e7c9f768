// Reading Zmodem from the line: the XON/XOFF filter, headers and data
// subpackets, over any source of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zmodem {

// Results of ByteSource::next besides a byte value 0-255.
constexpr int kTimeout = -1;       // nothing arrived in time
constexpr int kCancelled = -2;     // the transfer was cancelled on this side
constexpr int kRemoteCancel = -3;  // the other side sent its cancel sequence

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, waiting at most the given seconds, or a negative result.
  virtual int next(int seconds) = 0;
  // Bytes already at hand, to be read in a run: their count (0: none) and
  // where they are; advance takes n of them as if read with next.
  virtual size_t span(const uint8_t** /*data*/) { return 0; }
  virtual void advance(size_t /*n*/) {}
};

// Flow-control filter: XON is skipped; XOFF pauses reading until XON, the
// bytes in between being dropped and time-outs not counting, up to
// kMaxPauseSeconds of silence or kHuntJunkLimit dropped bytes (then a
// time-out).  Five CAN bytes in a row
// are the other side's cancel sequence.
class FilteredSource : public ByteSource {
 public:
  static constexpr int kMaxPauseSeconds = 60;
  static constexpr int kCancelRun = 5;
  explicit FilteredSource(ByteSource& raw) : raw_(raw) {}
  int next(int seconds) override;
  // Bytes at hand pass the filter unchanged up to the first byte that it
  // acts on (XON, XOFF, CAN); the caller stops there and reads it with next.
  size_t span(const uint8_t** data) override { return raw_.span(data); }
  void advance(size_t n) override {
    if (n > 0) cancelRun_ = 0;
    raw_.advance(n);
  }
  void resetCancelRun() { cancelRun_ = 0; }

 private:
  int track(int byte);
  ByteSource& raw_;
  int cancelRun_ = 0;
};

enum class Read { Good, Failed, Cancelled, RemoteCancel };

struct Header {
  uint8_t type = 0;
  uint8_t data[4] = {0, 0, 0, 0};
  uint8_t format = 0;  // 'A', 'B' or 'C' as received
};

// Seconds a byte may take while hunting for a header, and after its '*'.
constexpr int kHuntSeconds = 10;
constexpr int kByteSeconds = 5;

// Bytes one hunt for a header may pass over before it fails.  Each byte
// has its own time limit, so without this a peer that keeps sending bytes
// that never make a header (a receiver that gave up and the shell behind
// it echoing, line noise) would hold the hunt open for ever, and no failure
// would ever be counted.  A good peer sends far less before its header: a
// sender told to go back may still have its subpacket under way (1024 data
// bytes, at most twice that escaped) and a few kilobytes in the line's
// buffers.  Sixteen subpackets' worth leaves room for all of that, and
// against junk at 9600 bps ten failed hunts take under three minutes.
constexpr size_t kHuntJunkLimit = 16384;

// Reads one header: skips to '*', then ZDLE and the format, type, data and
// CRC; a hex header must be followed by CR.  Failed: time-out, more than
// kHuntJunkLimit bytes before a header, bad CRC, missing CR.
Read readHeader(ByteSource& in, Header& header);

// Subpacket limits: at most kMaxStored bytes are placed in the buffer; the
// buffer must hold kMaxStored + 2 bytes.
constexpr size_t kMaxStored = 2047;

struct Subpacket {
  uint8_t frameEnd = 0;
  size_t count = 0;   // data bytes taken from the line
  size_t stored = 0;  // bytes placed in the buffer (differs in text mode)
};

// Reads data bytes up to a frame end and the CRC (CRC-32 after a 'C'
// header, else CRC-16).  In text mode line ends are made CR LF.
Read readSubpacket(ByteSource& in, bool crc32, bool textMode, uint8_t* buffer, Subpacket& packet);

}  // namespace zmodem
