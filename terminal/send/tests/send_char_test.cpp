// Sending characters: conversion into the line's code with local echo of
// exactly the bytes sent, the CR delay with the macro interpreter held,
// the re-entry guard and typing.
#include <gtest/gtest.h>

#include <string>

#include "send_test_support.h"
#include "terminal/screen_pane.h"
#include "testsupport/programs.h"

namespace send_test {
namespace {

// Shift-JIS text as a session types it (the literal is CP932 in the program).
const std::string kTyped = "ABC日本語です。xyz漢字!";

const std::string kNewJisIn = "\x1b$B";
const std::string kOldJisIn = "\x1b$@";
const std::string kNecIn = "\x1bK";
const std::string kAsciiOut = "\x1b(B";
const std::string kRomanOut = "\x1b(J";
const std::string kNecOut = "\x1bH";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct EchoCase {
  const char* name;
  DWORD code;
  const char* program;  // the reference encoder (reads Shift-JIS)
  const char* commandLine;
  // The converter shifts out to JIS-Roman and may use other shift-ins:
  // replacements that bring the reference's output to the line's form.
  const char* fromIn;
  const char* toIn;
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class SendEchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(SendEchoTest, LocalEchoShowsTheBytesExactlyAsSent) {
  const EchoCase c = GetParam();
  QOR_SKIP_WITHOUT_PROGRAM(c.program, c.program);
  std::string expected = runFilter(c.commandLine, kTyped);
  ASSERT_NE(expected, "<failed>") << c.commandLine;
  expected = replaceAll(expected, kAsciiOut, kRomanOut);
  if (c.fromIn != nullptr) {
    expected = replaceAll(replaceAll(expected, c.fromIn, c.toIn), kRomanOut,
                          std::string(c.toIn) == kNecIn ? kNecOut : kRomanOut);
  }

  FakeSendHost host;
  host.setCode(c.code);
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  path.localEcho = 1;
  for (char ch : kTyped) EXPECT_EQ(path.sendChar(static_cast<BYTE>(ch)), 1);
  EXPECT_EQ(hex(host.line), hex(expected));
  EXPECT_EQ(hex(host.echo), hex(host.line));
}

// The same with the core refusing: echoed bytes equal the bytes queued.
TEST_P(SendEchoTest, EchoOfQueuedBytesEqualsWhatTheQueueSends) {
  const EchoCase c = GetParam();
  FakeSendHost host;
  host.setCode(c.code);
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  path.localEcho = 1;
  host.chrAccepts = false;
  for (char ch : kTyped) path.sendChar(static_cast<BYTE>(ch));
  EXPECT_EQ(host.line, "");
  path.queue.idleTicks = SEND_QUEUE_IDLE_TICKS;
  EXPECT_EQ(path.flushSendQueue(), 1);
  EXPECT_EQ(hex(host.echo), hex(host.line));
  EXPECT_FALSE(host.line.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SendEchoTest,
    ::testing::Values(EchoCase{"NewJisIconv", kCodeNewJis, "iconv",
                               "iconv -f SHIFT_JIS -t ISO-2022-JP", nullptr, nullptr},
                      EchoCase{"NewJisNkf", kCodeNewJis, "nkf", "nkf -S -j", nullptr, nullptr},
                      EchoCase{"OldJisNkf", kCodeOldJis, "nkf", "nkf -S -j", "\x1b$B", "\x1b$@"},
                      EchoCase{"NecJisNkf", kCodeNecJis, "nkf", "nkf -S -j", "\x1b$B", "\x1bK"},
                      EchoCase{"EucNkf", kCodeEuc, "nkf", "nkf -S -e", nullptr, nullptr},
                      EchoCase{"EucIconv", kCodeEuc, "iconv", "iconv -f SHIFT_JIS -t EUC-JP",
                               nullptr, nullptr},
                      EchoCase{"ShiftJis", kCodeShiftJis, "cat", "cat", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

// Local echo into a screen pane: the shift sequences are not decoded but
// shown, ESC as a control byte in two cells, the JIS bytes as plain cells.
class ScreenEchoHost : public FakeSendHost {
 public:
  ScreenEchoHost() { pane.createScreen(nullptr, ScreenSettings{}, 4); }
  void echoByte(BYTE byte) override {
    FakeSendHost::echoByte(byte);
    pane.putChar(byte);
  }
  std::string rowText(int row) const {
    const ScreenLine line = pane.line(row);
    return std::string(reinterpret_cast<const char*>(line.text()), line.used());
  }
  ScreenPane pane;
};

TEST(SendCharTest, JisEchoShowsTheShiftSequencesOnTheScreen) {
  ScreenEchoHost host;
  host.setCode(kCodeNewJis);
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  path.localEcho = 1;
  path.sendString("ABC日本!");
  EXPECT_EQ(hex(host.line), hex("ABC\x1b$BF|K\\\x1b(J!"));
  EXPECT_EQ(host.rowText(0), "ABC^[$BF|K\\^[(J!");
  const ScreenLine line = host.pane.line(0);
  EXPECT_EQ(line.kind(3), SCREEN_KIND_CONTROL_FIRST);
  EXPECT_EQ(line.kind(4), SCREEN_KIND_CONTROL_SECOND);
  EXPECT_EQ(line.kind(7), SCREEN_KIND_PLAIN);  // 'F' of the JIS pair, not a double-byte cell
}

TEST(SendCharTest, WithoutEchoTheScreenGetsNothing) {
  FakeSendHost host;
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  path.sendChar('a');
  EXPECT_EQ(host.line, "a");
  EXPECT_EQ(host.echo, "");
}

TEST(SendCharTest, ALeadByteIsHeldUntilItsTrailComes) {
  FakeSendHost host;
  host.setCode(kCodeNewJis);
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  EXPECT_EQ(path.sendChar(0x93), 1);  // held by the converter: handled
  EXPECT_EQ(host.line, "");
  EXPECT_EQ(path.sendChar(0xFA), 1);
  EXPECT_EQ(hex(host.line), hex(kNewJisIn + "\x46\x7c"));
}

TEST(SendCharTest, RefusedWithoutPortHandleConverterOrRing) {
  FakeSendHost host;
  SendPath path(host);
  EXPECT_EQ(path.sendChar('a'), 0);  // no ring yet
  ASSERT_TRUE(path.allocRing());
  host.hasPort = false;
  EXPECT_EQ(path.sendChar('a'), 0);
  host.hasPort = true;
  host.portOpen = false;  // a handle but closed: handled, nothing sent
  EXPECT_EQ(path.sendChar('a'), 1);
  EXPECT_EQ(host.line, "");
  EXPECT_EQ(path.sendGuard, 0);
}

TEST(SendCharTest, ACharacterSentDuringASendIsRefused) {
  FakeSendHost host;
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  path.crDelay = 10;
  int nested = -1;
  host.onWait = [&] { nested = path.sendChar('X'); };
  EXPECT_EQ(path.sendChar('\r'), 1);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(host.line, "\r");
  EXPECT_EQ(path.queue.count, 0);
  EXPECT_EQ(path.sendGuard, 0);
  // A drain asked for from inside a send does nothing either.
  host.chrAccepts = false;
  path.sendChar('a');
  int drained = -1;
  host.onWait = [&] { drained = path.flushSendQueue(); };
  path.queue.idleTicks = SEND_QUEUE_IDLE_TICKS;
  path.sendChar('\r');
  EXPECT_EQ(drained, 0);
  EXPECT_EQ(path.queue.count, 2);
}

struct DelayCase {
  const char* name;
  int crDelay;
  bool queued;  // the core refuses: CRs go through the queue
  std::vector<std::string> events;
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class SendCrDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(SendCrDelayTest, EveryCrSentWaitsWithTheMacroHeld) {
  const DelayCase c = GetParam();
  FakeSendHost host;
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  path.crDelay = c.crDelay;
  host.chrAccepts = !c.queued;
  path.sendString("a\rb\r");
  EXPECT_EQ(host.events, c.events);
  EXPECT_EQ(host.line, c.queued ? "" : "a\rb\r");
}

const std::vector<std::string> kTwoDelays = {"hold", "wait 500", "release",
                                             "hold", "wait 500", "release"};

INSTANTIATE_TEST_SUITE_P(Cases, SendCrDelayTest,
                         ::testing::Values(DelayCase{"Delay500", 500, false, kTwoDelays},
                                           DelayCase{"Delay500Queued", 500, true, kTwoDelays},
                                           DelayCase{"NoDelay", 0, false, {}}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SendCharTest, ACrThatTheConverterDoublesWaitsOnceForItsCr) {
  FakeSendHost host;
  host.setCode(kCodeShiftJis, kNewlineAsCrLf, kNewlineKeep);
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  path.crDelay = 20;
  path.sendChar('\r');
  EXPECT_EQ(host.line, "\r\n");
  EXPECT_EQ(host.events, (std::vector<std::string>{"hold", "wait 20", "release"}));
}

TEST(SendCharTest, TypingGoesToTheLineEditorWhenOpen) {
  FakeSendHost host;
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  host.editorOpen = true;
  path.typeChar('a');
  EXPECT_EQ(host.editor, "a");
  EXPECT_EQ(host.line, "");
  host.editorOpen = false;
  path.typeChar('b');
  EXPECT_EQ(host.line, "b");
  host.hasPort = false;
  path.typeChar('c');
  EXPECT_EQ(host.line, "b");
  EXPECT_EQ(host.editor, "a");
}

}  // namespace
}  // namespace send_test
