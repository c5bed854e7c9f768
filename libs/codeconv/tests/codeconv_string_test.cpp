// DecodeString against DecodeChar and DecodeCharBack: for every line code,
// pairs of CR and LF modes and streams of each code, the same bytes out and
// the same record after every piece of input, however the input is cut and
// however little room the output has.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codeconv.h"
#include "helpers.h"

namespace {

using codeconv_test::fromHex;
using codeconv_test::Modes;
using codeconv_test::toHex;

struct Stream {
  const char* name;
  std::string bytes;
};

// The hex streams include cut-off characters and escapes, such as the lone 8e that ends the euc
// stream and the 1b 24 1b among the controls, so that input also breaks off in the middle of
// something.
std::vector<Stream> streams() {
  std::vector<Stream> out = {
      {"ascii lines", "total 48\r\ndrwxr-xr-x  2 user\r\n\r\nend\n"},
      {"shift-jis", fromHex("93fa967b8cea 82cc 8365834c83588367 b6c5 0d0a 4f4b 8142 82a082a2")},
      {"new jis",
       fromHex("1b2442 467c 4b5c 1b2842 41 0d0a 1b2442 3441 3b7a 0d 1b2842 0e 3631 0f 5a")},
      {"old and nec jis", fromHex("1b2440 467c 1b284a 41 1b4b 4b5c 1b48 42 1b28 48 1b2829 43")},
      {"euc", fromHex("c6fc cbdc b8ec 8eb6 8ec5 41 0d0a a4a2 c6 41 8e")},
      {"controls and escapes", fromHex("1b5b316d 41 1b 1b 0e 0f 07 08 09 00 1b24 1b28 7f ff fd")},
  };
  // A fixed seed, and a generator whose sequence the C++ standard defines, give the same noise in
  // each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise;
  for (int i = 0; i < 3000; ++i) {
    // Mostly the bytes the codes give a meaning to.
    static const char kBytes[] = "\x1b$(@BJHK\x0e\x0f\r\n\x8e\xa4\xc6\x82\x30\x41 ";
    // About one byte in four is drawn from all 256 values and the rest from kBytes; the - 1 leaves
    // out the literal's closing NUL.
    noise += random() % 4 == 0 ? static_cast<char>(random() % 256)
                               : kBytes[random() % (sizeof kBytes - 1)];
  }
  out.push_back({"random", noise});
  return out;
}

// The whole record is compared as raw bytes, which is why fresh clears it with {} first: a field
// that no call writes could otherwise differ between two equal records.
std::string record(const CodeConvState& s) {
  return toHex(std::string_view(reinterpret_cast<const char*>(&s), sizeof s));
}

CodeConvState fresh(DWORD code, Modes modes) {
  CodeConvState s{};
  SetDBCSCode(&s, code, 0, modes.cr, modes.lf, kNewlineKeep, kNewlineKeep);
  return s;
}

TEST(CodeconvString, SameBytesAndRecordAsOneByteAtATime) {
  // Each of the five modes listed appears once for CR and once for LF, which takes 5 pairs instead
  // of 25.
  const Modes modePairs[] = {{kNewlineKeep, kNewlineKeep},
                             {kNewlineDrop, kNewlineAsCrLf},
                             {kNewlineAsLf, kNewlineAsCr},
                             {kNewlineAsCrLf, kNewlineDrop},
                             {kNewlineAsCr, kNewlineAsLf}};
  // 100000 is longer than any of the streams, so that piece hands over everything at once, while 1
  // cuts inside each multi-byte character.
  const size_t pieces[] = {1, 7, 64, 100000};
  const DWORD rooms[] = {kCodeConvBufSize, kCodeConvBufSize + 1, 64, 4096};
  for (const Stream& stream : streams()) {
    for (DWORD code = 0; code < kCodeCount; ++code) {
      for (const Modes& modes : modePairs) {
        for (size_t piece : pieces) {
          for (DWORD room : rooms) {
            SCOPED_TRACE(std::string(stream.name) + " code " + std::to_string(code) + " modes " +
                         std::to_string(modes.cr) + "/" + std::to_string(modes.lf) + " piece " +
                         std::to_string(piece) + " room " + std::to_string(room));
            CodeConvState one = fresh(code, modes);
            CodeConvState run = fresh(code, modes);
            std::string expected;
            std::string got;
            for (size_t at = 0; at < stream.bytes.size(); at += piece) {
              const std::string_view part = std::string_view(stream.bytes).substr(at, piece);
              for (char c : part) {
                if (!DecodeChar(static_cast<BYTE>(c), &one)) continue;
                BYTE b;
                // The count is read before the first byte is fetched, and the loop ends there
                // without one more call to DecodeCharBack.
                for (DWORD n = one.decCount; n != 0 && DecodeCharBack(&b, &one); --n) {
                  expected += static_cast<char>(b);
                }
              }
              size_t done = 0;
              std::vector<BYTE> out(room);
              while (done < part.size()) {
                DWORD written = 0;
                const DWORD taken = DecodeString(reinterpret_cast<const BYTE*>(part.data()) + done,
                                                 static_cast<DWORD>(part.size() - done), out.data(),
                                                 room, &written, &run);
                // A call that took nothing would keep this loop running for ever, so progress is
                // asserted first.
                ASSERT_GT(taken, 0u);
                ASSERT_LE(written, room);
                got.append(reinterpret_cast<const char*>(out.data()), written);
                done += taken;
              }
              // Checked after each piece and not just at the end, so a difference is caught at the
              // cut where it first shows.
              ASSERT_EQ(record(run), record(one)) << "after " << at + part.size() << " bytes";
            }
            EXPECT_EQ(toHex(got), toHex(expected));
          }
        }
      }
    }
  }
}

TEST(CodeconvString, TooLittleRoomOrNoRecordTakesNothing) {
  CodeConvState s = fresh(kCodeShiftJis, {});
  const BYTE in[] = {'a', 'b'};
  BYTE out[kCodeConvBufSize];
  // Starts at 99 so that the 0 expected below shows that a refused call still stores the count.
  DWORD written = 99;
  EXPECT_EQ(DecodeString(in, 2, out, kCodeConvBufSize - 1, &written, &s), 0u);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(DecodeString(in, 2, out, kCodeConvBufSize, &written, nullptr), 0u);
  EXPECT_EQ(DecodeString(nullptr, 2, out, kCodeConvBufSize, &written, &s), 0u);
  EXPECT_EQ(DecodeString(in, 2, nullptr, kCodeConvBufSize, &written, &s), 0u);
  EXPECT_EQ(DecodeString(in, 0, out, kCodeConvBufSize, &written, &s), 0u);
  // None of the five refused calls may have touched the record.
  EXPECT_EQ(record(s), record(fresh(kCodeShiftJis, {})));
  // Each call takes as many bytes as leave the record's worth of room.
  EXPECT_EQ(DecodeString(in, 2, out, kCodeConvBufSize, &written, &s), 1u);
  // Storing the first byte leaves kCodeConvBufSize - 1 bytes of room, one too few for the second.
  EXPECT_EQ(written, 1u);
}

}  // namespace
