// Zmodem reader: transcripts of headers and subpackets read from scripted
// input, whole and split.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zm_reader.h"
#include "zm_wire.h"

namespace zmodem {
namespace {

// Plays bytes and negative results in order, then time-outs forever.
class ScriptSource : public ByteSource {
 public:
  explicit ScriptSource(std::vector<int> script) : script_(std::move(script)) {}
  // The seconds are ignored, so a time-out costs the tests no real waiting.
  int next(int /*seconds*/) override { return pos_ < script_.size() ? script_[pos_++] : kTimeout; }
  bool done() const { return pos_ >= script_.size(); }

 private:
  std::vector<int> script_;
  size_t pos_ = 0;
};

std::vector<int> script(const std::string& bytes) {
  std::vector<int> out;
  // The cast to unsigned keeps bytes from 0x80 up positive; as negative ints they would be
  // confused with results such as time-outs and cancels.
  for (char c : bytes) out.push_back(static_cast<uint8_t>(c));
  return out;
}

const char* name(Read r) {
  switch (r) {
    case Read::Good:
      return "good";
    case Read::Failed:
      return "failed";
    case Read::Cancelled:
      return "cancelled";
    case Read::RemoteCancel:
      return "remote-cancel";
  }
  return "?";
}

// Reads headers until the input runs out; one line per header.
std::string headerTranscript(std::vector<int> input) {
  ScriptSource raw(std::move(input));
  FilteredSource in(raw);
  std::string lines;
  // The body runs before the input is checked, so an empty script still gives one read and one
  // line. The check asks raw, because only the script knows whether bytes are left.
  do {
    Header header;
    const Read r = readHeader(in, header);
    char line[64];
    if (r == Read::Good) {
      std::snprintf(line, sizeof line, "%c %d %02x %02x %02x %02x\n", header.format, header.type,
                    header.data[0], header.data[1], header.data[2], header.data[3]);
    } else {
      std::snprintf(line, sizeof line, "%s\n", name(r));
    }
    lines += line;
    // A cancel ends the transcript even with input left, so a header behind the cancel gets no
    // line.
    if (r == Read::Cancelled || r == Read::RemoteCancel) break;
  } while (!raw.done());
  return lines;
}

std::string hexHeader(uint8_t type, uint32_t position) {
  uint8_t data[4];
  putPosition(data, position);
  uint8_t out[kHexHeaderMax];
  return std::string(reinterpret_cast<char*>(out), encodeHexHeader(out, type, data));
}

// With escapeHigh, bytes 0x80-0x9F are escaped too. Position 0x11181390 travels low byte first as
// 90 13 18 11, and then all four bytes need an escape.
std::string binHeader(uint8_t type, uint32_t position, bool escapeHigh = false) {
  uint8_t data[4];
  putPosition(data, position);
  Escaper escaper;
  escaper.escapeHigh = escapeHigh;
  uint8_t out[kBinHeaderMax];
  return std::string(reinterpret_cast<char*>(out), encodeBinHeader(out, escaper, type, data));
}

// A CRC-32 binary header as a sender that was offered CANFC32 writes it.
std::string bin32Header(uint8_t type, uint32_t position) {
  uint8_t block[5] = {type};
  putPosition(block + 1, position);
  // The CRC covers the type and the four data bytes before escaping, and is complemented before it
  // is sent.
  const uint32_t crc = ~crc32(block, 5);
  uint8_t all[9];
  std::copy(block, block + 5, all);
  // putPosition writes the low byte first, which is also the order of a CRC-32 on the line.
  putPosition(all + 5, crc);
  Escaper escaper;
  // The literal is split because 'C' is a hex digit and would otherwise be read as part of the
  // \x18 escape.
  std::string out =
      "*\x18"
      "C";
  for (uint8_t b : all) {
    uint8_t two[2];
    // One escaper serves the whole header, since whether a CR needs an escape depends on the byte
    // sent before it.
    out.append(reinterpret_cast<char*>(two), escaper.put(two, b));
  }
  return out;
}

struct TranscriptCase {
  const char* what;
  std::string input;
  const char* lines;
};

// A good hex header is read up to its CR, and the LF stays behind. The next read hunts past that
// LF and times out, which gives the closing "failed" after a hex ZFIN. A binary header ends with
// its CRC and leaves nothing, so no such line follows it. With a bad CRC the CR is still unread,
// hence two failures from one header.
TEST(ZmodemReader, HeaderTranscripts) {
  // The explicit lengths count bytes: 4 for the opening, 14 hex digits, then the line end. A
  // length of 19 therefore stops after the CR and leaves out the LF written in the literal.
  const TranscriptCase cases[] = {
      {"hex header as rz sends it, LF with its high bit and XON left behind",
       std::string("**\x18"
                   "B0100000023be50\r\x8a\x11",
                   21) +
           hexHeader(ZRPOS, 0x400),
       "B 1 00 00 00 23\nB 9 00 04 00 00\nfailed\n"},
      {"noise and a lone '*' before a header", "rz\r*x" + hexHeader(ZFIN, 0),
       "B 8 00 00 00 00\nfailed\n"},
      {"hex header whose CR came with its high bit",
       std::string("**\x18"
                   "B0900000000a87c\x8d\n",
                   19),
       "failed\n"},
      {"hex header with a bad CRC, then its line end hunted through",
       std::string("**\x18"
                   "B0900000000a87d\r\n",
                   19),
       "failed\nfailed\n"},
      {"binary CRC-16 header with escaped bytes", binHeader(ZDATA, 0x11181390, true),
       "A 10 90 13 18 11\n"},
      {"binary CRC-32 header", bin32Header(ZDATA, 0x00010203), "C 10 03 02 01 00\n"},
      {"unknown format byte after ZDLE", "*\x18Z" + hexHeader(ZACK, 5),
       "B 3 05 00 00 00\nfailed\n"},
      {"XON is skipped, XOFF holds until XON",
       "\x11**\x13garbage\x11\x18"
       "B" +
           hexHeader(ZFIN, 0).substr(4),
       "B 8 00 00 00 00\nfailed\n"},
      {"five CANs are the other side's cancel", "\x18\x18\x18\x18\x18" + hexHeader(ZFIN, 0),
       "remote-cancel\n"},
      {"four CANs are not", "\x18\x18\x18\x18" + hexHeader(ZFIN, 0), "B 8 00 00 00 00\nfailed\n"},
  };
  for (const TranscriptCase& c : cases) {
    EXPECT_EQ(headerTranscript(script(c.input)), c.lines) << c.what;
  }
}

TEST(ZmodemReader, TimeOutWhileHuntingFails) {
  EXPECT_EQ(headerTranscript({}), "failed\n");
  // Nine bytes are the four opening ones and five of the 14 hex digits, so the time-out strikes
  // inside the header and not during the hunt.
  std::vector<int> cut = script(hexHeader(ZRINIT, 0).substr(0, 9));
  EXPECT_EQ(headerTranscript(cut), "failed\n");
}

// A peer that keeps sending bytes that never make a header fails the hunt
// once it has passed over its limit of bytes; up to then a header is found.
TEST(ZmodemReader, HuntPassesOverAtMostItsLimitOfJunk) {
  std::string junk;
  while (junk.size() < kHuntJunkLimit) junk += "ab*c";
  const std::string header = hexHeader(ZFIN, 0);
  // The header's own "**" ZDLE 'B' are read by the hunt as well.
  const std::string fits = junk.substr(0, kHuntJunkLimit - 4) + header;
  EXPECT_EQ(headerTranscript(script(fits)), "B 8 00 00 00 00\nfailed\n");
  // The first hunt gives up within the junk and consumes nothing of the header, so the second one
  // finds it whole.
  EXPECT_EQ(headerTranscript(script(junk + header)), "failed\nB 8 00 00 00 00\nfailed\n");
  // Junk without end: every hunt fails, one per limit's worth.
  EXPECT_EQ(headerTranscript(script(junk + junk + junk)), "failed\nfailed\nfailed\n");
}

TEST(ZmodemReader, XoffPauseEndsAfterItsLimitOfDroppedBytes) {
  std::vector<int> paused = {XOFF};
  // Exactly the limit of bytes is dropped here, which is still allowed: XON ends the pause and 'y'
  // is delivered.
  paused.insert(paused.end(), kHuntJunkLimit, 'x');
  paused.push_back(XON);
  paused.push_back('y');
  {
    ScriptSource raw(paused);
    FilteredSource in(raw);
    EXPECT_EQ(in.next(5), 'y');
  }
  // Goes in just before the XON, making one dropped byte too many. The read now times out although
  // XON comes next.
  paused.insert(paused.end() - 2, 'x');
  ScriptSource raw(paused);
  FilteredSource in(raw);
  EXPECT_EQ(in.next(5), kTimeout);
}

TEST(ZmodemReader, CancelDuringAnXoffPauseEndsTheRead) {
  // A negative result must pass through the pause; only real bytes such as the 'a' are dropped.
  ScriptSource raw({XOFF, 'a', kCancelled});
  FilteredSource in(raw);
  EXPECT_EQ(in.next(5), kCancelled);
}

TEST(ZmodemReader, SilentXoffPauseEndsAfterItsLimit) {
  // After the XOFF the source gives time-outs without end, so this read returns only because the
  // filter also limits a silent pause.
  ScriptSource raw({XOFF});
  FilteredSource in(raw);
  EXPECT_EQ(in.next(5), kTimeout);
}

// encodeSubpacket writes CRC-16 only, so the CRC-32 form is put together by hand.
std::string subpacket(const std::string& data, uint8_t end, bool crc32Mode = false) {
  Escaper escaper;
  std::vector<uint8_t> out(subpacketMax(data.size()) + 4);
  if (!crc32Mode) {
    return std::string(
        reinterpret_cast<char*>(out.data()),
        encodeSubpacket(out.data(), escaper, reinterpret_cast<const uint8_t*>(data.data()),
                        data.size(), end));
  }
  std::string wire;
  uint32_t crc = 0xFFFFFFFFu;
  uint8_t two[2];
  for (char c : data) {
    crc = crc32Update(crc, static_cast<uint8_t>(c));
    wire.append(reinterpret_cast<char*>(two), escaper.put(two, static_cast<uint8_t>(c)));
  }
  // The frame end enters the CRC after the data, and the complement is taken last.
  crc = ~crc32Update(crc, end);
  // ZDLE and the frame end bypass the escaper; an escaped ZDLE would be read as data and not as
  // the end.
  wire += '\x18';
  wire += static_cast<char>(end);
  for (int i = 0; i < 4; ++i) {
    // Low byte first, the reverse of the CRC-16 order.
    wire.append(reinterpret_cast<char*>(two),
                escaper.put(two, static_cast<uint8_t>(crc >> (8 * i))));
  }
  return wire;
}

// Reads subpackets until one fails; one line per subpacket.
std::string subpacketTranscript(const std::string& input, bool textMode, bool crc32Mode = false) {
  ScriptSource raw(script(input));
  FilteredSource in(raw);
  std::string lines;
  for (;;) {
    uint8_t buffer[kMaxStored + 2];
    Subpacket packet;
    const Read r = readSubpacket(in, crc32Mode, textMode, buffer, packet);
    // Once the script is used up the reader times out, so a transcript always closes with a line
    // for the failed read.
    if (r != Read::Good) return lines + name(r) + "\n";
    std::string shown;
    for (size_t i = 0; i < packet.stored; ++i) {
      const uint8_t c = buffer[i];
      // CR and LF are shown as visible escapes to keep them apart from the newlines that end
      // transcript lines.
      shown += c == '\r'   ? std::string("\\r")
               : c == '\n' ? std::string("\\n")
                           : std::string(1, static_cast<char>(c));
    }
    lines += std::string(1, static_cast<char>(packet.frameEnd)) + " " +
             std::to_string(packet.count) + " " + shown + "\n";
  }
}

// In text mode each subpacket is converted by itself: a CR as its last byte stays alone, and an LF
// opening the next one still becomes CR LF.
TEST(ZmodemReader, SubpacketTranscripts) {
  const struct {
    const char* what;
    std::string input;
    bool textMode;
    const char* lines;
  } cases[] = {
      {"binary data with every escape",
       subpacket("a\x18\x11\x13\x7f\xff"
                 "b",
                 ZCRCG) +
           subpacket("", ZCRCE),
       false,
       "i 7 a\x18\x11\x13\x7f\xff"
       "b\nh 0 \nfailed\n"},
      {"ZDLE l and m are 0x7F and 0xFF",
       std::string("\x18l\x18m", 4) + "\x18k" +
           [] {
             // The CRC is taken over the decoded bytes 7F FF and the frame end, not over the ZDLE
             // pairs on the line.
             const uint16_t crc = crc16(reinterpret_cast<const uint8_t*>("\x7f\xffk"), 3);
             // These bytes skip the escaper, so other test data could need one if its CRC held a
             // byte such as ZDLE.
             return std::string{static_cast<char>(crc >> 8), static_cast<char>(crc & 0xFF)};
           }(),
       false, "k 2 \x7f\xff\nfailed\n"},
      {"text mode: lone CR, lone LF and CR LF all become CR LF", subpacket("a\rb\nc\r\nd", ZCRCW),
       true, "k 8 a\\r\\nb\\r\\nc\\r\\nd\nfailed\n"},
      {"text mode: CR ending a subpacket and LF starting the next",
       subpacket("x\r", ZCRCG) + subpacket("\ny", ZCRCE), true, "i 2 x\\r\nh 2 \\r\\ny\nfailed\n"},
      {"CRC-32 subpacket", subpacket("data", ZCRCQ, true), false, "j 4 data\nfailed\n"},
      {"bad CRC", subpacket("data", ZCRCQ).substr(0, 7) + "xx", false, "failed\n"},
  };
  for (const auto& c : cases) {
    // The CRC width hangs on the case's name; renaming that case would have it built with CRC-32
    // but read as CRC-16.
    const bool crc32Mode = std::string(c.what) == "CRC-32 subpacket";
    EXPECT_EQ(subpacketTranscript(c.input, c.textMode, crc32Mode), c.lines) << c.what;
  }
}

TEST(ZmodemReader, SubpacketOf2047BytesIsAcceptedAnd2048Fail) {
  // The first seven characters, "h 2047 ", already show the frame end and the count without
  // spelling out the data.
  EXPECT_EQ(subpacketTranscript(subpacket(std::string(2047, 'z'), ZCRCE), false).substr(0, 7),
            "h 2047 ");
  EXPECT_EQ(subpacketTranscript(subpacket(std::string(2048, 'z'), ZCRCE), false), "failed\n");
  // In text mode the stored length counts.
  EXPECT_EQ(subpacketTranscript(subpacket(std::string(1024, '\n'), ZCRCE), true), "failed\n");
}

}  // namespace
}  // namespace zmodem
