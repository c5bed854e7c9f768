// The TransIt receiver against a scripted sender: what it answers, when,
// and how each fault ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "session_support.h"
#include "testsupport/temp_folder.h"

namespace transit::test {
namespace {

using Lines = std::vector<std::string>;

// The pattern comes from i * 131, which is odd, so it repeats only after 512 bytes, longer than
// any data packet here (91 or 106 bytes). Packets swapped, dropped or written twice therefore
// change the contents. With seed 1 it begins 3, 69, 134.
std::string bytes(size_t n, unsigned seed = 1) {
  std::string data(n, '\0');
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 131 + seed * 7) >> 1);
  return data;
}

// A file that is missing or cannot be opened reads as an empty string, so a test that expects an
// empty file has to check that it exists as well.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sender's lines for one file: header, data packets, end of file.
std::string fileLines(const std::string& name, const std::string& data, bool offerG) {
  // The header goes out in the normal encoding even when it asks for G; only the lines after it
  // change over. Tests that need a header in G build their lines themselves.
  std::string lines = header(false, name, data.size(), offerG);
  const size_t piece = offerG ? kDataMaxG : kDataMax;
  uint8_t sequence = 1;
  // The header holds sequence 0, so data starts at 1. An empty file skips this loop, and its
  // end-of-file packet, a sequenced packet without data, then carries sequence 1.
  for (size_t at = 0; at < data.size(); at += piece) {
    lines += line(offerG, kSequenced, sequence++, data.substr(at, piece));
  }
  return lines + line(offerG, kSequenced, sequence, "");
}

// Each test feeds host the whole script first, calls run(), then compares what was sent, shown and
// written. The host's status pointer leads into the context, so a test that renews either object
// must set the window handle and that pointer again before it runs.
class Receiver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    host.folder = folder.path();
    context = std::make_unique<TransitContext>();
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    host.status = &context->status;
  }
  int32_t run() {
    // routed is a named local so that it lives until download() has returned; a temporary would be
    // gone before the session started.
    Routed routed(host);
    return Session(*context).download();
  }
  std::string received(const std::string& name) { return readAll(folder / name); }

  qor::testing::TempFolder folder{"transit"};
  ScriptedHost host;
  std::unique_ptr<TransitContext> context;
};

// Data packets 1 to 5 and the end of file, 6, give A3 and A6; packets 4 and 5 get no answer of
// their own. After the file the receiver offers its window again, and the empty header in reply
// ends the batch with A0.
TEST_F(Receiver, AcknowledgesEveryThirdPacketAndTheEndOfTheFile) {
  const std::string data = bytes(5 * kDataMax);
  host.feed(fileLines("five.bin", data, false) + line(false, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "A0", "A3", "A6", "C W4G1", "A0"}));
  EXPECT_EQ(received("five.bin"), data);
  EXPECT_EQ(host.fileDone, (Lines{"five.bin"}));
  EXPECT_EQ(host.waitedSeconds, 3);
  // The unary plus hands the macro a copy of the value instead of a reference to the field in the
  // status block.
  EXPECT_EQ(+context->status.statusCode, XST_COMPLETE);
}

// 425 bytes make four full packets of 106 and a fifth of one byte, so the end of file is 6. A0 is
// still in the normal encoding; each line after it, the next offer included, is in G.
TEST_F(Receiver, SwitchesToGAfterAcknowledgingTheHeaderThatAsksForIt) {
  const std::string data = bytes(4 * kDataMaxG + 1);
  host.feed(fileLines("g.bin", data, true) + line(true, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "A0", "g A3", "g A6", "g C W4G1", "g A0"}));
  EXPECT_EQ(received("g.bin"), data);
}

// The first offer is in the normal encoding, as nothing has been heard yet. The header then
// arrives in G, so even its A0 must be in G, unlike in the test above.
TEST_F(Receiver, AnswersInGASenderThatSwitchedOnceItHadTheOffer) {
  const std::string data = bytes(4 * kDataMaxG + 1);
  std::string lines = header(true, "g.bin", data.size(), true);
  uint8_t sequence = 1;
  for (size_t at = 0; at < data.size(); at += kDataMaxG) {
    lines += line(true, kSequenced, sequence++, data.substr(at, kDataMaxG));
  }
  host.feed(lines + line(true, kSequenced, sequence, "") + line(true, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "g A0", "g A3", "g A6", "g C W4G1", "g A0"}));
  EXPECT_EQ(received("g.bin"), data);
}

TEST_F(Receiver, TakesTheHeaderAgainInTheNormalEncodingAfterTheSwitch) {
  // A sender that has switched to G at its header reads our acknowledgement
  // of the header (in the normal encoding) as damaged and sends the header
  // again, still in the normal encoding: it is a repeat, passed over
  // without an answer.
  const std::string data = bytes(4 * kDataMaxG + 1);
  std::string lines = header(false, "g.bin", data.size(), true);
  uint8_t sequence = 1;
  for (size_t at = 0; at < data.size(); at += kDataMaxG) {
    lines += line(true, kSequenced, sequence++, data.substr(at, kDataMaxG));
    // The repeat comes right after data packet 1, when the receiver already reads G, so it must
    // still decode a normal line. Were the repeat answered or counted as a packet, an extra line
    // would appear or A3 would move.
    if (at == 0) lines += header(false, "g.bin", data.size(), true);
  }
  lines += line(true, kSequenced, sequence, "") + line(true, kSequenced, 0, "");
  host.feed(lines);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "A0", "g A3", "g A6", "g C W4G1", "g A0"}));
  EXPECT_EQ(received("g.bin"), data);
}

// The three files take two, zero and four data packets (91 + 9, none, 3 * 91 + 27). Each file
// starts again at sequence 0, so the numbering must be reset between files.
TEST_F(Receiver, ABatchOfFilesEndsAtTheEmptyHeader) {
  const std::string one = bytes(100, 1), two = bytes(0), three = bytes(300, 3);
  host.feed(fileLines("one", one, false) + fileLines("two", two, false) +
            fileLines("three", three, false) + line(false, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(received("one"), one);
  // The existence check is what proves this file was made, since readAll gives the same empty
  // string for a missing one.
  EXPECT_TRUE(std::filesystem::exists(folder / "two"));
  EXPECT_EQ(received("three"), three);
  EXPECT_EQ(host.fileDone, (Lines{"one", "two", "three"}));
}

// With no file at all, the end of the batch still gets its A0, the same wait of three seconds and
// the status of a completed transfer.
TEST_F(Receiver, TheEmptyHeaderAfterTheOfferEndsAtOnce) {
  host.feed(line(false, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "A0"}));
  EXPECT_EQ(host.waitedSeconds, 3);
  EXPECT_EQ(+context->status.statusCode, XST_COMPLETE);
  EXPECT_TRUE(host.fileDone.empty());
}

// The repeat must neither be written nor count towards the three packets of an answer: counted, it
// would bring the answer at packet 2. A4 shows that the end of file is answered although only one
// packet has come since A3.
TEST_F(Receiver, SkipsARepeatedPacketWithoutAnswer) {
  const std::string data = bytes(3 * kDataMax);
  std::string lines = header(false, "rep.bin", data.size(), false);
  lines += line(false, kSequenced, 1, data.substr(0, kDataMax));
  lines += line(false, kSequenced, 1, data.substr(0, kDataMax));
  lines += line(false, kSequenced, 2, data.substr(kDataMax, kDataMax));
  lines += line(false, kSequenced, 3, data.substr(2 * kDataMax));
  lines += line(false, kSequenced, 4, "") + line(false, kSequenced, 0, "");
  host.feed(lines);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "A0", "A3", "A4", "C W4G1", "A0"}));
  EXPECT_EQ(received("rep.bin"), data);
}

TEST_F(Receiver, AnswersADamagedPacketWithANegativeAcknowledgement) {
  const std::string data = bytes(2 * kDataMax);
  std::string damaged = line(false, kSequenced, 2, data.substr(kDataMax));
  // Whatever the character was, it becomes a different one, and never a CR, so the line keeps its
  // length and its end and only its content is wrong.
  damaged[10] = damaged[10] == '0' ? '1' : '0';
  host.feed(header(false, "bad.bin", data.size(), false) +
            line(false, kSequenced, 1, data.substr(0, kDataMax)) + damaged +
            line(false, kSequenced, 2, data.substr(kDataMax)) + line(false, kSequenced, 3, "") +
            line(false, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  // N2 names the packet that is wanted again. The good copy of 2 gets no answer, and A3 answers
  // the end of file.
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "A0", "N2", "A3", "C W4G1", "A0"}));
  EXPECT_TRUE(host.showed(XST_RETRY_BASE));
  EXPECT_EQ(received("bad.bin"), data);
}

TEST_F(Receiver, TakesNeitherItsOwnOfferNorAnEmptyLineAsAHeader) {
  // A line that echoes: the offer comes back, then a bare CR.
  const std::string data = bytes(10);
  host.feed(control(false, std::string("W\x04G\x01", 4)) + "\r" + fileLines("echo", data, false) +
            line(false, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  // The echoed offer and the empty line each cost one try, and each try starts with a new offer,
  // hence three offers before A0. The ten bytes fit in packet 1, so the end of file is 2.
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "C W4G1", "C W4G1", "A0", "A2", "C W4G1", "A0"}));
  EXPECT_EQ(received("echo"), data);
}

// An empty packet ends the batch only with sequence 0. With sequence 5 it is refused and the offer
// is made again, after which the proper one is taken.
TEST_F(Receiver, TakesNoHeaderWithAnotherSequence) {
  host.feed(line(false, kSequenced, 5, "") + line(false, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "C W4G1", "A0"}));
}

// The terminate comes after one of three data packets. The receiver sends neither an answer nor a
// C T of its own, keeps the remote cancel as its last status and has closed the file.
TEST_F(Receiver, EndsAtARemoteTerminateWithoutAnswer) {
  const std::string data = bytes(3 * kDataMax);
  host.feed(header(false, "cut.bin", data.size(), false) +
            line(false, kSequenced, 1, data.substr(0, kDataMax)) + control(false, "T"));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "A0"}));
  EXPECT_EQ(+context->status.statusCode, XST_REMOTE_CANCEL);
  EXPECT_EQ(+context->status.fileHandle, 0u);
}

TEST_F(Receiver, EndsAtATerminateInPlaceOfAHeader) {
  host.feed(control(false, "T"));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1"}));
  EXPECT_EQ(+context->status.statusCode, XST_REMOTE_CANCEL);
}

// The header promises 500 bytes and nothing follows. Each silent wait asks for packet 1 again, ten
// times in all, before C T goes out.
TEST_F(Receiver, GivesUpAfterTenSilentAttemptsWithTheAbortRun) {
  host.feed(header(false, "quiet.bin", 500, false));
  EXPECT_EQ(run(), 0);
  Lines expected{"C W4G1", "A0"};
  for (int i = 0; i < 10; ++i) expected.push_back("N1");
  expected.push_back("C T");
  EXPECT_EQ(host.transcript(), expected);
  // The last twelve statuses are the ten retries, counted up from XST_RETRY_BASE, then the retry
  // limit and the abort, in that order.
  std::vector<int32_t> tail(host.statuses.end() - 12, host.statuses.end());
  std::vector<int32_t> expectedTail;
  for (int n = 0; n < 10; ++n) expectedTail.push_back(XST_RETRY_BASE + n);
  expectedTail.push_back(XST_TOO_MANY_RETRIES);
  expectedTail.push_back(XST_ABORTED);
  EXPECT_EQ(tail, expectedTail);
}

TEST_F(Receiver, GivesUpOnASilentSenderAfterTenOffers) {
  EXPECT_EQ(run(), 0);
  // The opening offer counts as the first of the ten tries, so there is no eleventh.
  Lines expected(10, "C W4G1");
  expected.push_back("C T");
  EXPECT_EQ(host.transcript(), expected);
  EXPECT_EQ(+context->status.statusCode, XST_ABORTED);
  EXPECT_TRUE(host.showed(XST_TOO_MANY_RETRIES));
}

// Characters that never end a line, before the header or in the data:
// each receive passes over a limited number and then fails as a damaged
// packet does, so the run ends by its retry limit, well within the chatter
// a 9600 bps line carries in five minutes.
TEST_F(Receiver, GivesUpOnAPeerThatOnlyChatters) {
  const struct {
    const char* name;
    std::string lines;
    // The answers expected just before the closing C T; what comes earlier in the transcript is
    // not compared.
    Lines ending;
  } cases[] = {
      {"before the header", "", Lines(10, "C W4G1")},
      {"in the data", header(false, "c.bin", 500, false), Lines(10, "N1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder / "c.bin");
    host = ScriptedHost{};
    host.folder = folder.path();
    *context = TransitContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    host.status = &context->status;
    host.chatter = "x";
    host.feed(c.lines);
    EXPECT_EQ(run(), 0);
    EXPECT_LT(host.chattered, ScriptedHost::kChatterCap);
    Lines lines = host.transcript();
    // This must stop the test on failure: the range below steps back ending.size() lines after one
    // has been removed, so there have to be more lines than that.
    ASSERT_GT(lines.size(), c.ending.size());
    EXPECT_EQ(lines.back(), "C T");
    lines.pop_back();
    EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.ending.size()), lines.end()), c.ending);
    EXPECT_TRUE(host.showed(XST_TOO_MANY_RETRIES));
    EXPECT_EQ(+context->status.statusCode, XST_ABORTED);
  }
}

// Junk before each line, short of what a receive passes over and ending
// where a line would start over: every packet is taken at the first try.
TEST_F(Receiver, TakesPacketsAfterJunkWithinAReceivesLimit) {
  // Dividing and multiplying again rounds down to a whole number of kLineKept, so no leftover x
  // runs into the packet's line. The 300 taken off first leaves at least that much of the limit
  // for the line itself.
  const std::string junk((kLineJunkLimit - 300) / kLineKept * kLineKept, 'x');
  const std::string data = bytes(2 * kDataMax);
  host.feed(junk + header(false, "j.bin", data.size(), false) + junk +
            line(false, kSequenced, 1, data.substr(0, kDataMax)) + junk +
            line(false, kSequenced, 2, data.substr(kDataMax)) + junk +
            line(false, kSequenced, 3, "") + junk + line(false, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "A0", "A3", "C W4G1", "A0"}));
  EXPECT_EQ(received("j.bin"), data);
}

TEST_F(Receiver, MovesAnExistingFileAside) {
  // The temporary stream closes at the end of this statement, so the older contents are on disk
  // before the session looks for the name.
  std::ofstream(folder / "old.bin") << "older";
  host.feed(fileLines("old.bin", "newer", false) + line(false, kSequenced, 0, ""));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(received("old.bin"), "newer");
  EXPECT_EQ(received("old.bin.000"), "older");
}

// When the old file cannot be moved aside it must stay untouched: the transfer fails rather than
// overwrite it.
TEST_F(Receiver, AFailedBackupFailsTheFileAsNotCreated) {
  std::ofstream(folder / "kept.bin") << "kept";
  host.backupWorks = false;
  host.feed(fileLines("kept.bin", "other", false));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(received("kept.bin"), "kept");
  EXPECT_TRUE(host.showed(XST_CANNOT_CREATE));
  EXPECT_EQ(+context->status.statusCode, XST_ABORTED);
  EXPECT_EQ(host.transcript().back(), "C T");
}

TEST_F(Receiver, AFileThatCannotBeMadeFailsAsNotCreated) {
  // A directory already holds the name, so no file can be created under it.
  std::filesystem::create_directory(folder / "taken");
  host.feed(fileLines("taken", "data", false));
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(host.showed(XST_CANNOT_CREATE));
  EXPECT_EQ(host.transcript().back(), "C T");
}

TEST_F(Receiver, ACancelMidFileEndsWithTheAbortRun) {
  const std::string data = bytes(9 * kDataMax);
  host.feed(fileLines("stop.bin", data, false));
  // The flag is raised from within the sending of A3. The rest of the file is already waiting to
  // be read, yet no A6 follows, so the cancel takes effect before three more packets are taken.
  host.onSent = [this](const SentLine& sent) {
    if (sent.text == "A3") context->head.cancelFlag = 1;
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.transcript(), (Lines{"C W4G1", "A0", "A3", "C T"}));
  EXPECT_EQ(+context->status.statusCode, XST_ABORTED);
  EXPECT_EQ(+context->status.fileHandle, 0u);
}

TEST_F(Receiver, AFileCutOffKeepsEveryPacketTaken) {
  // Packets are written in larger pieces; a file closed early still holds
  // all that was accepted, whichever way the transfer ends.
  struct Case {
    const char* what;
    const char* endAfter;  // the line sent after which the transfer ends
    bool cancel;           // by a cancel here; else the line falls silent
  };
  const Case cases[] = {{"cancel", "A6", true}, {"silence", "", false}};
  for (const Case& c : cases) {
    const std::string data = bytes(9 * kDataMax);
    const std::string all = fileLines("cut.bin", data, false);
    size_t at = 0;  // the end of the sixth data packet's line
    // Each turn moves past one CR. The first passes the header and the next six the data packets,
    // so at ends just behind packet 6.
    for (int n = 0; n < 7; ++n) at = all.find('\r', at) + 1;
    const std::string through = all.substr(0, at);
    host = ScriptedHost{};
    host.folder = folder.path();
    context = std::make_unique<TransitContext>();
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    host.status = &context->status;
    host.feed(c.cancel ? all : through);
    host.onSent = [this, &c](const SentLine& sent) {
      // cancel is tested first, so the silent case never compares its empty endAfter. In the other
      // case A6 marks the moment when six packets have been accepted.
      if (c.cancel && sent.text == c.endAfter) context->head.cancelFlag = 1;
    };
    EXPECT_EQ(run(), 0) << c.what;
    // Six packets are 546 bytes, and both endings must leave all of them on disk, even if some
    // were still held back for a larger write.
    EXPECT_EQ(received("cut.bin"), data.substr(0, 6 * kDataMax)) << c.what;
    std::filesystem::remove(folder / "cut.bin");
  }
}

TEST_F(Receiver, ReadsTheSizeAndTheTextFlagOfTheHeader) {
  // The literal is split because \0 followed by 12 would be read as one octal escape. The length
  // of 10 is given since the text holds NULs: 5 for the name, 1, 2 for the size, 1, and 1 for the
  // t.
  host.feed(line(false, kSequenced, 0,
                 std::string("t.txt\0"
                             "12\0t",
                             10)) +
            line(false, kSequenced, 1, "twelve bytes") + line(false, kSequenced, 2, ""));
  // The header's values are checked at A2, the answer to the end of file, while they still
  // describe this file.
  host.onSent = [this](const SentLine& sent) {
    if (sent.text == "A2") {
      EXPECT_EQ(+context->status.fileSize, 12u);
      EXPECT_EQ(context->textFlag, 1);
      EXPECT_EQ(context->gMode, 0);
    }
  };
  run();
  EXPECT_EQ(received("t.txt"), "twelve bytes");
}

}  // namespace
}  // namespace transit::test
