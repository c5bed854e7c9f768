// The list's scanner: file text in, one line per listed item out.
#include <string>
#include <vector>

#include "directory/net_file.h"
#include "directory_fixture.h"

namespace {

// Feeds text to the scanner through a real file and compares each item it reports, put into one
// line by scan. The scanner passes items to a callback as it goes and leaves out entries whose
// hours do not include the one given. It reads by rules of its own: ports are not normalised,
// missing hours are 0 rather than -1, and a file too big for the entry functions is still read.
// The hour rule is also tested alone, without a file.
class NetScan : public DirectoryTest {
 protected:
  // "id port last name|telno|icon start-end" per item.
  std::vector<std::string> scan(const std::string& text, int hour) {
    writeFile(net_, text);
    std::vector<std::string> lines;
    const int produced = scanNetFile(net_.c_str(), hour, [&](const NetListItem& item) {
      lines.push_back(std::to_string(item.id) + " " + std::to_string(item.Port) + " " +
                      std::to_string(item.LastAccess) + " " + item.Name + "|" + item.TelNo + "|" +
                      item.Icon + " " + std::to_string(item.StartHour) + "-" +
                      std::to_string(item.EndHour));
    });
    // The number returned has to be that of the items handed over; hidden entries are not in it.
    EXPECT_EQ(produced, static_cast<int>(lines.size()));
    return lines;
  }
};

// With -1 at either end, or with equal ends, the entry is offered all day. A start after the end
// runs past midnight: 22 to 5 includes 23 and 3, but not 12.
TEST(HourWindow, BothEndsAreInclusiveAndWrapPastMidnight) {
  const struct {
    int start, end, hour;
    bool offered;
  } cases[] = {
      {-1, -1, 12, true}, {-1, 5, 12, true},  {3, -1, 12, true}, {9, 9, 3, true},
      {0, 0, 23, true},   {9, 17, 9, true},   {9, 17, 17, true}, {9, 17, 8, false},
      {9, 17, 18, false}, {22, 5, 23, true},  {22, 5, 3, true},  {22, 5, 22, true},
      {22, 5, 5, true},   {22, 5, 12, false}, {22, 5, 6, false}, {22, 5, 21, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isInHourWindow(c.start, c.end, c.hour), c.offered)
        << c.start << ".." << c.end << " at " << c.hour;
  }
}

TEST_F(NetScan, ListsEntriesAsTheFileHoldsThem) {
  const struct {
    const char* name;
    std::string text;
    int hour;
    std::vector<std::string> expected;
  } cases[] = {
      {"only a name", "[12]\r\nName=Host\r\n", 12, {"12 0 0 Host|| 0-0"}},
      {"every key, any case",
       "[3]\r\nname=Lower\r\nTELNO=123\r\nicon=a.ico\r\nLastAccess=900\r\nPort=6\r\n"
       "StartHour=9\r\nEndHour=17\r\nUserID=x\r\n",
       10,
       {"3 6 900 Lower|123|a.ico 9-17"}},
      {"outside its hours",
       "[1]\r\nStartHour=22\r\nEndHour=5\r\n[2]\r\nName=b\r\n",
       12,
       {"2 0 0 b|| 0-0"}},
      {"inside its hours", "[1]\r\nStartHour=22\r\nEndHour=5\r\n", 3, {"1 0 0 || 22-5"}},
      {"lines before the first entry",
       "Name=stray\r\n[Tools]\r\nName=tool\r\n[4]\r\nName=four\r\n",
       0,
       {"4 0 0 four|| 0-0"}},
      {"a section that is no entry ends the entry before it",
       "[4]\r\nName=four\r\n[Tools]\r\nTelNo=999\r\nName=tool\r\n",
       0,
       {"4 0 0 four|| 0-0"}},
      {"the first of a repeated key counts",
       "[4]\r\nName=first\r\nName=second\r\n",
       0,
       {"4 0 0 first|| 0-0"}},
      {"LF line ends and a last line without one",
       "[4]\nName=lf\n[5]\nName=end",
       0,
       {"4 0 0 lf|| 0-0", "5 0 0 end|| 0-0"}},
      {"signs and junk after numbers",
       "[-2]\r\n[8]\r\nPort=-1x\r\nLastAccess=12abc\r\n",
       0,
       {"8 -1 12 || 0-0"}},
      {"empty file", "", 0, {}},
  };
  for (const auto& c : cases) {
    // An entry without hours shows as 0-0, and as equal ends those mean the whole day, so it is
    // listed at any hour. A number is read up to its first foreign character: "12abc" gives 12 and
    // "-1x" gives -1, while "[-2]" is no entry at all.
    EXPECT_EQ(scan(c.text, c.hour), c.expected) << c.name;
  }
}

TEST_F(NetScan, ValuesAreCutToTheirFields) {
  const std::string longName(60, 'n');
  std::string wide;
  for (int i = 0; i < 20; ++i) wide += "漢";
  auto lines = scan("[1]\r\nName=" + longName + "\r\nIcon=" + wide +
                        "\r\nTelNo=" + std::string(300, '9') + "\r\n",
                    0);
  ASSERT_EQ(lines.size(), 1u);
  // Name keeps 33 bytes and TelNo 191. The icon stops at 14, seven characters of two bytes,
  // because a 15th byte would be half a character.
  EXPECT_EQ(lines[0], "1 0 0 " + std::string(33, 'n') + "|" + std::string(191, '9') + "|" +
                          wide.substr(0, 14) + " 0-0");
}

// A long TelNo whose tail, past a line cut, would start with "[" and a
// digit must not add an entry: lines are read whole.
TEST_F(NetScan, LongLineIsOneLine) {
  // "TelNo=" and 121 digits make 127 bytes, so a reader with a 128-byte buffer would begin its
  // next piece exactly at "[7]".
  const std::string telNo = std::string(121, '1') + "[7]" + std::string(300, '2') + "[8]";
  auto lines = scan("[1]\r\nTelNo=" + telNo + "\r\nName=after\r\n", 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 12), "1 0 0 after|");
}

TEST_F(NetScan, StopsAtTheListsLimitInFileOrder) {
  std::string text;
  // One entry more than the list takes. The last one listed is 210, so the limit is 211 and the
  // entry with id 211 is dropped.
  for (int id = 0; id < kNetListMax + 1; ++id) {
    text += "[" + std::to_string(id) + "]\r\nName=e" + std::to_string(id) + "\r\n";
  }
  auto lines = scan(text, 0);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kNetListMax));
  EXPECT_EQ(lines.front(), "0 0 0 e0|| 0-0");
  EXPECT_EQ(lines.back(), "210 0 0 e210|| 0-0");

  // Entries outside their hours do not count towards the limit.
  std::string hidden = "[999]\r\nStartHour=1\r\nEndHour=2\r\n" + text;
  // If the hidden entry in front took a place, the list would come out one short.
  EXPECT_EQ(scan(hidden, 12).size(), static_cast<size_t>(kNetListMax));
}

TEST_F(NetScan, MissingDamagedAndHugeFiles) {
  int calls = 0;
  EXPECT_EQ(scanNetFile((folder_ / "absent.net").c_str(), 0, [&](const NetListItem&) { ++calls; }),
            0);
  EXPECT_EQ(calls, 0);

  // Built by count, since a literal starting with a zero byte would give an empty string. The 0x1A
  // bytes in the text are passed over: the sections behind them are found, and "Na", 0x1A, "me"
  // still reads as Name.
  std::string damaged(1, '\0');
  damaged += "\xff junk\r\n\x1a[9]\r\nName=\x81\x40\r\n\x1a[10]\r\r\nNa\x1ame=z\r\n";
  auto lines = scan(damaged, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"9 0 0 \x81\x40|| 0-0", "10 0 0 z|| 0-0"}));

  // 10 MiB in one line, and 10 MiB of entries.
  std::string huge = "[1]\r\nName=big\r\nPad=" + std::string(10 * 1024 * 1024, '[') + "\r\n[2]\r\n";
  // The long line is full of "[" but does not begin with one, so it opens no section, and the
  // entry after it is still found.
  EXPECT_EQ(scan(huge, 0), (std::vector<std::string>{"1 0 0 big|| 0-0", "2 0 0 || 0-0"}));
  std::string many;
  while (many.size() < 10u * 1024 * 1024) many += "[5]\r\nStartHour=1\r\nEndHour=2\r\n";
  // Every entry here is open from 1 to 2 only, so at 12 the scanner goes through the whole file
  // and lists nothing.
  EXPECT_TRUE(scan(many, 12).empty());
}

}  // namespace
