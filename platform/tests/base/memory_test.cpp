// Global and local memory blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "win.h"

namespace {

// Takes global and local blocks through allocation, locking, resizing and freeing, and compares
// the handles, pointers, sizes and lock counts that come back. A moveable block's data is reached
// by locking its handle, and each lock has to be paid back by an unlock; a fixed block's handle is
// the data address itself.
TEST(Memory, ZeroInitMoveableBlockLocksToItsData) {
  HGLOBAL block = GlobalAlloc(GHND, 100);
  ASSERT_NE(block, nullptr);
  auto* data = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], 0) << i;
  EXPECT_EQ(GlobalSize(block), 100u);
  EXPECT_EQ(GlobalHandle(data), block);
  EXPECT_EQ(GlobalLock(block), data);
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(block));   // still locked once
  // The count went from 2 to 1 to 0. FALSE at zero is not a failure, and only NO_ERROR tells the
  // two apart, so the error is read straight after this call.
  EXPECT_FALSE(GlobalUnlock(block));  // now unlocked
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(Memory, FixedBlockHandleIsItsAddress) {
  HGLOBAL block = GlobalAlloc(GPTR, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_EQ(GlobalHandle(block), block);
  EXPECT_EQ(static_cast<char*>(block)[15], 0);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(Memory, UnknownHandlesAndPointersFail) {
  // A valid address that no allocation returned, so the calls must tell it from a real block.
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), nullptr);
  EXPECT_EQ(GlobalLock(&local), nullptr);
  EXPECT_EQ(GlobalFree(&local), &local);  // failure gives the handle back
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
  // Kept only as a value to look up after the free; it is not read through.
  void* data = GlobalLock(block);
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(GlobalLock(block), nullptr);  // freed handle
  EXPECT_EQ(GlobalHandle(data), nullptr);
  EXPECT_EQ(GlobalSize(block), 0u);
}

TEST(Memory, ReAllocKeepsContentsAndZeroFillsGrowth) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(block), "abcd", 4);
  GlobalUnlock(block);
  HGLOBAL grown = GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_EQ(grown, block);  // a moveable block keeps its handle
  // Growing from 4 bytes to 1 MiB may move the data, so the block is locked again instead of using
  // the earlier pointer.
  auto* data = static_cast<char*>(GlobalLock(grown));
  EXPECT_EQ(std::memcmp(data, "abcd", 4), 0);
  EXPECT_EQ(data[(1 << 20) - 1], 0);
  EXPECT_EQ(GlobalHandle(data), block);
  EXPECT_EQ(GlobalSize(block), static_cast<SIZE_T>(1 << 20));
  GlobalUnlock(block);
  GlobalFree(block);
}

TEST(Memory, ZeroSizedBlocksAreDistinct) {
  HGLOBAL a = GlobalAlloc(GMEM_FIXED, 0);
  HGLOBAL b = GlobalAlloc(GMEM_FIXED, 0);
  ASSERT_NE(a, nullptr);
  // Even with no bytes to hold, each block needs a handle of its own so that it can be freed
  // separately.
  EXPECT_NE(a, b);
  EXPECT_EQ(GlobalSize(a), 0u);
  GlobalFree(a);
  GlobalFree(b);
}

TEST(Memory, LocalBlocks) {
  HLOCAL block = LocalAlloc(LHND, 32);
  auto* data = static_cast<char*>(LocalLock(block));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[31], 0);
  EXPECT_EQ(LocalSize(block), 32u);
  LocalUnlock(block);
  EXPECT_EQ(LocalFree(block), nullptr);
}

}  // namespace
