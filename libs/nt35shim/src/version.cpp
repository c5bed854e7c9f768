/*
 * Tests the family bit before the version bytes, because it overrides them; 0x00003303 splits into
 * 3 and 51: new.
 */
#include "nt35shim_version.h"

namespace {
constexpr DWORD kWindows95Family = 0x80000000u;
constexpr DWORD kLastOldMajor = 3;
constexpr DWORD kLastOldMinor = 50;
}  // namespace

bool isOldShellSystem(DWORD version) {
  if (version & kWindows95Family) return false;
  DWORD major = version & 0xFF;
  DWORD minor = (version >> 8) & 0xFF;
  return major <= kLastOldMajor && minor <= kLastOldMinor;
}
