/*
 * Holds the charge table array with its count at 0 and answers every charge with 0, leaving the
 * caller's accumulator as it was.
 */
#include "directory/call_log.h"

ChargeTable chargeTables[kChargeTableMax];
int chargeTableCount = 0;

void loadChargeTables() {}
void loadChargeTablesFrom(LPCSTR) {}
int32_t computeCallCharge(const NetEntry*, const PortSettings*, int32_t, int32_t) { return 0; }
int32_t chargeByTable(const ChargeTable&, time_t, time_t) { return 0; }
int32_t chargeTimeBand(int, int, int, int, int, int, int, int, int32_t, int32_t, int32_t*) {
  return 0;
}
