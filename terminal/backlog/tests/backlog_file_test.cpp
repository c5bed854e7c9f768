// The backlog file: what is saved, how it reads back, the loader's pauses
// and one load at a time.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <future>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backlog_test_support.h"
#include "terminal/backlog_file.h"
#include "terminal/backlog_loader.h"
#include "terminal/backlog_ring.h"
#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"

using backlog_test::lines;
using backlog_test::sjis;
using backlog_test::writeFile;

namespace {

std::unique_ptr<BacklogRing> makeRing(int width = 80, int units = 20, int tab = 8) {
  auto ring = std::make_unique<BacklogRing>();
  EXPECT_TRUE(ring->allocate({width, units, tab}));
  return ring;
}

std::vector<std::string> pieces(int width, const std::string& bytes) {
  std::vector<std::string> out;
  BacklogLineSplitter splitter(width, [&](std::string_view piece) { out.emplace_back(piece); });
  splitter.feed(bytes.data(), bytes.size());
  splitter.finish();
  return out;
}

TEST(BacklogFile, SavedText) {
  struct Case {
    const char* name;
    std::string received;
    int keep;
    std::string saved;
  };
  const std::vector<Case> cases = {
      {"a, tab with fillers, b", "a\tb\n", 400, "a\tb\r\n"},
      {"blanks received after a tab go with the fillers", "\t   x\n", 400, "\tx\r\n"},
      {"blanks before a tab stay", "a  \tb\n", 400, "a  \tb\r\n"},
      {"only the newest lines", "1\n2\n3\n4\n", 2, "3\r\n4\r\n"},
      {"empty lines kept", "\n\nz\n", 400, "\r\n\r\nz\r\n"},
      {"pending line not saved", "done\nhalf", 400, "done\r\n"},
      {"keep 0 saves nothing", "a\n", 0, ""},
      {"no lines saves nothing", "", 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ring = makeRing();
    ring->put(c.received);
    EXPECT_EQ(backlogFileText(*ring, c.keep), c.saved);
  }
}

TEST(BacklogFile, KeepsTheNewest400Of1000) {
  auto ring = makeRing();
  for (int i = 0; i < 1000; ++i) ring->put(std::to_string(i) + "\n");
  std::string expected;
  for (int i = 600; i < 1000; ++i) expected += std::to_string(i) + "\r\n";
  EXPECT_EQ(backlogFileText(*ring, 400), expected);
}

TEST(BacklogFile, SaveReplacesThroughATemporaryFileWithMode0600) {
  qor::testing::TempFolder folder("qorbacklogsave");
  const std::string path = folder / "QOR.BG";
  writeFile(path, "old contents\r\n");
  ::chmod(path.c_str(), 0644);
  auto ring = makeRing();
  ring->put("new\n");
  ASSERT_EQ(saveBacklogFile(path, *ring, 400), BacklogSaveResult::kSaved);
  EXPECT_EQ(qor::testing::contentsOf(path), "new\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing to save leaves the file alone; a missing folder fails.
  auto empty = makeRing();
  EXPECT_EQ(saveBacklogFile(path, *empty, 400), BacklogSaveResult::kNothing);
  EXPECT_EQ(saveBacklogFile(path, *ring, 0), BacklogSaveResult::kNothing);
  EXPECT_EQ(qor::testing::contentsOf(path), "new\r\n");
  EXPECT_EQ(saveBacklogFile(folder / "missing/QOR.BG", *ring, 400), BacklogSaveResult::kFailed);
  // No temporary file left behind.
  EXPECT_EQ(qor::testing::contentsOf(folder / "missing/QOR.BG"), "");
}

TEST(BacklogFile, PiecesCutOnlyBetweenCharacters) {
  BACKLOG_NEEDS_ICONV();
  std::string wide;  // 40 full-width characters, 80 bytes
  for (int i = 0; i < 40; ++i) wide += "表";
  const std::string wideSjis = sjis(wide);
  ASSERT_EQ(wideSjis.size(), 80u);
  struct Case {
    const char* name;
    int width;
    std::string bytes;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"80 bytes: 79 and 1", 80, std::string(80, 'x') + "\r\n", {std::string(79, 'x'), "x"}},
      {"79 bytes: one piece", 80, std::string(79, 'y') + "\r\n", {std::string(79, 'y')}},
      {"40 full-width: 39 and 1 characters",
       80,
       wideSjis + "\r\n",
       {wideSjis.substr(0, 78), wideSjis.substr(78)}},
      {"a pair after one byte", 4, sjis("ab表c\n"), {sjis("ab"), sjis("表c")}},
      {"cr and eof marks dropped",
       80,
       "a\rb\x1a"
       "c\r\n",
       {"abc"}},
      {"empty lines and a last line without lf", 80, "\n\nend", {"", "", "end"}},
      {"width 2 keeps a pair whole", 2, sjis("表表a\n"), {sjis("表"), sjis("表"), "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pieces(c.width, c.bytes), c.pieces);
    // The same bytes in one-byte reads.
    std::vector<std::string> split;
    BacklogLineSplitter splitter(c.width,
                                 [&](std::string_view piece) { split.emplace_back(piece); });
    for (char b : c.bytes) splitter.feed(&b, 1);
    splitter.finish();
    EXPECT_EQ(split, c.pieces);
  }
}

// Lines around the longest piece's length, ended by LF, CR LF or nothing,
// with CR and 0x1A inside them, pairs and lone lead bytes, read whole, a
// byte at a time and in reads of random sizes: the same pieces.
TEST(BacklogFile, PiecesTheSameInAnyReads) {
  const std::vector<std::string> fragments = {
      "a",
      "0123456789abcdef",
      "ghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ",
      "0123456789abcdefghij\x1a"
      "klmnopqrstuvwxyz\rABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "\r\n",
      "\n",
      "\r",
      "\x1a",
      "\r\r\n",
      "\x95\x5C",
      "\x81",
      "\xB1\xB2",
      "\t",
  };
  std::uint32_t seed = 777;
  const auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int width : {2, 3, 4, 8, 16, 17, 18, 33, 80}) {
    for (int round = 0; round < 60; ++round) {
      std::string bytes;
      const std::uint32_t count = 1 + next(25);
      for (std::uint32_t i = 0; i < count; ++i) bytes += fragments[next(fragments.size())];
      SCOPED_TRACE("width " + std::to_string(width) + " round " + std::to_string(round));
      std::vector<std::string> bytewise;
      BacklogLineSplitter single(width,
                                 [&](std::string_view piece) { bytewise.emplace_back(piece); });
      for (char b : bytes) single.feed(&b, 1);
      single.finish();
      ASSERT_EQ(pieces(width, bytes), bytewise);
      std::vector<std::string> read;
      BacklogLineSplitter reads(width, [&](std::string_view piece) { read.emplace_back(piece); });
      for (size_t at = 0; at < bytes.size();) {
        const size_t size = std::min<size_t>(1 + next(40), bytes.size() - at);
        reads.feed(bytes.data() + at, size);
        at += size;
      }
      reads.finish();
      ASSERT_EQ(read, bytewise);
    }
  }
}

TEST(BacklogFile, SavedAndLoadedBack) {
  BACKLOG_NEEDS_ICONV();
  qor::testing::TempFolder folder("qorbacklogload");
  const std::string path = folder / "QOR.BG";
  auto ring = makeRing();
  ring->put(sjis("a\tb\n\t   x\n表示テスト\n") + std::string(80, 'z') + "\n");
  ASSERT_EQ(saveBacklogFile(path, *ring, 400), BacklogSaveResult::kSaved);
  auto loaded = makeRing();
  BacklogLoader loader(*loaded);
  loader.hurry();
  loader.start(path);
  loader.finish();
  EXPECT_EQ(lines(*loaded),
            (std::vector<std::string>{"a\t      b", "\t       x", sjis("表示テスト"),
                                      std::string(79, 'z'), "z"}));
}

TEST(BacklogFile, ReadFailures) {
  qor::testing::TempFolder folder("qorbacklogread");
  const auto sink = [](std::string_view) {};
  errno = 0;
  EXPECT_FALSE(readBacklogFile(folder / "missing", 80, sink));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(readBacklogFile(folder.path(), 80, sink));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(readBacklogFile("/dev/null", 80, sink));
  EXPECT_EQ(errno, EINVAL);
}

std::string numberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// The loader pauses after every 201 lines (the sleep is the test's, so
// nothing waits on the clock): 500 lines load as 201, 201, 98; once
// hurried, the rest loads without pauses.
TEST(BacklogLoader, BatchesUntilHurried) {
  qor::testing::TimeLimit limit(60000);
  qor::testing::TempFolder folder("qorbackloghurry");
  struct Case {
    const char* name;
    int lines;
    int hurryAtPause;  // 0: never
    std::vector<int> pauses;
  };
  const std::vector<Case> cases = {
      {"500 lines", 500, 0, {201, 402}},
      {"1000 lines", 1000, 0, {201, 402, 603, 804}},
      {"hurried in the second pause", 1000, 2, {201, 402}},
      {"402 lines end on a pause", 402, 0, {201, 402}},
      {"empty file", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeFile(folder / "QOR.BG", numberedLines(c.lines));
    auto ring = makeRing();
    std::vector<int> progress;

    std::vector<int> pauses;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    BacklogLoader loader(*ring);
    loader.setProgress([&] { progress.push_back(ring->lineCount()); });
    loader.setSleep([&](int ms) {
      EXPECT_EQ(ms, 1000);
      pauses.push_back(ring->lineCount());
      if (static_cast<int>(pauses.size()) == c.hurryAtPause) loader.hurry();
    });
    loader.setFinished([&] {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
      ended.notify_all();
    });
    loader.start(path);
    {
      // Waits for the load's own end, without hurrying it.
      std::unique_lock<std::mutex> hold(lock);
      ended.wait(hold, [&] { return done; });
    }
    loader.finish();
    EXPECT_EQ(pauses, c.pauses);
    EXPECT_EQ(ring->lineCount(), c.lines);
    // The scroll bar is updated before each pause and at the end.
    std::vector<int> expectedProgress = c.pauses;
    expectedProgress.push_back(c.lines);
    EXPECT_EQ(progress, expectedProgress);
  }
}

TEST(BacklogLoader, OneLoadAtATimeInOrder) {
  qor::testing::TimeLimit limit(60000);
  qor::testing::TempFolder folder("qorbacklogtwo");
  const std::string first = writeFile(folder / "first", numberedLines(500));
  const std::string second = writeFile(folder / "second", "second a\r\nsecond b\r\n");
  auto ring = makeRing();
  BacklogLoader loader(*ring);
  loader.start(first);
  loader.start(second);  // hurries the first and waits for it
  EXPECT_TRUE(loader.hurried());
  loader.finish();
  EXPECT_FALSE(loader.running());
  ASSERT_EQ(ring->lineCount(), 502);
  EXPECT_EQ(std::string(ring->line(499)), "line 499");
  EXPECT_EQ(std::string(ring->line(501)), "second b");
  // A missing file loads nothing and ends.
  loader.start(folder / "missing");
  loader.finish();
  EXPECT_EQ(ring->lineCount(), 502);
}

// A paused loader is lowered to the batch class, never the idle class: on
// CPUs kept busy an idle-class thread may not run for seconds, holding
// locks the window needs, while the window that hurried it waits.
TEST(BacklogLoader, PausedLoaderIsInTheBatchClassAndHurriedInTheNormalOne) {
  qor::testing::TimeLimit limit(60000);
  qor::testing::TempFolder folder("qorbackloghurry");
  const std::string path = writeFile(folder / "QOR.BG", numberedLines(450));
  auto ring = makeRing();
  BacklogLoader loader(*ring);
  std::vector<int> policies;  // the loader's class at each pause and at its end
  auto policy = [] {
    int value = -1;
    sched_param parameters{};
    pthread_getschedparam(pthread_self(), &value, &parameters);
    return value;
  };
  loader.setSleep([&](int) {
    policies.push_back(policy());
    if (policies.size() == 1) loader.hurry();
  });
  std::promise<void> ended;
  loader.setFinished([&] {
    policies.push_back(policy());
    ended.set_value();
  });
  loader.start(path);
  ended.get_future().wait();  // hurried by its own first pause only
  loader.finish();
  EXPECT_EQ(policies, (std::vector<int>{SCHED_BATCH, SCHED_OTHER}));
  EXPECT_EQ(ring->lineCount(), 450);
}

// A ring without a block takes nothing in; the loader still reads to the end.
TEST(BacklogLoader, RingWithoutBlock) {
  qor::testing::TimeLimit limit(60000);
  qor::testing::TempFolder folder("qorbacklognoblock");
  const std::string path = writeFile(folder / "QOR.BG", numberedLines(450));
  auto ring = makeRing(80, 0);
  std::atomic<int> pauses = 0;
  BacklogLoader loader(*ring);
  loader.setSleep([&](int) { ++pauses; });
  std::promise<void> finished;
  loader.setFinished([&] { finished.set_value(); });
  // Not hurried: a pause after each whole batch of the 450 lines read.
  loader.start(path);
  finished.get_future().wait();
  loader.finish();
  EXPECT_EQ(pauses.load(), 450 / BacklogLoader::kBatchLines);
  EXPECT_EQ(ring->lineCount(), 0);
}

}  // namespace
