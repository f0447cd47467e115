// The write-combined pool, contiguous buffers and their user mappings.
#include <gtest/gtest.h>

#include <cstring>

#include "miniport/dma_memory.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::Machine;

// Checks the pool, the mapped buffers and the command buffer of a simulated machine, through the
// miniport's requests and the counts in the head extension. MapBuffer and Unmap wrap the two user
// requests; the record from the first has to go back with the descriptor it came with, or the
// second refuses it. The failure tests compare live blocks and MDLs before and after, so anything
// not given back shows as a changed count.
constexpr uint64_t kValid = 0x800;
// A write-back MTRR of 2^n MB at base 0 (36-bit mask).
uint64_t MaskForMegs(uint64_t megs) { return ((0xFFFFFFFFFull << 12) & ~((megs << 20) - 1) & 0xFFFFFF000ull) | kValid; }

TEST(WcPool, SizeFromTheMtrrs) {
  struct Case {
    const char* what;
    std::function<void(sim::MachineConfig&)> mtrrs;
    ULONG asked, expected;
  };
  // All cases ask for 4 MB. 128 MB of write-back memory grants just that, 512 MB raises it to 512
  // / 64 = 8 MB, and 32 MB, only 8 times the pool, gives 0.
  const Case cases[] = {
      {"one write-back MTRR of 128 MB", [](sim::MachineConfig&) {}, 0x400000, 0x400000},
      {"one of 512 MB: 512 MB / 64", [](sim::MachineConfig& c) { c.mtrr(0, 6, MaskForMegs(512)); }, 0x400000, 0x800000},
      {"too little write-back memory", [](sim::MachineConfig& c) { c.mtrr(0, 6, MaskForMegs(32)); }, 0x400000, 0},
      {"no MTRRs", [](sim::MachineConfig& c) { c.noMtrrs(); }, 0x400000, 0},
      // With every register in use the divisor stays the largest range itself,
      // which never covers the pool 16 times over: refused, without a negative shift.
      {"all eight valid",
       [](sim::MachineConfig& c) {
         // Type 6 in the low bits of the base is write-back. The eight ranges of 64 MB lie end to
         // end and make 512 MB, so the refusal is not for want of memory in total.
         for (unsigned i = 0; i < 8; ++i) c.mtrr(i, (0x4000000ull * i) | 6, MaskForMegs(64));
       },
       0x400000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::MachineConfig cfg = Machine::Defaults();
    c.mtrrs(cfg);
    // ComputeWcPoolSize is given no machine, so this one has to be alive during the call to supply
    // the MTRRs. It is never booted.
    sim::Machine m(cfg);
    EXPECT_EQ(ComputeWcPoolSize(c.asked), c.expected);
  }
}

TEST(WcPool, ReadyAfterFindAdapterWithAWriteCombiningMtrr) {
  MiniportMachine mm;
  mm.boot();
  WcPool& pool = mm.head(0).wcPool;
  EXPECT_EQ(pool.ready, 1);
  EXPECT_EQ(pool.size, 0x400000u);
  // A variable MTRR can only describe a range whose base is a multiple of its size, so the 4 MB
  // pool has to start on a 4 MB boundary.
  EXPECT_EQ(pool.physicalAddress.QuadPart % 0x400000, 0);
  EXPECT_EQ(pool.chunks[1].kernelAddress - pool.chunks[0].kernelAddress, 0x20000);
  EXPECT_EQ(pool.chunks[31].physicalAddress.QuadPart, pool.physicalAddress.QuadPart + 31 * 0x20000);
}

TEST(WcPool, GivenUpWithoutAWriteCombiningMtrr) {
  MiniportMachine noWc([] {
    sim::MachineConfig c = Machine::Defaults();
    c.kernel.programsWriteCombiningMtrr = false;
    return c;
  }());
  noWc.boot();
  // Losing the pool is no error of find-adapter; the head only records it in ready and size.
  EXPECT_EQ(noWc.findStatus(), NO_ERROR);
  EXPECT_EQ(noWc.head(0).wcPool.ready, 0);
  EXPECT_EQ(noWc.head(0).wcPool.size, WC_POOL_FAILED_SIZE);
  EXPECT_EQ(noWc.kernel().liveContiguous().size(), 1u);  // the command buffer alone
}

// Asks for a buffer on behalf of owner 0x55, which the pool later shows as its owner. The returned
// record is of use only when the status is NO_ERROR.
UserBufferRecord MapBuffer(MiniportMachine& mm, ULONG size, VP_STATUS* status) {
  MapBufferRequest in{0x1234, 0x55, size, 0};
  UserBufferRecord out{};
  // Set before the request because the miniport has to hand this word back as it found it; the
  // pool test checks that.
  out.callerWord = 0xCAFE;
  STATUS_BLOCK sb = mm.request(IOCTL_BOARD_MAP_BUFFER, &in, sizeof(in), &out, sizeof(out));
  *status = sb.Status;
  if (sb.Status == NO_ERROR) {
    EXPECT_EQ(sb.Information, sizeof(UserBufferRecord));
  }
  return out;
}

// Takes the record by value, so whatever the request does to its buffer, the caller's copy stays
// as handed out and can be sent again.
VP_STATUS Unmap(MiniportMachine& mm, UserBufferRecord r) {
  return mm.request(IOCTL_BOARD_UNMAP_BUFFER, &r, sizeof(r)).Status;
}

TEST(UserBuffers, PoolChunksThenContiguousBuffers) {
  MiniportMachine mm;
  mm.boot();
  VP_STATUS st;
  std::vector<UserBufferRecord> chunks;
  // 32 chunks of 0x20000 bytes are the whole 0x400000 byte pool, so this loop leaves no chunk
  // free.
  for (int i = 0; i < 32; ++i) {
    UserBufferRecord r = MapBuffer(mm, 0x20000, &st);
    ASSERT_EQ(st, NO_ERROR);
    EXPECT_EQ(r.poolFlag, 1u);
    EXPECT_EQ(r.size, 0x20000u);
    EXPECT_EQ(r.callerWord, 0xCAFEu);
    EXPECT_NE(r.address, nullptr);
    chunks.push_back(r);
  }
  EXPECT_EQ(mm.head(0).wcPool.owner, 0x55u);
  // All 32 in use: a contiguous buffer instead.
  UserBufferRecord extra = MapBuffer(mm, 0x20000, &st);
  ASSERT_EQ(st, NO_ERROR);
  EXPECT_EQ(extra.poolFlag, 0u);
  // The count covers both kinds of buffer: 32 chunks and one contiguous block.
  EXPECT_EQ(mm.head(0).mappedBufferCount, 33u);
  // A returned chunk is the first free one again.
  ASSERT_EQ(Unmap(mm, chunks[5]), NO_ERROR);
  UserBufferRecord again = MapBuffer(mm, 0x20000, &st);
  EXPECT_EQ(again.poolFlag, 1u);
  EXPECT_EQ(again.physicalAddress, chunks[5].physicalAddress);
  // This counter never goes down on a return: 32 chunks and the one taken again make 33. Less the
  // one returned, 32 are in use.
  EXPECT_EQ(mm.head(0).wcPool.chunksHandedOut, 33u);
  EXPECT_EQ(mm.head(0).wcPool.chunksReturned, 1u);
  // The process can write its buffer.
  std::memset(again.address, 0x5A, 0x20000);
  // Everything returned: nothing mapped into the process any more.
  chunks[5] = again;
  for (auto& r : chunks) EXPECT_EQ(Unmap(mm, r), NO_ERROR);
  EXPECT_EQ(Unmap(mm, extra), NO_ERROR);
  EXPECT_EQ(mm.head(0).mappedBufferCount, 0u);
  EXPECT_TRUE(mm.kernel().userMappings().empty());
  EXPECT_TRUE(mm.kernel().bugChecks().empty());
}

// Sizes go down to whole pages, so 5000 becomes 4096; 100 would become 0 and is raised to one
// page, while a request for 0 itself is refused.
TEST(UserBuffers, ContiguousSizes) {
  struct Case {
    const char* what;
    ULONG asked;
    VP_STATUS status;
    ULONG got;
  } cases[] = {
      {"5000 bytes round down", 5000, NO_ERROR, 4096},
      {"100 bytes get a page", 100, NO_ERROR, 4096},
      {"0 bytes", 0, ERROR_INVALID_PARAMETER, 0},
      {"64 KB", 0x10000, NO_ERROR, 0x10000},
      {"more than there is: halved", 0x1000000, NO_ERROR, 0x800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This makes 20 MB and 32 KB, which the pool and the command buffer also draw on. The last
    // case's 16 MB then find no block, but half of that, 0x800000, does.
    MiniportMachine mm(Machine::Defaults().contiguousMemory(0xC00000 + 0x400000 * 2 + 0x8000));
    mm.boot();
    VP_STATUS st;
    UserBufferRecord r = MapBuffer(mm, c.asked, &st);
    EXPECT_EQ(st, c.status);
    if (st != NO_ERROR) continue;
    // None of the sizes is the chunk size 0x20000, so none is served from the pool.
    EXPECT_EQ(r.poolFlag, 0u);
    EXPECT_EQ(r.size, c.got);
    uint64_t phys = 0;
    EXPECT_TRUE(mm.kernel().physicalOf(mm.kernel().liveContiguous().back().host, &phys));
    // The newest live block is the one just mapped, so the record has to carry its address.
    EXPECT_EQ(r.physicalAddress, static_cast<ULONG>(mm.kernel().liveContiguous().back().physical));
    EXPECT_EQ(Unmap(mm, r), NO_ERROR);
  }
}

TEST(UserBuffers, EveryFailureLeavesNothingBehind) {
  const sim::KernelCall calls[] = {sim::KernelCall::MmAllocateContiguousMemory, sim::KernelCall::IoAllocateMdl,
                                   sim::KernelCall::MmMapLockedPages};
  for (sim::KernelCall call : calls) {
    for (ULONG size : {0x20000u, 0x8000u}) {
      SCOPED_TRACE(testing::Message() << sim::kernelCallName(call) << " size " << size);
      MiniportMachine mm;
      mm.boot();
      // Counted after the boot, so that the pool and the command buffer belong to the baseline.
      const size_t blocks = mm.kernel().liveContiguous().size();
      const size_t mdls = mm.kernel().liveMdls();
      // Fails from the next call on. A single failure would not do for the allocation, since a
      // retry with half the size could still succeed.
      mm.kernel().faults().failAfter(call, 1, true);
      VP_STATUS st;
      UserBufferRecord r = MapBuffer(mm, size, &st);
      // A pool chunk needs no new memory; everything else fails cleanly.
      const bool chunk = call == sim::KernelCall::MmAllocateContiguousMemory && size == 0x20000;
      // A chunk needs an MDL and a user mapping just as a contiguous block does, so those two
      // faults fail both sizes.
      EXPECT_EQ(st, chunk ? NO_ERROR : ERROR_INVALID_PARAMETER);
      if (st == NO_ERROR) {
        EXPECT_EQ(r.poolFlag, 1u);
        EXPECT_EQ(Unmap(mm, r), NO_ERROR);
      }
      EXPECT_EQ(mm.kernel().liveContiguous().size(), blocks);
      EXPECT_EQ(mm.kernel().liveMdls(), mdls);
      EXPECT_TRUE(mm.kernel().userMappings().empty());
      EXPECT_EQ(mm.head(0).mappedBufferCount, 0u);
      // A chunk still marked after a failed mapping would be lost to the pool, as no caller holds
      // a record to return it with.
      for (const WcPoolChunk& c : mm.head(0).wcPool.chunks) EXPECT_EQ(c.inUse, 0);
    }
  }
}

TEST(UserBuffers, ARecordNotHandedOutIsRefused) {
  MiniportMachine mm;
  mm.boot();
  VP_STATUS st;
  UserBufferRecord real = MapBuffer(mm, 0x8000, &st);
  ASSERT_EQ(st, NO_ERROR);
  UserBufferRecord forged = real;
  forged.memoryDescriptor = reinterpret_cast<PVOID>(0x1000);
  EXPECT_EQ(Unmap(mm, forged), ERROR_INVALID_PARAMETER);
  UserBufferRecord chunk = MapBuffer(mm, 0x20000, &st);
  ASSERT_EQ(chunk.poolFlag, 1u);
  UserBufferRecord forgedChunk = chunk;
  forgedChunk.memoryDescriptor = reinterpret_cast<PVOID>(0x1000);  // never dereferenced
  EXPECT_EQ(Unmap(mm, forgedChunk), ERROR_INVALID_PARAMETER);
  // The refused attempt must not have released anything: the true record still works here, and so
  // does the contiguous one below.
  EXPECT_EQ(Unmap(mm, chunk), NO_ERROR);
  UserBufferRecord chunkLike{};
  chunkLike.physicalAddress = mm.head(0).wcPool.chunks[0].physicalAddress.u.LowPart;  // a chunk not in use
  EXPECT_EQ(Unmap(mm, chunkLike), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Unmap(mm, real), NO_ERROR);
  EXPECT_EQ(Unmap(mm, real), ERROR_INVALID_PARAMETER);  // not twice
  EXPECT_TRUE(mm.kernel().bugChecks().empty());
  // A record that is too short gets an error of its own, different from that for a record that
  // matches nothing.
  UCHAR small[8] = {};
  EXPECT_EQ(mm.request(IOCTL_BOARD_UNMAP_BUFFER, small, sizeof(small)).Status, ERROR_INSUFFICIENT_BUFFER);
}

// The diagnostic pair takes the bare size as input but fills the same record and moves the same
// count as the user requests. 0x3000 is three whole pages, so nothing is rounded off.
TEST(UserBuffers, DiagnosticAllocateAndFree) {
  MiniportMachine mm;
  mm.boot();
  ULONG size = 0x3000;
  UserBufferRecord r{};
  STATUS_BLOCK sb = mm.request(IOCTL_BOARD_DIAG_ALLOC_BUFFER, &size, 4, &r, sizeof(r));
  ASSERT_EQ(sb.Status, NO_ERROR);
  EXPECT_EQ(r.size, 0x3000u);
  EXPECT_EQ(mm.head(0).mappedBufferCount, 1u);
  EXPECT_EQ(mm.request(IOCTL_BOARD_DIAG_FREE_BUFFER, &r, sizeof(r)).Status, NO_ERROR);
  EXPECT_EQ(mm.head(0).mappedBufferCount, 0u);
  EXPECT_TRUE(mm.kernel().userMappings().empty());
}

TEST(CommandBuffer, SetUpAtFindAdapter) {
  MiniportMachine mm;
  mm.boot();
  HeadExtension& h = mm.head(0);
  ASSERT_NE(h.commandBuffer.address, nullptr);
  EXPECT_EQ(h.commandBuffer.size, 32768u);
  // The first ULONG of the buffer is the lock word, which starts at 0; commands may only be
  // written behind it.
  EXPECT_EQ(h.commandWritePointer, static_cast<PULONG>(h.commandBuffer.address) + 1);
  EXPECT_EQ(static_cast<ULONG*>(h.commandBuffer.address)[0], 0u);
  EXPECT_EQ(mm.board().head(0).reg(0x1030), h.commandBuffer.physicalAddress);
  EXPECT_EQ(mm.board().head(0).reg(0x1038), 8u);
  CommandBufferRecord r{};
  STATUS_BLOCK sb = mm.request(IOCTL_BOARD_QUERY_HEAD_RECORD, nullptr, 0, &r, sizeof(r));
  EXPECT_EQ(sb.Status, NO_ERROR);
  EXPECT_EQ(r.physicalAddress, h.commandBuffer.physicalAddress);
  EXPECT_EQ(r.size, 32768u);
}

}  // namespace
}  // namespace zelvac::test

namespace zelvac::test {
namespace {

TEST(CommandBuffer, RestartOfTheCommandEngine) {
  MiniportMachine mm;
  mm.boot();
  HeadExtension& h = mm.head(0);
  // Leaves the lock as a holder that never released it would, so the restart has to free it by
  // itself.
  static_cast<ULONG*>(h.commandBuffer.address)[0] = COMMAND_LOCK_HELD;
  const uint16_t command = mm.board().head(0).pci().command();
  const size_t configWrites = mm.board().pci().configWrites().size();
  RestartCommandEngine(mm.ext(), 0);
  // Decoding off and on again, the engine reset pulsed, the lock released.
  auto writes = mm.board().pci().configWrites();
  ASSERT_EQ(writes.size(), configWrites + 2);
  // Offset 4 is the PCI command register, whose bits 0 and 1 switch I/O and memory decoding. The
  // first write clears both; the second has to bring back the value saved above.
  EXPECT_EQ(writes[configWrites].offset, 4u);
  EXPECT_EQ(writes[configWrites].value & 0x3, 0u);
  EXPECT_EQ(mm.board().head(0).pci().command(), command);
  EXPECT_EQ(mm.board().head(0).reg(0x103C), 0u);
  EXPECT_EQ(static_cast<ULONG*>(h.commandBuffer.address)[0], COMMAND_LOCK_FREE);
  // The engine has to come back on the same buffer, with both registers as find-adapter left them.
  EXPECT_EQ(mm.board().head(0).reg(0x1030), h.commandBuffer.physicalAddress);
  EXPECT_EQ(mm.board().head(0).reg(0x1038), 8u);
}

}  // namespace
}  // namespace zelvac::test

namespace zelvac::test {
namespace {

// The kernel answering physical address 0 (no physical page) at any count,
// once or from then on: the pool, the command buffer and a mapped buffer are
// never handed out at address 0, and what could not be set up is given back.
TEST(DmaMemory, NothingIsHandedOutAtPhysicalAddressZero) {
  for (bool sticky : {false, true}) {
    bool pastTheLast = false;
    // Each round moves the fault one call further, on a new machine. The bound of 80 only stops a
    // runaway loop; the check after it fails if the last call was not passed by then.
    for (int n = 1; n < 80 && !pastTheLast; ++n) {
      SCOPED_TRACE(testing::Message() << "MmGetPhysicalAddress answering 0 at call " << n
                                      << (sticky ? " and after" : ""));
      MiniportMachine mm;
      // Set before the boot, so that low values of n hit the set-up of the pool and the command
      // buffer and higher ones the two mappings.
      mm.kernel().faults().failAfter(sim::KernelCall::MmGetPhysicalAddress, n, sticky);
      mm.boot();
      HeadExtension& h = mm.head(0);
      // Either outcome is allowed, as it depends on n; what must not happen is a half-built pool,
      // ready with a zero address or given up with its view still there.
      if (h.wcPool.ready) {
        for (const WcPoolChunk& c : h.wcPool.chunks) EXPECT_NE(c.physicalAddress.QuadPart, 0);
      } else {
        EXPECT_EQ(h.wcPool.wcView, nullptr);
      }
      if (h.commandBuffer.address != nullptr) {
        EXPECT_NE(h.commandBuffer.physicalAddress, 0u);
      } else {
        EXPECT_EQ(h.commandBuffer.memoryDescriptor, nullptr);
      }
      // Taken anew in each round, since what the boot managed to set up differs with n.
      const size_t blocks = mm.kernel().liveContiguous().size();
      const size_t mdls = mm.kernel().liveMdls();
      for (ULONG size : {0x20000u, 0x8000u}) {
        VP_STATUS st;
        UserBufferRecord r = MapBuffer(mm, size, &st);
        // A refusal is a valid answer here; the counts after the loop show whether it left
        // anything behind.
        if (st != NO_ERROR) continue;
        EXPECT_NE(r.physicalAddress, 0u) << "size " << size;
        EXPECT_EQ(Unmap(mm, r), NO_ERROR);
      }
      EXPECT_EQ(mm.kernel().liveContiguous().size(), blocks);
      EXPECT_EQ(mm.kernel().liveMdls(), mdls);
      EXPECT_TRUE(mm.kernel().userMappings().empty());
      // Fewer than n calls mean the fault never struck. If a run makes 40 calls, n = 40 still hits
      // the last one and n = 41 ends the loop.
      pastTheLast = mm.kernel().faults().calls(sim::KernelCall::MmGetPhysicalAddress) < static_cast<uint32_t>(n);
    }
    EXPECT_TRUE(pastTheLast);
  }
}

}  // namespace
}  // namespace zelvac::test
