// The call log and the transfer log, line by line.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "directory/call_log.h"
#include "directory_fixture.h"
#include "win/testing.h"

namespace {

// Checks the text of both logs in a folder of its own, down to the spaces. The set-up fills
// session 0 with a name, a number and a charge table, and turns both logs on. Some tests format a
// line directly with times and charge given; others let the log functions derive these from the
// session record and read the file back. Failures are seen through the recorded message boxes,
// which are therefore emptied before each test.
class Logs : public DirectoryTest {
 protected:
  // The base set-up has to run first: it puts the settings at their defaults and would overwrite
  // what is set here.
  void SetUp() override {
    DirectoryTest::SetUp();
    // A skip returns from SetUp at once, and the test body does not run.
    QOR_SKIP_WITHOUT_ZONE("Asia/Tokyo");
    QOR_SKIP_WITHOUT_ZONE("Europe/Berlin");
    setZone("Asia/Tokyo");
    loadChargeTablesFrom((folder_ / "absent.tel").c_str());
    TakeMessageBoxRecords();
    Settings.Startup.AccessLog = 1;
    Settings.Startup.BinaryLog = 1;
    std::strcpy(Settings.Directory.Access, (folder_.path() + "/").c_str());
    std::strcpy(Settings.Directory.BinaryLog, (folder_.path() + "/").c_str());
    // $P becomes the session's index, so session 0 writes CALL0.LOG and XFER0.DUL.
    std::strcpy(Settings.FileName.Access, "CALL$P.LOG");
    std::strcpy(Settings.FileName.BinaryLog, "XFER$P.DUL");
    NetEntry& entry = sessionRecords[0];
    std::strcpy(entry.Name, "本社ホスト");
    std::strcpy(entry.TelNo, "03-1234-5678");
    entry.portSettings.TelMoney = 0;
  }
  // The charge is handed in and not worked out from the times, so the layout can be tested with
  // sums that no call of that length would cost.
  std::string accessLine(time_t start, time_t end, int32_t charge) {
    char line[512];
    formatAccessLogLine(line, sizeof line, &sessionRecords[0], start, end, charge);
    return line;
  }
};

// A width pads on the left with spaces and never cuts: 1700 at width 9 gets four spaces before its
// five characters, while 1234567 at width 5 still comes out with all nine. Width -1 means no
// padding.
TEST_F(Logs, ThousandsKeepEveryDigit) {
  const struct {
    int64_t value;
    int width;
    const char* text;
  } cases[] = {
      {0, -1, "0"},          {999, -1, "999"},          {1000, -1, "1,000"},
      {12345, -1, "12,345"}, {1700, 9, "    1,700"},    {123456, 11, "    123,456"},
      {-1234, -1, "-1,234"}, {1234567, 5, "1,234,567"}, {1234567890123, 9, "1,234,567,890,123"},
  };
  for (const auto& c : cases) {
    char out[kThousandsBytes];
    EXPECT_STREQ(formatThousands(out, c.value, c.width), c.text) << c.value;
  }
}

TEST_F(Logs, CallLinesByteForByte) {
  const time_t start = localAt(2026, 12, 17, 9, 0, 0);  // a Thursday
  // 30600 seconds are 8 hours 30 minutes. The charge fills nine places directly behind the length.
  EXPECT_EQ(accessLine(start, start + 30600, 1700),
            "26/12/17(木) 09:00:00 08:30:00    1,700円 本社ホスト [03-1234-5678]\r\n");
  // Hours may take more than two digits. The charge has eleven characters for nine places, so
  // nothing is left between it and the length.
  EXPECT_EQ(accessLine(start, start + 100 * 3600 + 61, 123456789),
            "26/12/17(木) 09:00:00 100:01:01123,456,789円 本社ホスト [03-1234-5678]\r\n");
  // An end before the start counts as length zero, not as a negative time.
  EXPECT_EQ(accessLine(start, start - 5, 0),
            "26/12/17(木) 09:00:00 00:00:00        0円 本社ホスト [03-1234-5678]\r\n");

  // Across the change to summer time: the start on the clock of its day,
  // the real length.
  setZone("Europe/Berlin");
  // The clock jumps from 2:00 to 3:00 that night, so this call ends at 3:30 by the clock but has
  // lasted one hour, not two.
  const time_t spring = localAt(2026, 3, 29, 1, 30, 0);  // a Sunday
  EXPECT_EQ(accessLine(spring, spring + 3600, 200),
            "26/03/29(日) 01:30:00 01:00:00      200円 本社ホスト [03-1234-5678]\r\n");
  // 2:30 comes twice that night, and a clock reading alone does not say which is meant. Counting
  // seconds from 1:30, which is unique, settles it; the call below starts an hour later, at the
  // second 2:30.
  const time_t autumn = localAt(2026, 10, 25, 1, 30, 0) + 3600;  // the first 2:30
  EXPECT_EQ(accessLine(autumn + 3600, autumn + 3600 + 59, 10),
            "26/10/25(日) 02:30:00 00:00:59       10円 本社ホスト [03-1234-5678]\r\n");
}

TEST_F(Logs, CallLogIsAppendedWhenTheSessionHasACall) {
  const time_t start = localAt(2026, 12, 17, 9, 0, 0);
  sessionRecords[0].LastAccess = static_cast<int32_t>(start);
  // The charges fit 10 yen for each begun 180 seconds: 200 seconds are two units, and 30600
  // seconds are exactly 170.
  writeAccessLogAt(0, start + 200);
  writeAccessLogAt(0, start + 30600);
  EXPECT_EQ(contents(folder_ / "CALL0.LOG"),
            "26/12/17(木) 09:00:00 00:03:20       20円 本社ホスト [03-1234-5678]\r\n"
            "26/12/17(木) 09:00:00 08:30:00    1,700円 本社ホスト [03-1234-5678]\r\n");
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
}

TEST_F(Logs, NoCallLineWithoutACall) {
  const struct {
    const char* name;
    void (*change)();
    int index;
  } cases[] = {
      {"log off", [] { Settings.Startup.AccessLog = 0; }, 0},
      {"no number", [] { sessionRecords[0].TelNo[0] = '\0'; }, 0},
      {"no charge table", [] { sessionRecords[0].portSettings.TelMoney = -1; }, 0},
      {"no file name", [] { Settings.FileName.Access[0] = '\0'; }, 0},
      {"a network session", [] { sessionRecords[5] = sessionRecords[0]; }, 5},
      {"no such session", [] {}, 9},
  };
  for (const auto& c : cases) {
    const NetEntry saved = sessionRecords[0];
    const int savedLog = Settings.Startup.AccessLog;
    char savedName[kPathValueBytes];
    std::strcpy(savedName, Settings.FileName.Access);
    // Each change spoils one condition of a session that would otherwise be logged. The network
    // case copies the complete record to slot 5, the first behind the five serial ports, so only
    // the index can stop the line.
    c.change();
    writeAccessLogAt(c.index, localAt(2026, 12, 17, 9, 0, 0));
    EXPECT_EQ(contents(folder_ / ("CALL" + std::to_string(c.index) + ".LOG")), "") << c.name;
    // Put back before the next case, so that no line is missing for the reason of an earlier one.
    sessionRecords[0] = saved;
    Settings.Startup.AccessLog = savedLog;
    std::strcpy(Settings.FileName.Access, savedName);
  }
}

TEST_F(Logs, UnwritableLogIsReportedAsAFailedWrite) {
  const time_t start = localAt(2026, 12, 17, 9, 0, 0);
  sessionRecords[0].LastAccess = static_cast<int32_t>(start);
  // A file stands where the log's folder would be made.
  writeFile(folder_ / "plain", "x");
  const std::string blocked = folder_ / "plain/logs/";
  const struct {
    std::string folder;
    const char* name;
    const char* reason;
  } cases[] = {{blocked, "CALL.LOG", "Not a directory"},
               {"/dev/", "full", "No space left on device"}};
  // The two cases fail at different moments: below a plain file the log cannot even be opened,
  // while /dev/full opens normally and refuses the data when it is written.
  for (const auto& c : cases) {
    std::strcpy(Settings.Directory.Access, c.folder.c_str());
    std::strcpy(Settings.FileName.Access, c.name);
    writeAccessLogAt(0, start + 60);
    auto boxes = TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u) << c.folder;
    EXPECT_EQ(boxes[0].text,
              std::string("ファイルに書き込めません\n") + c.folder + c.name + "\n" + c.reason);
  }
}

TEST_F(Logs, TransferLinesByteForByte) {
  const time_t start = localAt(2026, 12, 17, 9, 0, 0);
  // The rate is bytes by whole seconds, rounded down: 123456 / 10 gives 12,345 and 999 / 2 gives
  // 499. Names are put in lower case by whole characters: in CP932 the second byte of ア is 0x41,
  // the code of "A", and changing it would make another character.
  writeTransferLogAt(0, "ア.TXT", static_cast<int32_t>(start), 123456, 1, 5, start + 10);
  writeTransferLogAt(0, "Report-2026.Final.DOC", static_cast<int32_t>(start), 999, 0, 1, start + 2);
  EXPECT_EQ(contents(folder_ / "XFER0.DUL"),
            "26/12/17(木) 09:00:00        ア.txt    123,456 D*(12,345) Zmodem 本社ホスト\r\n"
            "26/12/17(木) 09:00:00 report-2026.final.doc        999 U*(499) Ymodem 本社ホスト\r\n");

  // Shorter than a second, no name or the log off: no line.
  writeTransferLogAt(0, "a.txt", static_cast<int32_t>(start), 10, 1, 5, start);
  writeTransferLogAt(0, "", static_cast<int32_t>(start), 10, 1, 5, start + 5);
  Settings.Startup.BinaryLog = 0;
  writeTransferLogAt(0, "a.txt", static_cast<int32_t>(start), 10, 1, 5, start + 5);
  const std::string log = contents(folder_ / "XFER0.DUL");
  // Still the two lines from above, so none of the three later calls has added one.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

}  // namespace
