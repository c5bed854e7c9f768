// The tool on real files: creating, listing, applying with backups, and
// the command line.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "win.h"
#include "zrp_crc.h"
#include "zrp_format.h"
#include "zrp_tool.h"
#include "zrp_tool_fixture.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Expected at the start of the error text; a listing's own lines go to the other stream.
const std::string kBanner = "Zarp version 1.16\n\n";

}  // namespace

class ZrpToolTest : public ZrpFolderTest {};

// Without a third name the patch file takes the destination's base name. A second run with the
// same files must add an identical entry and leave the first one untouched.
TEST_F(ZrpToolTest, TwoNamesWriteIntoTheDestinationsZrpAndAppend) {
  WriteFileBytes("a.bin", RandomBytes(5000, 1));
  Bytes b = RandomBytes(5000, 1);
  b[100] ^= 1;
  WriteFileBytes("b.bin", b);
  ASSERT_EQ(run({"a.bin", "b.bin"}), 0) << console_.errText;
  // "a.bin > b.bin\n" is 14 characters long and "\ndone.\n" is 7, which is where the two lengths
  // come from.
  EXPECT_EQ(console_.errText.substr(0, kBanner.size() + 14), kBanner + "a.bin > b.bin\n");
  EXPECT_EQ(console_.errText.substr(console_.errText.size() - 7), "\ndone.\n");
  const Bytes once = ReadFileBytes("b.zrp");
  ASSERT_EQ(run({"a.bin", "b.bin"}), 0);
  const Bytes twice = ReadFileBytes("b.zrp");
  ASSERT_EQ(twice.size(), 2 * once.size());
  EXPECT_TRUE(std::equal(once.begin(), once.end(), twice.begin()));
  EXPECT_TRUE(std::equal(once.begin(), once.end(), twice.begin() + long(once.size())));

  // The entry as stored: a 110-byte header, then the patch data.
  ZrpHeaderInfo info;
  ASSERT_EQ(ZrpParseHeader(once.data(), once.size(), info), ZrpHeaderStatus::ok);
  // The unary plus hands the check a plain value instead of a reference to the header field, and
  // makes small fields print as numbers.
  EXPECT_EQ(+info.fixed.headerLength, 110u);
  EXPECT_EQ(+info.fixed.patchLength, once.size() - 110);
  EXPECT_EQ(+info.fixed.sourceCrc, ZrpCrc(ReadFileBytes("a.bin").data(), 5000));
  EXPECT_EQ(+info.fixed.destCrc, ZrpCrc(b.data(), b.size()));
  EXPECT_EQ(+info.fixed.patchCrc, ZrpCrc(once.data() + 110, once.size() - 110));
  EXPECT_EQ(+info.fixed.osType, 2);
  EXPECT_EQ(+info.fixed.flags, 1);
  EXPECT_EQ(+info.fixed.writerVersion, 0x116);
}

// Two entries in one file must be listed in the order they were added, under a single system line.
// The folder in v2/old.txt is not part of the listed name.
TEST_F(ZrpToolTest, ListingShowsEveryEntry) {
  WriteFileBytes("old.txt", text("first version\n"));
  WriteFileBytes("new.txt", text("second version\n"));
  // Milliseconds are printed with at least two digits: 678 stays as it is, 7 becomes 07 and 0
  // becomes 00.
  setTime("old.txt", 2024, 1, 2, 3, 4, 5, 678);
  setTime("new.txt", 2025, 12, 31, 23, 59, 58, 7);
  fs::create_directory("v2");
  WriteFileBytes("v2/old.txt", text("third\n"));
  setTime("v2/old.txt", 2026, 6, 7, 8, 9, 10, 0);
  ASSERT_EQ(run({"old.txt", "new.txt", "d.zrp"}), 0);
  ASSERT_EQ(run({"old.txt", "v2/old.txt", "d.zrp"}), 0);
  for (const char* option : {"-v", "/V"}) {
    ASSERT_EQ(run({option, "d.zrp"}), 0) << console_.errText;
    // The sizes 14, 15 and 6 are the lengths of the three texts, line end included.
    const uint32_t c1 = ZrpCrc(ReadFileBytes("old.txt").data(), 14);
    const uint32_t c2 = ZrpCrc(ReadFileBytes("new.txt").data(), 15);
    const uint32_t c3 = ZrpCrc(ReadFileBytes("v2/old.txt").data(), 6);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "OS type: Win32\n"
                  "old.txt 2024/01/02 03:04:05:678 %08x 14\n"
                  ">> new.txt 2025/12/31 23:59:58:07 %08x 15\n\n"
                  "old.txt 2024/01/02 03:04:05:678 %08x 14\n"
                  ">> old.txt 2026/06/07 08:09:10:00 %08x 6\n\n",
                  c1, c2, c1, c3);
    EXPECT_EQ(console_.outText, expected);
    EXPECT_EQ(console_.errText, kBanner);
  }
}

TEST_F(ZrpToolTest, ApplyingWritesTheDestinationWithItsTime) {
  const Bytes a = RandomBytes(40000, 2);
  Bytes b = a;
  // One insertion of 77 bytes and one removal of 500 make the patch both insert and skip.
  b.insert(b.begin() + 1234, 77, 0x33);
  b.erase(b.begin() + 30000, b.begin() + 30500);
  fs::create_directory("make");
  WriteFileBytes("make/a.bin", a);
  WriteFileBytes("make/b.bin", b);
  setTime("make/a.bin", 2020, 2, 29, 12, 0, 1, 250);
  setTime("make/b.bin", 2021, 3, 1, 13, 30, 2, 500);
  ASSERT_EQ(run({"make/a.bin", "make/b.bin", "p.zrp"}), 0);

  WriteFileBytes("a.bin", a);
  // Applying compares the source's time with the stored one, so the fresh copy needs the same time
  // or the entry would be skipped.
  setTime("a.bin", 2020, 2, 29, 12, 0, 1, 250);
  ASSERT_EQ(run({"p.zrp"}), 0) << console_.errText;
  EXPECT_TRUE(ReadFileBytes("b.bin") == b);
  EXPECT_EQ(timeText("b.bin"), "2021/03/01 13:30:02:500");
  EXPECT_TRUE(ReadFileBytes("a.bin") == a);
  // The exact list of names also shows that no temporary file is left behind.
  EXPECT_EQ(names(), (Names{"a.bin", "b.bin", "make", "p.zrp"}));
  EXPECT_NE(console_.errText.find("a.bin > b.bin\n"), std::string::npos);

  // Again: the existing destination is backed up first.
  ASSERT_EQ(run({"p.zrp"}), 0) << console_.errText;
  EXPECT_EQ(names(), (Names{"a.bin", "b.000", "b.bin", "make", "p.zrp"}));
  EXPECT_TRUE(ReadFileBytes("b.000") == b);
}

TEST_F(ZrpToolTest, SameNameReplacesTheSourceAndKeepsItAsBackup) {
  fs::create_directory("v1");
  fs::create_directory("v2");
  WriteFileBytes("v1/doc.txt", text("line one\nline two\nline three\n"));
  WriteFileBytes("v2/doc.txt", text("line one\nline 2\nline three\nline four\n"));
  setTime("v1/doc.txt", 2022, 5, 6, 7, 8, 9, 10);
  setTime("v2/doc.txt", 2023, 5, 6, 7, 8, 9, 11);
  ASSERT_EQ(run({"v1/doc.txt", "v2/doc.txt"}), 0);
  EXPECT_TRUE(fs::exists("doc.zrp"));
  // Each round puts the old version back, so both backups hold v1 and the second takes the next
  // free number, doc.001.
  for (int round = 0; round < 2; ++round) {
    fs::copy_file("v1/doc.txt", "doc.txt", fs::copy_options::overwrite_existing);
    // Writing the file gave it a new time, which has to be set back before the entry is accepted.
    setTime("doc.txt", 2022, 5, 6, 7, 8, 9, 10);
    ASSERT_EQ(run({"doc.zrp"}), 0) << console_.errText;
    EXPECT_NE(console_.errText.find("doc.txt > doc.txt\n"), std::string::npos);
    EXPECT_TRUE(ReadFileBytes("doc.txt") == ReadFileBytes("v2/doc.txt"));
    EXPECT_EQ(timeText("doc.txt"), "2023/05/06 07:08:09:11");
  }
  EXPECT_EQ(names(), (Names{"doc.000", "doc.001", "doc.txt", "doc.zrp", "v1", "v2"}));
  EXPECT_TRUE(ReadFileBytes("doc.001") == ReadFileBytes("v1/doc.txt"));
}

// A source whose time differs by one millisecond is reported and passed over, but the run still
// returns 0. Removing b.bin beforehand lets the final list of names show that nothing was written.
TEST_F(ZrpToolTest, TouchedSourceSkipsTheEntry) {
  WriteFileBytes("a.bin", RandomBytes(100, 3));
  WriteFileBytes("b.bin", RandomBytes(120, 4));
  setTime("a.bin", 2020, 1, 1, 0, 0, 0, 0);
  ASSERT_EQ(run({"a.bin", "b.bin", "p.zrp"}), 0);
  fs::remove("b.bin");
  setTime("a.bin", 2020, 1, 1, 0, 0, 0, 1);
  ASSERT_EQ(run({"p.zrp"}), 0);
  EXPECT_NE(console_.errText.find("\a[a.bin] time comparison error.\n"), std::string::npos);
  EXPECT_EQ(names(), (Names{"a.bin", "p.zrp"}));
}

TEST_F(ZrpToolTest, ResultKeepsTheModeOfTheFileItReplaces) {
  WriteFileBytes("run.sh", text("#!/bin/sh\necho one\n"));
  fs::create_directory("v2");
  WriteFileBytes("v2/run.sh", text("#!/bin/sh\necho two\n"));
  // The source is also the file being replaced, so its mode must appear on the result although the
  // new content is built in another file. Its time needs no resetting, as changing permissions
  // leaves the last-write time alone.
  fs::permissions("run.sh", fs::perms(0750));
  ASSERT_EQ(run({"run.sh", "v2/run.sh"}), 0);
  ASSERT_EQ(run({"run.zrp"}), 0) << console_.errText;
  EXPECT_TRUE(ReadFileBytes("run.sh") == ReadFileBytes("v2/run.sh"));
  EXPECT_EQ(int(fs::status("run.sh").permissions() & fs::perms::all), 0750);
}

// A destination that is a link is moved aside as it is; the file it points
// to, outside the folder, is never written.
TEST_F(ZrpToolTest, LinksAreNotFollowedOut) {
  fs::create_directory("work");
  // Working one level down makes ../outside a file beyond the folder the tool writes to.
  fs::current_path("work");
  WriteFileBytes("a.bin", RandomBytes(300, 5));
  WriteFileBytes("b.bin", RandomBytes(300, 6));
  ASSERT_EQ(run({"a.bin", "b.bin", "../p.zrp"}), 0);
  fs::remove("b.bin");
  WriteFileBytes("../outside", text("keep me"));
  fs::create_symlink("../outside", "b.bin");
  ASSERT_EQ(run({"../p.zrp"}), 0) << console_.errText;
  EXPECT_TRUE(ReadFileBytes("../outside") == text("keep me"));
  // The backup is still a link, because the move renamed the link itself; the new b.bin is an
  // ordinary file.
  EXPECT_TRUE(fs::is_symlink("b.000"));
  EXPECT_FALSE(fs::is_symlink("b.bin"));
  EXPECT_TRUE(ReadFileBytes("b.bin") == RandomBytes(300, 6));
}

namespace {

// The progress figures written, in order.
std::vector<int> progressFigures(const std::string& err) {
  std::vector<int> shown;
  size_t at = 0;
  // A figure is the run of digits in front of "%\r". In "00%\r01%\r" the first mark is at 2 and
  // gives 0, the second at 6 gives 1, since the carriage return stops the walk back over the
  // digits. A mark without digits before it would make stoi throw.
  while ((at = err.find("%\r", at)) != std::string::npos) {
    size_t start = at;
    while (start > 0 && err[start - 1] >= '0' && err[start - 1] <= '9') --start;
    shown.push_back(std::stoi(err.substr(start, at - start)));
    at += 2;
  }
  return shown;
}

// Comparing with this list demands all 101 figures in order, with none missing or repeated.
std::vector<int> zeroToHundred() {
  std::vector<int> all;
  for (int i = 0; i <= 100; ++i) all.push_back(i);
  return all;
}

}  // namespace

// A file of several MiB both ways, with the progress figure written once
// per change.
TEST_F(ZrpToolTest, LargeFileRoundTripWithProgress) {
  const Bytes a = RandomBytes(3 << 20, 7);
  Bytes b = a;
  // Single changed bytes 4099 apart are spread over the whole file, and the 5000 inserted bytes
  // shift everything behind them.
  for (size_t i = 0; i < b.size(); i += 4099) b[i] ^= 0x21;
  b.insert(b.begin() + 1000000, 5000, 0x44);
  WriteFileBytes("a.bin", a);
  WriteFileBytes("b.bin", b);
  setTime("a.bin", 2020, 1, 1, 0, 0, 0, 0);
  ASSERT_EQ(run({"a.bin", "b.bin"}), 0);
  EXPECT_EQ(progressFigures(console_.errText), zeroToHundred());
  EXPECT_NE(console_.errText.find("00%\r01%\r"), std::string::npos);

  fs::create_directory("apply");
  fs::copy_file("a.bin", "apply/a.bin");
  fs::copy_file("b.zrp", "apply/b.zrp");
  // The patch is applied in its own folder, so b.bin there is a new file and not the original.
  fs::current_path("apply");
  // The copy needs the recorded time again before the tool accepts it as the source.
  setTime("a.bin", 2020, 1, 1, 0, 0, 0, 0);
  ASSERT_EQ(run({"b.zrp"}), 0) << console_.errText;
  EXPECT_TRUE(ReadFileBytes("b.bin") == b);
  EXPECT_EQ(progressFigures(console_.errText), zeroToHundred());
}

TEST_F(ZrpToolTest, EmptyAndIdenticalFiles) {
  const Bytes data = RandomBytes(1000, 8);
  const struct {
    const char* what;
    Bytes from;
    Bytes to;
  } cases[] = {{"empty to text", {}, text("now there is text\n")},
               {"text to empty", text("soon gone\n"), {}},
               {"both empty", {}, {}},
               {"identical", data, data}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both folders are rebuilt for each case, because creating appends to an existing p.zrp and
    // the entry of an earlier case would still be in it.
    fs::remove_all("make");
    fs::remove_all("use");
    fs::create_directories("make");
    fs::create_directories("use");
    WriteFileBytes("make/x.dat", c.from);
    WriteFileBytes("make/y.dat", c.to);
    WriteFileBytes("use/x.dat", c.from);
    setTime("make/x.dat", 2021, 1, 1, 1, 1, 1, 1);
    setTime("use/x.dat", 2021, 1, 1, 1, 1, 1, 1);
    ASSERT_EQ(run({"make/x.dat", "make/y.dat", "use/p.zrp"}), 0);
    // With two empty files there is no work to measure, yet the progress must still arrive at 100.
    if (c.from.empty() && c.to.empty()) {
      EXPECT_NE(console_.errText.find("100%\r"), std::string::npos);
    }
    fs::current_path("use");
    // The result is kept until the folder has been changed back, since a failing ASSERT leaves the
    // test at once.
    const int rc = run({"p.zrp"});
    fs::current_path("..");
    ASSERT_EQ(rc, 0) << console_.errText;
    EXPECT_TRUE(ReadFileBytes("use/y.dat") == c.to);
  }
}

// A real program file, and its "next version": bytes patched in place, a
// block inserted and one removed.
TEST_F(ZrpToolTest, RoundTripOfARealBinary) {
  const Bytes program = ReadFileBytes(std::string(QOR_BIN_DIR) + "/zrp");
  // A missing program would read as empty; this stops the test before the edits below work on too
  // little data.
  ASSERT_GT(program.size(), 10000u);
  Bytes next = program;
  for (size_t i = 1000; i < next.size(); i += 5003) next[i] ^= 0x40;
  const Bytes block = RandomBytes(700, 9);
  next.insert(next.begin() + long(next.size() / 3), block.begin(), block.end());
  next.erase(next.begin() + long(next.size() / 2), next.begin() + long(next.size() / 2 + 333));
  fs::create_directory("make");
  WriteFileBytes("make/prog", program);
  WriteFileBytes("make/prog.new", next);
  setTime("make/prog", 2024, 4, 4, 4, 4, 4, 4);
  ASSERT_EQ(run({"make/prog", "make/prog.new", "p.zrp"}), 0);
  // The block inserted at a third and the 333 bytes removed at the middle shift the rest of the
  // file. A patch below half the size shows that the search finds the matching content again after
  // them.
  EXPECT_LT(fs::file_size("p.zrp"), next.size() / 2);
  WriteFileBytes("prog", program);
  setTime("prog", 2024, 4, 4, 4, 4, 4, 4);
  ASSERT_EQ(run({"p.zrp"}), 0) << console_.errText;
  EXPECT_TRUE(ReadFileBytes("prog.new") == next);
}

// Sizes are 32-bit in the format: a larger file is refused with a clear
// message before anything is read or written.
TEST_F(ZrpToolTest, FilesTooLargeForTheFormatAreRefused) {
  WriteFileBytes("small", text("x"));
  {
    std::FILE* f = std::fopen("huge", "wb");
    ASSERT_NE(f, nullptr);
    // The file just has to exist here; resize_file() then gives it its length without writing the
    // data.
    std::fclose(f);
  }
  std::error_code error;
  // The size is 2^32 + 1 bytes, more than a 32-bit field can hold.
  fs::resize_file("huge", (uint64_t(1) << 32) + 1, error);
  if (error) GTEST_SKIP() << "SKIPPED: this file system cannot hold a sparse 4 GiB file";
  EXPECT_EQ(run({"small", "huge", "p.zrp"}), 3);
  EXPECT_NE(console_.errText.find("[huge] is too large (4 GiB or more).\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("p.zrp"));
  fs::remove("huge");
}
