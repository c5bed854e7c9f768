// Zmodem reader: flow-control filter, headers, data subpackets.
#include "zm_reader.h"

#include <array>
#include <cstring>

#include "zm_wire.h"

namespace zmodem {

int FilteredSource::track(int byte) {
  if (byte == ZDLE) {
    if (++cancelRun_ >= kCancelRun) {
      cancelRun_ = 0;
      return kRemoteCancel;
    }
  } else {
    cancelRun_ = 0;
  }
  return byte;
}

int FilteredSource::next(int seconds) {
  for (;;) {
    int c = raw_.next(seconds);
    if (c > XOFF && c != ZDLE) {  // the common case: plain data
      cancelRun_ = 0;
      return c;
    }
    if (c < 0) return c;
    if (c == XON) continue;
    if (c != XOFF) return track(c);
    // Paused: drop everything up to the XON.
    int silent = 0;
    size_t dropped = 0;
    for (;;) {
      c = raw_.next(1);
      if (c == kTimeout) {
        if (++silent >= kMaxPauseSeconds) return kTimeout;
        continue;
      }
      if (c < 0) return c;
      silent = 0;
      if (c == XON) break;
      if (++dropped > kHuntJunkLimit) return kTimeout;
    }
  }
}

namespace {

// Bytes that the filter or the binary reader act on: the rest of a data
// subpacket is taken as it stands.
constexpr auto kActedOn = [] {
  std::array<bool, 256> table{};
  table[XON] = true;
  table[XOFF] = true;
  table[ZDLE] = true;
  return table;
}();

// Binary byte reader.  Returns a data byte (0-255), a frame end as 0x100 |
// the end byte, or a negative result.
int readBinary(ByteSource& in, int seconds) {
  for (;;) {
    int c = in.next(seconds);
    if (c < 0 || c != ZDLE) return c;
    c = in.next(seconds);
    if (c < 0) return c;
    switch (c) {
      case ZCRCE:
      case ZCRCG:
      case ZCRCQ:
      case ZCRCW:
        return 0x100 | c;
      case 'l':
        return 0x7F;
      case 'm':
        return 0xFF;
      default:
        if ((c & 0x60) == 0x40) return c ^ 0x40;
        break;  // dropped with its ZDLE; read on
    }
  }
}

int readHex(ByteSource& in) {
  const int high = in.next(kByteSeconds);
  if (high < 0) return high;
  const int low = in.next(kByteSeconds);
  if (low < 0) return low;
  return (hexDigitValue(static_cast<uint8_t>(high)) << 4 |
          hexDigitValue(static_cast<uint8_t>(low))) &
         0xFF;
}

Read failure(int c) {
  if (c == kCancelled) return Read::Cancelled;
  if (c == kRemoteCancel) return Read::RemoteCancel;
  return Read::Failed;
}

// Waits for '*' ZDLE and a known format byte; returns the format or a
// negative result (a time-out also when kHuntJunkLimit bytes came and made
// no frame start).
int huntFrameStart(ByteSource& in) {
  size_t taken = 0;
  const auto next = [&](int seconds) {
    if (++taken > kHuntJunkLimit) return kTimeout;
    return in.next(seconds);
  };
  for (;;) {
    int c;
    do {
      c = next(kHuntSeconds);
      if (c < 0) return c;
    } while (c != ZPAD);
    do {
      c = next(kByteSeconds);
      if (c < 0) return c;
    } while (c == ZPAD);
    if (c != ZDLE) continue;
    c = next(kByteSeconds);
    if (c < 0) return c;
    if (c == ZBIN || c == ZHEX || c == ZBIN32) return c;
  }
}

}  // namespace

Read readHeader(ByteSource& in, Header& header) {
  const int format = huntFrameStart(in);
  if (format < 0) return failure(format);
  header.format = static_cast<uint8_t>(format);
  uint8_t bytes[9];
  const int length = format == ZBIN32 ? 9 : 7;
  for (int i = 0; i < length; ++i) {
    const int c = format == ZHEX ? readHex(in) : readBinary(in, kByteSeconds);
    if (c < 0) return failure(c);
    if (c > 0xFF) return Read::Failed;  // a frame end inside a header
    bytes[i] = static_cast<uint8_t>(c);
  }
  if (format == ZBIN32) {
    if (crc32(bytes, 9) != kCrc32Residue) return Read::Failed;
  } else if (crc16(bytes, 7) != 0) {
    return Read::Failed;
  }
  if (format == ZHEX) {
    const int c = in.next(kByteSeconds);
    if (c < 0) return failure(c);
    if (c != 0x0D) return Read::Failed;
  }
  header.type = bytes[0];
  for (int i = 0; i < 4; ++i) header.data[i] = bytes[1 + i];
  return Read::Good;
}

Read readSubpacket(ByteSource& in, bool crc32Mode, bool textMode, uint8_t* buffer,
                   Subpacket& packet) {
  packet = Subpacket{};
  uint16_t crc16Value = 0;
  uint32_t crc32Value = 0xFFFFFFFFu;
  int previous = -1;
  for (;;) {
    // A run of plain data bytes at hand is taken in one go (not in text
    // mode, which looks at each byte).
    const uint8_t* run = nullptr;
    size_t available = textMode ? 0 : in.span(&run);
    if (available > kMaxStored - packet.stored) available = kMaxStored - packet.stored;
    size_t plain = 0;
    while (plain < available && !kActedOn[run[plain]]) ++plain;
    if (plain > 0) {
      if (crc32Mode) {
        crc32Value = crc32(run, plain, crc32Value);
      } else {
        crc16Value = crc16(run, plain, crc16Value);
      }
      std::memcpy(buffer + packet.stored, run, plain);
      packet.stored += plain;
      packet.count += plain;
      previous = run[plain - 1];
      in.advance(plain);
      continue;
    }
    const int c = readBinary(in, kByteSeconds);
    if (c < 0) return failure(c);
    const uint8_t byte = static_cast<uint8_t>(c);
    if (crc32Mode) {
      crc32Value = crc32Update(crc32Value, byte);
    } else {
      crc16Value = crc16Update(crc16Value, byte);
    }
    if (c > 0xFF) {
      packet.frameEnd = byte;
      break;
    }
    if (textMode) {
      if (previous == 0x0D && byte != 0x0A) buffer[packet.stored++] = 0x0A;
      if (byte == 0x0A && previous != 0x0D) buffer[packet.stored++] = 0x0D;
    }
    buffer[packet.stored++] = byte;
    previous = byte;
    ++packet.count;
    if (packet.stored > kMaxStored) return Read::Failed;
  }
  const int crcBytes = crc32Mode ? 4 : 2;
  for (int i = 0; i < crcBytes; ++i) {
    const int c = readBinary(in, kByteSeconds);
    if (c < 0) return failure(c);
    if (c > 0xFF) return Read::Failed;
    if (crc32Mode) {
      crc32Value = crc32Update(crc32Value, static_cast<uint8_t>(c));
    } else {
      crc16Value = crc16Update(crc16Value, static_cast<uint8_t>(c));
    }
  }
  if (crc32Mode ? crc32Value != kCrc32Residue : crc16Value != 0) return Read::Failed;
  return Read::Good;
}

}  // namespace zmodem
