// The work list against the display driver: entries queued, run on either
// geometry thread and drained, their segments chained into the segment list
// at each submission, a window change handed over, state loads as segments of
// their own; and the board sees the primitives in the order they were given.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "displaydrv/display_driver.h"
#include "displaydrv/stream_decoder.h"
#include "escape_context.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "kernel32/teb.h"
#include "machine/machine.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/slave_thread.h"
#include "oglnt/zira/spin_lock.h"
#include "oglnt/zira/work_list.h"
#include "user32/user32.h"
#include "user32/window_system.h"

namespace {

constexpr LONG CAPACITY = 32;
constexpr ULONG HALF_BYTES = CAPACITY * sizeof(DmaSegmentRecord);
constexpr ULONG FRAGMENT_REGISTER = 0x5C0 + 8;

// Waits until the condition holds; false when it does not within a generous
// real-time bound (a guard against a hang, not a timing assertion).
bool eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(WorkListTables, ReadyMasksAndClearMasks) {
  EXPECT_EQ(mtReadyToDmaMask[0], 0x1u);
  EXPECT_EQ(mtReadyToDmaMask[4], 0x1Fu);
  EXPECT_EQ(mtReadyToDmaMask[30], 0x7FFFFFFFu);
  EXPECT_EQ(mtReadyToDmaMask[31], 0xFFFFFFFFu);
  EXPECT_EQ(andMaskToClearRestOfWord[0], 0xFFFFFFFFu);
  EXPECT_EQ(andMaskToClearRestOfWord[5], 0xFFFFFFE0u);
  EXPECT_EQ(andMaskToClearRestOfWord[31], 0x80000000u);
  EXPECT_EQ(andMaskToClearRestOfWord[32], 0u);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(mtReadyToDmaMask[k], ~andMaskToClearRestOfWord[k + 1]) << k;
}

TEST(WorkListTables, SegmentCountIsWordsMinusOne) {
  ULONG words[8] = {};
  EXPECT_EQ(mtfSegmentCount(words, words), 0u);
  EXPECT_EQ(mtfSegmentCount(words, words + 1), 0u);
  EXPECT_EQ(mtfSegmentCount(words, words + 2), 1u);
  EXPECT_EQ(mtfSegmentCount(words, words + 8), 7u);
}

// A storage with two geometry threads whose protocol the test drives: thread
// 0 is the calling thread, thread 1 the slave (run by the test when it wants).
class WorkListTest : public ::testing::Test, protected zt::EscapeContext {
 protected:
  sim::Machine m{sim::Machine::Defaults().processors(0x3)};
  sim::WindowSystem& windows = m.part<sim::WindowSystem>();
  sim::DisplayDriver& driver = m.part<sim::DisplayDriver>();
  ThreadRecord record{};
  ULONG changeFlags = 0, changeFlags2 = 0, flagWord3 = 0, loaded[3] = {};

  ThreadGlobalStorage storage{};
  std::vector<WorkListEntry> entries = std::vector<WorkListEntry>(CAPACITY);
  std::vector<DmaSegmentRecord> segments = std::vector<DmaSegmentRecord>(CAPACITY);
  SlaveStatus status[2] = {};
  DmaBufferDescriptor descriptors[2] = {};
  PipeState pipes[2] = {};
  DmaWindow win[2] = {};
  DmaContextLink link[2] = {};

  // What the slots saw.
  struct Seen {
    int windowCalls = 0;
    LONG left = 0, top = 0, width = 0, height = 0;
    std::vector<LONG> prepared;  // entries the context was aimed at
    // By entry id: the first material run word, the material stream start and
    // the edge-flag words the stages ran with.
    struct Carried {
      ULONG firstRun = 0;
      MaterialChangeRecord* frontStream = nullptr;
      ULONG edgeFlag = 0, firstEdge = 0, lastEdge = 0;
    } carried[64];
  } seen;
  // The supervisor's knob: inside the entry with this id, after this many
  // packets, thread flushIn's buffer counts as full.
  struct MidFlush {
    LONG thread = -1;
    ULONG entryId = 0;
    ULONG afterPackets = 0;
  } midFlush;
  std::vector<uint32_t> given;  // ids of the packets in the order the test gave them
  // While the application thread runs the entry with this id, a slave thread
  // takes the next entry and runs it.
  ULONG startSlaveInside = ~0u;
  std::thread slave;
  LONG ranOn[64] = {};  // by entry id: the geometry thread that ran it, + 1
  HANDLE threadHandles[2] = {};
  InputPointerSet contextSet{};  // what the context is filling

  static WorkListTest* self;

  // One depth-only vertex packet; its depth word carries the id.
  static void writePacket(DmaWindow& w, ULONG base, ULONG id) { zt::WriteDepthPacket(w, base, id); }
  static ULONG packetId(ULONG entryId, ULONG j) { return entryId * 100 + j; }

  // The stand-in of the stages: vertexCount packets for the entry whose id is
  // in the buffer flag word.
  static void supervisor(const GeometryThreadView& t) {
    WorkListTest& f = *self;
    if (t.window->threadIndex == 0 && t.pipe->bufferFlags == f.startSlaveInside)
      f.slave = std::thread([&f] {
        ThreadRecord slaveRecord{nullptr, f.dc, nullptr, &f.storage, 1};
        TebSetGlSlot(&slaveRecord);
        mtfAcquireSpinLock(&f.storage.WorkListSpinLock);
        mtExecuteWorkListEntry(nullptr, view(&f.storage, 1), &f.storage, f.storage.takeIndex);
        mtfReleaseSpinLock(&f.storage.WorkListSpinLock);
        TebSetGlSlot(nullptr);
      });
    if (t.pipe->bufferFlags < 64) {
      f.ranOn[t.pipe->bufferFlags] = t.window->threadIndex + 1;
      f.seen.carried[t.pipe->bufferFlags] = {t.pipe->materialRuns[0], t.pipe->frontMaterialStream,
                                             t.pipe->currentEdgeFlag, t.pipe->firstEdgeFlagIndex,
                                             t.pipe->lastEdgeFlagIndex};
    }
    for (ULONG j = 0; j < t.pipe->vertexCount; ++j) {
      if (f.midFlush.thread == t.window->threadIndex && f.midFlush.entryId == t.pipe->bufferFlags &&
          f.midFlush.afterPackets == j) {
        t.window->flags3 |= CF2_MID_BUFFER_FLUSH;
        warpfFlushPingPongBuffers(*t.window, *t.link, FLUSH_MID_BUFFER);
      }
      writePacket(*t.window, f.registerBase, packetId(t.pipe->bufferFlags, j));
    }
  }
  static void prepare(GLContext*, ThreadGlobalStorage*, LONG k) { self->seen.prepared.push_back(k); }
  static GeometryThreadView view(ThreadGlobalStorage*, LONG i) {
    return GeometryThreadView{&self->pipes[i], &self->win[i], &self->link[i]};
  }

  void SetUp() override {
    self = this;
    ASSERT_NO_FATAL_FAILURE(create(windows));
    for (auto& d : descriptors) ASSERT_NO_FATAL_FAILURE(getDmaBuffers(d));
    // The segment-list halves at the ends of the application thread's buffers.
    DmaBufferDescriptor& d = descriptors[0];
    d.size -= HALF_BYTES;
    storage.halfAClient = d.bufferAClient + d.size;
    storage.halfADriver = d.bufferADriver + d.size;
    storage.halfBClient = d.bufferBClient + d.size;
    storage.halfBDriver = d.bufferBDriver + d.size;
    storage.halfATranslation = static_cast<LONG_PTR>(storage.halfADriver - storage.halfAClient);
    storage.halfBTranslation = static_cast<LONG_PTR>(storage.halfBDriver - storage.halfBClient);
    storage.currentHalfClient = storage.halfAClient;
    storage.currentHalfDriver = storage.halfADriver;
    storage.currentTranslation = storage.halfATranslation;
    storage.entries = entries.data();
    storage.segmentRecords = segments.data();
    storage.statusRecords = status;
    storage.dmaDescriptors = descriptors;
    storage.count = 2;
    storage.capacity = CAPACITY;
    storage.ThreadMode = MT_MODE_WORKLIST;
    storage.SlaveCommand = MT_CMD_IDLE;
    storage.WorkListSpinLock = WORK_LIST_LOCK_FREE;
    // No slave runs until a test starts one: its status says so, and no wait
    // is for it (a report it never made cannot answer a command).
    status[1].status = MT_STATUS_EXITED;
    record.currentDc = dc;
    record.storage = &storage;
    record.threadIndex = 0;
    TebSetGlSlot(&record);

    __CW_InitPPBuffersTS(win, descriptors, 2);
    for (LONG i = 0; i < 2; ++i) {
      win[i].storage = &storage;
      pipes[i].storage = &storage;
      pipes[i].threadIndex = i;
      link[i] = DmaContextLink{
          fb, &priv, reply.sharedState, &changeFlags, &changeFlags2, &flagWord3, loaded, &registerBase, 0, 0,
          dc, &seen, nullptr,           nullptr};
    }
    link[0].windowChanged = [](void* o, LONG l, LONG t, LONG w, LONG h) {
      auto* s = static_cast<Seen*>(o);
      s->windowCalls++, s->left = l, s->top = t, s->width = w, s->height = h;
    };
    gWorkListSlots = WorkListSlots{supervisor, prepare, view,
                                   [](GLContext*) -> const InputPointerSet* { return &self->contextSet; }};
    // The bind's state reaches the driver with the first two submissions.
    KelOglRealizeAll(fb);
    ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
    ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
    driver.clearLog();
  }
  void TearDown() override {
    if (slave.joinable()) slave.join();
    if (threadHandles[1] != nullptr) {
      EXPECT_TRUE(mtfSlaveExitHandshake(&storage));
      CloseHandle(threadHandles[1]);
    }
    gWorkListSlots = WorkListSlots{};
    destroy();
    TebSetGlSlot(nullptr);
    self = nullptr;
  }

  // Queues the next buffer on the application thread: `packets` packets of entry `id`.
  void queue(ULONG id, ULONG packets) {
    pipes[0].vertexCount = packets;
    pipes[0].bufferFlags = id;
    for (ULONG j = 0; j < packets; ++j) given.push_back(packetId(id, j));
    InputPointerSet set{};
    set.capacity = VERTEX_BUFFER_CAPACITY;
    mtPutEntryOnWorkList(nullptr, &set);
  }
  // Starts a real slave geometry thread on the storage; it joins with a buffer
  // pair of its own and reports idle.
  void startSlave() {
    status[1].status = MT_STATUS_NOT_STARTED;
    storage.threadIndexCounter = 0;
    threadHandles[0] = GetCurrentThread();
    storage.threadHandles = threadHandles;
    threadHandles[1] = CreateThread(nullptr, 0, mtfSlaveThreadMainLoop, &storage, 0, nullptr);
    ASSERT_NE(threadHandles[1], nullptr);
    ASSERT_TRUE(eventually([&] { return status[1].status == MT_STATUS_IDLE; }));
    // It submits on a device context of the window, as the binding hands it over.
    mtfSetCurrentHdc(nullptr, dc);
    // Its window on the pair it got, sending thread 0's submission word.
    DmaWindow& w = win[1];
    const DmaBufferDescriptor& d = descriptors[1];
    w.bufferClient[0] = d.bufferAClient, w.bufferDriver[0] = d.bufferADriver;
    w.bufferClient[1] = d.bufferBClient, w.bufferDriver[1] = d.bufferBDriver;
    w.size = d.size;
    w.submissionWord = descriptors[0].submissionWord;
    __CW_InitZiraOutBufPointersTS(w);
  }
  // Runs entry k on geometry thread i as its loop would.
  void run(LONG i, LONG k) {
    mtfAcquireSpinLock(&storage.WorkListSpinLock);
    mtExecuteWorkListEntry(nullptr, view(&storage, i), &storage, k);
    mtfReleaseSpinLock(&storage.WorkListSpinLock);
  }
  // The ids of the vertex packets the board received, in order.
  std::vector<uint32_t> boardIds() const {
    std::vector<uint32_t> v;
    for (const auto& p : driver.log().packets)
      if (p.kind == sim::PACKET_KIND_VERTEX) v.push_back(p.data.at(0));
    return v;
  }
  size_t errors() const {
    for (const auto& e : driver.log().errors)
      ADD_FAILURE() << sim::displayErrorName(e.error) << " " << e.detail << " at " << e.wordOffset;
    return driver.log().errors.size();
  }
  // Word 6 of every work-list submission is 0; packets arrive through the list.
  void expectChainedSubmissions() const {
    for (const auto& s : driver.log().submissions) {
      EXPECT_EQ(s.byteLength, 0u);
      if (s.packets != 0) {
        EXPECT_TRUE(s.segmentList);
      }
    }
  }
};
WorkListTest* WorkListTest::self = nullptr;

TEST_F(WorkListTest, QueueingThe32ndBufferDrainsSubmitsAndContinuesAtEntryZero) {
  for (ULONG k = 0; k < 31; ++k) queue(k, 1 + k % 3);
  EXPECT_EQ(storage.putIndex, 31);
  EXPECT_EQ(storage.SlaveCommand.load(), MT_CMD_WORK);
  EXPECT_EQ(status[0].entryIndex, 31);
  EXPECT_EQ(entries[30].state.load(), WLE_QUEUED);
  EXPECT_TRUE(driver.log().submissions.empty());
  queue(31, 2);
  // One submission carries the 32 segments, in entry order.
  ASSERT_EQ(driver.log().submissions.size(), 1u);
  const auto& s = driver.log().submissions[0];
  EXPECT_TRUE(s.segmentList);
  EXPECT_EQ(s.firstSegment, 0u);
  EXPECT_EQ(s.lastSegment, 31u);
  EXPECT_EQ(s.segments, 32u);
  EXPECT_EQ(boardIds(), given);
  // The list starts again at the top.
  EXPECT_EQ(storage.putIndex, 0);
  EXPECT_EQ(storage.takeIndex, 0);
  EXPECT_EQ(storage.sendIndex, 0);
  EXPECT_EQ(storage.doneBits.load(), 0u);
  EXPECT_EQ(storage.SlaveCommand.load(), MT_CMD_IDLE);
  EXPECT_EQ(status[0].entryIndex, 0);
  ASSERT_FALSE(seen.prepared.empty());
  EXPECT_EQ(seen.prepared.back(), 0);
  for (int k = 0; k < CAPACITY; ++k) EXPECT_EQ(entries[k].state.load(), WLE_FREE) << k;
  // The next cycle chains into the other half from index 0.
  queue(40, 1);
  mtFlushWorkList(&storage);
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  ASSERT_EQ(driver.log().submissions.size(), 2u);
  EXPECT_EQ(driver.log().submissions[1].firstSegment, 0u);
  EXPECT_EQ(driver.log().submissions[1].lastSegment, 0u);
  EXPECT_EQ(boardIds(), given);
  expectChainedSubmissions();
  EXPECT_EQ(errors(), 0u);
}

// What buffer processing wrote into the queueing thread's pipe state beyond
// the attribute values (material runs, material streams, edge-flag words)
// travels with the entry: entries run later, on either thread, each see their
// own buffer's words and not those of the buffer queued last.
TEST_F(WorkListTest, EachEntryRunsWithItsOwnMaterialRunsAndEdgeFlagWords) {
  MaterialChangeRecord areas[3][2] = {};
  for (ULONG id = 0; id < 3; ++id) {
    pipes[0].materialRuns[0] = 0x1000000 | (5 + id);
    pipes[0].frontMaterialStream = &areas[id][0];
    pipes[0].backMaterialStream = &areas[id][1];
    pipes[0].currentEdgeFlag = static_cast<UCHAR>(id % 2);
    pipes[0].firstEdgeFlagIndex = 10 + id;
    pipes[0].lastEdgeFlagIndex = 20 + id;
    queue(id, 1);
  }
  run(1, 0);  // the slave's pipe state has seen no buffer processing
  run(0, 1);
  run(1, 2);
  for (ULONG id = 0; id < 3; ++id) {
    SCOPED_TRACE(id);
    const auto& c = seen.carried[id];
    EXPECT_EQ(c.firstRun, 0x1000000u | (5 + id));
    EXPECT_EQ(c.frontStream, &areas[id][0]);
    EXPECT_EQ(c.edgeFlag, id % 2);
    EXPECT_EQ(c.firstEdge, 10 + id);
    EXPECT_EQ(c.lastEdge, 20 + id);
  }
  EXPECT_EQ(pipes[1].backMaterialStream, &areas[2][1]);
}

// Entries 3 and 4 run on the application thread while the slave runs 5 and
// its buffer fills inside it: the slave's submission waits until 3 and 4 are
// done, then carries 3, 4 and its partial 5 in that order; the rest of 5
// follows in the next submission.
TEST_F(WorkListTest, ASlaveFillingInsideAnEntryWaitsForTheEntriesBeforeIt) {
  for (ULONG k = 0; k < 7; ++k) queue(k, 3);
  for (LONG k = 0; k < 4; ++k) run(0, k);
  // While the application thread runs 4, the slave takes 5; its buffer fills
  // after two packets.
  midFlush = {1, 5, 2};
  startSlaveInside = 4;
  run(0, 4);
  slave.join();
  ASSERT_EQ(driver.log().submissions.size(), 1u);
  const auto& first = driver.log().submissions[0];
  EXPECT_EQ(first.continuation, 1u);
  EXPECT_EQ(first.firstSegment, 0u);
  EXPECT_EQ(first.lastSegment, 5u);
  EXPECT_EQ(first.segments, 6u);
  std::vector<uint32_t> upToPartial(given.begin(), given.begin() + 5 * 3 + 2);
  EXPECT_EQ(boardIds(), upToPartial);
  // The slave went on in its other buffer; the rest of 5 and then 6 follow.
  EXPECT_EQ(win[1].current, 1);
  EXPECT_EQ(storage.sendIndex, 5);
  mtFlushWorkList(&storage);
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  ASSERT_EQ(driver.log().submissions.size(), 2u);
  EXPECT_EQ(driver.log().submissions[1].firstSegment, 5u);
  EXPECT_EQ(driver.log().submissions[1].lastSegment, 6u);
  EXPECT_EQ(boardIds(), given);
  expectChainedSubmissions();
  EXPECT_EQ(errors(), 0u);
}

TEST_F(WorkListTest, DrainingWithNoEntryQueuedReturnsAtOnce) {
  status[1].status = MT_STATUS_WORKING;  // nothing may wait for the slave
  mtFlushWorkList(&storage);
  EXPECT_EQ(storage.SlaveCommand.load(), MT_CMD_IDLE);
  EXPECT_EQ(storage.takeIndex, 0);
  EXPECT_TRUE(seen.prepared.empty());
  // Nothing written, nothing to chain, nothing pending: no submission.
  EXPECT_FALSE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  EXPECT_TRUE(driver.log().submissions.empty());
}

// A submission the display driver refuses loses its chain, as a failed
// submission always loses its packets; the list goes on with the next one.
TEST_F(WorkListTest, AFailedSubmissionLeavesTheListConsistent) {
  queue(1, 2);
  mtFlushWorkList(&storage);
  driver.failSubFunction(OGLESC_SUBMIT_DMA, 1);
  EXPECT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  EXPECT_TRUE(driver.log().submissions.empty());
  EXPECT_EQ(storage.sendIndex, 1);
  EXPECT_EQ(entries[0].state.load(), WLE_FREE);
  queue(2, 1);
  mtFlushWorkList(&storage);
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  ASSERT_EQ(driver.log().submissions.size(), 1u);
  EXPECT_EQ(driver.log().submissions[0].firstSegment, 1u);
  EXPECT_EQ(driver.log().submissions[0].lastSegment, 1u);
  EXPECT_EQ(boardIds(), (std::vector<uint32_t>{packetId(2, 0)}));
  EXPECT_EQ(errors(), 0u);
}

// A buffer that fills outside any entry (the put count names no running
// entry) chains the finished entries only: no partial segment is made up.
TEST_F(WorkListTest, AMidBufferFlushOutsideAnEntryChainsOnlyFinishedEntries) {
  queue(1, 2);
  queue(2, 1);
  mtFlushWorkList(&storage);
  ASSERT_EQ(status[0].entryIndex, 1);  // the last entry it ran
  status[0].entryIndex = 2;            // its put count
  win[0].flags3 |= CF2_MID_BUFFER_FLUSH;
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_MID_BUFFER));
  ASSERT_EQ(driver.log().submissions.size(), 1u);
  EXPECT_EQ(driver.log().submissions[0].segments, 2u);
  EXPECT_EQ(driver.log().submissions[0].continuation, 1u);
  EXPECT_EQ(storage.sendIndex, 2);
  EXPECT_EQ(boardIds(), given);
  EXPECT_EQ(errors(), 0u);
}

// A buffer with nothing new of its own still goes out while segments of
// entries the slave ran wait to be chained.
TEST_F(WorkListTest, SegmentsOfTheSlaveAloneMakeTheApplicationBufferWorthSending) {
  queue(1, 2);
  queue(2, 1);
  run(1, 0);
  run(1, 1);
  ASSERT_EQ(win[0].W, win[0].segmentStart);
  mtFlushWorkList(&storage);
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  EXPECT_EQ(boardIds(), given);
  EXPECT_EQ(driver.log().submissions.at(0).segments, 2u);
  expectChainedSubmissions();
  EXPECT_EQ(errors(), 0u);
}

// A window moved while the list is in use: the submission's answer only hands
// the rectangle over; the application thread applies it at its next put or run.
struct ResizeCase {
  const char* name;
  bool appliedByRun;
};
class WorkListResize : public WorkListTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(WorkListResize, SetsResizePendingAndIsAppliedOnce) {
  if (GetParam().appliedByRun) queue(1, 1);
  windows.moveWindow(hwnd, 30, 40, 80, 60);
  changeFlags |= CHANGE_PENDING_FLUSH;
  // An unchained submission here: the queued entry has not run.
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], GetParam().appliedByRun ? FLUSH_NO_CHAIN : FLUSH_ORDINARY));
  changeFlags = 0;
  EXPECT_EQ(storage.resizePending.load(), 1);
  EXPECT_EQ(storage.newWindowLeft, 30);
  EXPECT_EQ(storage.newWindowTop, 40);
  EXPECT_EQ(storage.newWindowRight, 110);
  EXPECT_EQ(storage.newWindowBottom, 100);
  EXPECT_EQ(seen.windowCalls, 0);
  EXPECT_EQ(reply.sharedState->windowChange & SSR_WINDOW_CHANGED, 0u);
  if (GetParam().appliedByRun) {
    mtFlushWorkList(&storage);
  } else {
    queue(1, 1);
  }
  EXPECT_EQ(storage.resizePending.load(), 0);
  EXPECT_EQ(seen.windowCalls, 1);
  EXPECT_EQ(seen.left, 30);
  EXPECT_EQ(seen.top, 40);
  EXPECT_EQ(seen.width, 80);
  EXPECT_EQ(seen.height, 60);
  EXPECT_EQ(fb->window.right, 110);
  // The command the slaves were given survives the hand-over.
  EXPECT_EQ(storage.SlaveCommand.load(), GetParam().appliedByRun ? MT_CMD_IDLE : MT_CMD_WORK);
  queue(2, 1);
  EXPECT_EQ(seen.windowCalls, 1);
}

// A register base that moves with the window is taken over at the hand-over,
// while no slave writes packets, and no earlier.
TEST_F(WorkListTest, ANewRegisterBaseMovingWithTheWindowIsTakenAtTheHandOver) {
  SharedStateRecord& drv = *reply.sharedState;
  const ULONG old = registerBase;
  const ULONG moved = registerBase + 0x1000;
  drv.registerBaseMobility = 2;
  drv.contextRegisterBase = moved;
  windows.moveWindow(hwnd, 30, 40, 80, 60);
  changeFlags |= CHANGE_PENDING_FLUSH;
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  changeFlags = 0;
  EXPECT_EQ(storage.resizePending.load(), 1);
  EXPECT_EQ(registerBase, old);
  queue(1, 1);
  EXPECT_EQ(storage.resizePending.load(), 0);
  EXPECT_EQ(registerBase, moved);
  EXPECT_EQ(priv.contextRegisterBase, moved);
  // The state loaded next goes to the new base.
  KelSetAlphaTest(fb, 3);
  warpfProcessPingPongBuffers(win[0], link[0], FLUSH_ORDINARY);
  mtFlushWorkList(&storage);
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  EXPECT_TRUE(driver.boardRegister(moved + 0x5C0 + 8).has_value());
  EXPECT_EQ(errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Hand, WorkListResize,
                         ::testing::Values(ResizeCase{"AtThePut", false}, ResizeCase{"AtTheRun", true}),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

// A state load while the list is in use becomes an entry marked skip whose
// segment holds the state packets, between the geometry before and after it.
TEST_F(WorkListTest, AStateLoadIsASkipEntryWithAFinishedSegment) {
  queue(1, 2);
  KelSetAlphaEnable(fb, 1);
  KelSetAlphaTest(fb, 4);
  ULONG* oldW = win[0].W;
  warpfProcessPingPongBuffers(win[0], link[0], FLUSH_ORDINARY);
  ASSERT_GT(win[0].W, oldW);
  EXPECT_EQ(entries[1].state.load(), WLE_SKIP);
  EXPECT_EQ(storage.putIndex, 2);
  EXPECT_EQ(storage.SlaveCommand.load(), MT_CMD_WORK);
  EXPECT_EQ(seen.prepared.back(), 2);
  const DmaSegmentRecord& seg = segments[1];
  EXPECT_EQ(seg.control & ~SEGMENT_COUNT_MASK, SEGMENT_FINISHED);
  EXPECT_EQ(seg.control & SEGMENT_COUNT_MASK, static_cast<ULONG>(win[0].W - oldW) - 1);
  EXPECT_EQ(seg.driverAddress, static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(oldW) + win[0].currentTranslation));
  EXPECT_EQ(seg.previousWord, oldW[-1]);
  EXPECT_NE(flagWord3 & CF2_STATE_LOADED, 0u);
  queue(2, 2);
  // The slave runs the geometry before it; the skip entry is done when taken.
  run(1, 0);
  run(1, 1);
  EXPECT_EQ(entries[1].state.load(), WLE_DONE);
  mtFlushWorkList(&storage);
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  ASSERT_EQ(driver.log().submissions.size(), 1u);
  EXPECT_EQ(driver.log().submissions[0].segments, 3u);
  EXPECT_EQ(boardIds(), given);
  // The fragment register came by packet, between the two entries' geometry.
  const auto& packets = driver.log().packets;
  size_t state = packets.size(), firstOfTwo = packets.size();
  for (size_t i = 0; i < packets.size(); ++i) {
    if (packets[i].kind != sim::PACKET_KIND_VERTEX && state == packets.size()) state = i;
    if (packets[i].kind == sim::PACKET_KIND_VERTEX && packets[i].data[0] == packetId(2, 0)) firstOfTwo = i;
  }
  EXPECT_GT(state, 1u);
  EXPECT_LT(state, firstOfTwo);
  EXPECT_EQ(driver.boardRegister(registerBase + FRAGMENT_REGISTER).value_or(0) & 0xF, 4u);
  expectChainedSubmissions();
  EXPECT_EQ(errors(), 0u);
}

// A state load that takes the last entry drains, submits and starts the list again.
TEST_F(WorkListTest, AStateLoadInTheLastEntryDrainsAndResetsTheList) {
  for (ULONG k = 0; k < 31; ++k) queue(k, 1);
  KelSetAlphaEnable(fb, 1);
  KelSetAlphaTest(fb, 6);
  warpfProcessPingPongBuffers(win[0], link[0], FLUSH_ORDINARY);
  ASSERT_EQ(driver.log().submissions.size(), 1u);
  EXPECT_EQ(driver.log().submissions[0].segments, 32u);
  EXPECT_EQ(boardIds(), given);
  // Entry 31 holds the state packets: they come after all the geometry queued before.
  const auto& packets = driver.log().packets;
  size_t firstState = packets.size();
  for (size_t i = 0; i < packets.size(); ++i)
    if (packets[i].kind != sim::PACKET_KIND_VERTEX) firstState = std::min(firstState, i);
  EXPECT_EQ(firstState, 31u);
  EXPECT_EQ(storage.putIndex, 0);
  EXPECT_EQ(storage.sendIndex, 0);
  EXPECT_EQ(seen.prepared.back(), 0);
  EXPECT_EQ(driver.boardRegister(registerBase + FRAGMENT_REGISTER).value_or(0) & 0xF, 6u);
  expectChainedSubmissions();
  EXPECT_EQ(errors(), 0u);
}

}  // namespace

namespace {

// A real slave takes the queued entries while the application thread queues
// more; the drain runs what is left; the board sees everything in order.
TEST_F(WorkListTest, ARealSlaveRunsQueuedEntriesAndTheBoardSeesThemInOrder) {
  startSlave();
  midFlush = {1, 3, 1};  // should the slave run entry 3, its buffer fills inside it
  queue(0, 2);
  ASSERT_TRUE(eventually([&] { return entries[0].state.load() != WLE_QUEUED; }));
  for (ULONG k = 1; k < 12; ++k) queue(k, 1 + k % 4);
  mtFlushWorkList(&storage);
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  EXPECT_EQ(ranOn[0], 2);  // the slave took the first entry
  EXPECT_EQ(boardIds(), given);
  expectChainedSubmissions();
  EXPECT_EQ(errors(), 0u);
  ASSERT_TRUE(eventually([&] { return status[1].status == MT_STATUS_IDLE; }));
}

// Single mode suspends the slave and aims the application thread's pipe at the
// context's buffer; work-list mode resumes it, hands it the device context,
// and it runs entries again.
TEST_F(WorkListTest, ModeSwitchesSuspendAndResumeTheSlave) {
  startSlave();
  contextSet.capacity = VERTEX_BUFFER_CAPACITY;
  contextSet.flagWords = reinterpret_cast<ULONG*>(&contextSet);
  mtfManageSlaveThreads(nullptr, MT_MODE_SINGLE);
  EXPECT_EQ(storage.ThreadMode.load(), MT_MODE_SINGLE);
  EXPECT_EQ(status[1].status.load(), MT_STATUS_SUSPENDED);
  EXPECT_EQ(pipes[0].inputPointers.flagWords, contextSet.flagWords);
  mtfManageSlaveThreads(nullptr, MT_MODE_SINGLE);  // already there: nothing
  mtfManageSlaveThreads(nullptr, MT_MODE_WORKLIST);
  EXPECT_EQ(storage.ThreadMode.load(), MT_MODE_WORKLIST);
  EXPECT_EQ(status[1].status.load(), MT_STATUS_IDLE);
  EXPECT_EQ(storage.SlaveCommand.load(), MT_CMD_IDLE);
  queue(0, 3);
  ASSERT_TRUE(eventually([&] { return entries[0].state.load() != WLE_QUEUED; }));
  queue(1, 1);
  mtFlushWorkList(&storage);
  ASSERT_TRUE(warpfFlushPingPongBuffers(win[0], link[0], FLUSH_ORDINARY));
  EXPECT_EQ(ranOn[0], 2);
  EXPECT_EQ(boardIds(), given);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(WorkListTest, AStorageOfOneGeometryThreadKeepsItsMode) {
  storage.ThreadMode = MT_MODE_ONE_THREAD;
  mtfManageSlaveThreads(nullptr, MT_MODE_WORKLIST);
  EXPECT_EQ(storage.ThreadMode.load(), MT_MODE_ONE_THREAD);
  mtfManageSlaveThreads(nullptr, MT_MODE_SINGLE);
  EXPECT_EQ(storage.ThreadMode.load(), MT_MODE_ONE_THREAD);
  EXPECT_EQ(storage.SlaveCommand.load(), MT_CMD_IDLE);
}

}  // namespace
