// Zmodem through qorxfer against lrzsz (sz, rz), over a socket pair and
// over pseudo-terminals.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "peer_run.h"

namespace qorxfer::test {
namespace {

namespace fs = std::filesystem;

// A fixed, whole-second file time: the protocol carries seconds.
void setOldTime(const fs::path& file) {
  const std::string command = "touch -d '2001-02-03 04:05:06 UTC' '" + file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

class Interop : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!havePrograms({"socat", "sz", "rz", "timeout", "python3"})) {
      GTEST_SKIP()
          << "*** SKIPPED: the peers socat and lrzsz (sz, rz), or python3, are not installed ***";
    }
    fs::create_directory(scratch_ / "src");
    fs::create_directory(scratch_ / "dst");
    writeFile(scratch_ / "dst" / "cancel.seq", std::string(8, '\x18') + std::string(10, '\x08'));
  }
  fs::path src(const std::string& name) const { return scratch_ / "src" / name; }
  fs::path dst(const std::string& name) const { return scratch_ / "dst" / name; }
  RunResult run(const std::string& left, const std::string& right, int seconds = 60,
                int linger = 30) {
    return runIn(scratch_ / "dst", link(GetParam(), left, right, linger), seconds);
  }
  // Source files of several kinds, with an old time.
  std::vector<std::string> makeSet() {
    writeFile(src("every.bin"), everyByte(64));
    writeFile(src("empty.bin"), "");
    writeFile(src("text.txt"),
              "line one\r\nline two\n\x18\x11\x13*\x18"
              "B00\r\n");
    writeFile(src("random.bin"), randomBytes(300000));
    std::vector<std::string> names = {"every.bin", "empty.bin", "text.txt", "random.bin"};
    for (const auto& name : names) setOldTime(src(name));
    return names;
  }
  void expectSame(const std::string& name) {
    EXPECT_EQ(readFile(dst(name)), readFile(src(name))) << name;
    ASSERT_TRUE(fs::exists(dst(name))) << name;
    EXPECT_EQ(fs::last_write_time(dst(name)), fs::last_write_time(src(name))) << name;
  }
  ScratchFolder scratch_;
};

TEST_P(Interop, OurSenderToRzSendsSeveralFiles) {
  const auto names = makeSet();
  std::string files;
  for (const auto& name : names) files += " ../src/" + name;
  const RunResult result = run(ours("zmodem send" + files), "rz -q");
  EXPECT_EQ(result.ours, 0) << result.stderrText;
  for (const auto& name : names) expectSame(name);
  EXPECT_NE(result.stderrText.find("ok sent ../src/every.bin 16384 bytes"), std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.stderrText.find("ok sent ../src/empty.bin 0 bytes"), std::string::npos);
}

TEST_P(Interop, SzToOurReceiverTakesSeveralFiles) {
  const auto names = makeSet();
  std::string files;
  for (const auto& name : names) files += " ../src/" + name;
  const RunResult result = run("sz -q" + files, ours("zmodem receive ."));
  EXPECT_EQ(result.ours, 0) << result.stderrText;
  for (const auto& name : names) expectSame(name);
  EXPECT_NE(result.stderrText.find("ok received random.bin 300000 bytes"), std::string::npos)
      << result.stderrText;
}

TEST_P(Interop, LargeFileGoesBothWays) {
  writeFile(src("large.bin"), randomBytes(32u << 20, 7));
  setOldTime(src("large.bin"));
  RunResult result = run(ours("zmodem send ../src/large.bin"), "rz -q");
  EXPECT_EQ(result.ours, 0) << result.stderrText;
  expectSame("large.bin");
  fs::remove(dst("large.bin"));
  result = run("sz -q ../src/large.bin", ours("zmodem receive ."));
  EXPECT_EQ(result.ours, 0) << result.stderrText;
  expectSame("large.bin");
}

TEST_P(Interop, RzRefusingAnExistingFileSkipsOnlyThatFile) {
  writeFile(src("keep.bin"), "new contents");
  writeFile(src("other.bin"), randomBytes(5000));
  writeFile(dst("keep.bin"), "old contents");
  const RunResult result =
      run(ours("zmodem send ../src/keep.bin ../src/other.bin"), "rz -q -p", 30);
  EXPECT_EQ(result.ours, 1) << result.stderrText;
  EXPECT_EQ(readFile(dst("keep.bin")), "old contents");
  EXPECT_EQ(readFile(dst("other.bin")), readFile(src("other.bin")));
  EXPECT_NE(result.stderrText.find("FAILED sent ../src/keep.bin 0 bytes: skipped"),
            std::string::npos)
      << result.stderrText;
}

TEST_P(Interop, ReceiveResumesAfterTheLineDrops) {
  const std::string contents = randomBytes(4u << 20, 3);
  writeFile(src("resume.bin"), contents);
  // The line is cut after about a megabyte: a cutter passes on what it gets
  // at once and ends there.
  writeFile(scratch_ / "dst" / "cut.py",
            "import os\nleft = 1000000\nwhile left > 0:\n"
            "    data = os.read(0, min(65536, left))\n    if not data: break\n"
            "    os.write(1, data)\n    left -= len(data)\n");
  // A pseudo-terminal shows no end when its other side goes: the user then
  // stops the receiver.  The cut side closes its output, waits until the
  // receiver has written some of the file, stops it as the user would and
  // reads on until the line closes (socat ends the whole link at once on a
  // write to a side that has gone, which could stop our side before its
  // report).  The receiver runs in the background so that its number is
  // known; its input is the line, not the empty input a shell gives a
  // background command.
  RunResult result =
      run("sz -q ../src/resume.bin | python3 cut.py; exec >&-;"
          " until [ -s ours.pid ] && [ -s resume.bin ]; do sleep 0.1; done;"
          " kill -TERM \\$(cat ours.pid) 2>/dev/null; cat >/dev/null",
          "exec 3<&0; " + qorxfer() +
              " -i 16 zmodem receive . <&3 3<&- & echo \\$! >ours.pid; wait \\$!;"
              " echo qorxfer-status=\\$? >&2",
          60, 2);
  EXPECT_NE(result.ours, 0) << result.stderrText;
  const std::string partial = readFile(dst("resume.bin"));
  ASSERT_GT(partial.size(), 0u);
  ASSERT_LT(partial.size(), contents.size());
  EXPECT_EQ(partial, contents.substr(0, partial.size()));
  // The report names the bytes that arrived.
  EXPECT_NE(result.stderrText.find("FAILED received resume.bin " + std::to_string(partial.size()) +
                                   " bytes: cut off"),
            std::string::npos)
      << result.stderrText;
  result = run("sz -q ../src/resume.bin", ours("-i 16 zmodem receive ."));
  EXPECT_EQ(result.ours, 0) << result.stderrText;
  EXPECT_EQ(readFile(dst("resume.bin")), contents);
  EXPECT_FALSE(fs::exists(dst("resume.000"))) << "the file was received anew, not resumed";
}

TEST_P(Interop, ExistingFileIsMovedAsideWhenNotResumed) {
  writeFile(src("data.bin"), randomBytes(100000, 5));
  writeFile(dst("data.bin"), "an older file");
  writeFile(dst("data.000"), "an even older backup");
  const RunResult result = run("sz -q ../src/data.bin", ours("zmodem receive ."));
  EXPECT_EQ(result.ours, 0) << result.stderrText;
  EXPECT_EQ(readFile(dst("data.bin")), readFile(src("data.bin")));
  EXPECT_EQ(readFile(dst("data.000")), "an even older backup");
  EXPECT_EQ(readFile(dst("data.001")), "an older file");
}

TEST_P(Interop, RemoteFoldersAreDropped) {
  fs::create_directory(src("sub"));
  writeFile(src("sub/deep.bin"), "deep");
  const auto before = fs::last_write_time(src("sub/deep.bin"));
  // -f sends the name with its folders, "../src/sub/deep.bin".
  const RunResult result = run("sz -q -f ../src/sub/deep.bin", ours("zmodem receive ."));
  EXPECT_EQ(result.ours, 0) << result.stderrText;
  EXPECT_EQ(readFile(dst("deep.bin")), "deep");
  EXPECT_EQ(fs::last_write_time(src("sub/deep.bin")), before);
  EXPECT_FALSE(fs::exists(dst("sub")));
}

TEST_P(Interop, FolderInPlaceOfTheFileFailsOnlyThatFile) {
  writeFile(src("taken"), "file");
  writeFile(src("free.bin"), "free");
  fs::create_directory(dst("taken"));
  writeFile(dst("taken/inside"), "kept");
  const RunResult result = run("sz -q ../src/taken ../src/free.bin", ours("zmodem receive ."), 30);
  EXPECT_EQ(result.ours, 1) << result.stderrText;
  EXPECT_TRUE(fs::is_directory(dst("taken")));
  EXPECT_EQ(readFile(dst("taken/inside")), "kept");
  EXPECT_EQ(readFile(dst("free.bin")), "free");
  EXPECT_NE(result.stderrText.find("FAILED received taken"), std::string::npos)
      << result.stderrText;
}

// A file far larger than a second's worth, made sparse so it costs nothing.
void makeHugeFile(const fs::path& path) {
  writeFile(path, "");
  fs::resize_file(path, 1u << 30);
}

// A wait (at most 20 s) until the received file has begun to arrive, so a
// slow start (a loaded machine, a sanitizer build) cannot stop a program
// before the transfer has begun.
std::string untilArriving(const std::string& arriving) {
  return "i=0; while [ ! -s " + arriving +
         " ] && [ \\$i -lt 400 ]; do sleep 0.05; i=\\$((i+1)); done; ";
}

// Runs a command in the background of the link's shell (keeping the line as
// its input) and sends it SIGTERM a second after the received file has begun
// to arrive, by its process id.
std::string killedAfterASecond(const std::string& command, const std::string& arriving) {
  return "exec 3<&0; " + command + " <&3 3<&- & p=\\$!; " + untilArriving(arriving) +
         "sleep 1; kill -TERM \\$p; wait \\$p; exit 0";
}

// The same, and the line then carries the cancel sequence a user's program
// sends when it gives up (eight CAN and ten BS, from the file cancel.seq),
// while what still arrives is read and dropped until the line closes (socat
// closes it three seconds after our side has ended).
std::string cancelledAfterASecond(const std::string& command, const std::string& arriving) {
  return "exec 3<&0; " + command + " <&3 3<&- & p=\\$!; " + untilArriving(arriving) +
         "sleep 1; kill -TERM \\$p; wait \\$p; " +
         "cat <&3 >/dev/null & d=\\$!; cat cancel.seq; wait \\$d; exit 0";
}

TEST_P(Interop, CancelOnOurSideEndsBothSides) {
  makeHugeFile(src("huge.bin"));
  // sz ends with a failure status when it is cancelled, and socat ends the
  // whole link at once on a side's failure status or on a write to a side
  // that has gone, which could stop our side before its report: the peer's
  // side reads on until the line closes, and its own status is not what is
  // tested.
  const RunResult result =
      run("sz -q ../src/huge.bin; cat >/dev/null; exit 0",
          killedAfterASecond(qorxfer() + " zmodem receive .", "huge.bin"), 120);
  EXPECT_NE(result.stderrText.find("FAILED received huge.bin"), std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.status, -1) << "the link did not end and was killed at its time limit";
}

TEST_P(Interop, CancelByTheSendingPeerEndsOurReceiver) {
  makeHugeFile(src("huge.bin"));
  const RunResult result = run(cancelledAfterASecond("sz -q ../src/huge.bin", "huge.bin"),
                               ours("zmodem receive ."), 120, 3);
  EXPECT_EQ(result.ours, 1) << result.stderrText;
  EXPECT_NE(result.stderrText.find("FAILED received huge.bin"), std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.status, -1) << "the link did not end and was killed at its time limit";
}

TEST_P(Interop, CancelByTheReceivingPeerEndsOurSender) {
  makeHugeFile(src("huge.bin"));
  const RunResult result =
      run(ours("zmodem send ../src/huge.bin"), cancelledAfterASecond("rz -q", "huge.bin"), 120, 3);
  EXPECT_EQ(result.ours, 1) << result.stderrText;
  EXPECT_NE(result.stderrText.find("FAILED sent ../src/huge.bin"), std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.status, -1) << "the link did not end and was killed at its time limit";
}

TEST_P(Interop, OurSenderToOurReceiver) {
  const auto names = makeSet();
  std::string files;
  for (const auto& name : names) files += " ../src/" + name;
  const RunResult result = run(ours("zmodem send" + files), ours("zmodem receive ."));
  const size_t first = result.stderrText.find("qorxfer-status=0");
  ASSERT_NE(first, std::string::npos) << result.stderrText;
  EXPECT_NE(result.stderrText.find("qorxfer-status=0", first + 1), std::string::npos)
      << result.stderrText;
  for (const auto& name : names) expectSame(name);
}

INSTANTIATE_TEST_SUITE_P(Links, Interop, ::testing::Values("socket", "pty"));

}  // namespace
}  // namespace qorxfer::test
