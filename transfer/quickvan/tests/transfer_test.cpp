// Quick-VAN end to end: qorxfer with the plug-in against itself and against
// the host's side in qorhostemu, over a socket pair and over pseudo-
// terminals, through socat.  Sizes, the cases at the edges of the protocol
// and the faults the host's side can be told to make.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "peer_run.h"

namespace quickvan {
namespace {

namespace fs = std::filesystem;
using qorxfer::test::havePrograms;
using qorxfer::test::randomBytes;
using qorxfer::test::readFile;
using qorxfer::test::ScratchFolder;
using qorxfer::test::writeFile;

// The second byte, 0x5C, is also the ASCII backslash, so code that looks for path separators byte
// by byte would cut this name in two.
const std::string kTableSjis = "\x95\x5c";      // the kanji for "table" in Shift-JIS
const std::string kTableUtf8 = "\xe8\xa1\xa8";  // the same on the disk of this system

std::string bin(const char* program) { return std::string(QOR_BIN_DIR) + "/" + program; }

// Command lines that report their exit status on standard error.
std::string ours(const std::string& arguments) {
  // The echo runs whatever the program's outcome, and statusAfter later finds its mark in the
  // collected text. A side that is killed together with its shell leaves no mark.
  return bin("qorxfer") + " quickvan " + arguments + "; echo qorxfer-status=$? >&2";
}
std::string host(const std::string& arguments) {
  return bin("qorhostemu") + " quickvan " + arguments + "; echo hostemu-status=$? >&2";
}
// Ours, stopped by the user's cancel (SIGTERM, as qorxfer takes a console
// control request) once the named file has begun to arrive.
std::string oursCancelledWhen(const std::string& arguments, const std::string& arriving) {
  // A shell without job control gives a background command an empty standard input, so the link is
  // first saved as descriptor 3 and then handed back to qorxfer. The loop waits until the arriving
  // file has bytes, for at most 2000 sleeps of 0.01 s, about 20 seconds, and then sends the signal
  // in either case. The final wait yields the exit status of qorxfer itself, not that of kill.
  return "exec 3<&0\n" + bin("qorxfer") + " quickvan " + arguments +
         " <&3 3<&- & p=$!\n"
         "i=0; while [ ! -s '" +
         arriving +
         "' ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done\n"
         "kill -TERM $p; wait $p; echo qorxfer-status=$? >&2\n";
}

// Takes the last mark in the text, so when both sides are qorxfer the status of the one that ended
// later is returned. atoi stops at the line end: "qorxfer-status=1" followed by a newline gives 1.
// A missing mark gives -1, which no exit status can be.
int statusAfter(const std::string& text, const std::string& mark) {
  const size_t at = text.rfind(mark);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + mark.size());
}

// A scratch folder with src for the files to send and dst for those received. run starts both
// sides in that folder, which is why the command lines can use relative names such as src/a.bin.
class QuickVanLink : public ScratchFolder {
 public:
  explicit QuickVanLink(std::string kind) : kind_(std::move(kind)) {
    fs::create_directory(path() / "src");
    fs::create_directory(path() / "dst");
  }
  fs::path src(const std::string& name) const { return path() / "src" / name; }
  fs::path dst(const std::string& name) const { return path() / "dst" / name; }

  // A status of -1 means that the side was not in the run or that its report line was lost.
  struct Result {
    int ours = -1;
    int host = -1;
    bool timedOut = false;
    std::string text;
  };
  // The two sides as shell scripts, so that names reach them byte for byte.
  Result run(const std::string& left, const std::string& right, int seconds = 150) {
    writeFile(path() / "left.sh", left + "\n");
    writeFile(path() / "right.sh", right + "\n");
    // The commands given to the link name just the two scripts, so no file name has to survive the
    // quoting of another command line.
    const qorxfer::test::RunResult raw = qorxfer::test::runIn(
        path(), qorxfer::test::link(kind_, "sh left.sh", "sh right.sh", 40), seconds);
    Result result;
    // 124 is the exit status of the timeout program when it had to end its command.
    result.timedOut = raw.status == -1 || raw.status == 124;
    result.text = raw.stderrText;
    // The standard error of both sides is in one text, so the two marks tell them apart.
    result.ours = statusAfter(raw.stderrText, "qorxfer-status=");
    result.host = statusAfter(raw.stderrText, "hostemu-status=");
    return result;
  }

 private:
  std::string kind_;
};

// Gives the file a time long past, so that an equal time on the received copy must have come
// through the header and not from the moment of writing. 04:05:06 UTC is 13:05:06 in the zone
// setZone chooses. The path is put in single quotes for the shell and must not contain one. A
// failed assertion returns from this helper alone; the test goes on.
void setOldTime(const fs::path& file) {
  const std::string command = "touch -d '2001-02-03 04:05:06 UTC' '" + file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Returns a flag because GTEST_SKIP returns from the function it stands in, so the skip itself has
// to be in the test body.
bool skipWithoutPeers() {
  if (havePrograms({"socat", "timeout", "touch"})) return false;
  return true;
}

void setZone() {
  // In this notation the sign counts hours west of Greenwich, so JST-9 is nine hours ahead of UTC.
  // The programs started later inherit the variable; tzset makes it count in this process too.
  setenv("TZ", "JST-9", 1);  // the received time is carried as local time
  tzset();
}

// ---- Sizes ---------------------------------------------------------------

using SizeCase = std::tuple<std::string, std::string, size_t>;  // link, sides, size

// Runs each size over both links and in all three pairings of the sides: 2 x 3 x 9 = 54 cases.
class QuickVanSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(QuickVanSizes, FileArrivesWholeWithItsTime) {
  if (skipWithoutPeers()) GTEST_SKIP() << "*** SKIPPED: socat or timeout is not installed ***";
  setZone();
  const auto& [kind, sides, size] = GetParam();
  QuickVanLink link(kind);
  const std::string name = "f" + std::to_string(size) + ".bin";
  writeFile(link.src(name), randomBytes(size, static_cast<unsigned>(size) + 1));
  setOldTime(link.src(name));
  // Our program sends unless the pairing is hostToOurs, and below it receives unless it is
  // oursToHost. That leaves oursToOurs with our program on both ends.
  const std::string sender =
      sides == "hostToOurs" ? host("send src/" + name) : ours("send src/" + name);
  const std::string receiver = sides == "oursToHost" ? host("receive dst") : ours("receive dst");
  const auto result = link.run(sender, receiver);
  ASSERT_FALSE(result.timedOut) << result.text;
  // This holds when our program is the sender, and the condition further down when it is the
  // receiver. For oursToOurs both apply: the two report lines are checked separately, but the exit
  // status is that of the side that ended last.
  if (sides != "hostToOurs") {
    EXPECT_EQ(result.ours, 0) << result.text;
    EXPECT_NE(result.text.find("ok sent src/" + name + " " + std::to_string(size) + " bytes"),
              std::string::npos)
        << result.text;
  }
  if (sides != "oursToHost") {
    EXPECT_EQ(result.ours, 0) << result.text;
    EXPECT_NE(result.text.find("ok received " + name + " " + std::to_string(size) + " bytes"),
              std::string::npos)
        << result.text;
  }
  if (sides != "oursToOurs") {
    EXPECT_EQ(result.host, 0) << result.text;
  }
  // Must stop the test here, since file_size throws on a file that does not exist.
  ASSERT_TRUE(fs::exists(link.dst(name))) << result.text;
  EXPECT_EQ(fs::file_size(link.dst(name)), size);
  // Compared inside EXPECT_TRUE so that a mismatch does not print up to a megabyte of random
  // bytes.
  EXPECT_TRUE(readFile(link.dst(name)) == readFile(link.src(name))) << name;
  // The times can be equal exactly because setOldTime leaves no fraction of a second, and the
  // header carries whole seconds.
  EXPECT_EQ(fs::last_write_time(link.dst(name)), fs::last_write_time(link.src(name)));
}

// 127, 128 and 129 lie around one block of 128 bytes, and 0 has no data at all. 1 << 20 is 8192
// blocks, so the block number, of which one byte is sent, comes back to 0 after 255 and does so 32
// times.
INSTANTIATE_TEST_SUITE_P(
    All, QuickVanSizes,
    ::testing::Combine(::testing::Values("socket", "pty"),
                       ::testing::Values("oursToOurs", "oursToHost", "hostToOurs"),
                       ::testing::Values(0, 1, 127, 128, 129, 200, 1456, 1696, 1u << 20)),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
      return std::get<0>(info.param) + "_" + std::get<1>(info.param) + "_" +
             std::to_string(std::get<2>(info.param));
    });

// ---- Edges and faults ----------------------------------------------------

struct Row {
  // Becomes the end of the test's name through rowName, so it must be unique in the table and made
  // of letters and digits.
  const char* name;
  // Files made in src: name and size (random bytes); a name may hold
  // Shift-JIS bytes, which this system's files keep in UTF-8 on disk.
  std::vector<std::pair<std::string, size_t>> files;
  // Empty when dst starts out without a file.
  std::string existing;       // a file of this name in dst before the run...
  std::string existingBytes;  // ...with these bytes
  std::string left, right;    // the two sides
  // kFailedOrCut accepts anything but 0, including a status that was lost.
  int oursStatus;             // -1: no qorxfer in the run
  // -1 also leaves the status unchecked when the emulator does run, as in
  // WindowAbove30EndsOurSender.
  int hostStatus;             // -1: no qorhostemu in the run
  // The prefix "raw:" takes a name's bytes as they stand instead of turning them into UTF-8. As a
  // source, "old:" means the bytes dst held before the run, and "resumed:" the start of those
  // followed by the rest of the named file. An empty list checks nothing in dst.
  std::vector<std::pair<std::string, std::string>> arrived;  // dst name, src name
  // Each is searched for in the joined output of both sides; their order does not matter.
  std::vector<std::string> said;                             // lines on standard error
  // On a pseudo-terminal the end of the other side is not seen: a side
  // left alone there runs all its retries, longer than a test should take.
  bool socketOnly = false;
};

// googletest finds this by argument lookup and prints the row's name in place of the raw bytes of
// the struct.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Gives the name a file has on this system's disk. The Shift-JIS bytes 95 5C become E8 A1 A8 and
// the rest of the name stays; just the first occurrence is replaced. With raw set the name is
// returned unchanged, for files that the emulator opens or creates by their bytes.
std::string onDisk(const std::string& name, bool raw) {
  if (raw) return name;
  std::string out = name;
  const size_t at = out.find(kTableSjis);
  if (at != std::string::npos) out.replace(at, kTableSjis.size(), kTableUtf8);
  return out;
}

// socat ends the whole link at once on a write to a side that has gone: our
// side's own report line tells that it failed, its exit status may be lost.
constexpr int kFailedOrCut = -2;

// 7 whole blocks of 128 bytes and 104 bytes more, and shorter than the 5000 bytes sent, so a
// receiver could resume it.
const std::string kOld = std::string(1000, 'z');
// Longer than the 5000 bytes sent, so there is no point in the sent file to resume from.
const std::string kLarger = std::string(6000, 'y');

// Each row gives its fields in the order of Row, and a row that leaves out the last one also runs
// on pseudo-terminals. 100 * 128 + 5 makes 101 blocks, the last holding 5 bytes, so the window
// rows end on a partly filled block. In the row with the long name, 3 + 114 + NUL + "100" NUL + 14
// digits NUL comes to 137 bytes, past the 129 of the command text, so the report shows 0 bytes
// sent. The 64 MB files leave time for the cancel to land in mid-transfer.
std::vector<Row> rows() {
  const std::string sjis = kTableSjis + ".bin";
  return {
      {"BatchOfThreeIntoOneReceive",
       {{"a.bin", 300}, {"b.bin", 0}, {"c.bin", 4000}},
       "",
       "",
       host("send src/a.bin src/b.bin src/c.bin"),
       ours("receive dst"),
       0,
       0,
       {{"a.bin", "a.bin"}, {"b.bin", "b.bin"}, {"c.bin", "c.bin"}},
       {"ok received a.bin 300 bytes", "ok received b.bin 0 bytes",
        "ok received c.bin 4000 bytes"}},
      {"ShiftJisNameFromTheHost",
       {{"raw:" + sjis, 3000}},
       "",
       "",
       host("send 'src/" + sjis + "'"),
       ours("receive dst"),
       0,
       0,
       {{kTableUtf8 + ".bin", "raw:" + sjis}},
       {"ok received " + sjis + " 3000 bytes"}},
      {"ShiftJisNameToTheHost",
       {{sjis, 3000}},
       "",
       "",
       ours("send 'src/" + sjis + "'"),
       host("receive dst"),
       0,
       0,
       {{"raw:" + sjis, sjis}},
       {"ok sent src/" + sjis + " 3000 bytes"}},
      {"ShiftJisNameOursToOurs",
       {{sjis, 3000}},
       "",
       "",
       ours("send 'src/" + sjis + "'"),
       ours("receive dst"),
       0,
       -1,
       {{sjis, sjis}},
       {"ok received " + sjis + " 3000 bytes"}},
      // 1000 bytes held: our receiver keeps them under a numbered name and
      // takes the file from its start, whichever way the sender reads a
      // resume point (as blocks, or as a byte offset).
      {"SmallerLocalFileIsMovedAsideOursToOurs",
       {{"r.bin", 5000}},
       "r.bin",
       kOld,
       ours("send src/r.bin"),
       ours("receive dst"),
       0,
       -1,
       {{"r.bin", "r.bin"}, {"r.000", "old:"}},
       {"ok received r.bin 5000 bytes"}},
      {"SmallerLocalFileIsMovedAsideFromTheHost",
       {{"r.bin", 5000}},
       "r.bin",
       kOld,
       host("send src/r.bin"),
       ours("receive dst"),
       0,
       0,
       {{"r.bin", "r.bin"}, {"r.000", "old:"}},
       {"ok received r.bin 5000 bytes"}},
      {"SmallerLocalFileFromAHostThatSeeksBytes",
       {{"r.bin", 5000}},
       "r.bin",
       kOld,
       host("--resume-in-bytes send src/r.bin"),
       ours("receive dst"),
       0,
       0,
       {{"r.bin", "r.bin"}, {"r.000", "old:"}},
       {"ok received r.bin 5000 bytes"}},
      {"HostResumesOurFile",
       {{"r.bin", 5000}},
       "r.bin",
       kOld,
       ours("send src/r.bin"),
       host("receive dst"),
       0,
       0,
       {{"r.bin", "resumed:r.bin"}},
       {"ok sent src/r.bin 5000 bytes"}},
      {"LargerLocalFileIsMovedAside",
       {{"r.bin", 5000}},
       "r.bin",
       kLarger,
       host("send src/r.bin"),
       ours("receive dst"),
       0,
       0,
       {{"r.bin", "r.bin"}, {"r.000", "old:"}},
       {"ok received r.bin 5000 bytes"}},
      {"HostAnswersAWindowOf1",
       {{"w.bin", 100 * 128 + 5}},
       "",
       "",
       ours("send src/w.bin"),
       host("--window 1 receive dst"),
       0,
       0,
       {{"w.bin", "w.bin"}},
       {"ok sent src/w.bin 12805 bytes", "ok received w.bin 12805 bytes"}},
      {"HostOffersAWindowOf1",
       {{"w.bin", 100 * 128 + 5}},
       "",
       "",
       host("--window 1 send src/w.bin"),
       ours("receive dst"),
       0,
       0,
       {{"w.bin", "w.bin"}},
       {"ok sent src/w.bin 12805 bytes", "ok received w.bin 12805 bytes"}},
      {"HostAnswersAWindowOf4",
       {{"w.bin", 100 * 128 + 5}},
       "",
       "",
       ours("send src/w.bin"),
       host("--window 4 receive dst"),
       0,
       0,
       {{"w.bin", "w.bin"}},
       {"ok sent src/w.bin 12805 bytes", "ok received w.bin 12805 bytes"}},
      {"HostOffersAWindowOf4",
       {{"w.bin", 100 * 128 + 5}},
       "",
       "",
       host("--window 4 send src/w.bin"),
       ours("receive dst"),
       0,
       0,
       {{"w.bin", "w.bin"}},
       {"ok sent src/w.bin 12805 bytes", "ok received w.bin 12805 bytes"}},
      {"HostAnswersAWindowOf8",
       {{"w.bin", 100 * 128 + 5}},
       "",
       "",
       ours("send src/w.bin"),
       host("--window 8 receive dst"),
       0,
       0,
       {{"w.bin", "w.bin"}},
       {"ok sent src/w.bin 12805 bytes", "ok received w.bin 12805 bytes"}},
      {"HostOffersAWindowOf8",
       {{"w.bin", 100 * 128 + 5}},
       "",
       "",
       host("--window 8 send src/w.bin"),
       ours("receive dst"),
       0,
       0,
       {{"w.bin", "w.bin"}},
       {"ok sent src/w.bin 12805 bytes", "ok received w.bin 12805 bytes"}},
      {"WindowAbove30EndsOurSender",
       {{"w.bin", 5000}},
       "",
       "",
       ours("send src/w.bin"),
       host("--window 31 receive dst"),
       1,
       -1,
       {},
       {"FAILED sent src/w.bin"}},
      {"WindowAbove30OfferedIsAnswered30",
       {{"w.bin", 50000}},
       "",
       "",
       host("--window 45 send src/w.bin"),
       ours("receive dst"),
       0,
       0,
       {{"w.bin", "w.bin"}},
       {"ok received w.bin 50000 bytes"}},
      {"AckAfterTheHeaderIsPassedOver",
       {{"h.bin", 5000}},
       "",
       "",
       ours("send src/h.bin"),
       host("--ack-after-header receive dst"),
       0,
       0,
       {{"h.bin", "h.bin"}},
       {"ok sent src/h.bin 5000 bytes"}},
      {"NakAndSilenceMakeOurSenderSendAgain",
       {{"n.bin", 5000}},
       "",
       "",
       ours("send src/n.bin"),
       host("--nak-silence receive dst"),
       0,
       0,
       {{"n.bin", "n.bin"}},
       {"ok sent src/n.bin 5000 bytes"}},
      {"DamagedBlockIsAskedForAgain",
       {{"d.bin", 20 * 128}},
       "",
       "",
       host("--damage-block 3 send src/d.bin"),
       ours("receive dst"),
       0,
       0,
       {{"d.bin", "d.bin"}},
       {"ok received d.bin 2560 bytes"}},
      {"LostBlockIsAskedForAgain",
       {{"l.bin", 20 * 128 - 5}},
       "",
       "",
       host("--lose-block 5 send src/l.bin"),
       ours("receive dst"),
       0,
       0,
       {{"l.bin", "l.bin"}},
       {"ok received l.bin 2555 bytes"}},
      {"LostLastBlockIsAskedForAgain",
       {{"l.bin", 3 * 128}},
       "",
       "",
       host("--lose-block 3 send src/l.bin"),
       ours("receive dst"),
       0,
       0,
       {{"l.bin", "l.bin"}},
       {"ok received l.bin 384 bytes"}},
      {"DamagedHeaderIsAskedForAgain",
       {{"p.bin", 3000}},
       "",
       "",
       host("--damage-packet send src/p.bin"),
       ours("receive dst"),
       0,
       0,
       {{"p.bin", "p.bin"}},
       {"ok received p.bin 3000 bytes"}},
      {"DamagedAckIsIgnored",
       {{"p.bin", 100 * 128}},
       "",
       "",
       ours("send src/p.bin"),
       host("--damage-packet receive dst"),
       0,
       0,
       {{"p.bin", "p.bin"}},
       {"ok sent src/p.bin 12800 bytes"}},
      {"LostAckIsCoveredByTheNext",
       {{"p.bin", 100 * 128}},
       "",
       "",
       ours("send src/p.bin"),
       host("--lose-packet receive dst"),
       0,
       0,
       {{"p.bin", "p.bin"}},
       {"ok sent src/p.bin 12800 bytes"}},
      {"CancelFromTheSendingHost",
       {{"c.bin", 1u << 20}},
       "",
       "",
       host("--cancel-after 10 send src/c.bin"),
       ours("receive dst"),
       1,
       1,
       {},
       {"FAILED received c.bin"}},
      {"CancelFromTheReceivingHost",
       {{"c.bin", 1u << 20}},
       "",
       "",
       ours("send src/c.bin"),
       host("--cancel-after 10 receive dst"),
       1,
       1,
       {},
       {"FAILED sent src/c.bin"}},
      {"SendingHostGoesAway",
       {{"q.bin", 1u << 20}},
       "",
       "",
       host("--quit-after 10 send src/q.bin"),
       ours("receive dst"),
       kFailedOrCut,
       1,
       {},
       {"FAILED received q.bin"},
       true},
      {"ReceivingHostGoesAway",
       {{"q.bin", 1u << 20}},
       "",
       "",
       ours("send src/q.bin"),
       host("--quit-after 10 receive dst"),
       kFailedOrCut,
       1,
       {},
       {"FAILED sent src/q.bin"}},
      {"NameTooLongForTheHeaderFailsBeforeSending",
       {{std::string(110, 'n') + ".bin", 100}},
       "",
       "",
       ours("send src/" + std::string(110, 'n') + ".bin"),
       host("receive dst"),
       1,
       -1,  // the host's side may be cut off with the link
       {},
       {"FAILED sent src/" + std::string(110, 'n') + ".bin 0 bytes"},
       true},
      {"OurCancelWhileReceiving",
       {{"big.bin", 64u << 20}},
       "",
       "",
       host("send src/big.bin"),
       oursCancelledWhen("receive dst", "dst/big.bin"),
       1,
       1,
       {},
       {"FAILED received big.bin", "FAILED sent src/big.bin: cancelled by the other side"}},
      {"OurCancelWhileSending",
       {{"big.bin", 64u << 20}},
       "",
       "",
       oursCancelledWhen("send src/big.bin", "dst/big.bin"),
       host("receive dst"),
       1,
       -1,  // its report line says how it ended; the link may cut off its status
       {},
       {"FAILED sent src/big.bin", "FAILED received big.bin: cancelled by the other side"}},
  };
}

using RowCase = std::tuple<std::string, Row>;

// Joins a link kind with a row, so the same table serves both links.
class QuickVanEdges : public ::testing::TestWithParam<RowCase> {};

TEST_P(QuickVanEdges, EndsAsTheProtocolSays) {
  if (skipWithoutPeers()) GTEST_SKIP() << "*** SKIPPED: socat or timeout is not installed ***";
  setZone();
  const auto& [kind, row] = GetParam();
  QuickVanLink link(kind);
  for (const auto& [name, size] : row.files) {
    // rfind with position 0 looks at the start of the name alone, which makes it a test for the
    // prefix.
    const bool raw = name.rfind("raw:", 0) == 0;
    // substr(4) drops "raw:". The prefix is for the table and must not reach the disk.
    const fs::path file = link.src(onDisk(raw ? name.substr(4) : name, raw));
    writeFile(file, randomBytes(size, static_cast<unsigned>(size) + 3));
    setOldTime(file);
  }
  // Has to be there before the run starts, as the receiver decides from it whether to resume or to
  // move the old file aside.
  if (!row.existing.empty()) writeFile(link.dst(row.existing), row.existingBytes);
  const auto result = link.run(row.left, row.right);
  ASSERT_FALSE(result.timedOut) << "the link did not end\n" << result.text;
  // -1 matches neither branch and leaves the status unchecked. kFailedOrCut is -2 and takes the
  // second, where both a failure status and the -1 of a lost report line pass.
  if (row.oursStatus >= 0) {
    EXPECT_EQ(result.ours, row.oursStatus) << result.text;
  } else if (row.oursStatus == kFailedOrCut) {
    EXPECT_NE(result.ours, 0) << result.text;
  }
  if (row.hostStatus >= 0) {
    EXPECT_EQ(result.host, row.hostStatus) << result.text;
  }
  for (const auto& [arrivedName, sourceName] : row.arrived) {
    const bool rawDst = arrivedName.rfind("raw:", 0) == 0;
    const fs::path arrived = link.dst(rawDst ? arrivedName.substr(4) : onDisk(arrivedName, false));
    // Ends the test if the file is missing, so that its contents and time are not read below.
    ASSERT_TRUE(fs::exists(arrived)) << arrivedName << "\n" << result.text;
    std::string expected;
    // The file moved aside must still hold its former bytes. Its time is not compared, as the test
    // did not set one.
    if (sourceName == "old:") {
      expected = row.existingBytes;
    } else if (sourceName.rfind("resumed:", 0) == 0) {
      // A resume starts at a whole block: 1000 / 128 gives 7 blocks, and 7 x 128 = 896. The first
      // 896 old bytes stay, and the old bytes 896 to 999 are replaced by those of the source from
      // 896 on. As the old bytes are all 'z', a transfer from the start would be told apart from a
      // resumed one.
      expected =
          row.existingBytes.substr(0, 896) + readFile(link.src(sourceName.substr(8))).substr(896);
    } else {
      const bool rawSrc = sourceName.rfind("raw:", 0) == 0;
      const fs::path source = link.src(rawSrc ? sourceName.substr(4) : onDisk(sourceName, false));
      expected = readFile(source);
      // Checked here alone, for files that arrived whole. setOldTime gave the source its time
      // before the run.
      EXPECT_EQ(fs::last_write_time(arrived), fs::last_write_time(source)) << arrivedName;
    }
    EXPECT_TRUE(readFile(arrived) == expected) << arrivedName;
  }
  for (const std::string& line : row.said) {
    EXPECT_NE(result.text.find(line), std::string::npos) << line << "\n" << result.text;
  }
}

// The table without the rows that would leave one side alone on a pseudo-terminal until its
// retries run out.
std::vector<Row> ptyRows() {
  std::vector<Row> all = rows();
  std::vector<Row> kept;
  for (Row& row : all) {
    // The rows are moved out of the local copy, which is not used again.
    if (!row.socketOnly) kept.push_back(std::move(row));
  }
  return kept;
}

// Gives names such as pty_HostResumesOurFile, so a single row can be picked with a test filter on
// either link.
std::string rowName(const ::testing::TestParamInfo<RowCase>& info) {
  return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Socket, QuickVanEdges,
                         ::testing::Combine(::testing::Values(std::string("socket")),
                                            ::testing::ValuesIn(rows())),
                         rowName);
// Two rows fewer than on the socket: SendingHostGoesAway and
// NameTooLongForTheHeaderFailsBeforeSending.
INSTANTIATE_TEST_SUITE_P(Pty, QuickVanEdges,
                         ::testing::Combine(::testing::Values(std::string("pty")),
                                            ::testing::ValuesIn(ptyRows())),
                         rowName);

}  // namespace
}  // namespace quickvan
