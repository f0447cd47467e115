// The display driver's DMA buffer pairs on a machine whose miniport runs: each
// buffer is the miniport's (a pool chunk, or a contiguous buffer when the pool
// has none or the size asks more), mapped into the calling process and
// recorded for it; the display-driver address is the board's; the guard zone
// is kept, carved from the end when the miniport gave too little; everything
// goes back through the miniport at thread end, and a refused request leaves
// nothing held.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "displaydrv/display_driver.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "miniport_machine.h"
#include "oglnt/escape_records.h"

namespace zelvac::test {
namespace {

using sim::KernelCall;
using sim::Machine;

constexpr ULONG GUARD = 4096;  // the display driver's default guard zone

template <class In>
In WithHeader(ULONG sub) {
  In r{};
  r.header.subFunction = sub;
  r.header.flags = findSubFunction(sub)->flags;
  return r;
}

struct DisplayDma {
  explicit DisplayDma(sim::MachineConfig config = Machine::Defaults()) : mm(std::move(config)) {}
  MiniportMachine mm;
  sim::DisplayDriver& driver = mm.machine().part<sim::DisplayDriver>();
  HDC dc = nullptr;

  bool Boot() {
    if (mm.boot() != 0) return false;
    dc = CreateDCA("display", nullptr, nullptr, nullptr);
    return dc != nullptr;
  }
  ~DisplayDma() {
    if (dc) DeleteDC(dc);
  }
  // OGLESC_GET_DMA_BUFFERS: the escape's result and the descriptor.
  int Get(DmaBufferDescriptor* d) {
    auto in = WithHeader<DmaBuffersEscape>(OGLESC_GET_DMA_BUFFERS);
    in.process = GetCurrentProcess();
    return ExtEscape(dc, OPENGL_CMD, sizeof(in), reinterpret_cast<LPCSTR>(&in), sizeof(*d), reinterpret_cast<LPSTR>(d));
  }
  int End(const DmaBufferDescriptor& d) {
    auto in = WithHeader<ThreadEndEscape>(OGLESC_THREAD_END);
    in.releaseHandle = d.releaseHandle;
    return ExtEscape(dc, OPENGL_CMD, sizeof(in), reinterpret_cast<LPCSTR>(&in), 0, nullptr);
  }

  // The buffers the miniport's table holds as handed to that process.
  std::vector<HandedOut> HandedTo(sim::SimProcess* process) {
    std::vector<HandedOut> v;
    for (const HandedOut& h : mm.ext()->callers.handedOut)
      if (h.kind == HANDED_BUFFER && h.process == process) v.push_back(h);
    return v;
  }
  size_t HandedCount() {
    size_t n = 0;
    for (const HandedOut& h : mm.ext()->callers.handedOut) n += h.kind ? 1 : 0;
    return n;
  }
  const WcPoolChunk* ChunkAt(ULONG_PTR driverAddress) {
    for (const WcPoolChunk& c : mm.head(0).wcPool.chunks)
      if (c.inUse && c.physicalAddress.u.LowPart == static_cast<ULONG>(driverAddress)) return &c;
    return nullptr;
  }
  size_t ChunksInUse() {
    size_t n = 0;
    for (const WcPoolChunk& c : mm.head(0).wcPool.chunks) n += c.inUse ? 1 : 0;
    return n;
  }
  // Nothing the display driver asked for is still held anywhere.
  void ExpectNothingHeld(const char* what) {
    EXPECT_EQ(driver.dmaPairCount(), 0u) << what;
    EXPECT_EQ(HandedCount(), 0u) << what;
    EXPECT_EQ(ChunksInUse(), 0u) << what;
    EXPECT_EQ(mm.head(0).mappedBufferCount, 0u) << what;
    EXPECT_TRUE(mm.kernel().userMappings().empty()) << what;
    EXPECT_TRUE(mm.kernel().bugChecks().empty()) << what;
  }
};

TEST(DisplayDmaMemory, APairIsTwoPoolChunksMappedIntoTheCallingProcess) {
  DisplayDma t;
  ASSERT_TRUE(t.Boot());
  ASSERT_TRUE(t.mm.head(0).wcPool.ready);
  sim::SimProcess* me = t.mm.kernel().currentProcess();
  DmaBufferDescriptor d{};
  ASSERT_EQ(t.Get(&d), 1);

  auto handed = t.HandedTo(me);
  ASSERT_EQ(handed.size(), 2u) << "both buffers recorded for the calling process";
  const ULONG_PTR clients[2] = {d.bufferAClient, d.bufferBClient};
  const ULONG_PTR drivers[2] = {d.bufferADriver, d.bufferBDriver};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(handed[k].address), clients[k]);
    const WcPoolChunk* chunk = t.ChunkAt(drivers[k]);
    ASSERT_NE(chunk, nullptr) << "the display-driver address is the chunk's board address";
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(chunk->userAddress), clients[k]);
  }
  EXPECT_EQ(t.ChunksInUse(), 2u);
  EXPECT_EQ(t.mm.head(0).mappedBufferCount, 2u);
  EXPECT_EQ(t.mm.head(0).wcPool.owner, me->id) << "the pool keeps the owner word: the caller's process";
  EXPECT_EQ(d.size, t.mm.machine().config().displayDriver.dmaBufferSize) << "a chunk holds the buffer and its guard";

  // The process's view and the kernel's are the same pages.
  auto* clientA = reinterpret_cast<uint32_t*>(d.bufferAClient);
  clientA[3] = 0xC0FFEE;
  const WcPoolChunk* chunkA = t.ChunkAt(d.bufferADriver);
  uint32_t seen = 0;
  std::memcpy(&seen, chunkA->kernelAddress + 12, 4);
  EXPECT_EQ(seen, 0xC0FFEEu);

  auto pairs = t.driver.dmaPairs();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs[0].fromMiniport);
  EXPECT_TRUE(pairs[0].buffers[0].poolChunk && pairs[0].buffers[1].poolChunk);

  ASSERT_EQ(t.End(d), 1);
  t.ExpectNothingHeld("after thread end");
  EXPECT_EQ(t.mm.head(0).wcPool.chunksReturned, 2u);
  EXPECT_EQ(t.driver.log().errorCount(sim::DisplayError::GuardOverrun), 0u);
}

// What the miniport gives decides the pair's size: the guard stays after the
// buffer, carved from the end when the miniport's buffer has no room for it.
TEST(DisplayDmaMemory, BufferSizeAndGuardFollowWhatTheMiniportGave) {
  struct Case {
    const char* what;
    uint32_t dmaBufferSize;
    bool fillPool;         // a user process holds every chunk first
    bool halveContiguous;  // the first contiguous allocation of each buffer fails
    uint32_t expectSize;
    bool expectPool;
  } cases[] = {
      {"a 64 KB buffer in a pool chunk", 0x10000, false, false, 0x10000, true},
      {"a chunk exactly holds buffer and guard", 0x20000 - GUARD, false, false, 0x20000 - GUARD, true},
      {"more than a chunk asks a contiguous buffer", 0x20000, false, false, 0x20000, false},
      {"a halved contiguous buffer: the guard is carved from it", 0x20000, false, true, 0x10000 - GUARD, false},
      {"pool exhausted: contiguous buffers", 0x10000, true, false, 0x10000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayDma t(Machine::Defaults().dmaBufferSize(c.dmaBufferSize));
    ASSERT_TRUE(t.Boot());
    HANDLE user = INVALID_HANDLE_VALUE;
    if (c.fillPool) {
      user = CreateFileA("\\\\.\\Display1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      for (uint32_t i = 0; i < WC_POOL_CHUNK_COUNT; ++i) {
        MapBufferRequest ask{0, 1, WC_POOL_CHUNK_SIZE, 0};
        UserBufferRecord rec{};
        DWORD n = 0;
        ASSERT_TRUE(DeviceIoControl(user, IOCTL_BOARD_MAP_BUFFER, &ask, sizeof(ask), &rec, sizeof(rec), &n, nullptr));
        ASSERT_EQ(rec.poolFlag, 1u);
      }
    }
    if (c.halveContiguous) t.mm.kernel().faults().failAfter(KernelCall::MmAllocateContiguousMemory, 1);
    DmaBufferDescriptor d{};
    ASSERT_EQ(t.Get(&d), 1);
    t.mm.kernel().faults().clear();
    EXPECT_EQ(d.size, c.expectSize);
    auto pairs = t.driver.dmaPairs();
    ASSERT_EQ(pairs.size(), 1u);
    for (const auto& b : pairs[0].buffers) {
      EXPECT_EQ(b.poolChunk, c.expectPool);
      EXPECT_GE(b.miniportBytes, d.size + GUARD) << "the guard lies inside the miniport's buffer";
    }
    // The whole buffer is writable; the first byte past it is the guard's.
    std::memset(reinterpret_cast<void*>(d.bufferAClient), 0x11, d.size);
    reinterpret_cast<uint8_t*>(d.bufferBClient)[d.size] = 0x22;
    ASSERT_EQ(t.End(d), 1);
    EXPECT_EQ(t.driver.log().errorCount(sim::DisplayError::GuardOverrun), 1u) << "buffer B's guard, not A's";
    if (user != INVALID_HANDLE_VALUE) {
      // The user process's chunks are its own business; the display driver's are back.
      EXPECT_EQ(t.HandedCount(), WC_POOL_CHUNK_COUNT);
      CloseHandle(user);
    } else {
      t.ExpectNothingHeld(c.what);
    }
  }
}

// Every kernel service the miniport's buffer requests use fails in turn, from
// the nth call on: the escape either succeeds whole or fails with nothing
// held; a display driver request refused by count does the same.
TEST(DisplayDmaMemory, AFailingRequestLeavesNothingHeld) {
  const KernelCall calls[] = {KernelCall::IoAllocateMdl, KernelCall::MmMapLockedPages,
                              KernelCall::MmAllocateContiguousMemory};
  for (KernelCall call : calls) {
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(std::string(sim::kernelCallName(call)) + " from call " + std::to_string(n));
      DisplayDma t;
      ASSERT_TRUE(t.Boot());
      const size_t mdlsBefore = t.mm.kernel().liveMdls();
      const size_t blocksBefore = t.mm.kernel().liveContiguous().size();
      t.mm.kernel().faults().failAfter(call, n, true);
      DmaBufferDescriptor d{};
      const int result = t.Get(&d);
      t.mm.kernel().faults().clear();
      if (result == 1) {
        EXPECT_EQ(t.driver.dmaPairCount(), 1u);
        ASSERT_EQ(t.End(d), 1);
      } else {
        EXPECT_EQ(result, 0);
      }
      t.ExpectNothingHeld("after the escape");
      EXPECT_EQ(t.mm.kernel().liveMdls(), mdlsBefore);
      EXPECT_EQ(t.mm.kernel().liveContiguous().size(), blocksBefore);
    }
  }
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("map request " + std::to_string(n) + " refused");
    DisplayDma t;
    ASSERT_TRUE(t.Boot());
    t.driver.failMiniportRequest(IOCTL_BOARD_MAP_BUFFER, n);
    DmaBufferDescriptor d{};
    EXPECT_EQ(t.Get(&d), 0);
    t.ExpectNothingHeld("after the refused escape");
    EXPECT_EQ(t.Get(&d), 1) << "the next try gets its pair";
    EXPECT_EQ(t.End(d), 1);
    t.ExpectNothingHeld("after thread end");
  }
}

TEST(DisplayDmaMemory, BuffersGoBackInTheProcessTheyWereMappedInto) {
  DisplayDma t;
  ASSERT_TRUE(t.Boot());
  sim::SimProcess* first = t.mm.kernel().currentProcess();
  DmaBufferDescriptor d{};
  ASSERT_EQ(t.Get(&d), 1);
  ASSERT_EQ(t.HandedTo(first).size(), 2u);
  t.mm.kernel().setCurrentProcess(t.mm.kernel().createProcess("other.exe"));
  EXPECT_EQ(t.End(d), 1);
  t.mm.kernel().setCurrentProcess(first);
  t.ExpectNothingHeld("after a thread end sent from elsewhere");
  EXPECT_EQ(t.driver.log().errorCount(sim::DisplayError::MiniportRefused), 0u);
}

TEST(DisplayDmaMemory, AnUnmapTheMiniportRefusesIsReported) {
  DisplayDma t;
  ASSERT_TRUE(t.Boot());
  DmaBufferDescriptor d{};
  ASSERT_EQ(t.Get(&d), 1);
  t.driver.failMiniportRequest(IOCTL_BOARD_UNMAP_BUFFER, 1);
  EXPECT_EQ(t.End(d), 1) << "the pair is gone for the display driver";
  EXPECT_EQ(t.driver.log().errorCount(sim::DisplayError::MiniportRefused), 1u);
  EXPECT_EQ(t.driver.dmaPairCount(), 0u);
  EXPECT_EQ(t.HandedCount(), 1u) << "the buffer the miniport never got back is still its";
}

// The process ends with a thread that never said goodbye: the display driver
// gives that pair back through the miniport as the machine goes (the
// sanitizer build sees any use of what the kernel or the port already freed).
TEST(DisplayDmaMemory, APairStillHeldWhenTheMachineEndsIsGivenBack) {
  for (bool elsewhere : {false, true}) {
    DisplayDma t;
    ASSERT_TRUE(t.Boot());
    DmaBufferDescriptor d{};
    ASSERT_EQ(t.Get(&d), 1);
    if (elsewhere) t.mm.kernel().setCurrentProcess(t.mm.kernel().createProcess("later.exe"));
    EXPECT_EQ(t.HandedCount(), 2u);
  }
}

TEST(DisplayDmaMemory, WithoutTheMiniportTheDriverAllocatesAlone) {
  Machine m{Machine::Defaults()};
  auto& driver = m.part<sim::DisplayDriver>();
  HDC dc = CreateDCA("display", nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  auto in = WithHeader<DmaBuffersEscape>(OGLESC_GET_DMA_BUFFERS);
  DmaBufferDescriptor d{};
  ASSERT_EQ(
      ExtEscape(dc, OPENGL_CMD, sizeof(in), reinterpret_cast<LPCSTR>(&in), sizeof(d), reinterpret_cast<LPSTR>(&d)), 1);
  auto pairs = driver.dmaPairs();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_FALSE(pairs[0].fromMiniport);
  EXPECT_EQ(d.size, m.config().displayDriver.dmaBufferSize);
  EXPECT_TRUE(m.part<sim::Kernel>().userMappings().empty());
  auto end = WithHeader<ThreadEndEscape>(OGLESC_THREAD_END);
  end.releaseHandle = d.releaseHandle;
  EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, sizeof(end), reinterpret_cast<LPCSTR>(&end), 0, nullptr), 1);
  EXPECT_EQ(driver.dmaPairCount(), 0u);
  DeleteDC(dc);
}

}  // namespace
}  // namespace zelvac::test
