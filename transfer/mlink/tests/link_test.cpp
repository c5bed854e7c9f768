// MLink through qorxfer, ours to ours and against the host's side
// (qorhostemu), over a socket pair and over pseudo-terminals: the sizes
// around the pieces, a batch into one receive, a Shift-JIS name whose trail
// byte is a backslash, backups of local files, file times in summer and
// winter, the host's faults and a cancel on our side.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "peer_run.h"

namespace qorxfer::test {
namespace {

namespace fs = std::filesystem;

// The name 表.bin: Shift-JIS as the plug-ins and the line carry it, UTF-8 as
// it is stored.
const char kSjisName[] = "\x95\x5c.bin";
const char kStoredName[] = "\xe8\xa1\xa8.bin";

std::string hostemu() { return std::string(QOR_BIN_DIR) + "/qorhostemu"; }

// A command of a side, with its exit status on standard error.
std::string oursCommand(const std::string& arguments) {
  return qorxfer() + " " + arguments + "; echo qorxfer-status=$? >&2";
}
// The host's side reads on after it has ended, until our side has: socat
// ends the whole link, our side with it, when it writes to a side that has
// gone.
std::string hostCommand(const std::string& arguments) {
  return hostemu() + " mlink " + arguments + "; echo hostemu-status=$? >&2; cat >/dev/null";
}

// A wait (at most 60 s) until the received file has begun to arrive.
std::string untilArriving(const std::string& arriving) {
  return "i=0; while [ ! -s '" + arriving +
         "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; ";
}

// Our side in the background with the line as its input, stopped as the
// user stops it once the received file has begun to arrive.
std::string stoppedWhenArriving(const std::string& arguments, const std::string& arriving) {
  return "exec 3<&0; " + qorxfer() + " " + arguments + " <&3 3<&- & p=$!; " +
         untilArriving(arriving) + "kill -TERM $p; wait $p; echo qorxfer-status=$? >&2; exit 0";
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MLinkLink : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!havePrograms({"socat", "timeout"})) {
      GTEST_SKIP() << "*** SKIPPED: the link programs socat and timeout are not installed ***";
    }
    // Summer time an hour off would show in the file times.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    fs::create_directory(scratch_ / "src");
    fs::create_directory(scratch_ / "dst");
  }
  fs::path src(const std::string& name) const { return scratch_ / "src" / name; }
  fs::path dst(const std::string& name) const { return scratch_ / "dst" / name; }

  // The two sides as scripts, so names need no quoting through socat; run
  // in dst.  The host's side keeps reading after it has ended, so socat
  // never sees it end on a pseudo-terminal: once our side has ended, the
  // bytes still in flight need only a few seconds to reach the host.
  RunResult run(const std::string& kind, const std::string& left, const std::string& right,
                int seconds = 120) {
    writeFile(scratch_ / "left.sh", left + "\n");
    writeFile(scratch_ / "right.sh", right + "\n");
    return runIn(scratch_ / "dst", link(kind, "sh ../left.sh", "sh ../right.sh", 5), seconds);
  }

  // Files of the sizes around the pieces, the Shift-JIS name, times in
  // winter and summer.  Returns the names as the plug-ins see them.
  std::vector<std::string> makeSet() {
    const size_t sizes[] = {0, 1, 127, 128, 129, 1456, 1u << 20};
    std::vector<std::string> names;
    int n = 0;
    for (const size_t size : sizes) {
      const std::string name = "size-" + std::to_string(size) + ".bin";
      writeFile(src(name), randomBytes(size, static_cast<unsigned>(size) + 1));
      setTime(src(name), n++ % 2 ? "2001-07-03 04:05:06" : "2001-02-03 04:05:06");
      names.push_back(name);
    }
    writeFile(src(kStoredName), "kanji name\r\n");
    setTime(src(kStoredName), "2002-08-09 10:11:12");
    names.push_back(kSjisName);
    return names;
  }
  static void setTime(const fs::path& file, const std::string& utc) {
    const std::string command = "touch -d '" + utc + " UTC' '" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static std::string stored(const std::string& name) {
    return name == kSjisName ? kStoredName : name;
  }
  // The send operands: Shift-JIS paths for qorxfer, stored ones for the host.
  std::string operands(const std::vector<std::string>& names, bool ours) const {
    std::string list;
    for (const auto& name : names) list += " '../src/" + (ours ? name : stored(name)) + "'";
    return list;
  }
  void expectSame(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      const std::string file = stored(name);
      ASSERT_TRUE(fs::exists(dst(file))) << file;
      EXPECT_EQ(readFile(dst(file)), readFile(src(file))) << file;
      EXPECT_EQ(fs::last_write_time(dst(file)), fs::last_write_time(src(file))) << file;
    }
  }
  ScratchFolder scratch_;
};

class MLinkLinks : public MLinkLink, public ::testing::WithParamInterface<std::string> {};

TEST_P(MLinkLinks, OursToOurs) {
  const auto names = makeSet();
  writeFile(dst("size-1.bin"), "old");
  const RunResult result = run(GetParam(), oursCommand("mlink send" + operands(names, true)),
                               oursCommand("mlink receive ."));
  EXPECT_EQ(occurrences(result.stderrText, "qorxfer-status=0"), 2u) << result.stderrText;
  expectSame(names);
  EXPECT_EQ(readFile(dst("size-1.000")), "old");
  EXPECT_EQ(occurrences(result.stderrText, "ok received "), names.size()) << result.stderrText;
  EXPECT_NE(result.stderrText.find("ok sent ../src/size-1048576.bin 1048576 bytes"),
            std::string::npos)
      << result.stderrText;
}

TEST_P(MLinkLinks, OursToTheHost) {
  const auto names = makeSet();
  const RunResult result =
      run(GetParam(), oursCommand("mlink send" + operands(names, true)), hostCommand("receive ."));
  EXPECT_NE(result.stderrText.find("qorxfer-status=0"), std::string::npos) << result.stderrText;
  EXPECT_NE(result.stderrText.find("hostemu-status=0"), std::string::npos) << result.stderrText;
  expectSame(names);
}

TEST_P(MLinkLinks, TheHostToOurs) {
  const auto names = makeSet();
  writeFile(dst(kStoredName), "older");
  const RunResult result =
      run(GetParam(), hostCommand("send" + operands(names, false)), oursCommand("mlink receive ."));
  EXPECT_NE(result.stderrText.find("qorxfer-status=0"), std::string::npos) << result.stderrText;
  EXPECT_NE(result.stderrText.find("hostemu-status=0"), std::string::npos) << result.stderrText;
  expectSame(names);
  EXPECT_EQ(readFile(dst("\xe8\xa1\xa8.000")), "older");
}

// A file far larger than a second's worth, made sparse so it costs nothing.
void makeHugeFile(const fs::path& path, uintmax_t size) {
  writeFile(path, "");
  fs::resize_file(path, size);
}

TEST_P(MLinkLinks, StoppingOurSenderEndsBothSides) {
  makeHugeFile(src("huge.bin"), 1u << 30);
  const RunResult result =
      run(GetParam(), stoppedWhenArriving("mlink send ../src/huge.bin", "huge.bin"),
          hostCommand("receive ."));
  EXPECT_EQ(result.ours, 1) << result.stderrText;
  EXPECT_NE(result.stderrText.find("FAILED sent ../src/huge.bin"), std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.stderrText.find("FAILED received huge.bin"), std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.status, 124) << "the link did not end and was killed at its time limit";
}

TEST_P(MLinkLinks, StoppingOurReceiverEndsBothSides) {
  makeHugeFile(src("huge.bin"), 1u << 28);
  const RunResult result = run(GetParam(), hostCommand("send ../src/huge.bin"),
                               stoppedWhenArriving("mlink receive .", "huge.bin"));
  EXPECT_EQ(result.ours, 1) << result.stderrText;
  EXPECT_NE(result.stderrText.find("FAILED received huge.bin"), std::string::npos)
      << result.stderrText;
  // The host stops streaming at our 'A': a host that streamed on would
  // keep the link busy after our side has gone.
  EXPECT_NE(result.stderrText.find("FAILED sent ../src/huge.bin"), std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.stderrText.find("abandoned by the receiver"), std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.status, 124) << "the link did not end and was killed at its time limit";
}

INSTANTIATE_TEST_SUITE_P(Links, MLinkLinks, ::testing::Values("socket", "pty"));

// ---- The host's faults ----------------------------------------------------------

struct Fault {
  const char* name;
  const char* hostOption;
  bool hostSends;        // else our side sends
  int ours;              // our exit status
  const char* expected;  // in the reports
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

const Fault kFaults[] = {
    {"LostPacket", "--lose 4096", true, 1, "FAILED received data.bin"},
    {"HeaderThenSilence", "--nak-silence", true, 1, "FAILED received data.bin"},
    {"HeaderRefused", "--nak-silence", false, 1, "FAILED sent ../src/data.bin"},
    {"CancelFromTheSender", "--can", true, 1, "FAILED received data.bin"},
    {"ReceiverAbandons", "--can", false, 1, "FAILED sent ../src/data.bin"},
    {"SenderTerminates", "--terminate", true, 1, "FAILED received data.bin"},
    {"ReceiverTerminates", "--terminate", false, 1, "FAILED sent ../src/data.bin"},
    // A header without its size is refused: no file is made of it.
    {"HeaderWithoutABlank", "--no-blank", true, 1, "the transfer did not complete"},
    // A batch ended without the empty line: the file is all there.
    {"BatchEndsWithoutTheEmptyLine", "--no-end-line", true, 0, "ok received data.bin 300000 bytes"},
};

class MLinkFaults : public MLinkLink,
                    public ::testing::WithParamInterface<std::tuple<std::string, Fault>> {};

TEST_P(MLinkFaults, EndAsTheProtocolSays) {
  const std::string kind = std::get<0>(GetParam());
  const Fault& fault = std::get<1>(GetParam());
  writeFile(src("data.bin"), randomBytes(300000));
  const std::string option = fault.hostOption;
  const RunResult result =
      fault.hostSends
          ? run(kind, hostCommand(option + " send ../src/data.bin"), oursCommand("mlink receive ."))
          : run(kind, oursCommand("mlink send ../src/data.bin"),
                hostCommand(option + " receive ."));
  EXPECT_NE(result.status, 124) << "the link did not end and was killed at its time limit";
  EXPECT_EQ(result.ours, fault.ours) << result.stderrText;
  EXPECT_NE(result.stderrText.find(fault.expected), std::string::npos) << result.stderrText;
  if (option == "--no-blank") {
    EXPECT_FALSE(fs::exists(dst("data.bin")));
  }
}

INSTANTIATE_TEST_SUITE_P(Host, MLinkFaults,
                         ::testing::Combine(::testing::Values("socket", "pty"),
                                            ::testing::ValuesIn(kFaults)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, Fault>>& info) {
                           return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace qorxfer::test
