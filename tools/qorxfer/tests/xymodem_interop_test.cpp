// X/Ymodem through qorxfer against lrzsz (sx, rx, sb, rb), over a socket
// pair and over pseudo-terminals.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <vector>

#include "peer_run.h"

namespace qorxfer::test {
namespace {

namespace fs = std::filesystem;

// The sizes every direction carries: empty, one byte, a block, a block and
// a byte, a 1K block and a byte, and a large file.
const std::vector<size_t> kSizes = {0, 1, 128, 129, 1025, 4u << 20};

std::string sizedName(size_t size) { return "f" + std::to_string(size) + ".bin"; }

// A peer that keeps its end of the line open after it has ended, until the
// line closes: a pseudo-terminal whose other side has gone may lose the
// last bytes written to it (an acknowledgement, the empty block 0 of a
// batch), and socat ends the link at once on a side's failure status.
std::string peer(const std::string& command) { return command + "; cat >/dev/null"; }

class XymodemFixture {
 protected:
  virtual ~XymodemFixture() = default;
  virtual std::string linkKind() const = 0;
  bool prepare() {
    if (!havePrograms({"socat", "sx", "rx", "sb", "rb", "timeout"})) {
      return false;
    }
    fs::create_directory(scratch_ / "src");
    fs::create_directory(scratch_ / "dst");
    for (size_t size : kSizes) {
      writeFile(src(sizedName(size)), randomBytes(size, static_cast<unsigned>(size) + 11));
      // An odd second: the file time must arrive exactly.
      const std::string touch =
          "touch -d '2001-02-03 04:05:07 UTC' '" + src(sizedName(size)).string() + "'";
      EXPECT_EQ(std::system(touch.c_str()), 0);
    }
    return true;
  }
  fs::path src(const std::string& name) const { return scratch_ / "src" / name; }
  fs::path dst(const std::string& name) const { return scratch_ / "dst" / name; }
  RunResult run(const std::string& left, const std::string& right) {
    return runOn(linkKind(), left, right);
  }
  RunResult runOn(const std::string& kind, const std::string& left, const std::string& right) {
    // Each side keeps the line open until the other has ended (peer()), so
    // socat need not wait long for the second side.  The limit only stops a
    // run that hangs: a batch of six files over a pty, with lrzsz's waits
    // between files, takes minutes on a loaded machine under the sanitizers.
    return runIn(scratch_ / "dst", link(kind, left, right, 2), 240);
  }
  // An Xmodem file: the source, then padding up to a whole block, every pad
  // byte the same (NUL or ^Z).
  void expectPadded(const std::string& got, size_t size, const std::string& what) {
    const std::string source = readFile(src(sizedName(size)));
    ASSERT_GE(got.size(), source.size()) << what;
    EXPECT_EQ(got.substr(0, source.size()), source) << what;
    EXPECT_EQ(got.size() % 128, 0u) << what;
    EXPECT_LT(got.size() - source.size(), 1024u) << what;
    if (got.size() > source.size()) {
      const char pad = got[source.size()];
      EXPECT_TRUE(pad == 0 || pad == 0x1A) << what;
      EXPECT_EQ(got.substr(source.size()), std::string(got.size() - source.size(), pad)) << what;
    }
  }
  // A Ymodem file: exactly the source, with its time.
  void expectExact(const std::string& name, const std::string& what) {
    ASSERT_TRUE(fs::exists(dst(name))) << what << " " << name;
    EXPECT_EQ(readFile(dst(name)), readFile(src(name))) << what << " " << name;
    EXPECT_EQ(fs::last_write_time(dst(name)), fs::last_write_time(src(name)))
        << what << " " << name;
  }
  ScratchFolder scratch_;
};

constexpr const char* kMissing =
    "*** SKIPPED: the peers socat and lrzsz (sx, rx, sb, rb) are not installed ***";

class XymodemInterop : public XymodemFixture, public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!prepare()) GTEST_SKIP() << kMissing;
  }
  std::string linkKind() const override { return GetParam(); }
};

// One sender of lrzsz and one of our Xmodem receivers.
struct SenderCase {
  const char* sender;
  int type;
};

class SxInterop : public XymodemFixture,
                  public ::testing::TestWithParam<std::tuple<std::string, SenderCase>> {
 protected:
  void SetUp() override {
    if (!prepare()) GTEST_SKIP() << kMissing;
  }
  std::string linkKind() const override { return std::get<0>(GetParam()); }
};

TEST_P(SxInterop, SxToOurXmodemReceiver) {
  const SenderCase c = std::get<1>(GetParam());
  for (size_t size : kSizes) {
    const std::string what = std::string(c.sender) + " to type " + std::to_string(c.type) + ", " +
                             std::to_string(size) + " bytes";
    fs::remove(dst("got.bin"));
    const RunResult result =
        run(peer(std::string(c.sender) + " ../src/" + sizedName(size)),
            ours("-n got.bin -i " + std::to_string(c.type) + " xymodem receive ."));
    EXPECT_EQ(result.ours, 0) << what << "\n" << result.stderrText;
    expectPadded(readFile(dst("got.bin")), size, what);
  }
}

std::string sxCaseName(const ::testing::TestParamInfo<SxInterop::ParamType>& info) {
  const SenderCase& c = std::get<1>(info.param);
  return std::get<0>(info.param) +
         (std::string(c.sender).find("-k") != std::string::npos ? "_sx1k" : "_sx") + "_type" +
         std::to_string(c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SxInterop,
    ::testing::Combine(::testing::Values("socket", "pty"),
                       ::testing::Values(SenderCase{"sx -q", 0}, SenderCase{"sx -q", 10},
                                         SenderCase{"sx -q", 11}, SenderCase{"sx -q", 14},
                                         SenderCase{"sx -q -k", 0}, SenderCase{"sx -q -k", 10},
                                         SenderCase{"sx -q -k", 11}, SenderCase{"sx -q -k", 14})),
    sxCaseName);

TEST_P(XymodemInterop, OurXmodemSendersToRx) {
  // rx ends by flushing its terminal's queues right after its last answer
  // (the ACK of EOT): on a pseudo-terminal that answer is lost whenever the
  // reader on the other side has not yet been given it.  rx stays on a
  // socket there; our sender keeps its pseudo-terminal.
  const std::string kind = linkKind() == "pty" ? "left-pty" : linkKind();
  struct Case {
    int type;
    const char* receiver;
  };
  const Case cases[] = {{0, "rx -q"}, {10, "rx -q -c"}, {11, "rx -q -c"}};
  for (const Case& c : cases) {
    for (size_t size : kSizes) {
      const std::string what = "type " + std::to_string(c.type) + " to " + c.receiver + ", " +
                               std::to_string(size) + " bytes";
      fs::remove(dst("got.bin"));
      const RunResult result = runOn(
          kind, ours("-i " + std::to_string(c.type) + " xymodem send ../src/" + sizedName(size)),
          peer(std::string(c.receiver) + " got.bin"));
      EXPECT_EQ(result.ours, 0) << what << "\n" << result.stderrText;
      expectPadded(readFile(dst("got.bin")), size, what);
    }
  }
}

TEST_P(XymodemInterop, SbBatchToOurYmodemBatchReceivers) {
  std::string files;
  for (size_t size : kSizes) files += " ../src/" + sizedName(size);
  for (const char* protocol : {"ymodem-batch", "ymodem-g-batch"}) {
    // A Ymodem-G sender writes the empty block 0 that ends the batch without
    // waiting for an answer, and sb then ends by flushing its terminal's
    // queues: on a pseudo-terminal that throws away the block whenever the
    // reader on the other side has not yet been given it (a loaded machine).
    // sb stays on a socket there; our receiver keeps its pseudo-terminal.
    const bool streamed = std::string(protocol) == "ymodem-g-batch";
    const std::string kind = linkKind() == "pty" && streamed ? "right-pty" : linkKind();
    for (size_t size : kSizes) fs::remove(dst(sizedName(size)));
    const RunResult result =
        runOn(kind, peer("sb -q" + files), ours(std::string(protocol) + " receive ."));
    EXPECT_EQ(result.ours, 0) << protocol << "\n" << result.stderrText;
    for (size_t size : kSizes) expectExact(sizedName(size), protocol);
  }
}

TEST_P(XymodemInterop, SbToOurSingleFileYmodemReceivers) {
  for (const char* protocol : {"ymodem", "ymodem-g"}) {
    for (size_t size : {size_t{1025}, size_t{4u << 20}}) {
      fs::remove(dst(sizedName(size)));
      // sb waits for the next file after ours has ended; its end is not tested.
      const RunResult result =
          run(peer("sb -q ../src/" + sizedName(size)), ours(std::string(protocol) + " receive ."));
      EXPECT_EQ(result.ours, 0) << protocol << "\n" << result.stderrText;
      expectExact(sizedName(size), protocol);
    }
  }
}

TEST_P(XymodemInterop, OurYmodemBatchToRb) {
  std::string files;
  for (size_t size : kSizes) files += " ../src/" + sizedName(size);
  const RunResult result =
      run(ours("ymodem-batch send" + files), peer("rb -q; echo rb-status=\\$? >&2"));
  EXPECT_EQ(result.ours, 0) << result.stderrText;
  EXPECT_NE(result.stderrText.find("rb-status=0"), std::string::npos) << result.stderrText;
  for (size_t size : kSizes) expectExact(sizedName(size), "to rb");
}

TEST_P(XymodemInterop, AnExistingFileThatCannotBeMovedAsideIsNeverOverwritten) {
  writeFile(dst(sizedName(1025)), "older");
  // Every backup name is taken.
  for (int n = 0; n <= 997; ++n) {
    const std::string digits = std::to_string(n);
    writeFile(dst("f1025." + std::string(3 - digits.size(), '0') + digits), "");
  }
  const RunResult result = run(peer("sb -q ../src/" + sizedName(1025)), ours("ymodem receive ."));
  EXPECT_EQ(result.ours, 1) << result.stderrText;
  EXPECT_EQ(readFile(dst(sizedName(1025))), "older");
  EXPECT_NE(result.stderrText.find("FAILED received f1025.bin"), std::string::npos)
      << result.stderrText;
}

INSTANTIATE_TEST_SUITE_P(Links, XymodemInterop, ::testing::Values("socket", "pty"));

}  // namespace
}  // namespace qorxfer::test
