// kernel32's local heap: blocks, reallocation and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"

namespace {

using Op = sim::Kernel32State::Op;

// Checks the simulated local heap: sizes, contents, reallocation in place or by moving, injected
// failures and refused pointers. Each test has its own machine, and the live block and byte counts
// in Kernel32State are set against what the calls return, so a leak shows even when every call
// succeeded. Failures are armed through sim::faults(), which counts allocations, a moving
// reallocation among them. k32 refers into m, so m has to stay declared first.
struct Kernel32Memory : ::testing::Test {
  sim::Machine m{sim::Machine::Defaults()};
  sim::Kernel32State& k32 = m.part<sim::Kernel32State>();
};

bool AllBytes(const void* p, size_t from, size_t to, unsigned char value) {
  auto* b = static_cast<const unsigned char*>(p);
  // Covers from up to but not including to. An empty range passes, which the shrinking case relies
  // on when nothing has grown.
  for (size_t i = from; i < to; ++i)
    if (b[i] != value) return false;
  return true;
}

TEST_F(Kernel32Memory, ZeroInitBlocksAreCountedUntilFreed) {
  HLOCAL a = LocalAlloc(LPTR, 100);
  HLOCAL b = LocalAlloc(LMEM_FIXED, 28);
  // A request for zero bytes still gives a block of its own that counts as live: 3 blocks, but 100
  // + 28 + 0 = 128 bytes.
  HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
  ASSERT_TRUE(a && b && empty);
  EXPECT_TRUE(AllBytes(a, 0, 100, 0));
  EXPECT_EQ(LocalSize(a), 100u);
  EXPECT_EQ(LocalSize(empty), 0u);
  EXPECT_EQ(k32.liveBlocks(), 3u);
  EXPECT_EQ(k32.liveBytes(), 128u);
  EXPECT_EQ(LocalFree(a), nullptr);
  EXPECT_EQ(LocalFree(b), nullptr);
  EXPECT_EQ(LocalFree(empty), nullptr);
  // LocalFree returns null on success and the pointer itself on failure, so null in and null out
  // is a success.
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(k32.liveBlocks(), 0u);
  EXPECT_EQ(k32.liveBytes(), 0u);
}

TEST_F(Kernel32Memory, ReAllocKeepsContentsAndZeroesWhatGrows) {
  struct Case {
    const char* shows;
    SIZE_T first, shrinkTo, size;
    UINT flags;
    bool succeeds, inPlace;
  };
  const Case cases[] = {
      {"shrink in place", 64, 64, 16, 0, true, true},
      {"grow back within the block, zeroed", 64, 16, 48, LMEM_ZEROINIT, true, true},
      {"a fixed block may not move", 64, 64, 4096, LMEM_ZEROINIT, false, true},
      {"a moveable reallocation moves and zeroes the rest", 64, 64, 4096, LMEM_MOVEABLE | LMEM_ZEROINIT, true, false},
      {"a moveable reallocation without zeroing", 64, 64, 200, LMEM_MOVEABLE, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    auto* p = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, c.first));
    ASSERT_TRUE(p);
    std::memset(p, 0xA5, c.first);
    // Shrinking first leaves old 0xA5 bytes behind the new end. Growing from 16 back to 48 must
    // then clear bytes 16 to 47, though the block never moved.
    ASSERT_EQ(LocalReAlloc(p, c.shrinkTo, 0), p);
    HLOCAL q = LocalReAlloc(p, c.size, c.flags);
    if (!c.succeeds) {
      EXPECT_EQ(q, nullptr);
      EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
      EXPECT_EQ(LocalSize(p), c.shrinkTo);
      EXPECT_TRUE(AllBytes(p, 0, c.shrinkTo, 0xA5));
      LocalFree(p);
      continue;
    }
    ASSERT_TRUE(q);
    EXPECT_EQ(q == p, c.inPlace);
    EXPECT_EQ(LocalSize(q), c.size);
    // The old contents survive up to the smaller size: 16 to 48 keeps 16, and 64 to 4096 keeps 64.
    const SIZE_T kept = std::min(c.shrinkTo, c.size);
    EXPECT_TRUE(AllBytes(q, 0, kept, 0xA5));
    // Without the flag the grown bytes have no promised value, so they are not checked.
    if (c.flags & LMEM_ZEROINIT) {
      EXPECT_TRUE(AllBytes(q, kept, c.size, 0));
    }
    if (!c.inPlace) {
      EXPECT_EQ(LocalSize(p), 0u) << "the old block is gone";
    }
    // Only the new size may be counted. After a move, the old block must have left the total.
    EXPECT_EQ(k32.liveBytes(), c.size);
    LocalFree(q);
  }
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

TEST_F(Kernel32Memory, FailedReAllocLeavesTheBlockValid) {
  auto* p = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, 32));
  ASSERT_TRUE(p);
  std::memset(p, 0x3C, 32);
  // The failure hits the new block that the move needs, and the old one must not have been given
  // up by then.
  sim::faults().failAfter(Op::Allocation, 1);
  EXPECT_EQ(LocalReAlloc(p, 4096, LMEM_MOVEABLE | LMEM_ZEROINIT), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(LocalSize(p), 32u);
  EXPECT_TRUE(AllBytes(p, 0, 32, 0x3C));
  HLOCAL q = LocalReAlloc(p, 4096, LMEM_MOVEABLE);
  ASSERT_TRUE(q) << "only the one call was to fail";
  EXPECT_EQ(LocalFree(q), nullptr);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

// A builder in the style of the system's set-up code: several blocks, one of
// them grown, everything released again when any step fails.
bool BuildSomething(std::vector<HLOCAL>& made) {
  for (SIZE_T bytes : {16u, 200u, 28052u}) {
    HLOCAL p = LocalAlloc(LPTR, bytes);
    if (!p) return false;
    // Recorded at once, so that on a later failure the caller holds exactly the blocks it must
    // release.
    made.push_back(p);
  }
  HLOCAL grown = LocalReAlloc(made[1], 4000, LMEM_MOVEABLE | LMEM_ZEROINIT);
  if (!grown) return false;
  // Replaced only after success. On failure made[1] is still the valid 200-byte block; after
  // success the old pointer is dead and must not be released.
  made[1] = grown;
  HLOCAL last = LocalAlloc(LMEM_FIXED, 8);
  if (!last) return false;
  made.push_back(last);
  return true;
}

void Release(std::vector<HLOCAL>& made) {
  for (HLOCAL p : made) EXPECT_EQ(LocalFree(p), nullptr);
  // BuildSomething grows made[1] by index, so the list must be empty again before the next round.
  made.clear();
}

TEST_F(Kernel32Memory, EveryAllocationFailingInTurnLeaksNothing) {
  std::vector<HLOCAL> made;
  const uint64_t before = sim::faults().calls(Op::Allocation);
  ASSERT_TRUE(BuildSomething(made));
  // Three blocks in the loop, one moving reallocation and the last block make 5.
  const uint64_t steps = sim::faults().calls(Op::Allocation) - before;
  EXPECT_EQ(steps, 5u);
  Release(made);
  for (uint32_t n = 1; n <= steps; ++n) {
    SCOPED_TRACE(n);
    // With n = 4 the reallocation fails and three blocks are left to release; with n = 5 the same
    // three are left, one of them grown.
    sim::faults().failAfter(Op::Allocation, n);
    EXPECT_FALSE(BuildSomething(made));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    Release(made);
    EXPECT_EQ(k32.liveBlocks(), 0u);
    EXPECT_EQ(k32.liveBytes(), 0u);
  }
  ASSERT_TRUE(BuildSomething(made)) << "a failure is used up by its one call";
  Release(made);
}

TEST_F(Kernel32Memory, UnknownAndFreedBlocksAreRefused) {
  int onTheStack = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LocalFree(&onTheStack), &onTheStack);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HLOCAL p = LocalAlloc(LMEM_FIXED, 10);
  // Shows that refused calls on p leave the counts of another block alone: 1 block and 20 bytes
  // remain.
  HLOCAL keep = LocalAlloc(LMEM_FIXED, 20);
  ASSERT_EQ(LocalFree(p), nullptr);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LocalFree(p), p) << "freed twice";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(LocalReAlloc(p, 40, LMEM_MOVEABLE), nullptr);
  EXPECT_EQ(LocalSize(p), 0u);
  EXPECT_EQ(k32.liveBlocks(), 1u);
  EXPECT_EQ(k32.liveBytes(), 20u);
  LocalFree(keep);
}

TEST_F(Kernel32Memory, RequestsBeyondTheAddressSpaceFail) {
  // The last size is 2 GiB, which a 64-bit host could supply, so the refusal has to come from the
  // simulated heap.
  for (SIZE_T bytes : {SIZE_T(-1), SIZE_T(-1) / 2, SIZE_T(0x80000000u)}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(LocalAlloc(LPTR, bytes), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  }
  HLOCAL p = LocalAlloc(LMEM_FIXED, 8);
  EXPECT_EQ(LocalReAlloc(p, SIZE_T(-1), LMEM_MOVEABLE), nullptr);
  EXPECT_EQ(LocalSize(p), 8u);
  LocalFree(p);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

TEST_F(Kernel32Memory, MoveableBlocksAreNotOffered) {
  // The flag is refused here, while in LocalReAlloc the same flag only permits the block to move.
  EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 16), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

}  // namespace
