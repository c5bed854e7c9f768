// Every kind of damage to a difference file is found before any file is
// touched; the folder is left exactly as it was.
#include <cstring>
#include <filesystem>
#include <functional>

#include "win.h"
#include "zrp_crc.h"
#include "zrp_format.h"
#include "zrp_tool_fixture.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// One entry of a difference file taken apart. splitEntries fills it, a test changes a copy, and
// joinEntries writes it back. While a copy is being changed, the lengths and CRCs in info may be
// stale; joinEntries renews them.
struct StoredEntry {
  ZrpHeaderInfo info;
  Bytes patch;
};

// Walks the file from entry to entry: each one starts right where the patch of the one before
// ends, with no padding. Every header is expected to parse, so this is for the intact file.
std::vector<StoredEntry> splitEntries(const Bytes& zrp) {
  std::vector<StoredEntry> entries;
  size_t pos = 0;
  while (pos < zrp.size()) {
    StoredEntry e;
    EXPECT_EQ(ZrpParseHeader(zrp.data() + pos, zrp.size() - pos, e.info), ZrpHeaderStatus::ok);
    // headerLength counts from the first byte of the entry, its CRC included, so the patch follows
    // directly.
    const size_t start = pos + e.info.fixed.headerLength;
    e.patch.assign(zrp.begin() + long(start), zrp.begin() + long(start + e.info.fixed.patchLength));
    pos = start + e.info.fixed.patchLength;
    entries.push_back(std::move(e));
  }
  return entries;
}

// The entries stored again, every length and CRC made to agree unless
// keepPatchCrc.
Bytes joinEntries(std::vector<StoredEntry> entries, bool keepPatchCrc = false) {
  Bytes out;
  for (StoredEntry& e : entries) {
    // Taken from the bytes themselves, so a test may shorten or replace a patch without keeping
    // the header in step.
    e.info.fixed.patchLength = DWORD(e.patch.size());
    if (!keepPatchCrc) e.info.fixed.patchCrc = ZrpCrc(e.patch.data(), e.patch.size());
    // The header is built last: its own CRC covers the patch length and patch CRC set above.
    const Bytes header = ZrpBuildHeader(e.info);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), e.patch.begin(), e.patch.end());
  }
  return out;
}

// One row of the damage table. make gets the intact file and its entries and returns the damaged
// file; message need only occur somewhere in the error text.
struct Damage {
  const char* what;
  std::function<Bytes(const Bytes&, const std::vector<StoredEntry>&)> make;
  // The exit code of the apply: -2 for headers and names, -3 for patch data, -5 for output that
  // does not match its CRC.
  int rc;
  std::string message;
};

size_t secondStart(const std::vector<StoredEntry>& e) {
  return e[0].info.fixed.headerLength + e[0].patch.size();
}

// Works on its own copy, so the intact file can serve the next row. One bit is inverted, so the
// byte always differs; at must lie inside b.
Bytes flip(Bytes b, size_t at) {
  b[at] ^= 0x10;
  return b;
}

// Joining again makes every length and CRC agree, which leaves the name as the only thing to
// object to.
Bytes renamed(std::vector<StoredEntry> e, size_t which, const std::string& source,
              const std::string& dest) {
  e[which].info.sourceName = source;
  e[which].info.destName = dest;
  return joinEntries(e);
}

}  // namespace

// SetUp makes one intact file with two entries, a.bin to b.bin and c.bin to d.bin, and keeps it in
// good_. Each test then calls lay() with that file or a damaged form of it, runs the tool and
// looks at the folder.
class ZrpCorruptionTest : public ZrpFolderTest {
 protected:
  void SetUp() override {
    ZrpFolderTest::SetUp();
    a_ = RandomBytes(3000, 1);
    b_ = a_;
    // The first pair differs by an insertion, 3000 bytes growing to 3040; the second keeps its
    // length and has 40 of its 2000 bytes changed.
    b_.insert(b_.begin() + 500, 40, 0x55);
    c_ = RandomBytes(2000, 2);
    d_ = c_;
    for (size_t i = 0; i < d_.size(); i += 50) d_[i] ^= 3;
    fs::create_directory("make");
    WriteFileBytes("make/a.bin", a_);
    WriteFileBytes("make/b.bin", b_);
    WriteFileBytes("make/c.bin", c_);
    WriteFileBytes("make/d.bin", d_);
    // lay() gives its copies of the sources these same times again, so they agree with the files
    // the entries were made from.
    setTime("make/a.bin", 2020, 1, 2, 3, 4, 5, 6);
    setTime("make/c.bin", 2020, 1, 2, 3, 4, 5, 7);
    ASSERT_EQ(run({"make/a.bin", "make/b.bin", "p.zrp"}), 0);
    // A second run with the same p.zrp adds an entry behind the first.
    ASSERT_EQ(run({"make/c.bin", "make/d.bin", "p.zrp"}), 0);
    good_ = ReadFileBytes("p.zrp");
    fs::remove_all("make");
    fs::remove("p.zrp");
  }

  // The folder as an apply finds it.
  void lay(const Bytes& zrp) {
    // Also removes what an earlier apply made, so every row of a table starts from the same three
    // files.
    for (const std::string& name : names()) fs::remove_all(name);
    WriteFileBytes("a.bin", a_);
    WriteFileBytes("c.bin", c_);
    setTime("a.bin", 2020, 1, 2, 3, 4, 5, 6);
    setTime("c.bin", 2020, 1, 2, 3, 4, 5, 7);
    WriteFileBytes("p.zrp", zrp);
  }

  // The list of names shows that neither an output nor a temporary file was left. Contents are
  // compared inside EXPECT_TRUE so that a failure does not print thousands of bytes.
  void expectUntouched() {
    EXPECT_EQ(names(), (Names{"a.bin", "c.bin", "p.zrp"}));
    EXPECT_TRUE(ReadFileBytes("a.bin") == a_);
    EXPECT_TRUE(ReadFileBytes("c.bin") == c_);
  }

  Bytes a_, b_, c_, d_, good_;
};

TEST_F(ZrpCorruptionTest, IntactFileApplies) {
  lay(good_);
  ASSERT_EQ(run({"p.zrp"}), 0) << console_.errText;
  EXPECT_TRUE(ReadFileBytes("b.bin") == b_);
  EXPECT_TRUE(ReadFileBytes("d.bin") == d_);
}

// An entry is searched for in steps of 128 bytes, so bytes put in front of
// a difference file in such a step are passed over.
TEST_F(ZrpCorruptionTest, LeadingBytesInStepsOf128ArePassedOver) {
  // Two whole steps: the tries at 0 and 128 miss, and the one at 256 finds the first entry.
  Bytes led(256, '#');
  led.insert(led.end(), good_.begin(), good_.end());
  lay(led);
  ASSERT_EQ(run({"p.zrp"}), 0) << console_.errText;
  EXPECT_TRUE(ReadFileBytes("b.bin") == b_);
  EXPECT_TRUE(ReadFileBytes("d.bin") == d_);
  // The entry starts at 100, between the tries at 0 and 128, so it is missed.
  Bytes off(100, '#');
  off.insert(off.end(), good_.begin(), good_.end());
  lay(off);
  EXPECT_EQ(run({"p.zrp"}), -2);
  EXPECT_NE(console_.errText.find("[p.zrp] is not zrp file.\n"), std::string::npos);
}

TEST_F(ZrpCorruptionTest, EveryDamageIsFoundBeforeAnyFileIsTouched) {
  const std::vector<StoredEntry> entries = splitEntries(good_);
  ASSERT_EQ(entries.size(), 2u);
  const size_t second = secondStart(entries);
  const std::string header = "Header broken.\n";
  const std::string patch = ".zrp broken.\n";
  // The offsets follow the header layout: CRC at 0, magic at 10 to 12, header length at 14 to 17,
  // time text from 18. Flipping byte 16 adds 0x100000 to the length, far past the file. A broken
  // magic means "not zrp file" only at the first entry; behind a good entry it is a broken header.
  const std::vector<Damage> damages = {
      {"a time text byte", [](const Bytes& z, auto&) { return flip(z, 20); }, -2, header},
      {"the header CRC", [](const Bytes& z, auto&) { return flip(z, 1); }, -2, header},
      {"the header length", [](const Bytes& z, auto&) { return flip(z, 16); }, -2, header},
      {"a byte of the second header",
       [second](const Bytes& z, auto&) { return flip(z, second + 50); }, -2, header},
      {"the first entry's magic", [](const Bytes& z, auto&) { return flip(z, 11); }, -2,
       "[p.zrp] is not zrp file.\n"},
      {"the second entry's magic", [second](const Bytes& z, auto&) { return flip(z, second + 12); },
       -2, header},
      {"a first patch byte",
       [](const Bytes& z, auto& e) { return flip(z, e[0].info.fixed.headerLength + 3); }, -3,
       patch},
      {"the last byte of the file", [](const Bytes& z, auto&) { return flip(z, z.size() - 1); }, -3,
       patch},
      {"cut inside the second patch",
       [](const Bytes& z, auto&) { return Bytes(z.begin(), z.end() - 3); }, -3, patch},
      {"cut inside the second header",
       [second](const Bytes& z, auto&) { return Bytes(z.begin(), z.begin() + long(second + 60)); },
       -2, header},
      {"cut inside the second probe",
       [second](const Bytes& z, auto&) { return Bytes(z.begin(), z.begin() + long(second + 9)); },
       -2, header},
      {"bytes appended",
       [](const Bytes& z, auto&) {
         // What follows the last patch is read as another entry, and five bytes are too few for a
         // header.
         Bytes b = z;
         b.insert(b.end(), {'j', 'u', 'n', 'k', '\n'});
         return b;
       },
       -2, header},
      {"a source name with a folder",
       [](const Bytes&, auto& e) { return renamed(e, 1, "../c.bin", "d.bin"); }, -2,
       "[../c.bin] file name not allowed.\n"},
      {"an absolute destination name",
       [](const Bytes&, auto& e) { return renamed(e, 1, "c.bin", "/tmp/d.bin"); }, -2,
       "[/tmp/d.bin] file name not allowed.\n"},
      {"a destination name with a backslash",
       [](const Bytes&, auto& e) { return renamed(e, 1, "c.bin", "sub\\d.bin"); }, -2,
       "[sub\\d.bin] file name not allowed.\n"},
      {"a destination name ..", [](const Bytes&, auto& e) { return renamed(e, 1, "c.bin", ".."); },
       -2, "[..] file name not allowed.\n"},
      {"an empty source name", [](const Bytes&, auto& e) { return renamed(e, 1, "", "d.bin"); }, -2,
       "[] file name not allowed.\n"},
      {"an insert running past the patch",
       [](const Bytes&, auto& e) {
         // 0x8A announces three literal bytes and one is there. Length and CRC are made right, so
         // only a look at the operations themselves finds it.
         auto copy = e;
         copy[1].patch = {0x8A, 'a'};
         return joinEntries(copy);
       },
       -3, patch},
      {"a wrong destination CRC",
       [](const Bytes&, auto& e) {
         // The patch is sound and decodes correctly, so this shows only once the output has been
         // made and its CRC compared; still no file may remain.
         auto copy = e;
         copy[0].info.fixed.destCrc ^= 1;
         return joinEntries(copy);
       },
       -5, "internal error out put CRC not match.\n"},
      {"a destination size beyond the data",
       [](const Bytes&, auto& e) {
         // The operations give 3040 bytes where the header now asks for 3050.
         auto copy = e;
         copy[0].info.fixed.destSize += 10;
         return joinEntries(copy);
       },
       -5, "internal error out put CRC not match.\n"},
      {"a patch CRC that disagrees",
       [](const Bytes&, auto& e) {
         // The header CRC is computed over the changed value and is right; only patch and patch
         // CRC disagree.
         auto copy = e;
         copy[1].info.fixed.patchCrc ^= 0x8000;
         return joinEntries(copy, true);
       },
       -3, patch},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    lay(d.make(good_, entries));
    EXPECT_EQ(run({"p.zrp"}), d.rc);
    EXPECT_NE(console_.errText.find(d.message), std::string::npos) << console_.errText;
    expectUntouched();
    // A listing must fail on broken headers too. For refused names, damaged patches and wrong
    // output no listing result is asked for.
    if (d.rc == -2 && d.message.find("not allowed") == std::string::npos) {
      EXPECT_EQ(run({"-v", "p.zrp"}), -2) << "listing";
    }
  }
}

TEST_F(ZrpCorruptionTest, ChangedSourceWithItsOldTimeFailsItsCrc) {
  lay(good_);
  Bytes changed = a_;
  // Size and time stay as they were, so the CRC alone can tell the difference.
  changed[7] ^= 1;
  WriteFileBytes("a.bin", changed);
  // Must come after the write, which gives the file a new time.
  setTime("a.bin", 2020, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(run({"p.zrp"}), -4);
  EXPECT_NE(console_.errText.find("source file CRC is not match(broken?).\n"), std::string::npos);
  EXPECT_EQ(names(), (Names{"a.bin", "c.bin", "p.zrp"}));
  EXPECT_TRUE(ReadFileBytes("a.bin") == changed);
}

TEST_F(ZrpCorruptionTest, MissingSourceIsReported) {
  lay(good_);
  fs::remove("a.bin");
  EXPECT_EQ(run({"p.zrp"}), 1);
  EXPECT_NE(console_.errText.find("[a.bin] not exist.\n"), std::string::npos);
  // The second entry has its source, yet no d.bin appears: one missing source stops the whole
  // apply.
  EXPECT_EQ(names(), (Names{"c.bin", "p.zrp"}));
}

// Random damage, also with every CRC made to agree again, so the operation
// stream itself is read damaged: never a crash or a read out of bounds, and
// a failure never leaves a file behind.
TEST_F(ZrpCorruptionTest, RandomDamageIsHandled) {
  const std::vector<StoredEntry> entries = splitEntries(good_);
  // Each round takes three bytes: one for the kind of change and two for its place. 200 rounds use
  // the first 600.
  const Bytes noise = RandomBytes(4000, 77);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Bytes zrp;
    const uint8_t r = noise[size_t(round) * 3];
    const size_t at = (size_t(noise[size_t(round) * 3 + 1]) << 8 | noise[size_t(round) * 3 + 2]);
    if (round % 2 == 0) {
      zrp = good_;
      // With the lowest bit set the mask is never 0, so each round really changes a byte.
      zrp[at % zrp.size()] ^= BYTE(r | 1);
    } else {
      std::vector<StoredEntry> copy = entries;
      // Odd rounds take the two patches in turn: round 1 the first, round 3 the second, round 5
      // the first again.
      Bytes& patch = copy[size_t(round / 2) % 2].patch;
      patch[at % patch.size()] ^= BYTE(r | 1);
      // Cuts at the byte just changed, which goes too; at place 0 the patch becomes empty.
      if (r & 0x80) patch.resize(at % patch.size());
      zrp = joinEntries(copy);
    }
    lay(zrp);
    const int rc = run({"p.zrp"});
    if (rc == 0) {
      // Damage the output checks cannot see changes nothing that is made.
      EXPECT_TRUE(ReadFileBytes("b.bin") == b_);
      EXPECT_TRUE(ReadFileBytes("d.bin") == d_);
    } else {
      // -4 is not accepted, as lay() always puts down intact sources.
      EXPECT_TRUE(rc == -2 || rc == -3 || rc == -5) << rc << console_.errText;
      for (const std::string& name : names()) {
        EXPECT_NE(name.substr(0, 3), "tmp") << name;
      }
    }
    // The result is left open, since damage inside a patch need not stop a listing; the call only
    // has to return.
    run({"-v", "p.zrp"});
  }
}
