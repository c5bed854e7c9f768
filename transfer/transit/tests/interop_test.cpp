// TransIt through qorxfer: our sender to our receiver, and each of ours
// against the host's side (qorhostemu), over a socket pair and over
// pseudo-terminals, with the faults the host's side can inject.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "peer_run.h"

namespace {

namespace fs = std::filesystem;
using qorxfer::test::readFile;
using qorxfer::test::writeFile;

std::string qorxferProgram() { return std::string(QOR_BIN_DIR) + "/qorxfer"; }
std::string emulatorProgram() { return std::string(QOR_BIN_DIR) + "/qorhostemu"; }

const size_t kSizes[] = {0, 1, 91, 92, 106, 107, 127, 128, 129, 1456, 1696, 1u << 20};

// Who sends and who receives.
enum class Pair { OursToOurs, OursToHost, HostToOurs };

struct Outcome {
  int left = -1;    // exit status of the sending side, -1 when unknown
  int right = -1;   // of the receiving side
  int link = -1;    // of the whole link (socat), -1 when killed at the time limit
  std::string log;  // standard error of both
};

class TransitLink : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qorxfer::test::havePrograms({"socat", "timeout"})) {
      GTEST_SKIP() << "*** SKIPPED: socat (Debian package socat) is not installed ***";
    }
    fs::create_directory(scratch_ / "src");
    fs::create_directory(scratch_ / "dst");
  }
  fs::path src(const std::string& name) const { return scratch_ / "src" / name; }
  fs::path dst(const std::string& name) const { return scratch_ / "dst" / name; }

  // Each side is a shell script in the scratch folder, run in dst/, that
  // leaves its exit status in a file.
  Outcome run(const std::string& kind, const std::string& sender, const std::string& receiver,
              int seconds = 120) {
    writeSide("left", sender);
    writeSide("right", receiver);
    fs::remove(scratch_ / "left.status");
    fs::remove(scratch_ / "right.status");
    const qorxfer::test::RunResult result = qorxfer::test::runIn(
        scratch_ / "dst", qorxfer::test::link(kind, "sh ../left.sh", "sh ../right.sh"), seconds);
    Outcome outcome;
    outcome.link = result.status == 124 || result.status == 137 ? -1 : result.status;
    outcome.log = result.stderrText;
    outcome.left = readStatus("left.status");
    outcome.right = readStatus("right.status");
    return outcome;
  }
  static std::string ours(const std::string& arguments) {
    return "'" + qorxferProgram() + "' transit " + arguments;
  }
  static std::string host(const std::string& arguments) {
    return "'" + emulatorProgram() + "' transit " + arguments;
  }
  void writeSide(const std::string& name, const std::string& command) {
    writeFile(scratch_ / (name + ".sh"),
              "Q='" + qorxferProgram() + "'\n" + command + "\necho $? > ../" + name + ".status\n");
  }
  int readStatus(const std::string& name) {
    const std::string text = readFile(scratch_ / name);
    return text.empty() ? -1 : std::atoi(text.c_str());
  }
  // Commands for the pair: the sender of files (paths under ../src), the
  // receiver into dst.
  static std::string sender(Pair pair, const std::string& files, const std::string& faults = "") {
    return pair == Pair::HostToOurs ? host(faults + "send" + files) : ours("send" + files);
  }
  static std::string receiver(Pair pair, const std::string& faults = "") {
    return pair == Pair::OursToHost ? host(faults + "receive .") : ours("receive .");
  }

  qorxfer::test::ScratchFolder scratch_;
};

struct LinkCase {
  Pair pair;
  const char* kind;
};

std::string caseName(const ::testing::TestParamInfo<LinkCase>& info) {
  const char* pairs[] = {"OursToOurs", "OursToHost", "HostToOurs"};
  return std::string(pairs[static_cast<int>(info.param.pair)]) + "_" + info.param.kind;
}

class TransitPairs : public TransitLink, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(TransitPairs, EverySizeArrivesInOneBatch) {
  std::string files;
  for (size_t size : kSizes) {
    const std::string name = "size" + std::to_string(size) + ".bin";
    writeFile(src(name), qorxfer::test::randomBytes(size, static_cast<unsigned>(size) + 1));
    files += " ../src/" + name;
  }
  const Outcome outcome =
      run(GetParam().kind, sender(GetParam().pair, files), receiver(GetParam().pair));
  EXPECT_EQ(outcome.left, 0) << outcome.log;
  EXPECT_EQ(outcome.right, 0) << outcome.log;
  for (size_t size : kSizes) {
    const std::string name = "size" + std::to_string(size) + ".bin";
    ASSERT_TRUE(fs::exists(dst(name))) << name << "\n" << outcome.log;
    EXPECT_EQ(readFile(dst(name)), readFile(src(name))) << name;
  }
  if (GetParam().pair != Pair::OursToHost) {
    EXPECT_NE(outcome.log.find("ok received size1048576.bin 1048576 bytes"), std::string::npos)
        << outcome.log;
  }
  if (GetParam().pair != Pair::HostToOurs) {
    EXPECT_NE(outcome.log.find("ok sent ../src/size1696.bin 1696 bytes"), std::string::npos)
        << outcome.log;
  }
}

TEST_P(TransitPairs, ANameWithADoubleByteCharacterArrivesAsThatName) {
  // 表 is 0x95 0x5C in Shift-JIS: its second byte is a backslash.
  const std::string name = "\xE8\xA1\xA8.txt";
  writeFile(src(name), "hyou");
  // Our side takes its file names in Shift-JIS.
  const std::string files = GetParam().pair == Pair::HostToOurs
                                ? " '../src/" + name + "'"
                                : " \"$(printf '../src/\\225\\134.txt')\"";
  const Outcome outcome =
      run(GetParam().kind, sender(GetParam().pair, files), receiver(GetParam().pair));
  EXPECT_EQ(outcome.left, 0) << outcome.log;
  EXPECT_EQ(outcome.right, 0) << outcome.log;
  EXPECT_EQ(readFile(dst(name)), "hyou") << outcome.log;
}

INSTANTIATE_TEST_SUITE_P(
    Links, TransitPairs,
    ::testing::Values(LinkCase{Pair::OursToOurs, "socket"}, LinkCase{Pair::OursToOurs, "pty"},
                      LinkCase{Pair::OursToHost, "socket"}, LinkCase{Pair::OursToHost, "pty"},
                      LinkCase{Pair::HostToOurs, "socket"}, LinkCase{Pair::HostToOurs, "pty"}),
    caseName);

class TransitLinks : public TransitLink, public ::testing::WithParamInterface<const char*> {};

TEST_P(TransitLinks, ExistingFilesAreMovedAside) {
  writeFile(src("data.bin"), qorxfer::test::randomBytes(5000, 9));
  writeFile(dst("data.bin"), "an older file");
  const Outcome outcome = run(GetParam(), ours("send ../src/data.bin"), ours("receive ."));
  EXPECT_EQ(outcome.right, 0) << outcome.log;
  EXPECT_EQ(readFile(dst("data.bin")), readFile(src("data.bin")));
  EXPECT_EQ(readFile(dst("data.000")), "an older file");
}

// Each fault of the host's side, and how the transfer ends.
struct Fault {
  const char* what;
  bool hostSends;  // the host's side sends, ours receives
  const char* options;
  size_t size;
  bool succeeds;
  const char* logged;  // a line of either side's report
};

const Fault kFaults[] = {
    {"damaged", true, "--damage 3 ", 3 * 106, true, "ok received f.bin 318 bytes"},
    {"lost", true, "--lose 3 ", 3 * 106, true, "ok received f.bin 318 bytes"},
    {"cancel bytes", true, "--can 2 ", 5 * 106, true, "ok received f.bin 530 bytes"},
    {"terminate while sending", true, "--terminate 2 ", 10 * 106, false, "FAILED received f.bin"},
    {"terminate while receiving", false, "--terminate 2 ", 10 * 106, false, "emu: terminating"},
    {"offer without G", false, "--no-g ", 10 * 91, true, "emu: ok received f.bin 910 bytes"},
    // A sender in G from its header on, reading our acknowledgement of the
    // header (in the normal encoding) as damaged: it sends the header again.
    {"G from the header on", true, "--g-at-header ", 10 * 106, true,
     "ok received f.bin 1060 bytes"},
    // A sender in G from the offer on: its header comes in G, and is answered
    // in G.
    {"G from the offer on", true, "--g-at-offer ", 10 * 106, true, "ok received f.bin 1060 bytes"},
};

TEST_P(TransitLinks, EachFaultEndsAsItShould) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.what);
    writeFile(src("f.bin"), qorxfer::test::randomBytes(fault.size, 4));
    fs::remove(dst("f.bin"));
    const Outcome outcome =
        fault.hostSends ? run(GetParam(), host(std::string(fault.options) + "send ../src/f.bin"),
                              ours("receive ."))
                        : run(GetParam(), ours("send ../src/f.bin"),
                              host(std::string(fault.options) + "receive ."));
    EXPECT_NE(outcome.link, -1) << "the link did not end\n" << outcome.log;
    const int oursStatus = fault.hostSends ? outcome.right : outcome.left;
    EXPECT_EQ(oursStatus, fault.succeeds ? 0 : 1) << outcome.log;
    EXPECT_NE(outcome.log.find(fault.logged), std::string::npos) << outcome.log;
    if (fault.succeeds) {
      EXPECT_EQ(readFile(dst("f.bin")), readFile(src("f.bin")));
    }
  }
}

TEST_P(TransitLinks, ACancelOnOurSideEndsBothSides) {
  writeFile(src("huge.bin"), "");
  fs::resize_file(src("huge.bin"), 1u << 30);
  // Our sender is stopped as the console stops it once the file has begun
  // to arrive; the host's side must see the terminate packet.
  const std::string sender =
      "exec 3<&0\n" + ours("send ../src/huge.bin") +
      " <&3 3<&- & p=$!\n"
      "i=0; while [ ! -s huge.bin ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
      "kill -INT $p; wait $p";
  const Outcome outcome = run(GetParam(), sender, host("receive ."));
  EXPECT_NE(outcome.link, -1) << "the link did not end\n" << outcome.log;
  EXPECT_EQ(outcome.left, 1) << outcome.log;
  // (The host's side's own status may be lost: socat ends a side that is
  // still writing once the other has gone.)
  EXPECT_NE(outcome.log.find("emu: terminated by the other side in huge.bin"), std::string::npos)
      << outcome.log;
  EXPECT_NE(outcome.log.find("FAILED sent ../src/huge.bin"), std::string::npos) << outcome.log;
}

TEST_P(TransitLinks, ACancelOfOurReceiverEndsTheHostsSender) {
  writeFile(src("huge.bin"), "");
  fs::resize_file(src("huge.bin"), 1u << 30);
  const std::string receiver =
      "exec 3<&0\n" + ours("receive .") +
      " <&3 3<&- & p=$!\n"
      "i=0; while [ ! -s huge.bin ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
      "kill -INT $p; wait $p";
  const Outcome outcome = run(GetParam(), host("send ../src/huge.bin"), receiver);
  EXPECT_NE(outcome.link, -1) << "the link did not end\n" << outcome.log;
  EXPECT_EQ(outcome.right, 1) << outcome.log;
  EXPECT_NE(outcome.log.find("emu: terminated by the other side"), std::string::npos)
      << outcome.log;
  EXPECT_NE(outcome.log.find("FAILED received huge.bin"), std::string::npos) << outcome.log;
}

INSTANTIATE_TEST_SUITE_P(Links, TransitLinks, ::testing::Values("socket", "pty"));

// The first line on the wire, byte for byte.  (Over a pseudo-terminal the
// receiver would not see the other side go and would offer on.)
TEST_F(TransitLink, TheReceiverOpensWithTheWindowOffer) {
  const Outcome outcome = run("socket", "head -c 12 > ../offer.bin", ours("receive ."), 60);
  EXPECT_EQ(readFile(scratch_ / "offer.bin"), "\x31\x30\x30\x30\x45\x60\x41\x37\x30\x4A\x4C\r");
  EXPECT_NE(outcome.link, -1) << "the link did not end";
}

// A receiver that asks for a packet again and then answers nothing more:
// our sender resends ten times, one time-out each, and gives up.
TEST_F(TransitLink, ANegativeAcknowledgementThenSilenceEndsOurSender) {
  writeFile(src("f.bin"), qorxfer::test::randomBytes(10 * 106, 5));
  const Outcome outcome =
      run("socket", ours("send ../src/f.bin"), host("--nak-silence 2 receive ."), 280);
  EXPECT_NE(outcome.link, -1) << "the link did not end\n" << outcome.log;
  EXPECT_EQ(outcome.left, 1) << outcome.log;
  EXPECT_NE(outcome.log.find("emu: silent after packet 2"), std::string::npos) << outcome.log;
  EXPECT_NE(outcome.log.find("FAILED sent ../src/f.bin"), std::string::npos) << outcome.log;
}

}  // namespace
