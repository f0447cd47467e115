// Thread set-up and tear-down through the loader: the sizing of the geometry
// threads, the slave, lazy set-up, the exit hand-shake and failure handling.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "oglnt/escape.h"
#include "oglnt/escape_records.h"
#include "oglnt/settings.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/schedule_hook.h"
#include "oglnt/zira/spin_lock.h"

namespace oglt {
namespace {

// ---------------------------------------------------------------------------
// Sizing: processor mask x "DbgForceSingleThread".

struct SizingCase {
  uint32_t mask;
  std::optional<uint32_t> setting;
  bool slave;
};

std::string sizingName(const ::testing::TestParamInfo<SizingCase>& info) {
  const SizingCase& c = info.param;
  return "mask" + std::to_string(c.mask) + "_" + (c.setting ? "set" + std::to_string(*c.setting) : "absent");
}

class Sizing : public ::testing::TestWithParam<SizingCase> {};

TEST_P(Sizing, CountCapacityModeAndSlave) {
  const SizingCase& c = GetParam();
  DriverMachine m(c.mask, c.setting);
  ASSERT_NE(m.load(), nullptr);
  ThreadGlobalStorage* s = DriverMachine::storage();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(DriverMachine::record()->threadIndex, 0);
  EXPECT_EQ(s->count, c.slave ? 2 : 1);
  EXPECT_EQ(s->capacity, c.slave ? 32 : 8);
  EXPECT_EQ(s->ThreadMode.load(), c.slave ? MT_MODE_WORKLIST : MT_MODE_ONE_THREAD);
  EXPECT_EQ(s->WorkListSpinLock.load(), WORK_LIST_LOCK_FREE);
  EXPECT_EQ(s->SlaveCommand.load(), MT_CMD_IDLE);
  // The slave's own thread-attach set-up rewrites the setting word as well:
  // it is read once the slave has reported.
  if (c.slave) {
    ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  }
  EXPECT_EQ(bForceSingleThread, c.setting ? *c.setting : 1u);
  EXPECT_EQ(s->threadHandles[0], GetCurrentThread());
  // Each pipe state 16-byte aligned, the vertex input buffers too.
  for (LONG i = 0; i < s->count; ++i) EXPECT_EQ(reinterpret_cast<uintptr_t>(s->pipeStates[i]) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s->vertexInputBuffers) % 16, 0u);
  // The application thread's buffers shrank by the segment-list half.
  EXPECT_EQ(s->dmaDescriptors[0].size,
            m.machine.config().displayDriver.dmaBufferSize - s->capacity * sizeof(DmaSegmentRecord));
  if (c.slave) {
    ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
    EXPECT_EQ(m.k32().liveThreads(), 1u);
    // The slave joined with thread index 1 and a buffer pair of its own, not shrunk.
    EXPECT_EQ(s->threadIndexCounter, 1);
    EXPECT_EQ(s->dmaDescriptors[1].size, m.machine.config().displayDriver.dmaBufferSize);
    EXPECT_EQ(m.display().dmaPairCount(), 2u);
  } else {
    EXPECT_EQ(m.k32().liveThreads(), 0u);
    EXPECT_EQ(m.display().dmaPairCount(), 1u);
  }
  m.unload();
  EXPECT_EQ(DriverMachine::record(), nullptr);
  EXPECT_EQ(m.display().dmaPairCount(), 0u);
  ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
  EXPECT_EQ(m.k32().liveBlocks(), 0u);
  EXPECT_EQ(m.k32().openHandles(), 0u);  // the slave's and the creation mutex's
}

INSTANTIATE_TEST_SUITE_P(Masks, Sizing,
                         ::testing::Values(SizingCase{1, std::nullopt, false}, SizingCase{1, 0, false},
                                           SizingCase{1, 1, false}, SizingCase{3, std::nullopt, false},
                                           SizingCase{3, 0, true}, SizingCase{3, 1, false},
                                           SizingCase{7, std::nullopt, false}, SizingCase{7, 0, false},
                                           SizingCase{7, 1, false}, SizingCase{15, std::nullopt, false},
                                           SizingCase{15, 0, true}, SizingCase{15, 1, false}),
                         sizingName);

// ---------------------------------------------------------------------------

TEST(ThreadSetup, SecondApplicationThreadGetsOneGeometryThread) {
  DriverMachine m(0x3, 0);
  ASSERT_NE(m.load(), nullptr);
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  const LONG attachedBefore = CWdThreadAttachCount;
  onNewThread([&] {
    ThreadGlobalStorage* s = DriverMachine::storage();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(s->count, 1);
    EXPECT_EQ(s->capacity, 8);
    EXPECT_EQ(s->ThreadMode.load(), MT_MODE_ONE_THREAD);
    EXPECT_EQ(CWdThreadAttachCount, attachedBefore + 1);
    EXPECT_EQ(m.display().dmaPairCount(), 3u);
  });
  // Its detach gave everything back.
  EXPECT_EQ(CWdThreadAttachCount, attachedBefore);
  EXPECT_EQ(m.display().dmaPairCount(), 2u);
  EXPECT_EQ(m.k32().openHandles(), 3u);  // the slave's, its command event and the creation mutex
  m.unload();
  ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
  EXPECT_EQ(m.k32().liveBlocks(), 0u);
  EXPECT_EQ(m.k32().openHandles(), 0u);
}

TEST(ThreadSetup, ThreadFromBeforeTheLoadIsSetUpLazily) {
  DriverMachine m(0x1, std::nullopt);
  HANDLE go = CreateMutexA(nullptr, TRUE, nullptr);  // held by the test until the driver is loaded
  ASSERT_NE(go, nullptr);
  struct Shared {
    HANDLE go;
    std::atomic<bool> running{false};
    bool emptyBefore = false;
    int result = -1;
    LONG count = 0, capacity = 0;
  } shared{go};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* sh = static_cast<Shared*>(p);
        sh->running = true;  // past its own thread attach: the driver is not loaded yet
        WaitForSingleObject(sh->go, INFINITE);
        ReleaseMutex(sh->go);
        sh->emptyBefore = CurrentThreadRecord() == nullptr;
        sh->result = GLInitializeThread(MT_INIT_THREAD_ATTACH);
        if (DriverMachine::storage() != nullptr) {
          sh->count = DriverMachine::storage()->count;
          sh->capacity = DriverMachine::storage()->capacity;
        }
        return 0;
      },
      &shared, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(eventually([&] { return shared.running.load(); }));
  ASSERT_NE(m.load(), nullptr);
  const LONG attached = CWdThreadAttachCount;
  ReleaseMutex(go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(go);
  EXPECT_TRUE(shared.emptyBefore);
  EXPECT_EQ(shared.result, 1);
  EXPECT_EQ(shared.count, 1);
  EXPECT_EQ(shared.capacity, 8);
  // Its detach was counted like any other and gave its buffers back.
  EXPECT_EQ(CWdThreadAttachCount, attached);
  EXPECT_EQ(m.display().dmaPairCount(), 1u);
  m.unload();
  EXPECT_EQ(m.k32().liveBlocks(), 0u);
}

TEST(ThreadSetup, DetachOfAThreadWithoutRecordChangesNothing) {
  DriverMachine m(0x1, std::nullopt);
  const LONG attached = CWdThreadAttachCount;
  ASSERT_EQ(DriverMachine::record(), nullptr);
  EXPECT_EQ(DllInitialize(nullptr, DLL_THREAD_DETACH, nullptr), TRUE);
  EXPECT_EQ(CWdThreadAttachCount, attached);
  EXPECT_EQ(DllInitialize(nullptr, 7, nullptr), FALSE);
}

// ---------------------------------------------------------------------------
// The slave protocol that set-up and tear-down rely on.

TEST(SlaveThread, ExitHandshakeResumesASuspendedSlave) {
  DriverMachine m(0x3, 0);
  ASSERT_NE(m.load(), nullptr);
  ThreadGlobalStorage* s = DriverMachine::storage();
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  mtfAcquireSpinLock(&s->WorkListSpinLock);
  mtfIssueSlaveCommand(s, MT_CMD_SUSPEND);
  mtfReleaseSpinLock(&s->WorkListSpinLock);
  ASSERT_TRUE(eventually([&] { return s->statusRecords[1].status == MT_STATUS_SUSPENDED; }));
  s->ThreadMode = MT_MODE_SINGLE;
  m.unload();  // sends MT_CMD_EXIT, resumes the slave, waits for status 5
  ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
  EXPECT_EQ(m.display().dmaPairCount(), 0u);
  EXPECT_EQ(m.k32().liveBlocks(), 0u);
}

TEST(SlaveThread, WorkWithNothingQueuedAndUnknownCommands) {
  DriverMachine m(0x3, 0);
  ASSERT_NE(m.load(), nullptr);
  ThreadGlobalStorage* s = DriverMachine::storage();
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  // Command 3 is no command: ignored, the slave stays as it was.
  mtfAcquireSpinLock(&s->WorkListSpinLock);
  mtfIssueSlaveCommand(s, 3);
  mtfReleaseSpinLock(&s->WorkListSpinLock);
  mtfSetContext(nullptr, nullptr);  // the next request is still answered
  EXPECT_EQ(s->workListContext, nullptr);
  // Work with nothing queued: the slave sets the command back to idle itself.
  mtfAcquireSpinLock(&s->WorkListSpinLock);
  mtfIssueSlaveCommand(s, MT_CMD_WORK);
  mtfReleaseSpinLock(&s->WorkListSpinLock);
  ASSERT_TRUE(eventually([&] { return s->SlaveCommand.load() == MT_CMD_IDLE; }));
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  m.unload();
  ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
  EXPECT_EQ(m.k32().liveBlocks(), 0u);
}

TEST(SlaveThread, UnloadRightAfterLoadNeitherHangsNorLeaks) {
  // The slave may not have started when the driver is unloaded (its start
  // waits for the loader lock that the unload holds): then it takes the
  // storage over and frees it when it ends.
  for (int round = 0; round < 5; ++round) {
    DriverMachine m(0x3, 0);
    ASSERT_NE(m.load(), nullptr);
    m.unload();
    ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
    EXPECT_EQ(m.k32().liveBlocks(), 0u);
    EXPECT_EQ(m.display().dmaPairCount(), 0u);
  }
}

// A slave held at the top of its loop before its first report, as one is that
// starts while the driver is being unloaded: the unload cannot wait for it and
// leaves it the storage. The hold lasts until the hand-over and then notes how
// many DMA buffer pairs are still out: the application thread must have given
// its own back by then, since from the hand-over on the slave may free the
// storage that holds the pair's descriptor.
struct HeldSlave {
  static inline std::atomic<ThreadGlobalStorage*> storage{nullptr};
  static inline std::atomic<sim::DisplayDriver*> display{nullptr};
  static inline std::atomic<bool> arrived{false};
  static inline std::atomic<bool> handedOver{false};
  static inline std::atomic<size_t> pairsAtHandOver{0};

  static void hook(SchedulePoint point, LONG threadIndex) {
    if (point != SchedulePoint::SlaveLoopTop || threadIndex != 1 || arrived.exchange(true)) return;
    // The test names the storage once the load has returned.
    ThreadGlobalStorage* s = nullptr;
    handedOver = eventually([&] {
      s = storage.load();
      return s != nullptr && s->statusRecords[1].status.load() == MT_STATUS_STORAGE_LEFT;
    });
    pairsAtHandOver = display.load()->dmaPairCount();
  }
};

TEST(SlaveThread, StorageIsLeftToASlaveOnlyOnceTheApplicationThreadIsDoneWithIt) {
  DriverMachine m(0x3, 0);
  HeldSlave::storage = nullptr;
  HeldSlave::display = &m.display();
  HeldSlave::arrived = false;
  HeldSlave::handedOver = false;
  gScheduleHook.store(&HeldSlave::hook);
  ASSERT_NE(m.load(), nullptr);
  HeldSlave::storage = DriverMachine::storage();
  ASSERT_TRUE(eventually([] { return HeldSlave::arrived.load(); }));
  EXPECT_EQ(m.display().dmaPairCount(), 2u);  // the application thread's pair and the slave's
  m.unload();
  ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
  gScheduleHook.store(nullptr);
  EXPECT_TRUE(HeldSlave::handedOver.load());
  EXPECT_EQ(HeldSlave::pairsAtHandOver.load(), 1u);  // only the slave's own
  EXPECT_EQ(m.display().dmaPairCount(), 0u);
  EXPECT_EQ(m.k32().liveBlocks(), 0u);
}

TEST(SlaveThread, NewDeviceContextIsHandedOverAndReported) {
  DriverMachine m(0x3, 0);
  ASSERT_NE(m.load(), nullptr);
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  HWND window = m.windows().createWindow(10, 10, 200, 100);
  HDC dc = GetDC(window);
  const size_t dcsBefore = m.windows().liveDcCount();
  mtfSetCurrentHdc(nullptr, dc);  // waits for status 6
  EXPECT_EQ(DriverMachine::record()->currentDc, dc);
  ThreadGlobalStorage* s = DriverMachine::storage();
  EXPECT_EQ(s->handoverDc, dc);
  EXPECT_EQ(s->SlaveCommand.load(), MT_CMD_IDLE);
  EXPECT_EQ(m.windows().liveDcCount(), dcsBefore + 1);  // the slave's own one for the window
  mtfSetCurrentHdc(nullptr, nullptr);                   // the slave gives its device context back
  EXPECT_EQ(m.windows().liveDcCount(), dcsBefore);
  mtfSetContext(nullptr, nullptr);  // waits for status 7
  EXPECT_EQ(s->SlaveCommand.load(), MT_CMD_IDLE);
  // The slave holds one again when the driver is unloaded: its tear-down gives it back.
  mtfSetCurrentHdc(nullptr, dc);
  EXPECT_EQ(m.windows().liveDcCount(), dcsBefore + 1);
  DriverMachine::record()->currentDc = nullptr;
  ReleaseDC(window, dc);
  m.unload();
  ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
  EXPECT_EQ(m.windows().liveDcCount(), 0u);
}

TEST(SlaveThread, SlaveThatCannotJoinLeavesOneGeometryThread) {
  // Escape 23 calls: the application thread's, the slave's transient thread
  // attach, the slave's own join (the third).
  DriverMachine m(0x3, 0);
  m.display().failSubFunction(OGLESC_GET_DMA_BUFFERS, 3, 0);
  ASSERT_NE(m.load(), nullptr);
  ThreadGlobalStorage* s = DriverMachine::storage();
  ASSERT_TRUE(eventually([&] { return s->statusRecords[1].status == MT_STATUS_EXITED; }));
  EXPECT_EQ(s->ThreadMode.load(), MT_MODE_ONE_THREAD);
  mtfWaitForSlaveThreadStatus(s, MT_STATUS_NEW_DC);  // returns at once
  mtfSetCurrentHdc(nullptr, nullptr);                // no hand-over, no wait
  ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
  EXPECT_EQ(m.display().dmaPairCount(), 1u);
  m.unload();  // no hang on the exited slave
  EXPECT_EQ(m.display().dmaPairCount(), 0u);
  EXPECT_EQ(m.k32().liveBlocks(), 0u);
}

// ---------------------------------------------------------------------------
// Failures: each makes the set-up fail cleanly, and a later call retries.

struct Leftovers {
  size_t blocks, pairs, dcs, threads;
};
Leftovers leftovers(DriverMachine& m) {
  return {m.k32().liveBlocks(), m.display().dmaPairCount(), m.windows().liveDcCount(), m.k32().liveThreads()};
}

// Walks every allocation of a process attach failing in turn.
TEST(SetUpFailure, EveryAllocationOfProcessAttach) {
  for (uint32_t n = 1;; ++n) {
    ASSERT_LT(n, 64u) << "set-up never succeeded";
    DriverMachine m(0x3, 0);
    sim::faults().failAfter(sim::Kernel32State::Op::Allocation, n);
    HMODULE module = m.load();
    if (module != nullptr) {  // past the process attach's allocations (n may hit the slave's own set-up)
      // Unloaded maybe before the slave could start: then the slave frees the storage when it ends.
      m.unload();
      ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
      EXPECT_EQ(m.k32().liveBlocks(), 0u);
      EXPECT_EQ(m.display().dmaPairCount(), 0u);
      break;
    }
    SCOPED_TRACE("allocation " + std::to_string(n));
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(DriverMachine::record(), nullptr);
    const Leftovers left = leftovers(m);
    EXPECT_EQ(left.blocks, 0u);
    EXPECT_EQ(left.pairs, 0u);
    EXPECT_EQ(left.dcs, 0u);
    EXPECT_EQ(left.threads, 0u);
    EXPECT_EQ(CWdThreadAttachCount, 0);
  }
}

TEST(SetUpFailure, RefusedProcessAttachLeavesNothing) {
  const struct {
    const char* name;
    std::function<void(DriverMachine&)> arm;
    uint32_t dmaBytes;
  } rows[] = {
      {"mutex", [](DriverMachine& m) { sim::faults().failAfter(sim::Kernel32State::Op::MutexCreation, 1); }, 65536},
      {"slave thread", [](DriverMachine& m) { sim::faults().failAfter(sim::Kernel32State::Op::ThreadCreation, 1); },
       65536},
      {"device context", [](DriverMachine& m) { sim::faults().failAfter(sim::WindowCall::CreateDCA, 1); }, 65536},
      {"escape 23 refused", [](DriverMachine& m) { m.display().failSubFunction(OGLESC_GET_DMA_BUFFERS, 1, 0); }, 65536},
      {"escape 23 error", [](DriverMachine& m) { m.display().failSubFunction(OGLESC_GET_DMA_BUFFERS, 1, -1); }, 65536},
      // Too small for the segment-list half and a working buffer.
      {"DMA buffers too small", [](DriverMachine&) {},
       static_cast<uint32_t>(32 * sizeof(DmaSegmentRecord)) + DMA_BUFFER_MIN_BYTES - 8},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DriverMachine m(driverMachine(0x3, 0).dmaBufferSize(row.dmaBytes), 0u);
    row.arm(m);
    EXPECT_EQ(m.load(), nullptr);
    EXPECT_EQ(DriverMachine::record(), nullptr);
    const Leftovers left = leftovers(m);
    EXPECT_EQ(left.blocks, 0u);
    EXPECT_EQ(left.pairs, 0u);
    EXPECT_EQ(left.dcs, 0u);
    ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
    EXPECT_EQ(CWdThreadAttachCount, 0);
  }
}

TEST(SetUpFailure, SmallestUsableDmaBuffers) {
  // With two geometry threads the half is 32 records.
  const uint32_t bytes = static_cast<uint32_t>(32 * sizeof(DmaSegmentRecord)) + DMA_BUFFER_MIN_BYTES;
  DriverMachine m(driverMachine(0x3, 0).dmaBufferSize(bytes), 0u);
  ASSERT_NE(m.load(), nullptr);
  EXPECT_EQ(DriverMachine::storage()->dmaDescriptors[0].size, DMA_BUFFER_MIN_BYTES);
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  m.unload();
}

// One failure of each kind in a thread's set-up: the slot stays empty, nothing
// leaks, and the next lazy set-up of the same thread succeeds.
struct FailureCase {
  const char* name;
  std::function<void(DriverMachine&)> arm;
};

class ThreadAttachFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ThreadAttachFailure, FailsCleanlyAndRetries) {
  DriverMachine m(0x1, std::nullopt);
  ASSERT_NE(m.load(), nullptr);
  const Leftovers before = leftovers(m);
  const LONG attached = CWdThreadAttachCount;
  GetParam().arm(m);
  onNewThread([&] {
    // Thread attach ran (and failed) before this body.
    EXPECT_EQ(DriverMachine::record(), nullptr);
    EXPECT_EQ(CWdThreadAttachCount, attached);
    EXPECT_EQ(m.k32().liveBlocks(), before.blocks);
    EXPECT_EQ(m.display().dmaPairCount(), before.pairs);
    EXPECT_EQ(m.windows().liveDcCount(), before.dcs);
    // The lazy set-up retries.
    EXPECT_EQ(GLInitializeThread(MT_INIT_THREAD_ATTACH), 1);
    EXPECT_NE(DriverMachine::record(), nullptr);
    EXPECT_EQ(CWdThreadAttachCount, attached + 1);
  });
  EXPECT_EQ(m.k32().liveBlocks(), before.blocks);
  EXPECT_EQ(m.display().dmaPairCount(), before.pairs);
  m.unload();
}

// Every escape a second thread's attach and detach send, refused, failed and
// answered with success but no reply, in turn: the thread either has a record
// or none, nothing leaks, and the next thread is set up and torn down whole.
TEST(SecondThreadEscapes, EachRefusedFailedOrAnsweredWithoutAReplyInTurn) {
  DriverMachine m(0x1, std::nullopt);
  ASSERT_NE(m.load(), nullptr);
  const Leftovers before = leftovers(m);
  m.display().clearLog();
  onNewThread([] {});
  const std::vector<sim::EscapeLogEntry> sent = m.display().log().escapes;
  ASSERT_FALSE(sent.empty());
  for (const int answer : {0, -1, 1}) {
    for (size_t at = 0; at < sent.size(); ++at) {
      const sim::EscapeLogEntry& e = sent[at];
      int nth = 1;  // the occurrence of this escape in the thread's life
      for (size_t k = 0; k < at; ++k) nth += sent[k].escape == e.escape && sent[k].subFunction == e.subFunction;
      SCOPED_TRACE(sim::describeEscape(e) + " answering " + std::to_string(answer) + ", occurrence " +
                   std::to_string(nth));
      if (e.escape == OPENGL_CMD)
        m.display().failSubFunction(e.subFunction, nth, answer);
      else
        m.display().failEscape(e.escape, nth, answer);
      const LONG attached = CWdThreadAttachCount;
      onNewThread([&] { EXPECT_LE(CWdThreadAttachCount, attached + 1); });
      EXPECT_EQ(CWdThreadAttachCount, attached);
      EXPECT_EQ(m.k32().liveBlocks(), before.blocks);
      EXPECT_EQ(m.windows().liveDcCount(), before.dcs);
      // A thread end the display driver did not carry out leaves it the pair.
      if (!(e.escape == OPENGL_CMD && e.subFunction == OGLESC_THREAD_END)) {
        EXPECT_EQ(m.display().dmaPairCount(), before.pairs);
      }
      while (m.display().dmaPairCount() > before.pairs) {
        const sim::DmaPairView pair = m.display().dmaPairs().back();
        ThreadEndEscape end{};
        end.releaseHandle = pair.releaseHandle;
        oglSendSubFunction(OGLESC_THREAD_END, nullptr, end);
      }
      // The next thread's life is whole.
      onNewThread([&] { EXPECT_NE(DriverMachine::record(), nullptr); });
      EXPECT_EQ(m.display().dmaPairCount(), before.pairs);
      EXPECT_EQ(m.k32().liveBlocks(), before.blocks);
    }
  }
  m.unload();
}

// Arms the failure for the next thread's attach.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ThreadAttachFailure,
    ::testing::Values(
        FailureCase{"FirstAllocation",
                    [](DriverMachine& m) { sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1); }},
        FailureCase{"LastAllocation",
                    [](DriverMachine& m) { sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 11); }},
        FailureCase{"DeviceContext", [](DriverMachine& m) { sim::faults().failAfter(sim::WindowCall::CreateDCA, 1); }},
        FailureCase{"DmaBuffersRefused",
                    [](DriverMachine& m) { m.display().failSubFunction(OGLESC_GET_DMA_BUFFERS, 1, 0); }},
        FailureCase{"DmaBuffersError",
                    [](DriverMachine& m) { m.display().failSubFunction(OGLESC_GET_DMA_BUFFERS, 1, -1); }},
        FailureCase{"Mutex",
                    [](DriverMachine& m) { sim::faults().failAfter(sim::Kernel32State::Op::MutexCreation, 1); }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oglt
