// The two auto-start detectors as tables: displayed bytes in, the
// transfer command they start (0: none) out; and the same bytes through
// the whole receive path of a window.
#include <string>

#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/receive_path.h"
#include "terminal_test_support.h"

namespace termtest {
namespace {

struct DetectorCase {
  const char* name;
  std::string bytes;
  int zmodemAuto;
  int bplusAuto;
  UINT started;
};

// Feeds the bytes as the receive path does (B Plus first, then Zmodem);
// the command started, with the index of the byte that started it.
UINT feed(TerminalWindow& w, const std::string& bytes) {
  for (char ch : bytes) {
    const BYTE d = static_cast<BYTE>(ch);
    ReceivePath& path = w.receivePath();
    if (path.bplusAutoStart(d) || path.zmodemAutoStart(d)) return w.lastTransferRequest();
  }
  return 0;
}

const UINT kZmodemDown = CMD_DOWNLOAD_FIRST + kProtocolZmodem;
const UINT kZmodemUp = CMD_UPLOAD_FIRST + kProtocolZmodem;
const UINT kBplusDown = CMD_DOWNLOAD_FIRST + kProtocolBplus;

const DetectorCase kCases[] = {
    {"CR then request to receive",
     "\r**\x18"
     "B00",
     1, 0, kZmodemDown},
    {"LF then receiver ready",
     "\n**\x18"
     "B01",
     1, 0, kZmodemUp},
    {"several line ends first",
     "\r\n\r**\x18"
     "B00",
     1, 0, kZmodemDown},
    {"no line end in front",
     "x**\x18"
     "B00",
     1, 0, 0},
    {"at the very start",
     "**\x18"
     "B00",
     1, 0, 0},
    // From state 2 a line end returns to 0, not 1: the "**" that follows
    // does not complete the request.
    {"line end inside goes back to 0",
     "\r*\r**\x18"
     "B00",
     1, 0, 0},
    {"other last byte",
     "\r**\x18"
     "B02",
     1, 0, 0},
    // A receiver repeats its ZRINIT right behind the previous one's end.
    {"behind a header's CR, LF with bit 7 and XON",
     "**\x18"
     "B0100000023be50\r\x8a\x11**\x18"
     "B01",
     1, 0, kZmodemUp},
    {"LF with bit 7 is no line end of its own",
     "x\x8a**\x18"
     "B00",
     1, 0, 0},
    {"XON is no line end of its own",
     "x\x11**\x18"
     "B00",
     1, 0, 0},
    {"zmodem auto off",
     "\r**\x18"
     "B00",
     0, 0, 0},
    {"LF then ENQ", "abc\n\x05", 0, 1, kBplusDown},
    {"LF then ENQ without auto", "abc\n\x05", 0, 0, 0},
    {"ENQ after another byte", "abc\r\x05", 0, 1, 0},
    {"ENQ at the start", "\x05", 0, 1, 0},
    {"byte between LF and ENQ", "\nx\x05", 0, 1, 0},
};

TEST(TerminalDetectors, Table) {
  for (const DetectorCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalWindow w;
    w.receivePath().zmodemAuto = c.zmodemAuto;
    w.receivePath().bplusAuto = c.bplusAuto;
    EXPECT_EQ(feed(w, c.bytes), c.started);
  }
}

// The B Plus flag follows every displayed byte whether or not its
// auto-start is on, so switching it on later finds the state current.
TEST(TerminalDetectors, BplusStateIsKeptWhileOff) {
  TerminalWindow w;
  EXPECT_EQ(feed(w, "\n"), 0u);
  EXPECT_EQ(w.receivePath().bplusAfterLf, 1);
  w.receivePath().bplusAuto = 1;
  EXPECT_EQ(feed(w, "\x05"), kBplusDown);
}

// A detector that is off keeps its state.
TEST(TerminalDetectors, ZmodemStateIsKeptWhileOff) {
  TerminalWindow w;
  w.receivePath().zmodemAuto = 1;
  EXPECT_EQ(feed(w, "\r**"), 0u);
  w.receivePath().zmodemAuto = 0;
  EXPECT_EQ(feed(w, "xyz"), 0u);
  EXPECT_EQ(w.receivePath().zmodemState, 3);
  w.receivePath().zmodemAuto = 1;
  EXPECT_EQ(feed(w,
                 "\x18"
                 "B00"),
            kZmodemDown);
  EXPECT_EQ(w.receivePath().zmodemState, 0);
}

using DetectorWindowTest = TerminalTest;

// Through the port: the request starts the download and the rest of the
// decoder's output for that byte is not shown; what follows is shown.
TEST_F(DetectorWindowTest, ZmodemRequestOnTheLineStartsADownload) {
  ASSERT_NE(ptyFor(1), nullptr);
  Settings.Port[0].ZmodemAuto = 1;
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  showOn(w, 1,
         "rz\r**\x18"
         "B00000000000000\r\nnext",
         1, "next");
  EXPECT_EQ(w->lastTransferRequest(), kZmodemDown);
  EXPECT_EQ(row(w, 1), "next");
}

}  // namespace
}  // namespace termtest
