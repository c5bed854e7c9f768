// The qorconv tool: arguments, and conversions that match the library's
// byte for byte, however the input arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codeconv.h"
#include "helpers.h"

namespace codeconv_test {
namespace {

// The name becomes the test's suffix, so it has to be unique in the table and made of letters and
// digits; the arguments are pasted unquoted onto the command line.
struct BadArguments {
  const char* name;
  const char* arguments;
};

// GoogleTest finds this by argument-dependent lookup and shows the arguments in failure messages
// instead of the struct's raw bytes.
void PrintTo(const BadArguments& c, std::ostream* os) { *os << '"' << c.arguments << '"'; }

// Each row stops the parser at a different check. For example "--lf 2" fails at "--lf", which
// lacks the "=", before "2" is looked at, and "--cr=5" is one past the last mode, 4.
const BadArguments kBadArguments[] = {
    {"None", ""},
    {"DirectionOnlyDecode", "decode"},
    {"DirectionOnlyEncode", "encode"},
    {"UnknownCode", "decode xyz"},
    {"CodeInCapitals", "decode EUC"},
    {"UnknownDirection", "convert euc"},
    {"StrayWord", "decode euc extra"},
    {"ModeOutOfRange", "decode euc --cr=5"},
    {"EmptyMode", "encode sjis --lf="},
    {"UnknownModeName", "encode sjis --lf=crcr"},
    {"ModeAsSeparateWord", "decode newjis --lf 2"},
    {"UnknownOption", "decode newjis --crlf=1"},
};

class QorconvBadArguments : public testing::TestWithParam<BadArguments> {};

TEST_P(QorconvBadArguments, ExitTwoWithUsage) {
  const auto result = runCommand(qorconvPath() + " " + GetParam().arguments, "abc");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  // With position 0, rfind can match only at the start, so this is a prefix test.
  EXPECT_EQ(result.err.rfind("usage: qorconv ", 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Qorconv, QorconvBadArguments, testing::ValuesIn(kBadArguments),
                         [](const auto& info) { return std::string(info.param.name); });

// Japanese text with line ends, kana, escape sequences and stray bytes, long
// enough to cross the tool's read and write blocks many times.
std::string mixedInput() {
  std::string text;
  // The fixed seed, and the use of % rather than a library distribution, give the same bytes on
  // every run and platform.
  std::mt19937 rng(7);
  const std::string pieces[] = {"日本語の通信",     "ｶﾀｶﾅ",        "\r\n",
                                "\x1b$B0!\x1b(J",   "\x1b[1m",     "\x0e\x31\x0f",
                                "\x8e\xb1\xb0\xa1", "ASCII text ", "\n"};
  // 300000 bytes is four full 65536-byte reads and a partial fifth.
  while (text.size() < 300000) {
    if (rng() % 10 == 0) {
      // The cast keeps the low eight bits, so the byte may be NUL or half of a two-byte character.
      text += static_cast<char>(rng());
    } else {
      text += pieces[rng() % std::size(pieces)];
    }
  }
  return text;
}

TEST(Qorconv, EveryCodeBothDirectionsMatchesTheLibrary) {
  // Indexed by code number, so the order has to follow the kCode values.
  const char* const names[] = {"auto", "oldjis", "newjis", "necjis", "euc", "sjis"};
  const std::string input = mixedInput();
  for (DWORD code = 0; code < kCodeCount; ++code) {
    SCOPED_TRACE(names[code]);
    const auto decoded = runCommand(qorconvPath() + " decode " + names[code], input);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long strings.
    EXPECT_TRUE(decoded.out == decodeAll(code, input));
    const auto encoded = runCommand(qorconvPath() + " encode " + names[code], input);
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(encoded.out == encodeAll(code, input));
  }
}

// Input arriving in small pieces through a pipe converts the same.
TEST(Qorconv, InputInPiecesThroughAPipe) {
  // The 20 bytes are cut after 5 and 12: between the two kanji, with the two-byte set still
  // selected, and then inside "abc".
  const std::string input = "\x1b$B0!0!\x1b(J abc\r\n\x0e\x31\x32\x0f";
  const std::string whole = decodeAll(kCodeNewJis, input);
  const auto piped = runCommand(
      "{ head -c 5; sleep 0.1; head -c 7; sleep 0.1; cat; } | " + qorconvPath() + " decode newjis",
      input);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(toHex(piped.out), toHex(whole));
}

TEST(Qorconv, NewlineOptionsByNumberAndName) {
  struct Row {
    const char* options;
    const char* out;
  };
  // In "--cr=3 --lf=0" the LF made from the CR has to survive while the input's own LF is dropped.
  // The last row shows that a repeated option overrides the earlier one.
  const Row rows[] = {
      {"", "a\rb\nc"},
      {"--cr=3 --lf=0", "a\r\nbc"},
      {"--cr=crlf --lf=drop", "a\r\nbc"},
      {"--cr=lf", "a\nb\nc"},
      {"--lf=cr", "a\rb\rc"},
      {"--cr=drop --lf=crlf", "ab\r\nc"},
      {"--cr=1 --lf=2 --cr=keep", "a\rb\nc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    for (const char* direction : {"decode", "encode"}) {
      const auto result =
          runCommand(qorconvPath() + " " + direction + " sjis " + row.options, "a\rb\nc");
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(toHex(result.out), toHex(row.out)) << direction;
    }
  }
}

TEST(Qorconv, PipelineWithNkf) {
  if (!haveProgram("nkf")) {
    GTEST_SKIP() << "*** SKIPPED: reference program nkf is not installed ***";
  }
  const std::string text = "漢字とかなとｶﾅの混在した行です。\r\n二行目。\r\n";
  const auto roundTrip = runCommand(
      qorconvPath() + " encode euc | nkf -E -j | " + qorconvPath() + " decode auto", text);
  // A pipeline's status is that of its last command, here the decode; a failure further up shows
  // only in the output.
  EXPECT_EQ(roundTrip.status, 0) << roundTrip.err;
  // nkf turns half-width kana into full-width when it writes JIS.
  const auto reference = runCommand("nkf -S -j | nkf -J -s", text);
  EXPECT_EQ(toHex(roundTrip.out), toHex(reference.out));
}

}  // namespace
}  // namespace codeconv_test
