// Virtual memory regions: zero-filled, writable, taken as touched, released.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "win.h"

namespace {

// Checks VirtualAlloc and VirtualFree both by their results and by what the Linux kernel reports
// about the memory behind them. residentPages() asks which pages are in memory or whether the
// range is mapped at all, and mappingFlags() reads the flags of one mapping. With these the tests
// follow a region from its zero-filled start through the first touch to its release. The last two
// tests run tables of refused calls and compare the error code left by each.
constexpr SIZE_T kMB = SIZE_T{1} << 20;

// Asked for at run time, since the page size differs between systems.
SIZE_T pageSize() { return static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE)); }

// Pages of [region, region + bytes) in memory; -1 when part of it is not
// mapped at all.
long residentPages(void* region, SIZE_T bytes) {
  // mincore fills one byte per page, so the size is rounded up: with pages of 4096 bytes, 1 byte
  // needs 1 entry and 4097 bytes need 2.
  std::vector<unsigned char> pages((bytes + pageSize() - 1) / pageSize());
  if (::mincore(region, bytes, pages.data()) != 0) return -1;
  long resident = 0;
  // Only the lowest bit says whether the page is resident; the other bits are masked off.
  for (unsigned char page : pages) resident += page & 1;
  return resident;
}

// The VmFlags line of the mapping that starts at region, from smaps.
std::string mappingFlags(void* region) {
  std::ifstream smaps("/proc/self/smaps");
  char start[32];
  // smaps writes addresses in plain hex without 0x. The dash is part of the search text so that a
  // longer address with the same first digits does not match.
  std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(region));
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's first line looks like "7f00-7f10 rw-p 0 00:00", with a dash before the first
    // space and that space before any colon. In lines such as "Size: 4 kB" the colon comes first.
    if (line.find('-') != std::string::npos && line.find(' ') > line.find('-') &&
        line.find(':') > line.find(' ')) {
      // rfind at position 0 tests for a prefix. The next mapping's first line clears the flag
      // again, so flags of a later mapping are not returned.
      inside = line.rfind(start, 0) == 0;  // a mapping's first line
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

TEST(VirtualMemory, RegionsAreZeroFilledAndWritable) {
  // The sizes are a single byte, one byte past a page boundary, a large region, and a large one
  // that ends inside a page.
  for (SIZE_T bytes : {SIZE_T{1}, pageSize() * 3 + 1, 8 * kMB, 8 * kMB + 12345}) {
    SCOPED_TRACE(bytes);
    auto* region = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region) % pageSize(), 0u);
    // The step is smaller than a page, so each page is read, and being prime it hits a different
    // offset from page to page.
    for (SIZE_T i = 0; i < bytes; i += 997) ASSERT_EQ(region[i], 0) << i;
    EXPECT_EQ(region[bytes - 1], 0);
    // Setting the lowest bit keeps each written byte from being 0, so a lost write cannot pass for
    // fresh memory.
    for (SIZE_T i = 0; i < bytes; i += 997) region[i] = static_cast<unsigned char>(i | 1);
    region[bytes - 1] = 0xA5;
    // The bound leaves out the last byte, which holds 0xA5 instead of the pattern if a step lands
    // on it.
    for (SIZE_T i = 0; i + 1 < bytes; i += 997)
      ASSERT_EQ(region[i], static_cast<unsigned char>(i | 1));
    EXPECT_EQ(region[bytes - 1], 0xA5);
    EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
  }
}

TEST(VirtualMemory, PagesAreTakenOnlyWhenTouched) {
  const SIZE_T bytes = 64 * kMB;
  auto* region = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(region, nullptr);
  // The allocation alone must not bring in a page, although MEM_COMMIT was asked for.
  EXPECT_EQ(residentPages(region, bytes), 0);
  region[bytes / 2] = 'x';
  const long touched = residentPages(region, bytes);
  EXPECT_GE(touched, 1);
  // At most one large page for one byte.
  EXPECT_LE(static_cast<SIZE_T>(touched) * pageSize(), 2 * kMB);
  EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

TEST(VirtualMemory, LargeRegionsAskForLargePages) {
  const SIZE_T bytes = 8 * kMB + 100;
  void* large = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  // One page short of 8 MB, to show that a region of this size does not get the advice the larger
  // one gets.
  void* small = VirtualAlloc(nullptr, 8 * kMB - pageSize(), MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  // With 2 MB alignment a large page can begin at the region's first byte.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % (2 * kMB), 0u);
  // The advice shows in the mapping's flags where the system has large pages.
  if (::access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) == 0) {
    // hg is the flag smaps shows for a mapping advised to use huge pages.
    EXPECT_NE(mappingFlags(large).find(" hg"), std::string::npos) << mappingFlags(large);
    EXPECT_EQ(mappingFlags(small).find(" hg"), std::string::npos) << mappingFlags(small);
  }
  EXPECT_TRUE(VirtualFree(large, 0, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(small, 0, MEM_RELEASE));
}

TEST(VirtualMemory, ReleasedRegionsLeaveTheProcess) {
  for (SIZE_T bytes : {pageSize(), 16 * kMB + 1}) {
    SCOPED_TRACE(bytes);
    auto* region =
        static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(region, nullptr);
    // Touched first, so that the count before the release is at least 1 and the -1 after it marks
    // a real change.
    region[0] = 1;
    ASSERT_GE(residentPages(region, bytes), 1);
    ASSERT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
    EXPECT_EQ(residentPages(region, bytes), -1);  // no longer mapped
    // Released once only.
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(region, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  }
}

TEST(VirtualMemory, ImpossibleRequestsFail) {
  int local = 0;
  struct Case {
    const char* what;
    LPVOID address;
    SIZE_T bytes;
    DWORD type, protect;
    DWORD error;
  };
  // The request for all bytes guards the rounding to whole pages: adding 4095 to it wraps round to
  // 4094, which would look like a small size. The other rows change one argument of a valid call,
  // such as the size, the type, the protection or the address.
  const Case cases[] = {
      {"more than the address space", nullptr, SIZE_T{1} << 62, MEM_COMMIT | MEM_RESERVE,
       PAGE_READWRITE, ERROR_NOT_ENOUGH_MEMORY},
      {"all of it", nullptr, ~SIZE_T{0}, MEM_COMMIT, PAGE_READWRITE, ERROR_NOT_ENOUGH_MEMORY},
      {"nothing", nullptr, 0, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {"reserved only", nullptr, 4096, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {"an unknown type", nullptr, 4096, MEM_COMMIT | 0x100000, PAGE_READWRITE,
       ERROR_INVALID_PARAMETER},
      {"read-only", nullptr, 4096, MEM_COMMIT, 0x02, ERROR_INVALID_PARAMETER},
      {"at a given address", &local, 4096, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so an error code left by the one before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(c.address, c.bytes, c.type, c.protect), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(VirtualMemory, FreeingWhatIsNoRegionFails) {
  // Three pages, so that one case can pass an address that is page-aligned and still not the start
  // of the region.
  void* region = VirtualAlloc(nullptr, 3 * pageSize(), MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(region, nullptr);
  int local = 0;
  struct Case {
    const char* what;
    LPVOID address;
    SIZE_T bytes;
    DWORD type;
    DWORD error;
  };
  // MEM_RELEASE takes the start of a region with size 0; even the region's exact size is refused.
  const Case cases[] = {
      {"NULL", nullptr, 0, MEM_RELEASE, ERROR_INVALID_PARAMETER},
      {"a variable", &local, 0, MEM_RELEASE, ERROR_INVALID_ADDRESS},
      {"inside a region", static_cast<char*>(region) + pageSize(), 0, MEM_RELEASE,
       ERROR_INVALID_ADDRESS},
      {"a size", region, 3 * pageSize(), MEM_RELEASE, ERROR_INVALID_PARAMETER},
      {"not released", region, 0, MEM_COMMIT, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(c.address, c.bytes, c.type));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The region is still there and whole.
  static_cast<char*>(region)[3 * pageSize() - 1] = 1;
  // Succeeds only if none of the refused calls above has already given the region up.
  EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

}  // namespace
