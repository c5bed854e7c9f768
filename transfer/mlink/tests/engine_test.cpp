// The MLink sender and receiver against a scripted host: what goes on the
// line, the status codes shown and how each run ends.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ml_context.h"
#include "peer_run.h"

namespace mlink {
namespace {

namespace fs = std::filesystem;
using qorxfer::test::readFile;
using qorxfer::test::ScratchFolder;
using qorxfer::test::writeFile;

// A host whose line delivers scripted bytes and records what is sent.  Each
// answer's bytes arrive once its trigger has been sent (after the previous
// answer's trigger).  A receive with nothing waiting times out at once.
struct ScriptedHost {
  std::deque<BYTE> incoming;
  std::string sent;
  std::vector<size_t> pieces;  // the size of every send, in order
  std::vector<int32_t> shown;  // every status code shown, in order
  std::deque<std::pair<std::string, std::string>> answers;
  // Position in sent just behind the last matched trigger. The next search starts here, so a
  // single 'M' cannot release two answers that both wait for "M".
  size_t answered = 0;
  MLinkContext* context = nullptr;
  std::string folder;
  int backupReply = 1;
  int chooseReply = 0;
  int fileDoneReply = 0;
  std::deque<std::string> toChoose;
  bool cancelOnEmptyWait = false;
  int fileDone = 0;
  int drains = 0;
  int clearCancels = 0;
  std::vector<std::string> backedUp;

  void send(const char* bytes, size_t n) {
    sent.append(bytes, n);
    pieces.push_back(n);
    // One send may release several answers, and a trigger may be spread over several sends: the
    // search covers everything recorded since the last match, so a 2500-byte trigger matches once
    // its last piece has gone out.
    while (!answers.empty()) {
      const size_t at = sent.find(answers.front().first, answered);
      if (at == std::string::npos) break;
      answered = at + answers.front().first.size();
      incoming.insert(incoming.end(), answers.front().second.begin(), answers.front().second.end());
      answers.pop_front();
    }
  }

  LRESULT answer(UINT id, LPARAM lParam) {
    TransferStatus& status = context->status;
    // The request number itself carries the length: XFER_SEND_BLOCK + 5 sends 5 bytes from lParam.
    // The ids form a range, so they are tested before the switch.
    if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) {
      send(reinterpret_cast<const char*>(lParam), id - XFER_SEND_BLOCK);
      return 1;
    }
    switch (id) {
      case XFER_SEND_128:
        send(reinterpret_cast<const char*>(lParam), 128);
        return 1;
      case XFER_SEND_1024:
        send(reinterpret_cast<const char*>(lParam), 1024);
        return 1;
      case XFER_SEND_CHAR: {
        const char byte = static_cast<char>(lParam);
        send(&byte, 1);
        return 1;
      }
      // Such a byte is recorded in sent, but it is no entry in pieces and releases no answer by
      // itself.
      case XFER_PUT_CHAR:
        sent.push_back(static_cast<char>(lParam));
        return 0;
      case XFER_RECV_COUNT:
        return static_cast<LRESULT>(incoming.size() < 0xFFFF ? incoming.size() : 0xFFFF);
      case XFER_RECV_CHAR: {
        if (incoming.empty()) {
          if (cancelOnEmptyWait) context->head.cancelFlag = 1;
          return 0;
        }
        const BYTE byte = incoming.front();
        incoming.pop_front();
        // The bit above the byte tells a received 0x00 from the plain 0 of a time-out.
        return 0x10000 | byte;
      }
      case XFER_RECV_128:
      case XFER_RECV_1024: {
        const size_t n = id == XFER_RECV_128 ? 128 : 1024;
        // A block is delivered whole or not at all; when too few bytes wait, they stay queued for
        // single-byte receives.
        if (incoming.size() < n) return 0;
        for (size_t i = 0; i < n; ++i) {
          reinterpret_cast<BYTE*>(lParam)[i] = incoming.front();
          incoming.pop_front();
        }
        return 1;
      }
      case XFER_SHOW_STATUS:
        // The code is read from the shared context at the moment of the request, so shown keeps
        // codes that a later status overwrites.
        shown.push_back(status.statusCode);
        return 0;
      case XFER_MAKE_PATH: {
        // remoteName has to be set here. The receiver points it into its line buffer before asking
        // for the path and sets it to null once the data begins.
        const std::string path = folder + "/" + status.remoteName;
        lstrcpyn(status.localPath, path.c_str(), sizeof status.localPath);
        lstrcpyn(status.displayName, status.remoteName, sizeof status.displayName);
        return 0;
      }
      case XFER_FILE_INFO: {
        const std::string path = status.localPath;
        const std::string name = fs::path(path).filename().string();
        lstrcpyn(status.displayName, name.c_str(), sizeof status.displayName);
        std::error_code missing;
        const auto size = fs::file_size(path, missing);
        // A missing file still answers 1, with size and time 0; the sender finds out when it opens
        // the file. The fixed time 1000000000 is 2001-09-09 01:46:40 UTC, which the expected
        // header lines spell out.
        status.fileSize = missing ? 0 : static_cast<uint32_t>(size);
        status.fileTime = missing ? 0 : 1000000000;
        return 1;
      }
      case XFER_CHOOSE_SEND:
        if (toChoose.empty()) return 0;
        lstrcpyn(status.localPath, toChoose.front().c_str(), sizeof status.localPath);
        toChoose.pop_front();
        return 1;
      case XFER_BACKUP_FILE:
        backedUp.push_back(reinterpret_cast<const char*>(lParam));
        return backupReply;
      case XFER_FILE_DONE:
        ++fileDone;
        // The sender asks for another file only when this reply is 1, so the default 0 ends the
        // batch after the first file.
        return fileDoneReply;
      case XFER_DRAIN:
        // Only counted: bytes still in incoming stay there.
        ++drains;
        return 0;
      case XFER_CLEAR_CANCEL:
        ++clearCancels;
        return 0;
      default:
        return 0;
    }
  }
};

// The route is a plain function without a context of its own, so it finds the host through this
// pointer. Tests that start over assign a new host into the fixture's member, which keeps the
// address valid.
ScriptedHost* current = nullptr;
LRESULT route(HWND, UINT id, LPARAM lParam) { return current->answer(id, lParam); }

// Has to match kCancels and kBackspaces: eight bytes 0x18, then eight bytes 0x08.
const std::string kAbortRun = std::string(8, '\x18') + std::string(8, '\x08');

class MLinkEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    current = &host;
    hostlink::setRequestRoute(route);
    // The engine and the scripted host work on this same context, so the host sees each status
    // field as the engine left it. The window value is only a placeholder, since route ignores it.
    context = std::make_unique<MLinkContext>();
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    host.context = context.get();
    host.folder = scratch.path().string();
  }
  // The host dies with the fixture; without this the route would stay installed and lead to a
  // destroyed object.
  void TearDown() override { hostlink::setRequestRoute(nullptr); }
  // These bytes can be received from the start, whereas those given to on() wait for their trigger
  // to be sent.
  void feed(const std::string& bytes) {
    host.incoming.insert(host.incoming.end(), bytes.begin(), bytes.end());
  }
  void on(const std::string& trigger, const std::string& bytes) {
    host.answers.emplace_back(trigger, bytes);
  }
  bool showed(int32_t code) const {
    for (int32_t shown : host.shown) {
      if (shown == code) return true;
    }
    return false;
  }
  std::string path(const std::string& name) const { return (scratch.path() / name).string(); }
  // The sender takes its first file from localPath without asking the host to choose one, so the
  // path must be in place before upload(). Size, time and shown name come later from
  // XFER_FILE_INFO.
  void prepareSend(const std::string& name, const std::string& bytes) {
    writeFile(path(name), bytes);
    lstrcpyn(context->status.localPath, path(name).c_str(), sizeof context->status.localPath);
  }

  ScratchFolder scratch;
  ScriptedHost host;
  std::unique_ptr<MLinkContext> context;
};

// ---- Receiving -------------------------------------------------------------

TEST_F(MLinkEngine, ReceiverTakesFilesUntilTheEmptyLine) {
  const std::string data(1500, 'x');
  // The first 'M' brings the header, the second the data, and the 'E' puts a lone CR on the line.
  // That CR is already waiting when the third 'M' goes out and is read as the empty line.
  on("M", "one.bin 1500 1998/5/3 9:5:7\r");
  on("M", data);
  on("E", "\r");
  feed("");
  EXPECT_EQ(download(*context), 1);
  EXPECT_EQ(readFile(path("one.bin")), data);
  EXPECT_EQ(host.sent, "MMEME");  // header, data, confirmed, header, end confirmed
  EXPECT_EQ(host.fileDone, 1);
  EXPECT_EQ(uint32_t{context->status.bytesDone}, 0u);  // the status was reset for the next header
  EXPECT_TRUE(showed(XST_WAITING));
  EXPECT_TRUE(showed(XST_CONNECTED));
}

// The rows the protocol leaves no choice on: what is sent and how it ends.
TEST_F(MLinkEngine, ReceiverEdgeCases) {
  const struct {
    const char* name;
    // Pairs of trigger and answer, used up in order. In the chatter row "x", "y" and "z" each
    // reset the count of silent questions, so two more unanswered 'M's are needed before the batch
    // ends.
    std::vector<std::pair<std::string, std::string>> script;
    int32_t result;
    const char* sent;
    // An empty line leaves XST_CONNECTED as the last code, because the run returns right after its
    // 'E'. Only the end by silence shows XST_COMPLETE.
    int32_t lastStatus;
  } rows[] = {
      {"an empty line before any file ends the batch", {{"M", "\r"}}, 1, "ME", XST_CONNECTED},
      {"a size of 0 is answered with E at once after M",
       {{"M", "zero.bin 0 2001/2/3 4:5:6\r"}, {"E", "\r"}},
       1,
       "MMEME",
       XST_CONNECTED},
      {"a silent sender is asked ten times", {}, 0, "MMMMMMMMMM", XST_RETRY_BASE + 10},
      {"after a file, a line silent for two questions ends the batch",
       {{"M", "one.bin 3 2001/2/3 4:5:6\r"}, {"M", "abc"}},
       1,
       "MMEMM",
       XST_COMPLETE},
      {"after a file, chatter without a line is no silence",
       {{"M", "one.bin 3 2001/2/3 4:5:6\r"}, {"M", "abc"}, {"EM", "x"}, {"M", "y"}, {"M", "z"}},
       1,
       "MMEMMMMM",
       XST_COMPLETE},
      {"a line of 1024 characters without CR is no header",
       {{"M", std::string(1025, 'n')}, {"M", "\r"}},
       1,
       "MME",
       XST_CONNECTED},
      {"missing data times out into the abort run",
       {{"M", "short.bin 10 2001/2/3 4:5:6\r"}, {"M", "12345"}},
       0,
       "MMAA"
       "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b",
       XST_ABORTED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedHost fresh;
    fresh.context = context.get();
    fresh.folder = host.folder;
    // Assigned over the old host, not put beside it, because current points at the fixture's
    // member. Files stay in the folder between rows: the second row with one.bin finds the first
    // one's file and passes through the backup request, which this host grants without moving
    // anything.
    host = fresh;
    *context = MLinkContext{};
    for (const auto& answer : row.script) on(answer.first, answer.second);
    EXPECT_EQ(download(*context), row.result);
    EXPECT_EQ(host.sent, row.sent);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), row.lastStatus);
  }
  // A size of 0 still creates the file: the data loop is skipped, and so is the write.
  EXPECT_TRUE(fs::exists(path("zero.bin")));
  EXPECT_EQ(fs::file_size(path("zero.bin")), 0u);
  EXPECT_EQ(readFile(path("short.bin")), "");  // what is held is written in whole pieces
}

TEST_F(MLinkEngine, ReceiverCutOffKeepsTheWholePiecesTaken) {
  // The data is written in pieces of 1024 as they complete (collected into
  // larger writes): a file cut off keeps every whole piece, no part of one.
  const struct {
    // Of 34000 bytes, 32768 are written when the buffer fills. The 1232 left over are cut to one
    // piece of 1024, which makes 33 * 1024. With 65536 given, the buffer is empty at the time-out
    // and nothing more is written.
    size_t promised, given, kept;
  } rows[] = {{3000, 2500, 2048}, {40000, 34000, 33 * 1024}, {70000, 65536, 65536}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given);
    ScriptedHost fresh;
    fresh.context = context.get();
    fresh.folder = host.folder;
    host = fresh;
    *context = MLinkContext{};
    std::string data(row.given, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all pieces of 1024 alike. The second
    // term shifts each piece by one, so a lost or swapped piece changes the contents.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 1024);
    on("M", "cut.bin " + std::to_string(row.promised) + " 2001/2/3 4:5:6\r");
    on("M", data);
    EXPECT_EQ(download(*context), 0);
    EXPECT_EQ(readFile(path("cut.bin")), data.substr(0, row.kept));
    // bytesDone grows only when a write succeeds, so it matches the file and not the number of
    // bytes received.
    EXPECT_EQ(uint32_t{context->status.bytesDone}, row.kept);
  }
}

// A line that gives no size leaves the end of the file unknown: it is
// refused before anything is made, and the data behind it is never read as
// further header lines.
TEST_F(MLinkEngine, ReceiverRefusesALineWithoutASize) {
  // In order: no blank at all, a letter where the size should start, a '/' there after two blanks,
  // an empty name, and nothing behind the blank.
  const char* lines[] = {"nameonly", "name abc 2001/2/3 4:5:6", "name  /5 2001/2/3 4:5:6",
                         " 5 2001/2/3 4:5:6", "name "};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    ScriptedHost fresh;
    fresh.context = context.get();
    fresh.folder = host.folder;
    host = fresh;
    *context = MLinkContext{};
    on("M", std::string(line) + "\r");
    // Released only by a second 'M'. The refusal comes before that question, so sent holds a
    // single 'M' followed by the two 'A's and the abort run.
    on("M", "first line\rsecond 2\rthird\r");
    on("M", "fourth line\r");
    EXPECT_EQ(download(*context), 0);
    EXPECT_EQ(host.sent, "MAA" + kAbortRun);
    EXPECT_TRUE(showed(XST_CANNOT_CREATE));
    EXPECT_EQ(host.shown.back(), XST_ABORTED);
    EXPECT_EQ(host.fileDone, 0);
    // The line is refused before a path is requested, so neither a new file nor a backup can
    // appear.
    EXPECT_TRUE(fs::is_empty(scratch.path()));
  }
}

TEST_F(MLinkEngine, ReceiverGivesUpAfterTheTenthFailedHeader) {
  EXPECT_EQ(download(*context), 0);
  EXPECT_EQ(host.sent, std::string(10, 'M'));
  // The first nine failures show XST_RETRY_BASE + 0 to + 8. The tenth ends the run with + 10, so +
  // 9 does not occur. Silence does not end the run sooner, since no file has been taken yet.
  const std::vector<int32_t> expected = {XST_WAITING,        XST_RETRY_BASE,     XST_RETRY_BASE + 1,
                                         XST_RETRY_BASE + 2, XST_RETRY_BASE + 3, XST_RETRY_BASE + 4,
                                         XST_RETRY_BASE + 5, XST_RETRY_BASE + 6, XST_RETRY_BASE + 7,
                                         XST_RETRY_BASE + 8, XST_RETRY_BASE + 10};
  EXPECT_EQ(host.shown, expected);
  EXPECT_EQ(host.drains, 0);  // no abort run
}

TEST_F(MLinkEngine, ReceiverCancelledWhileWaitingForAHeaderEndsWithoutTheAbortRun) {
  // The flag is set during the first empty receive. The receiver checks it before counting a
  // failure, hence a single 'M'; its abort run would have asked to clear the cancel.
  host.cancelOnEmptyWait = true;
  EXPECT_EQ(download(*context), 0);
  EXPECT_EQ(host.sent, "M");
  EXPECT_EQ(host.shown.back(), XST_CANCELLED);
  EXPECT_EQ(host.clearCancels, 0);
}

TEST_F(MLinkEngine, ReceiverReadsTheLineOnly) {
  const struct {
    const char* line;
    const char* name;
    uint32_t size;
    // Year, month, day, hour, minute, second. In "f x5 ..." the size reads no digit and the 'x' is
    // passed over as its separator, so 5 lands in the year and each later number moves one field
    // on.
    int fields[6];
    bool complete;
  } rows[] = {
      {"a.txt 12 1998/5/3 9:5:7", "a.txt", 12, {1998, 5, 3, 9, 5, 7}, true},
      {"b 0012 02001/012/031 023:059:058", "b", 12, {2001, 12, 31, 23, 59, 58}, true},
      {"c    7 2000/1/2 3:4:5", "c", 7, {2000, 1, 2, 3, 4, 5}, true},
      {"nameonly", "nameonly", 0, {0, 0, 0, 0, 0, 0}, false},
      {"d 5", "d", 5, {0, 0, 0, 0, 0, 0}, true},
      {"e 5 1999/7", "e", 5, {1999, 7, 0, 0, 0, 0}, true},
      {"\x95\x5c.bin 1 2001/2/3 4:5:6", "\x95\x5c.bin", 1, {2001, 2, 3, 4, 5, 6}, true},
      {"z 0 2001/2/3 4:5:6", "z", 0, {2001, 2, 3, 4, 5, 6}, true},
      {"f x5 2001/2/3 4:5:6", "f", 0, {5, 2001, 2, 3, 4, 5}, false},
      {" 5 2001/2/3 4:5:6", "", 5, {2001, 2, 3, 4, 5, 6}, false},
      {"", "", 0, {0, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    char line[kLineMax + 1];
    // After "d 5" a field that stepped over the NUL at line[3] would find nines and report them as
    // the year instead of 0.
    std::memset(line, '9', sizeof line);  // what lies beyond the line is never read
    const int length = static_cast<int>(std::strlen(row.line));
    // The terminating NUL is not copied; parseHeader must set line[length] itself for the names to
    // compare equal.
    std::memcpy(line, row.line, static_cast<size_t>(length));
    const Header header = parseHeader(line, length);
    EXPECT_STREQ(header.name, row.name);
    EXPECT_EQ(header.size, row.size);
    EXPECT_EQ(header.complete, row.complete);
    const int got[6] = {header.year, header.month,  header.day,
                        header.hour, header.minute, header.second};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], row.fields[i]) << i;
  }
}

TEST_F(MLinkEngine, ReceiverWithoutATimeInTheLineSetsNone) {
  // An array, not a pointer to a literal, because parseHeader writes into the line. The missing
  // date reads as year 0, which is below 1970 and gives time 0.
  char line[] = "x 5";
  EXPECT_EQ(headerTime(parseHeader(line, 3)), 0);
}

TEST_F(MLinkEngine, ReceiverBacksUpAnExistingFileAndFailsWhenItCannot) {
  writeFile(path("old.bin"), "old");
  on("M", "old.bin 3 2001/2/3 4:5:6\r");
  on("M", "new");
  on("E", "\r");
  EXPECT_EQ(download(*context), 1);
  ASSERT_EQ(host.backedUp.size(), 1u);
  EXPECT_EQ(host.backedUp[0], path("old.bin"));

  ScriptedHost fresh;
  fresh.context = context.get();
  fresh.folder = host.folder;
  host = fresh;
  host.backupReply = 0;
  on("M", "old.bin 3 2001/2/3 4:5:6\r");
  // The refusal comes after the path is known but before the file is opened, so "new" from the
  // first run survives.
  EXPECT_EQ(download(*context), 0);
  EXPECT_EQ(host.sent, "MAA" + kAbortRun);
  EXPECT_TRUE(showed(XST_CANNOT_CREATE));
  EXPECT_EQ(host.shown.back(), XST_ABORTED);
  EXPECT_EQ(readFile(path("old.bin")), "new");  // left as it was
}

// ---- Sending ---------------------------------------------------------------

TEST_F(MLinkEngine, SenderSendsTheHeaderTheDataAndEndsTheBatch) {
  setenv("TZ", "UTC", 1);
  // localtime_r need not look at TZ again by itself, so the change takes effect through tzset. The
  // header's time depends on it.
  tzset();
  const std::string data(2500, 'd');
  prepareSend("with blank.bin", data);
  feed("xxM");  // bytes before the 'M' are skipped
  on("\r", "zM");
  // 'E' confirms the file and 'M' already asks for the next header. With no further file the
  // sender answers that 'M' with a lone CR, which in turn releases the last 'E'.
  on(data, "EM");
  on("\r", "E");
  EXPECT_EQ(upload(*context), 1);
  EXPECT_EQ(host.sent, "with_blank.bin 2500 2001/9/9 1:46:40\r" + data + "\r");
  EXPECT_EQ(host.fileDone, 1);
  EXPECT_EQ(context->status.statusCode, XST_COMPLETE);
  EXPECT_TRUE(showed(XST_END_OF_FILE));
  EXPECT_EQ(context->status.fileHandle, 0u);
}

TEST_F(MLinkEngine, SenderSendsALargeFileInPiecesOf1024) {
  setenv("TZ", "UTC", 1);
  tzset();
  std::string data(70000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 4096);
  prepareSend("large.bin", data);
  feed("M");
  on("\r", "M");
  // The data holds CR bytes of its own, the first at i = 1 with the value 13. They cannot release
  // the last answer, because its trigger is searched only behind the whole data.
  on(data, "EM");
  on("\r", "E");
  EXPECT_EQ(upload(*context), 1);
  const std::string header = "large.bin 70000 2001/9/9 1:46:40\r";
  EXPECT_EQ(host.sent, header + data + "\r");
  std::vector<size_t> expected{header.size()};
  // 68 * 1024 is 69632, which leaves 368. File reads of 32768 are 32 full pieces, so no short send
  // falls between two reads. The final 1 is the CR that ends the batch.
  expected.insert(expected.end(), 68, 1024);
  expected.insert(expected.end(), {368, 1});
  EXPECT_EQ(host.pieces, expected);
  EXPECT_EQ(host.fileDone, 1);
}

TEST_F(MLinkEngine, SenderGoesOnWithTheHostsNextFile) {
  prepareSend("a.bin", "aaa");
  writeFile(path("b.bin"), "bb");
  host.toChoose.push_back(path("b.bin"));
  // The host says 1 after both files; the second time its list is empty, so the choice fails and
  // the batch ends.
  host.fileDoneReply = 1;
  feed("M");
  on("\r", "M");
  on("aaa", "EM");
  on("\r", "M");
  on("bb", "EM");
  on("\r", "E");
  EXPECT_EQ(upload(*context), 1);
  EXPECT_EQ(host.fileDone, 2);
  EXPECT_NE(host.sent.find("a.bin 3 "), std::string::npos);
  // The CR ends the first header, and the second header follows the three data bytes directly: no
  // empty line goes out between files.
  EXPECT_NE(host.sent.find("\raaab.bin 2 "), std::string::npos);
  EXPECT_EQ(host.sent.substr(host.sent.size() - 3), "bb\r");
}

TEST_F(MLinkEngine, SenderEndings) {
  const struct {
    const char* name;
    bool exists;
    std::string opening;
    std::vector<std::pair<std::string, std::string>> script;
    int32_t result;
    int32_t lastStatus;
    // A file that will not open ends the run before anything is sent, so that row expects no abort
    // run although its result is 0.
    bool abortRun;
  } rows[] = {
      {"a file that will not open", false, "M", {}, 0, XST_CANNOT_OPEN, false},
      {"no M ever", true, "", {}, 0, XST_ABORTED, true},
      {"A after the header", true, "M", {{"\r", "A"}}, 0, XST_ABORTED, true},
      {"no E after the data", true, "M", {{"\r", "M"}}, 0, XST_ABORTED, true},
      {"no M after the file: the file counts as sent",
       true,
       "M",
       {{"\r", "M"}, {"data", "E"}},
       1,
       XST_COMPLETE,
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedHost fresh;
    fresh.context = context.get();
    // No folder is set: the sender asks for no path to be made and works from the full path in
    // localPath.
    host = fresh;
    *context = MLinkContext{};
    // The file of an earlier row must not remain, or a row that needs it absent would open it.
    fs::remove(path("s.bin"));
    if (row.exists) writeFile(path("s.bin"), "data");
    // Has to follow the reset of the context, which clears localPath.
    lstrcpyn(context->status.localPath, path("s.bin").c_str(), sizeof context->status.localPath);
    feed(row.opening);
    for (const auto& answer : row.script) on(answer.first, answer.second);
    EXPECT_EQ(upload(*context), row.result);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), row.lastStatus);
    // The length is tested first: on a shorter string the subtraction would wrap and substr would
    // throw.
    EXPECT_EQ(host.sent.size() >= kAbortRun.size() &&
                  host.sent.substr(host.sent.size() - kAbortRun.size()) == kAbortRun,
              row.abortRun)
        << host.sent;
    EXPECT_EQ(context->status.fileHandle, 0u);
  }
}

TEST_F(MLinkEngine, HeaderFormatHasNoLeadingZeros) {
  setenv("TZ", "UTC", 1);
  tzset();
  char out[kLineMax + 1];
  // 1998-05-03 09:05:07 UTC
  const int n = formatHeader("a b c", 42, 894186307, out);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a_b_c 42 1998/5/3 9:5:7\r");
}

// Summer and winter times both come back to the same instant.
TEST_F(MLinkEngine, HeaderTimeRoundTripsInLocalTime) {
  // One hour ahead of UTC, two in summer, from the last Sunday in March to the last in October.
  // The header does not say which applies, so mktime has to work it out from the date.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // 1 is the smallest time that can come back, since headerTime uses 0 for no valid time. Here it
  // is written as 1970/1/1 1:0:1.
  for (const int32_t seconds : {994133106, 981173106, 1}) {  // July, February 2001, 1970
    char out[kLineMax + 1];
    const int n = formatHeader("t", 0, seconds, out);
    // n counts the CR, and parseHeader expects the length without it.
    const Header header = parseHeader(out, n - 1);
    EXPECT_EQ(headerTime(header), seconds) << out;
  }
}

}  // namespace
}  // namespace mlink
