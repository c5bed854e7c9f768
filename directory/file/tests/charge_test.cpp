// Charge tables and the charge of a call by time band.
#include <cstring>
#include <ctime>
#include <string>

#include "directory/call_log.h"
#include "directory_fixture.h"

namespace {

// The same values as a table missing from the file, apart from the name: 10 for each started 180
// seconds, with both bands switched off by hours of -1.
ChargeTable defaultTable() {
  ChargeTable t{};
  std::strcpy(t.Name, "x");
  t.NightStart = t.NightEnd = t.MidNightStart = t.MidNightEnd = -1;
  t.NightSec = t.NightFee = t.MidNightSec = t.MidNightFee = -1;
  t.NormalSec = 180;
  t.NormalFee = 10;
  return t;
}

// Both end hours count in full, so the band runs from 23:00:00 to 5:59:59, seven hours across
// midnight.
ChargeTable nightTable() {
  ChargeTable t = defaultTable();
  t.NightStart = 23;
  t.NightEnd = 5;
  t.NightSec = 240;
  t.NightFee = 10;
  return t;
}

class Charges : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    QOR_SKIP_WITHOUT_ZONE("Asia/Tokyo");
    QOR_SKIP_WITHOUT_ZONE("Europe/Berlin");
    // Tokyo has no summer time, so clock time and elapsed time agree unless a test changes the
    // zone.
    setZone("Asia/Tokyo");
  }
  // A call that starts on 2026-12-17 at h:m:s and lasts `seconds`.
  int32_t charge(const ChargeTable& table, int h, int m, int s, int64_t seconds) {
    const time_t start = localAt(2026, 12, 17, h, m, s);
    return chargeByTable(table, start, start + static_cast<time_t>(seconds));
  }
};

// In each row, seconds is the returned time inside the band and charged is what reaches the
// accumulator. When a call passes midnight, its first piece ends at 23:59:59, which loses one
// second, and each piece rounds up to units alone: 119 + 120 seconds give 239, but two units and
// so 20. A band covered to its end is likewise one second short, 7199 for two hours.
TEST(ChargeTimeBand, SecondsInsideABandAndItsUnits) {
  const struct {
    const char* name;
    int sh, sm, ss, eh, em, es, bs, be, perUnit, fee;
    int32_t seconds, charged;
  } cases[] = {
      {"before the band", 20, 0, 0, 21, 0, 0, 23, 5, 240, 10, 0, 0},
      {"ends inside", 22, 58, 0, 23, 2, 0, 23, 5, 240, 10, 120, 10},
      {"passes midnight", 23, 58, 0, 0, 2, 0, 23, 5, 240, 10, 239, 20},
      {"covers the band", 1, 0, 0, 8, 0, 0, 2, 3, 60, 1, 7199, 120},
      {"starts inside, ends after", 2, 30, 0, 8, 0, 0, 2, 3, 60, 1, 5399, 90},
      {"inside", 2, 30, 0, 2, 40, 30, 2, 3, 60, 1, 630, 11},
      {"same hour a day later", 10, 30, 0, 10, 10, 0, 0, 23, 60, 1, 85199, 1420},
      {"band off by -1", 1, 0, 0, 8, 0, 0, -1, 3, 60, 1, 0, 0},
      {"hour past the clock", 1, 0, 0, 8, 0, 0, 2, 24, 60, 1, 0, 0},
      {"no seconds per unit", 1, 0, 0, 8, 0, 0, 2, 3, 0, 1, 0, 0},
      {"negative unit", 1, 0, 0, 8, 0, 0, 2, 3, -60, 1, 0, 0},
      {"negative fee", 1, 0, 0, 8, 0, 0, 2, 3, 60, -5, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t accumulator = 0;
    EXPECT_EQ(chargeTimeBand(c.sh, c.sm, c.ss, c.eh, c.em, c.es, c.bs, c.be, c.perUnit, c.fee,
                             &accumulator),
              c.seconds)
        << c.name;
    EXPECT_EQ(accumulator, c.charged) << c.name;
  }
}

// The second lost at midnight is charged at the normal rate: 23:58 to 0:02 has 239 night seconds
// for 20, and the one left over starts a normal unit for 10 more. In the 23 h 40 min night row,
// the band gives 3599 seconds (15 units) and 21599 (90 units); the other 60002 seconds make 334
// normal units, 4390 in all.
TEST_F(Charges, CallsByTheDefaultAndANightTable) {
  const struct {
    const char* name;
    ChargeTable table;
    int h, m, s;
    int64_t seconds;
    int32_t charge;
  } cases[] = {
      {"200 seconds", defaultTable(), 10, 0, 0, 200, 20},
      {"180 seconds", defaultTable(), 10, 0, 0, 180, 10},
      {"no time", defaultTable(), 10, 0, 0, 0, 0},
      {"9:00 to 17:30", defaultTable(), 9, 0, 0, 30600, 1700},
      {"into the night band", nightTable(), 22, 58, 0, 240, 20},
      {"across midnight in the band", nightTable(), 23, 58, 0, 240, 30},
      // 23 h 40 min over midnight: 10:30 to 23:59:59 and 0:00 to 10:10.
      {"same hour next day", defaultTable(), 10, 30, 0, 85200, 4740},
      {"same hour next day, night band", nightTable(), 10, 30, 0, 85200, 4390},
      // A whole day (480 units) and ten minutes (4 units).
      {"a day and ten minutes", defaultTable(), 23, 30, 0, 87000, 4840},
      // A day by the night table: 7 night hours (105 units), 17 normal (340).
      {"a day and no more", nightTable(), 12, 0, 0, 86400, 4450},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(charge(c.table, c.h, c.m, c.s, c.seconds), c.charge) << c.name;
  }
  ChargeTable free = defaultTable();
  // A normal unit of 0 makes the whole table free, since chargeByTable returns before it looks at
  // days or bands.
  free.NormalSec = 0;
  EXPECT_EQ(charge(free, 10, 0, 0, 1000), 0);
  const time_t start = localAt(2026, 12, 17, 10, 0, 0);
  EXPECT_EQ(chargeByTable(defaultTable(), start, start - 50), 0);  // clock set back
}

// Across a change of summer time a call is charged by its real length;
// the bands go by the clock (the hour that comes twice counts once).
TEST_F(Charges, SummerTimeChangesKeepTheRealLength) {
  setZone("Europe/Berlin");
  const time_t spring = localAt(2026, 3, 29, 1, 30, 0);  // 1 h later it is 3:30
  // The clock moves on by two hours, but 3600 real seconds make 20 units.
  EXPECT_EQ(chargeByTable(defaultTable(), spring, spring + 3600), 200);
  const time_t autumn = localAt(2026, 10, 25, 1, 30, 0);  // 2 h later it is 2:30
  EXPECT_EQ(chargeByTable(defaultTable(), autumn, autumn + 7200), 400);
  // The clock shows only 1:30 to 2:30, so 3600 seconds fall in the band, 15 units for 150. The
  // other 3600 real seconds are charged as normal time, 20 units for 200.
  EXPECT_EQ(chargeByTable(nightTable(), autumn, autumn + 7200), 150 + 200);
}

TEST_F(Charges, TablesFromTheFile) {
  std::strcpy(Settings.FileName.AccessTable, "QOR.TEL");
  loadChargeTables();  // no file: the default table
  ASSERT_EQ(chargeTableCount, 1);
  EXPECT_STREQ(chargeTables[0].Name, "同一区域");
  EXPECT_EQ(chargeTables[0].NormalSec, 180);
  EXPECT_EQ(chargeTables[0].NormalFee, 10);
  EXPECT_EQ(chargeTables[0].NightStart, -1);
  EXPECT_EQ(chargeTables[0].MidNightFee, -1);

  // There is no [Table1] here: the count comes from MaxTable alone, and the absent section is
  // filled with defaults.
  std::string text =
      "[Index]\r\nMaxTable=2\r\n[Table2]\r\nName=遠距離区域ABCDEFGHIJ\r\n"
      "NightStart=23\r\nNightEnd=5\r\nNightSec=240\r\nNightFee=10\r\n"
      "NormalSec=60\r\nNormalFee=20\r\n";
  writeFile(folder_ / "QOR.TEL", text);
  loadChargeTables();
  ASSERT_EQ(chargeTableCount, 2);
  EXPECT_STREQ(chargeTables[0].Name, "同一区域");
  // Five two-byte characters take 10 bytes, which leaves room for ABCDE.
  EXPECT_STREQ(chargeTables[1].Name, "遠距離区域ABCDE");  // 15 bytes
  EXPECT_EQ(chargeTables[1].NightEnd, 5);
  EXPECT_EQ(chargeTables[1].NormalSec, 60);

  // An explicit 0 leaves no tables at all, unlike a missing file, where the count defaults to 1.
  writeFile(folder_ / "QOR.TEL", "[Index]\r\nMaxTable=0\r\n");
  loadChargeTables();
  EXPECT_EQ(chargeTableCount, 0);

  // Only 16 tables fit.
  writeFile(folder_ / "QOR.TEL",
            "[Index]\r\nMaxTable=40\r\n[Table16]\r\nNormalFee=77\r\n"
            "[Table17]\r\nNormalFee=88\r\n");
  loadChargeTables();
  EXPECT_EQ(chargeTableCount, kChargeTableMax);
  // Sections are numbered from 1, so Table16 is the last slot; Table17 is never read.
  EXPECT_EQ(chargeTables[15].NormalFee, 77);
}

TEST_F(Charges, SessionsChargeByTheirTable) {
  // The absent file leaves exactly one default table, which makes TelMoney 0 valid and 1 the first
  // index out of range.
  loadChargeTablesFrom((folder_ / "absent.tel").c_str());
  NetEntry entry{};
  const int32_t start = static_cast<int32_t>(localAt(2026, 12, 17, 10, 0, 0));
  entry.portSettings.TelMoney = 0;
  // 200 seconds are one full unit of 180 and a started second one, so 20.
  EXPECT_EQ(computeCallCharge(&entry, &entry.portSettings, start + 200, start), 20);
  entry.portSettings.TelMoney = 1;  // beyond the tables loaded
  EXPECT_EQ(computeCallCharge(&entry, &entry.portSettings, start + 200, start), 0);
  entry.portSettings.TelMoney = -1;
  EXPECT_EQ(computeCallCharge(&entry, &entry.portSettings, start + 200, start), 0);
}

}  // namespace
