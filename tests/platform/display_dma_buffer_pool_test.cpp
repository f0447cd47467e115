// The display driver's own DMA buffers and their display-driver addresses: the
// board finds a segment by that 32-bit address alone, so no two buffers
// handed out may share one, even where the process's blocks lie 4 GB apart.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "displaydrv/dma_buffers.h"
#include "tests/support/aliasing_dma_blocks.h"

namespace {

constexpr uint32_t kBufferBytes = 65536;
constexpr uint32_t kGuardBytes = 4096;
constexpr uint32_t kDriverOffset = 0x40000000;  // the machine's default translation

// The buffer the display driver finds at a 32-bit display-driver address.
const sim::DmaBuffer* foundAt(sim::DmaBufferPool& pool, uint64_t driverAddress) {
  return pool.findDriver32(static_cast<uint32_t>(driverAddress)).second;
}

TEST(DisplayDmaBufferPool, NoTwoBuffersShareADisplayDriverAddress) {
  zt::AliasingDmaBlocks blocks;
  if (!blocks.available()) GTEST_SKIP() << "32-bit addresses: blocks 4 GB apart do not exist";
  {
    sim::DmaBufferPool pool(kBufferBytes, kGuardBytes, kDriverOffset, nullptr, &blocks);
    // The first pair takes the first two blocks; the second is offered first
    // the two whose display-driver addresses cover half of theirs.
    ASSERT_NE(pool.allocate(std::this_thread::get_id()), nullptr);
    ASSERT_NE(pool.allocate(std::this_thread::get_id()), nullptr);
    std::vector<const sim::DmaBuffer*> buffers;
    for (const sim::DmaBufferPair* p : pool.pairs())
      for (const sim::DmaBuffer& b : p->buffers) buffers.push_back(&b);
    ASSERT_EQ(buffers.size(), 4u);
    // Every buffer is the one found at its own first and last words.
    for (const sim::DmaBuffer* b : buffers) {
      const uint64_t first = b->client() + b->translation;
      EXPECT_EQ(foundAt(pool, first), b) << "buffer at " << std::hex << b->client();
      EXPECT_EQ(foundAt(pool, first + kBufferBytes - 4), b) << "buffer at " << std::hex << b->client();
    }
    // The blocks passed over went back at once.
    EXPECT_EQ(blocks.taken() - blocks.given(), 4u);
  }
  EXPECT_EQ(blocks.taken(), blocks.given());
}

// A source left with nothing but blocks that alias the buffers handed out:
// the pair is refused, and every block it was offered goes back.
TEST(DisplayDmaBufferPool, APairOfferedOnlyAliasingBlocksIsRefused) {
  zt::AliasingDmaBlocks blocks;
  if (!blocks.available()) GTEST_SKIP() << "32-bit addresses: blocks 4 GB apart do not exist";
  sim::DmaBufferPool pool(kBufferBytes, kGuardBytes, kDriverOffset, nullptr, &blocks);
  ASSERT_NE(pool.allocate(std::this_thread::get_id()), nullptr);
  // Every other block is taken out of the source; the two that alias the
  // pair's buffers (the first two of them) are put back.
  std::vector<uint8_t*> rest;
  for (uint8_t* block = blocks.take(kBufferBytes); block != nullptr; block = blocks.take(kBufferBytes))
    rest.push_back(block);
  ASSERT_EQ(rest.size(), zt::AliasingDmaBlocks::kFreshBlocks + 2);
  blocks.give(rest[0], kBufferBytes);
  blocks.give(rest[1], kBufferBytes);
  const size_t out = blocks.taken() - blocks.given();
  EXPECT_EQ(pool.allocate(std::this_thread::get_id()), nullptr);
  EXPECT_EQ(pool.pairCount(), 1u);
  EXPECT_EQ(blocks.taken() - blocks.given(), out);
  for (size_t k = 2; k < rest.size(); ++k) blocks.give(rest[k], kBufferBytes);
}

}  // namespace
