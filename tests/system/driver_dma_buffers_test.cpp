// The OpenGL driver's DMA buffer pairs on a machine whose miniport runs: the
// real driver library's thread set-up gets buffers the miniport handed to its
// process, gives them back when a thread ends and when the library goes, and a
// buffer request failing by count makes the set-up fail with nothing held.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "displaydrv/display_driver.h"
#include "kernel32/kernel32.h"
#include "kernel32/teb.h"
#include "miniport_machine.h"
#include "oglnt/thread_records.h"

namespace zelvac::test {
namespace {

using sim::KernelCall;
using sim::Machine;

struct OpenGLDma : ::testing::Test {
  MiniportMachine mm{Machine::Defaults().processors(1).module("vm2ogl", VM2OGL_PATH, "DllInitialize")};
  sim::DisplayDriver& driver = mm.machine().part<sim::DisplayDriver>();
  void SetUp() override { ASSERT_EQ(mm.boot(), 0u); }

  // The calling thread's descriptor as the OpenGL driver keeps it.
  static const DmaBufferDescriptor* ThreadDescriptor() {
    auto* record = static_cast<const ThreadRecord*>(TebGetGlSlot());
    if (record == nullptr || record->storage == nullptr) return nullptr;
    return &record->storage->dmaDescriptors[record->threadIndex];
  }
  // Addresses the miniport's table holds as handed to the current process.
  std::vector<ULONG_PTR> HandedToMe() {
    std::vector<ULONG_PTR> v;
    for (const HandedOut& h : mm.ext()->callers.handedOut)
      if (h.kind == HANDED_BUFFER && h.process == mm.kernel().currentProcess())
        v.push_back(reinterpret_cast<ULONG_PTR>(h.address));
    return v;
  }
  bool IsChunk(ULONG_PTR driverAddress) {
    for (const WcPoolChunk& c : mm.head(0).wcPool.chunks)
      if (c.inUse && c.physicalAddress.u.LowPart == static_cast<ULONG>(driverAddress)) return true;
    return false;
  }
  void ExpectNothingHeld(const std::string& what) {
    size_t handed = 0, chunks = 0;
    for (const HandedOut& h : mm.ext()->callers.handedOut) handed += h.kind ? 1 : 0;
    for (const WcPoolChunk& c : mm.head(0).wcPool.chunks) chunks += c.inUse ? 1 : 0;
    EXPECT_EQ(handed, 0u) << what;
    EXPECT_EQ(chunks, 0u) << what;
    EXPECT_EQ(mm.head(0).mappedBufferCount, 0u) << what;
    EXPECT_EQ(driver.dmaPairCount(), 0u) << what;
    EXPECT_TRUE(mm.kernel().userMappings().empty()) << what;
    EXPECT_TRUE(mm.kernel().bugChecks().empty()) << what;
  }
};

struct SecondThread {
  OpenGLDma* test;
  DmaBufferDescriptor descriptor{};
  bool found = false;
  size_t handedWhileRunning = 0;
};

DWORD WINAPI SecondThreadMain(LPVOID p) {
  auto* s = static_cast<SecondThread*>(p);
  if (const DmaBufferDescriptor* d = OpenGLDma::ThreadDescriptor()) {
    s->descriptor = *d;
    s->found = true;
  }
  s->handedWhileRunning = s->test->HandedToMe().size();
  return 0;
}

TEST_F(OpenGLDma, ThreadSetUpGetsBuffersTheMiniportHandedToItsProcess) {
  HMODULE lib = LoadLibraryA("vm2ogl");
  ASSERT_NE(lib, nullptr);
  const DmaBufferDescriptor* d = ThreadDescriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(HandedToMe(), (std::vector<ULONG_PTR>{d->bufferAClient, d->bufferBClient}));
  EXPECT_TRUE(IsChunk(d->bufferADriver)) << "the display-driver address is the pool chunk's board address";
  EXPECT_TRUE(IsChunk(d->bufferBDriver));
  const ThreadGlobalStorage* s = static_cast<const ThreadRecord*>(TebGetGlSlot())->storage;
  EXPECT_EQ(d->size + s->capacity * sizeof(DmaSegmentRecord), mm.machine().config().displayDriver.dmaBufferSize)
      << "the segment-list half comes off the size the display driver answered";
  EXPECT_EQ(s->halfAClient, d->bufferAClient + d->size);
  EXPECT_EQ(s->halfADriver, d->bufferADriver + d->size) << "the half as the board addresses it";

  // Another application thread gets a pair of its own and gives it back when it ends.
  SecondThread second{this};
  HANDLE thread = CreateThread(nullptr, 0, SecondThreadMain, &second, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  ASSERT_TRUE(second.found);
  EXPECT_EQ(second.handedWhileRunning, 4u);
  EXPECT_NE(second.descriptor.bufferAClient, d->bufferAClient);
  EXPECT_EQ(HandedToMe(), (std::vector<ULONG_PTR>{d->bufferAClient, d->bufferBClient}))
      << "the ended thread's buffers are back";

  FreeLibrary(lib);
  ExpectNothingHeld("after the library went");
  EXPECT_EQ(mm.head(0).wcPool.chunksHandedOut, mm.head(0).wcPool.chunksReturned);
  EXPECT_EQ(driver.log().errorCount(sim::DisplayError::UnknownReleaseHandle), 0u);
  EXPECT_EQ(driver.log().errorCount(sim::DisplayError::MiniportRefused), 0u);
}

TEST_F(OpenGLDma, ABufferRequestFailingByCountFailsTheSetUpCleanly) {
  struct Case {
    std::string what;
    ULONG refusedRequest;  // refused by the display driver's channel, or 0
    KernelCall failing;    // else this kernel service fails from its nth call on
    int n;
  };
  std::vector<Case> cases;
  for (int n = 1; n <= 2; ++n) {
    cases.push_back({"map request " + std::to_string(n) + " refused", IOCTL_BOARD_MAP_BUFFER, {}, n});
    cases.push_back({"mapping " + std::to_string(n) + " fails", 0, KernelCall::MmMapLockedPages, n});
    cases.push_back({"descriptor " + std::to_string(n) + " fails", 0, KernelCall::IoAllocateMdl, n});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refusedRequest)
      driver.failMiniportRequest(c.refusedRequest, c.n);
    else
      mm.kernel().faults().failAfter(c.failing, c.n, true);
    EXPECT_EQ(LoadLibraryA("vm2ogl"), nullptr) << "thread set-up fails without its pair";
    mm.kernel().faults().clear();
    driver.failMiniportRequest(IOCTL_BOARD_MAP_BUFFER, 0);
    EXPECT_EQ(TebGetGlSlot(), nullptr) << "no half-made thread record";
    ExpectNothingHeld(c.what);

    HMODULE lib = LoadLibraryA("vm2ogl");
    ASSERT_NE(lib, nullptr) << "the next load gets its pair";
    EXPECT_EQ(HandedToMe().size(), 2u);
    FreeLibrary(lib);
    ExpectNothingHeld(c.what + ", then loaded and unloaded");
  }
}

// With two processors the slave geometry thread has a pair of its own (after
// giving back the one its thread attach made); the exit handshake at unload
// brings every chunk back.
TEST(OpenGLDmaSlave, TheSlaveThreadsPairComesFromThePoolAndGoesBackAtUnload) {
  MiniportMachine mm{Machine::Defaults().processors(0x3).module("vm2ogl", VM2OGL_PATH, "DllInitialize")};
  mm.set("DbgForceSingleThread", 0);
  ASSERT_EQ(mm.boot(), 0u);
  HMODULE lib = LoadLibraryA("vm2ogl");
  ASSERT_NE(lib, nullptr);
  auto* record = static_cast<const ThreadRecord*>(TebGetGlSlot());
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->storage->count, 2) << "an application thread and a slave";
  // The slave sets itself up once the loader lets its thread attach; it then
  // reports idle (the driver's own wait for a slave is the same poll).
  const std::atomic<LONG>& status = record->storage->statusRecords[1].status;
  for (int i = 0; i < 1000000 && status.load() != MT_STATUS_IDLE; ++i) std::this_thread::yield();
  ASSERT_EQ(status.load(), MT_STATUS_IDLE);
  size_t handed = 0;
  for (const HandedOut& h : mm.ext()->callers.handedOut) handed += h.kind == HANDED_BUFFER ? 1 : 0;
  EXPECT_EQ(handed, 4u) << "a pair for each geometry thread";
  FreeLibrary(lib);
  const WcPool& pool = mm.head(0).wcPool;
  EXPECT_EQ(pool.chunksHandedOut, 6u) << "the application thread's pair, the slave's attach pair, the slave's own";
  EXPECT_EQ(pool.chunksReturned, pool.chunksHandedOut);
  for (const HandedOut& h : mm.ext()->callers.handedOut) EXPECT_EQ(h.kind, 0u);
  EXPECT_TRUE(mm.kernel().userMappings().empty());
  EXPECT_EQ(mm.machine().part<sim::DisplayDriver>().dmaPairCount(), 0u);
}

}  // namespace
}  // namespace zelvac::test
