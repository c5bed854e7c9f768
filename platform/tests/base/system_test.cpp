// Version and environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "win.h"

namespace {

TEST(System, ReportsNt4) {
  DWORD version = GetVersion();
  EXPECT_EQ(LOBYTE(LOWORD(version)), 4);
  EXPECT_EQ(HIBYTE(LOWORD(version)), 0);
  EXPECT_EQ(version & 0x80000000u, 0u);
  EXPECT_EQ(GetACP(), 932u);
}

TEST(System, EnvironmentNamesAreExactAndCaseSensitive) {
  ASSERT_TRUE(SetEnvironmentVariable("QORDIR", "/opt/\x95\x5C"));
  char buffer[64];
  EXPECT_EQ(GetEnvironmentVariable("QORDIR", buffer, sizeof(buffer)), 7u);
  EXPECT_STREQ(buffer, "/opt/\x95\x5C");
  EXPECT_STREQ(getenv("QORDIR"), "/opt/\xE8\xA1\xA8");  // UTF-8 on the system side
  EXPECT_EQ(GetEnvironmentVariable("qordir", buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_EQ(GetEnvironmentVariable("QORDI", buffer, sizeof(buffer)), 0u);
  char small[4];
  EXPECT_EQ(GetEnvironmentVariable("QORDIR", small, sizeof(small)), 8u);  // size needed
  ASSERT_TRUE(SetEnvironmentVariable("QORDIR", nullptr));
  EXPECT_EQ(GetEnvironmentVariable("QORDIR", buffer, sizeof(buffer)), 0u);
  EXPECT_FALSE(SetEnvironmentVariable("A=B", "x"));
}

TEST(System, EnvironmentBlockListsEveryEntry) {
  ASSERT_TRUE(SetEnvironmentVariable("QOR_BLOCK_TEST", "\x95\x5C"));
  LPSTR block = GetEnvironmentStrings();
  ASSERT_NE(block, nullptr);
  bool found = false;
  int entries = 0;
  for (LPSTR p = block; *p != '\0'; p += std::strlen(p) + 1) {
    ++entries;
    found = found || std::strcmp(p, "QOR_BLOCK_TEST=\x95\x5C") == 0;
  }
  EXPECT_TRUE(found);
  EXPECT_GT(entries, 1);
  EXPECT_TRUE(FreeEnvironmentStrings(block));
  SetEnvironmentVariable("QOR_BLOCK_TEST", nullptr);
}

}  // namespace
