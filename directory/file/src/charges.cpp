// The charge tables and the charge of a call by time band.
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "directory/call_log.h"
#include "shell/ini_section.h"
#include "shell/paths.h"
#include "shell/settings.h"

ChargeTable chargeTables[kChargeTableMax];
int chargeTableCount = 0;

namespace {

constexpr int kDaySeconds = 24 * 3600;

int32_t saturate(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Units of a number of seconds, a started unit counting whole.
int64_t units(int64_t seconds, int32_t perUnit) {
  return seconds / perUnit + (seconds % perUnit != 0 ? 1 : 0);
}

void addFee(int32_t* accumulator, int64_t seconds, int32_t perUnit, int32_t fee) {
  if (seconds <= 0) return;
  *accumulator = saturate(*accumulator + units(seconds, perUnit) * fee);
}

bool validHour(int hour) { return hour >= 0 && hour <= 23; }

// A band takes part only with both hours on the clock, a positive unit
// and a fee of 0 or more.
bool bandOn(int start, int end, int32_t perUnit, int32_t fee) {
  return validHour(start) && validHour(end) && perUnit > 0 && fee >= 0;
}

// Seconds of the call s..e (same day, s not after e) inside the band of
// whole hours bs..be (bs not after be).
int32_t secondsInBand(int sh, int sm, int ss, int eh, int em, int es, int bs, int be) {
  if (eh < bs || sh > be) return 0;
  if (sh < bs) {
    if (eh > be) return (be - bs) * 3600 + 3599;
    return ((eh - bs) * 60 + em) * 60 + es;
  }
  if (eh > be) return ((be - sh) * 60 - sm) * 60 - ss + 3599;
  return ((eh - sh) * 60 - sm + em) * 60 - ss + es;
}

// Hours of a day inside a band (both ends counted, wrapping past midnight).
int bandHours(int bs, int be) { return be >= bs ? be - bs + 1 : 24 - bs + be + 1; }

int32_t dayCharge(const ChargeTable& t) {
  int32_t charge = 0;
  int64_t inBands = 0;
  struct Band {
    int32_t start, end, perUnit, fee;
  };
  for (const Band& band : {Band{t.NightStart, t.NightEnd, t.NightSec, t.NightFee},
                           Band{t.MidNightStart, t.MidNightEnd, t.MidNightSec, t.MidNightFee}}) {
    if (!bandOn(band.start, band.end, band.perUnit, band.fee)) continue;
    const int64_t seconds = static_cast<int64_t>(bandHours(band.start, band.end)) * 3600;
    inBands += seconds;
    addFee(&charge, seconds, band.perUnit, band.fee);
  }
  const int64_t normal = kDaySeconds - inBands;
  if (normal > 0) addFee(&charge, normal, t.NormalSec, t.NormalFee);
  return charge;
}

void readTable(LPCSTR path, int number, ChargeTable* table) {
  char name[16];
  wsprintf(name, "Table%d", number);
  IniSection section;
  section.load(path, name);
  section.text("Name", "同一区域", table->Name, kChargeNameBytes);
  table->NightStart = section.number("NightStart", -1);
  table->NightEnd = section.number("NightEnd", -1);
  table->MidNightStart = section.number("MidNightStart", -1);
  table->MidNightEnd = section.number("MidNightEnd", -1);
  table->NormalSec = section.number("NormalSec", 180);
  table->NormalFee = section.number("NormalFee", 10);
  table->NightSec = section.number("NightSec", -1);
  table->NightFee = section.number("NightFee", -1);
  table->MidNightSec = section.number("MidNightSec", -1);
  table->MidNightFee = section.number("MidNightFee", -1);
}

}  // namespace

void loadChargeTablesFrom(LPCSTR path) {
  IniSection index;
  index.load(path, "Index");
  int count = index.number("MaxTable", 1);
  if (count < 0) count = 0;
  // Only the first tables fit.
  if (count > kChargeTableMax) count = kChargeTableMax;
  std::memset(chargeTables, 0, sizeof chargeTables);
  for (int n = 0; n < count; ++n) readTable(path, n + 1, &chargeTables[n]);
  chargeTableCount = count;
}

void loadChargeTables() {
  char path[kPathBytes];
  makeHomePath(path, Settings.FileName.AccessTable);
  loadChargeTablesFrom(path);
}

int32_t chargeTimeBand(int sh, int sm, int ss, int eh, int em, int es, int bs, int be,
                       int32_t secondsPerUnit, int32_t fee, int32_t* accumulator) {
  if (!bandOn(bs, be, secondsPerUnit, fee)) return 0;
  // The call passes midnight when its end is earlier on the clock than its
  // start: each day's piece is charged on its own.
  const int start = (sh * 60 + sm) * 60 + ss;
  const int end = (eh * 60 + em) * 60 + es;
  if (end < start) {
    return chargeTimeBand(sh, sm, ss, 23, 59, 59, bs, be, secondsPerUnit, fee, accumulator) +
           chargeTimeBand(0, 0, 0, eh, em, es, bs, be, secondsPerUnit, fee, accumulator);
  }
  if (be < bs) {
    return chargeTimeBand(sh, sm, ss, eh, em, es, bs, 23, secondsPerUnit, fee, accumulator) +
           chargeTimeBand(sh, sm, ss, eh, em, es, 0, be, secondsPerUnit, fee, accumulator);
  }
  const int32_t seconds = secondsInBand(sh, sm, ss, eh, em, es, bs, be);
  addFee(accumulator, seconds, secondsPerUnit, fee);
  return seconds;
}

int32_t chargeByTable(const ChargeTable& t, time_t start, time_t end) {
  if (t.NormalSec <= 0 || end <= start) return 0;
  const int64_t total = static_cast<int64_t>(end - start);
  // A whole day is charged as one, then the rest by the clock.
  const int64_t days = total / kDaySeconds;
  const int64_t rest = total % kDaySeconds;
  int32_t charge = saturate(days * dayCharge(t));
  if (rest == 0) return charge;
  struct tm from {};
  struct tm to {};
  const time_t restStart = end - static_cast<time_t>(rest);
  localtime_r(&restStart, &from);
  localtime_r(&end, &to);
  int32_t accumulator = 0;
  const int64_t night =
      chargeTimeBand(from.tm_hour, from.tm_min, from.tm_sec, to.tm_hour, to.tm_min, to.tm_sec,
                     t.NightStart, t.NightEnd, t.NightSec, t.NightFee, &accumulator);
  const int64_t midNight =
      chargeTimeBand(from.tm_hour, from.tm_min, from.tm_sec, to.tm_hour, to.tm_min, to.tm_sec,
                     t.MidNightStart, t.MidNightEnd, t.MidNightSec, t.MidNightFee, &accumulator);
  const int64_t normal = rest - night - midNight;
  if (normal > 0) addFee(&accumulator, normal, t.NormalSec, t.NormalFee);
  return saturate(static_cast<int64_t>(charge) + accumulator);
}

int32_t computeCallCharge(const NetEntry*, const PortSettings* settings, int32_t end,
                          int32_t start) {
  // A table the file no longer has charges nothing.
  if (settings == nullptr || settings->TelMoney < 0 || settings->TelMoney >= chargeTableCount) {
    return 0;
  }
  return chargeByTable(chargeTables[settings->TelMoney], start, end);
}
