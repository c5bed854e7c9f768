// Automatic code: real Japanese text that mixes Shift-JIS lines, JIS lines
// written by nkf and by the NEC convention, and terminal escape sequences
// comes out as Shift-JIS with the terminal sequences untouched.
#include <gtest/gtest.h>

#include <string>

#include "codeconv.h"
#include "helpers.h"

namespace codeconv_test {
namespace {

// Program text is CP932: these literals are Shift-JIS bytes.
const std::string kShiftJisLines[] = {
    "本日は晴天なり。ｶﾀｶﾅ半角もそのまま通ります。\r\n",
    "通信端末の受信テストです：漢字、ひらがな、カタカナ、ＡＢＣ全角英字。\r\n",
    "東京都千代田区一丁目　電話番号は０３－１２３４－５６７８です。\r\n",
    "熙は第二水準の最後の文字、亜は第一水準の最初の文字。\r\n",
};

std::string jisByNkf(const std::string& options, const std::string& shiftJis) {
  const auto result = runCommand("nkf -S " + options, shiftJis);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

TEST(CodeconvAutoCode, MixedShiftJisJisAndTerminalSequences) {
  if (!haveProgram("nkf")) {
    GTEST_SKIP() << "*** SKIPPED: reference program nkf is not installed ***";
  }
  const std::string clear = "\x1b[2J\x1b[1;1H\x1b[7m";
  const std::string lineDrawing = "\x1b(0qqq\x1b)0";
  std::string line;
  std::string expected;
  // Shift-JIS as it stands, between terminal sequences.
  line += clear + kShiftJisLines[0];
  expected += clear + kShiftJisLines[0];
  // New JIS (ESC $ B ... ESC ( B) by nkf.
  const std::string newJis = jisByNkf("-j", kShiftJisLines[1]);
  ASSERT_NE(newJis.find("\x1b$B"), std::string::npos);
  line += newJis;
  expected += kShiftJisLines[1];
  // Old JIS (ESC $ @ ... ESC ( J) by nkf, followed by line drawing.
  const std::string oldJis = jisByNkf("-j -i@ -oJ", kShiftJisLines[2]);
  ASSERT_NE(oldJis.find("\x1b$@"), std::string::npos);
  line += oldJis + lineDrawing;
  expected += kShiftJisLines[2] + lineDrawing;
  // NEC JIS (ESC K ... ESC H), the same text nkf wrote in new JIS.
  std::string necJis = jisByNkf("-j", kShiftJisLines[3]);
  for (auto [from, to] :
       {std::pair<std::string, std::string>{"\x1b$B", "\x1bK"}, {"\x1b(B", "\x1bH"}}) {
    for (size_t at = 0; (at = necJis.find(from, at)) != std::string::npos; at += to.size()) {
      necJis.replace(at, from.size(), to);
    }
  }
  line += necJis + clear;
  expected += kShiftJisLines[3] + clear;
  // Shift-JIS directly after a JIS line, without a line end between.
  line += jisByNkf("-j", "漢字") + "漢字ｶﾅ";
  expected += "漢字漢字ｶﾅ";

  EXPECT_EQ(toHex(decodeAll(kCodeAuto, line)), toHex(expected));
}

// The automatic code follows JIS only: EUC and Shift-JIS pass unchanged.
TEST(CodeconvAutoCode, EucAndShiftJisPassUnchanged) {
  const std::string euc = fromHex("b0a1 8eb1 41 0d0a");
  EXPECT_EQ(toHex(decodeAll(kCodeAuto, euc)), toHex(euc));
  EXPECT_EQ(toHex(decodeAll(kCodeAuto, kShiftJisLines[0])), toHex(kShiftJisLines[0]));
}

}  // namespace
}  // namespace codeconv_test
