// B Plus through qorxfer against the host's side in qorhostemu, over a
// socket pair and over pseudo-terminals: files of every size that matters,
// both checks, damaged and lost packets and acknowledgements, resume taken
// and refused, failure packets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "peer_run.h"

namespace qorxfer::test {
namespace {

namespace fs = std::filesystem;

std::string hostemu(const std::string& arguments) {
  return std::string(QOR_BIN_DIR) + "/qorhostemu bplus " + arguments +
         "; echo hostemu-status=\\$? >&2";
}

int hostStatus(const RunResult& result) {
  const size_t mark = result.stderrText.rfind("hostemu-status=");
  return mark == std::string::npos ? -1 : std::atoi(result.stderrText.c_str() + mark + 15);
}

bool has(const RunResult& result, const std::string& text) {
  return result.stderrText.find(text) != std::string::npos;
}

class BplusLink : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!havePrograms({"socat", "timeout"})) {
      GTEST_SKIP() << "*** SKIPPED: the link programs socat and timeout are not installed ***";
    }
    fs::create_directory(scratch_ / "src");
    fs::create_directory(scratch_ / "dst");
  }
  fs::path src(const std::string& name) const { return scratch_ / "src" / name; }
  fs::path dst(const std::string& name) const { return scratch_ / "dst" / name; }
  // The host sends src/NAME; the plug-in receives into dst.
  RunResult download(const std::string& options, const std::string& name) {
    return runIn(
        scratch_ / "dst",
        link(GetParam(), hostemu(options + " send ../src/" + name), ours("bplus receive .")), 120);
  }
  // The host asks for NAME; the plug-in sends it from src, the host keeps
  // it in dst.
  RunResult upload(const std::string& options, const std::string& name) {
    return runIn(scratch_ / "src",
                 link(GetParam(), hostemu(options + " receive " + name + " ../dst"),
                      ours("bplus send " + name)),
                 120);
  }
  ScratchFolder scratch_;
};

struct Case {
  const char* name;
  const char* options;  // of the host
  size_t size;          // 0: the every-byte file
  bool everyByte;
  const char* event;  // what the host must have seen, or ""
};

const Case kDownloads[] = {
    {"empty", "", 0, false, ""},
    {"one byte", "", 1, false, ""},
    {"block less one", "", 1023, false, ""},
    {"one block", "", 1024, false, ""},
    {"block and one", "", 1025, false, ""},
    {"half blocks of 512 less one", "--bs 4", 511, false, "bs=4"},
    {"half blocks of 512 and one", "--bs 4", 513, false, "bs=4"},
    {"block size 0 means 512", "--bs 0", 1537, false, "bs=0"},
    {"every byte with CRC", "", 0, true, "cm=1"},
    {"every byte with the checksum", "--cm 0", 0, true, "cm=0"},
    {"every byte, all quoted", "--quote FFFFFFFFFFFFFFFF", 0, true, "quote=FFFFFFFFFFFFFFFF"},
    {"no quote set from the host still masks", "--quote 0000000000000000 --cm 0", 0, true,
     "quote=1400D40000000000"},
    {"short parameter packet", "--params 6", 0, true, "length=6"},
    {"one MiB", "", 1 << 20, false, ""},
    {"damaged packet", "--damage-packet 2", 5000, false, "packet 2 damaged"},
    {"lost packet", "--lose-packet 3", 5000, false, "packet 3 lost"},
    {"damaged acknowledgement", "--damage-ack 2", 5000, false, "acknowledgement 2 damaged"},
    {"lost acknowledgement", "--lose-ack 4", 5000, false, "acknowledgement 4 lost"},
    {"lost last acknowledgement", "--lose-ack 5", 5000, false, "acknowledgement 5 lost"},
    {"repeated packet is refused", "--repeat 2", 5000, false, "repeated packet 2 refused"},
    {"damaged packet with the checksum", "--cm 0 --damage-packet 1", 3000, false,
     "packet 1 damaged"},
    {"LF ENQ start", "--autostart", 3000, false, ""},
    {"no file information", "--no-info", 3000, false, ""},
};

TEST_P(BplusLink, DownloadsComeThroughWhole) {
  for (const Case& c : kDownloads) {
    SCOPED_TRACE(c.name);
    const std::string name = "file.bin";
    writeFile(src(name), c.everyByte ? everyByte(4) : randomBytes(c.size, 7));
    fs::remove(dst(name));
    const RunResult result = download(c.options, name);
    EXPECT_EQ(result.ours, 0) << result.stderrText;
    EXPECT_EQ(hostStatus(result), 0) << result.stderrText;
    EXPECT_EQ(readFile(dst(name)), readFile(src(name)));
    EXPECT_TRUE(
        has(result, "ok received file.bin " + std::to_string(fs::file_size(src(name))) + " bytes"))
        << result.stderrText;
    EXPECT_TRUE(has(result, c.event)) << result.stderrText;
  }
}

// The test host starts a report when the path is made and another when the
// file's information is asked for under its full path, so an upload shows
// one unfinished report before the one that counts; the "ok sent" line and
// the host's copy are what tell.
const Case kUploads[] = {
    {"empty", "", 0, false, "in 0 data packets"},
    {"one byte", "", 1, false, ""},
    {"block less one", "", 1023, false, "in 1 data packets"},
    {"one block", "", 1024, false, "in 1 data packets"},
    {"block and one", "", 1025, false, "in 2 data packets"},
    {"half blocks less one", "--bs 4", 511, false, "in 1 data packets"},
    {"half blocks and one", "--bs 4", 513, false, "in 2 data packets"},
    {"block size 0 means 512", "--bs 0", 1537, false, "in 4 data packets"},
    {"every byte with the checksum", "--cm 0", 0, true, "cm=0"},
    {"every byte, all quoted", "--quote FFFFFFFFFFFFFFFF", 0, true, ""},
    {"one MiB", "", 1 << 20, false, ""},
    {"damaged packet", "--damage-packet 2", 5000, false, "packet 2 damaged"},
};

TEST_P(BplusLink, UploadsComeThroughWhole) {
  for (const Case& c : kUploads) {
    SCOPED_TRACE(c.name);
    const std::string name = "up.bin";
    writeFile(src(name), c.everyByte ? everyByte(4) : randomBytes(c.size, 9));
    fs::remove(dst(name));
    const RunResult result = upload(c.options, name);
    EXPECT_EQ(hostStatus(result), 0) << result.stderrText;
    EXPECT_EQ(readFile(dst(name)), readFile(src(name)));
    EXPECT_TRUE(
        has(result, "ok sent up.bin " + std::to_string(fs::file_size(src(name))) + " bytes"))
        << result.stderrText;
    EXPECT_TRUE(has(result, c.event)) << result.stderrText;
  }
}

// The plug-in waits 20 seconds for an answer before it asks; one case.
TEST_P(BplusLink, UploadRecoversALostAcknowledgement) {
  writeFile(src("up.bin"), randomBytes(5000, 3));
  const RunResult result = upload("--lose-ack 2", "up.bin");
  EXPECT_EQ(hostStatus(result), 0) << result.stderrText;
  EXPECT_EQ(readFile(dst("up.bin")), readFile(src("up.bin")));
  EXPECT_TRUE(has(result, "acknowledgement 2 lost")) << result.stderrText;
  EXPECT_TRUE(has(result, "ok sent up.bin 5000 bytes")) << result.stderrText;
}

TEST_P(BplusLink, UploadOfAMissingFileFailsWithM) {
  const RunResult result = upload("", "absent.bin");
  EXPECT_NE(hostStatus(result), 0);
  EXPECT_TRUE(has(result, "the terminal failed: M")) << result.stderrText;
  EXPECT_NE(result.ours, 0);
}

TEST_P(BplusLink, HostFailurePacketEndsTheTransferAndKeepsThePart) {
  writeFile(src("file.bin"), randomBytes(5000, 5));
  const RunResult result = download("--fail 3", "file.bin");
  EXPECT_NE(result.ours, 0);
  EXPECT_TRUE(has(result, "sent a failure packet")) << result.stderrText;
  EXPECT_FALSE(has(result, "not acknowledged")) << result.stderrText;
  EXPECT_EQ(readFile(dst("file.bin")), readFile(src("file.bin")).substr(0, 2048));
}

struct ResumeCase {
  const char* name;
  const char* options;
  size_t have;        // bytes of the file already here
  bool haveDiffers;   // the part here is not the start of the file
  const char* event;  // what the host saw
  bool movedAside;    // the old part was kept as a numbered backup
};

const ResumeCase kResumes[] = {
    {"resume taken", "", 3000, false, "resume taken at 3000", false},
    {"resume of a whole file", "", 8000, false, "resume taken at 8000", false},
    {"resume refused by the host", "--refuse-resume", 3000, false, "resume refused at 3000", true},
    {"a different part is refused", "", 3000, true, "resume refused at 3000", true},
    {"no resume with the checksum", "--cm 0", 3000, false, "cm=0", true},
    {"no resume when the host offers none", "--dr 0", 3000, false, "dr=0", true},
};

TEST_P(BplusLink, AFileAlreadyHereIsResumedOrMovedAside) {
  const std::string whole = randomBytes(8000, 11);
  for (const ResumeCase& c : kResumes) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(scratch_ / "dst")) fs::remove(entry.path());
    writeFile(src("file.bin"), whole);
    const std::string part = c.haveDiffers ? randomBytes(c.have, 12) : whole.substr(0, c.have);
    writeFile(dst("file.bin"), part);
    const RunResult result = download(c.options, "file.bin");
    EXPECT_EQ(result.ours, 0) << result.stderrText;
    EXPECT_EQ(readFile(dst("file.bin")), whole);
    EXPECT_TRUE(has(result, c.event)) << result.stderrText;
    if (c.movedAside) {
      EXPECT_EQ(readFile(dst("file.000")), part);
      EXPECT_FALSE(has(result, "resume taken")) << result.stderrText;
    } else {
      EXPECT_FALSE(fs::exists(dst("file.000")));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Links, BplusLink, ::testing::Values("socket", "pty"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qorxfer::test
