/*
 * Exercises the heap calls against a live-block counter, an allocation counter and an injected
 * failure. Because that state lies outside the fixture, the tests compare counters with values
 * read beforehand rather than with fixed numbers. A failure is armed first, and the calls that
 * follow count towards it.
 */
#include "platform/winheap/winheap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class WinHeapTest : public ::testing::Test {
 protected:
  // Disarms any pending failure even when an ASSERT ends a test early, so it cannot hit an
  // allocation in the next test.
  void TearDown() override { winheap::FailAllocation(0); }
  HANDLE heap = GetProcessHeap();
};

TEST_F(WinHeapTest, AllocatesCountsAndFrees) {
  ASSERT_NE(heap, nullptr);
  int64_t live = winheap::LiveBlocks();
  uint64_t count = winheap::AllocationCount();
  void* a = HeapAlloc(heap, 0, 100);
  // A zero-byte request must still give a non-null block that counts as live and needs freeing.
  void* empty = HeapAlloc(heap, 0, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
  std::memset(a, 0x5A, 100);
  EXPECT_EQ(winheap::LiveBlocks(), live + 2);
  EXPECT_EQ(winheap::AllocationCount(), count + 2);
  EXPECT_NE(HeapFree(heap, 0, a), 0);
  EXPECT_NE(HeapFree(heap, 0, empty), 0);
  EXPECT_NE(HeapFree(heap, 0, nullptr), 0);
  EXPECT_EQ(winheap::LiveBlocks(), live);
}

TEST_F(WinHeapTest, FailsExactlyTheNthAllocationFromNow) {
  // Allocations and reallocations alternate: both count.
  for (uint64_t n : {1u, 2u, 5u}) {
    // Allocated before arming, so this call does not use up one of the n.
    void* held = HeapAlloc(heap, 0, 8);
    ASSERT_NE(held, nullptr);
    winheap::FailAllocation(n);
    for (uint64_t call = 1; call <= 6; ++call) {
      bool failed;
      // Odd calls allocate and even calls reallocate, so n = 1 and 5 fail in HeapAlloc while n = 2
      // fails in HeapReAlloc.
      if (call % 2 == 1) {
        void* block = HeapAlloc(heap, 0, 16);
        failed = block == nullptr;
        HeapFree(heap, 0, block);
      } else {
        void* moved = HeapReAlloc(heap, 0, held, 8 + 64 * call);
        failed = moved == nullptr;
        // A failed reallocation leaves the old block owned by the caller, so held changes only on
        // success.
        if (moved != nullptr) held = moved;
      }
      EXPECT_EQ(failed, call == n) << "n = " << n << ", call " << call;
    }
    HeapFree(heap, 0, held);
  }
}

TEST_F(WinHeapTest, FailingCanBeTurnedOffAndTargetsOnlyTheNthCall) {
  winheap::FailAllocation(2);
  void* first = HeapAlloc(heap, 0, 8);
  // Disarming after one of the two counted calls means the second allocation must succeed.
  winheap::FailAllocation(0);
  void* second = HeapAlloc(heap, 0, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  HeapFree(heap, 0, first);
  HeapFree(heap, 0, second);

  winheap::FailAllocation(1);
  int64_t live = winheap::LiveBlocks();
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(winheap::LiveBlocks(), live);
  void* after = HeapAlloc(heap, 0, 8);
  EXPECT_NE(after, nullptr);
  HeapFree(heap, 0, after);
}

TEST_F(WinHeapTest, ReallocationKeepsContentAndFailureKeepsTheOldBlock) {
  char* block = static_cast<char*>(HeapAlloc(heap, 0, 4));
  ASSERT_NE(block, nullptr);
  // Four bytes include the terminator, which the string comparisons below need.
  std::memcpy(block, "abc", 4);
  int64_t live = winheap::LiveBlocks();

  winheap::FailAllocation(1);
  EXPECT_EQ(HeapReAlloc(heap, 0, block, 4096), nullptr);
  EXPECT_STREQ(block, "abc");

  char* grown = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 4096));
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "abc");
  // Bytes 0 to 3 hold the old content, so the zero check covers only the added bytes, 4 to 4095.
  for (int i = 4; i < 4096; ++i) ASSERT_EQ(grown[i], 0) << i;
  EXPECT_EQ(winheap::LiveBlocks(), live);
  EXPECT_EQ(HeapReAlloc(heap, 0, nullptr, 8), nullptr);
  HeapFree(heap, 0, grown);
}

TEST_F(WinHeapTest, ZeroFlagClearsNewBlocks) {
  unsigned char* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 256));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << i;
  HeapFree(heap, 0, block);
}

}  // namespace
