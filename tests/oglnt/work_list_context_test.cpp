// Contexts on a machine with a slave geometry thread in work-list mode: queued
// buffers run on the slave or in the application thread's drain, glFlush
// chains their segments, the slave submits on a device context of its own, a
// moved window reaches the context once through the hand-over, and the old
// context's work goes out on its own device context before a switch, a
// release, a deletion or a creation.
#include <atomic>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "displaydrv/display_driver.h"
#include "displaydrv/stream_decoder.h"
#include "leave_cases.h"
#include "oglnt/context_dma.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/work_list.h"

namespace oglt {
namespace {

constexpr LONG WIN_X = 10, WIN_Y = 20, WIN_W = 64, WIN_H = 48;
constexpr ULONG VERTEX_WINDOW_DEPTH = 0x200 + 14 * 4;  // a depth-only vertex packet (a shape the board takes)

// The stand-in of the stages: for the entry whose id is the buffer flag word,
// vertexCount packets whose depth word is the packet's id. Inside the entry
// `midFlushEntry` on thread `midFlushThread`, the buffer counts as full after
// `midFlushAfter` packets.
struct Stages {
  LONG midFlushThread = -1;
  ULONG midFlushEntry = 0;
  ULONG midFlushAfter = 0;
  std::atomic<LONG> ranOn[64] = {};  // by entry id: the geometry thread that ran it, + 1
};
Stages* gStages = nullptr;

ULONG packetId(ULONG entry, ULONG j) { return entry * 100 + j; }

void stages(const GeometryThreadView& t) {
  Stages& s = *gStages;
  const LONG thread = t.window->threadIndex;
  const ULONG entry = t.pipe->bufferFlags;
  if (entry < 64) s.ranOn[entry] = thread + 1;
  for (ULONG j = 0; j < t.pipe->vertexCount; ++j) {
    if (thread == s.midFlushThread && entry == s.midFlushEntry && j == s.midFlushAfter) {
      t.window->flags3 |= CF2_MID_BUFFER_FLUSH;
      warpfFlushPingPongBuffers(*t.window, *t.link, FLUSH_MID_BUFFER);
    }
    DmaWindow& w = *t.window;
    w.W[-1] = *t.link->registerBase + VERTEX_WINDOW_DEPTH;
    w.W[0] = dmaPacketHeader(DMA_PACKET_VERTEX, 1);
    w.W[1] = packetId(entry, j);
    w.L = w.W + 1;
    w.W = w.L + 2;
  }
}

struct WindowAnswerProbe {
  int screenSizes = 0, drawables = 0, matrices = 0;
  LONG drawable[4] = {};
};
WindowAnswerProbe gWindowProbe;

class WorkListContextDmaTest : public ContextTest {
 protected:
  WorkListContextDmaTest() : ContextTest(0x3, 0u) {}
  void SetUp() override {
    ContextTest::SetUp();
    gFrameBufferHooks = BoardFrameBufferHooks();
    gPipelineHooks = BoardPipelineHooks();
    savedSlots = gWorkListSlots;
    gStages = &stagesSeen;
    gWorkListSlots.coreSupervisor = &stages;
    ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
    ASSERT_EQ(storage()->ThreadMode.load(), MT_MODE_WORKLIST);
  }
  void TearDown() override {
    ContextTest::TearDown();  // the slave exits with the unload
    gWorkListSlots = savedSlots;
    gStages = nullptr;
  }

  static ThreadGlobalStorage* storage() { return DriverMachine::storage(); }
  sim::DisplayDriver& display() { return m.display(); }
  const sim::DisplayLog& log() { return m.display().log(); }

  GLContext* created(HDC dc) {
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    EXPECT_NE(h, 0u);
    return ctx(h);
  }
  static ULONG_PTR handle(GLContext* gc) { return reinterpret_cast<ULONG_PTR>(gc); }
  // A context created and bound on a window, its bind's state already sent.
  GLContext* boundContext(HDC* dcOut, LONG x = WIN_X, LONG y = WIN_Y) {
    HDC dc = window(x, y, WIN_W, WIN_H);
    GLContext* gc = created(dc);
    if (gc == nullptr) return nullptr;
    EXPECT_NE(DrvSetContext(dc, handle(gc), nullptr), nullptr);
    glcltFlush();
    *dcOut = dc;
    return gc;
  }

  // Queues the next buffer of the current context: `packets` packets of entry
  // `id`; answers the entry's index.
  LONG queue(GLContext* gc, ULONG id, ULONG packets) {
    const LONG k = storage()->putIndex;
    PipeState* pipe = storage()->pipeStates[0];
    pipe->vertexCount = packets;
    pipe->bufferFlags = id;
    for (ULONG j = 0; j < packets; ++j) given.push_back(packetId(id, j));
    InputPointerSet set{};
    set.capacity = VERTEX_BUFFER_CAPACITY;
    mtPutEntryOnWorkList(gc, &set);
    return k;
  }
  // Until the slave has taken entry k (nobody else runs entries before a drain).
  bool slaveTook(LONG k) {
    return eventually([&] { return storage()->entries[k].state.load() != WLE_QUEUED; });
  }
  bool slaveFinished(LONG k) {
    return eventually([&] { return storage()->doneBits.load() & (1u << k); });
  }

  std::vector<uint32_t> boardIds() {
    std::vector<uint32_t> v;
    for (const auto& p : log().packets)
      if (p.kind == sim::PACKET_KIND_VERTEX) v.push_back(p.data.at(0));
    return v;
  }
  size_t driverErrors() {
    for (const auto& e : log().errors) ADD_FAILURE() << sim::displayErrorName(e.error) << " " << e.detail;
    return log().errors.size();
  }
  // The escapes of the submissions the display driver carried out, in order.
  std::vector<sim::EscapeLogEntry> submitEscapes() {
    std::vector<sim::EscapeLogEntry> v;
    for (const auto& e : log().escapes)
      if (e.escape == OPENGL_CMD && e.subFunction == OGLESC_SUBMIT_DMA && e.result > 0) v.push_back(e);
    return v;
  }
  size_t firstEscape(ULONG subFunction) {
    const auto& escapes = log().escapes;
    for (size_t k = 0; k < escapes.size(); ++k)
      if (escapes[k].escape == OPENGL_CMD && escapes[k].subFunction == subFunction) return k;
    return escapes.size();
  }
  // The window object the display driver sees for a window's device contexts.
  ULONG_PTR lastBindObject() {
    ULONG_PTR object = 0;
    for (const auto& e : log().escapes)
      if (e.escape == OPENGL_CMD && e.subFunction == OGLESC_BIND_CONTEXT) object = e.windowObject;
    return object;
  }
  // Word 6 of every work-list submission is 0; packets arrive through the list.
  void expectChained() {
    for (const auto& s : log().submissions) {
      EXPECT_EQ(s.byteLength, 0u);
      if (s.packets != 0) {
        EXPECT_TRUE(s.segmentList);
      }
    }
  }
  // Everything given reached the board, through chained submissions, and the
  // display driver reported no error.
  void expectAllGivenReachedTheBoard(const char* note = "") {
    EXPECT_EQ(boardIds(), given) << note;
    expectChained();
    EXPECT_EQ(driverErrors(), 0u);
  }
  void installWindowProbe() {
    gWindowProbe = {};
    gPipelineHooks.screenSize = [](GLContext*, ULONG, ULONG) { gWindowProbe.screenSizes++; };
    gPipelineHooks.drawable = [](GLContext*, LONG x, LONG y, LONG w, LONG h) {
      gWindowProbe.drawables++;
      gWindowProbe.drawable[0] = x, gWindowProbe.drawable[1] = y, gWindowProbe.drawable[2] = w,
      gWindowProbe.drawable[3] = h;
    };
    gPipelineHooks.beginChangedMatrix = [](GLContext*, ULONG) { gWindowProbe.matrices++; };
  }
  static std::vector<LONG> fbWindow(const GLContext* gc) {
    const FbRect& r = gc->frameBuffer->window;
    return {r.left, r.top, r.right, r.bottom};
  }

  WorkListSlots savedSlots{};
  Stages stagesSeen;
  std::vector<uint32_t> given;  // ids of the packets in the order they were queued
};

TEST_F(WorkListContextDmaTest, QueuedBuffersRunOnTheSlaveAndInTheDrainAndGlFlushChainsThemInOrder) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  ThreadGlobalStorage* s = storage();
  EXPECT_EQ(s->workListContext, gc);
  for (LONG i = 0; i < s->count; ++i) EXPECT_EQ(s->pipeStates[i]->dma.storage, s) << "window " << i;
  display().clearLog();

  queue(gc, 0, 3);
  ASSERT_TRUE(slaveTook(0));
  for (ULONG k = 1; k < 10; ++k) queue(gc, k, 1 + k % 3);
  EXPECT_TRUE(log().submissions.empty()) << "nothing goes out before the flush";
  glcltFlush();

  ASSERT_EQ(log().submissions.size(), 1u);
  const sim::SubmissionEntry& sub = log().submissions[0];
  EXPECT_EQ(sub.byteLength, 0u);
  EXPECT_TRUE(sub.segmentList);
  EXPECT_EQ(sub.firstSegment, 0u);
  EXPECT_EQ(sub.lastSegment, 9u);
  EXPECT_EQ(sub.segments, 10u);
  EXPECT_EQ(sub.sharedState, reinterpret_cast<ULONG_PTR>(gc->driverSharedState));
  EXPECT_EQ(boardIds(), given);
  EXPECT_EQ(stagesSeen.ranOn[0].load(), 2) << "the slave ran the first entry";
  EXPECT_EQ(s->sendIndex, 10);
  for (LONG k = 0; k < 10; ++k) EXPECT_EQ(s->entries[k].state.load(), WLE_FREE) << k;

  // The next flush has nothing left to chain.
  glcltFlush();
  expectAllGivenReachedTheBoard();
  EXPECT_TRUE(DrvDeleteContext(handle(gc)));
}

// The 32nd buffer fills the list: the put drains it and submits for the
// current context, and the list starts again at the top.
TEST_F(WorkListContextDmaTest, AFullListIsSubmittedForTheCurrentContextAndStartsAgain) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  ThreadGlobalStorage* s = storage();
  ASSERT_EQ(s->capacity, 32);
  display().clearLog();
  for (ULONG k = 0; k < 31; ++k) queue(gc, k, 1 + k % 2);
  EXPECT_TRUE(log().submissions.empty());
  queue(gc, 31, 1);
  ASSERT_EQ(log().submissions.size(), 1u);
  EXPECT_EQ(log().submissions[0].sharedState, reinterpret_cast<ULONG_PTR>(gc->driverSharedState));
  EXPECT_EQ(log().submissions[0].firstSegment, 0u);
  EXPECT_EQ(log().submissions[0].lastSegment, 31u);
  EXPECT_EQ(boardIds(), given);
  EXPECT_EQ(s->putIndex, 0);
  EXPECT_EQ(s->sendIndex, 0);
  EXPECT_EQ(queue(gc, 40, 2), 0);
  glcltFlush();
  expectAllGivenReachedTheBoard();
  EXPECT_TRUE(DrvDeleteContext(handle(gc)));
}

// The slave's buffer fills inside its entry: its submission goes out on the
// device context it took for the window at the binding, with its partial segment.
TEST_F(WorkListContextDmaTest, ASlaveSubmissionInsideAnEntryGoesOutOnItsOwnDeviceContext) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  const ULONG_PTR object = lastBindObject();
  ASSERT_NE(object, 0u);
  EXPECT_EQ(storage()->handoverDc, dc);
  display().clearLog();

  stagesSeen.midFlushThread = 1;
  stagesSeen.midFlushEntry = 0;
  stagesSeen.midFlushAfter = 2;
  queue(gc, 0, 4);
  ASSERT_TRUE(slaveFinished(0));
  ASSERT_EQ(log().submissions.size(), 1u);
  EXPECT_EQ(log().submissions[0].continuation, 1u);
  EXPECT_TRUE(log().submissions[0].segmentList);
  EXPECT_EQ(log().submissions[0].segments, 1u);
  EXPECT_EQ(boardIds(), (std::vector<uint32_t>{packetId(0, 0), packetId(0, 1)}));
  const auto sent = submitEscapes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dcKind, sim::DcKind::Window);
  EXPECT_EQ(sent[0].windowObject, object);

  queue(gc, 1, 2);
  glcltFlush();
  expectAllGivenReachedTheBoard("the rest of entry 0 and entry 1 follow");
  EXPECT_TRUE(DrvDeleteContext(handle(gc)));
}

// A slave that could not take a device context for the window would send
// nothing: it runs no entries, and the drain runs them on the application thread.
TEST_F(WorkListContextDmaTest, ASlaveWithoutADeviceContextLeavesItsEntriesToTheDrain) {
  HDC dc = window(WIN_X, WIN_Y, WIN_W, WIN_H);
  GLContext* gc = created(dc);
  ASSERT_NE(gc, nullptr);
  sim::faults().failAfter(sim::WindowCall::GetDC, 1);  // the slave's, at the hand-over
  ASSERT_NE(DrvSetContext(dc, handle(gc), nullptr), nullptr);
  sim::faults().failAfter(sim::WindowCall::GetDC, 0);
  glcltFlush();
  display().clearLog();

  stagesSeen.midFlushThread = 1;
  stagesSeen.midFlushEntry = 0;
  stagesSeen.midFlushAfter = 1;
  queue(gc, 0, 3);
  ThreadGlobalStorage* s = storage();
  // The slave answers the work command by going idle.
  ASSERT_TRUE(eventually(
      [&] { return s->SlaveCommand.load() == MT_CMD_IDLE && s->statusRecords[1].status.load() == MT_STATUS_IDLE; }));
  EXPECT_EQ(s->entries[0].state.load(), WLE_QUEUED);
  queue(gc, 1, 2);
  glcltFlush();
  EXPECT_EQ(stagesSeen.ranOn[0].load(), 1);
  EXPECT_EQ(stagesSeen.ranOn[1].load(), 1);
  expectAllGivenReachedTheBoard();
  EXPECT_TRUE(DrvDeleteContext(handle(gc)));
}

// A window moved while the list is in use: the display driver's answer to a
// slave's submission is handed over and the application thread applies it at
// its next put; the answer to glFlush's submission is applied once the drain
// is done. Either way the context takes it once, as it would without the list.
enum class Answer { ToTheSlave, ToTheFlush };
class WorkListWindowChangeTest : public WorkListContextDmaTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(WorkListWindowChangeTest, AMovedWindowReachesTheContextOnce) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  installWindowProbe();
  // The software colour buffer follows the window too (validation turns the
  // buffers on when the path selection wants them).
  setFlag(gc, CF_SOFTWARE_BUFFERS_WANTED);
  setFlag(gc, CF_SOFTWARE_BUFFERS_ON);
  gc->changeFlags2 = 0;
  ThreadGlobalStorage* s = storage();
  ASSERT_TRUE(m.windows().moveWindow(WindowFromDC(dc), 30, 40, 80, 60));

  if (GetParam() == Answer::ToTheSlave) {
    stagesSeen.midFlushThread = 1;
    stagesSeen.midFlushEntry = 0;
    stagesSeen.midFlushAfter = 1;
    queue(gc, 0, 2);
    ASSERT_TRUE(slaveFinished(0));
    EXPECT_EQ(s->resizePending.load(), 1);
    EXPECT_EQ(s->newWindowLeft, 30);
    EXPECT_EQ(s->newWindowBottom, 100);
    EXPECT_EQ(gc->windowLeft, WIN_X) << "the slave leaves the context alone";
    EXPECT_EQ(gWindowProbe.drawables, 0);
    queue(gc, 1, 1);  // the put applies it
  } else {
    queue(gc, 0, 2);
    glcltFlush();
  }
  EXPECT_EQ(s->resizePending.load(), 0);
  EXPECT_EQ(gc->driverSharedState->windowChange & SSR_WINDOW_CHANGED, 0u);
  EXPECT_EQ(gc->windowLeft, 30);
  EXPECT_EQ(gc->windowTop, 40);
  EXPECT_EQ(gc->windowWidth, 80);
  EXPECT_EQ(gc->windowHeight, 60);
  EXPECT_EQ(fbWindow(gc), (std::vector<LONG>{30, 40, 110, 100}));
  EXPECT_EQ(gc->changeFlags2 & CHANGE2_WINDOW, CHANGE2_WINDOW);
  EXPECT_EQ(gc->accumBuffer.width, 80);
  EXPECT_EQ(gc->accumBuffer.height, 60);
  ASSERT_NE(gc->drawBuffer, nullptr);
  EXPECT_EQ(gc->drawBuffer->width, 80);
  EXPECT_EQ(gc->drawBuffer->height, 60);
  EXPECT_EQ(gWindowProbe.screenSizes, 1);
  EXPECT_EQ(gWindowProbe.drawables, 1);
  EXPECT_EQ(gWindowProbe.matrices, 1);
  EXPECT_EQ((std::vector<LONG>(std::begin(gWindowProbe.drawable), std::end(gWindowProbe.drawable))),
            (std::vector<LONG>{30, 40, 80, 60}));

  // Once: later puts, runs and flushes find nothing new.
  queue(gc, 2, 1);
  glcltFlush();
  queue(gc, 3, 1);
  glcltFlush();
  EXPECT_EQ(gWindowProbe.drawables, 1);
  EXPECT_EQ(gWindowProbe.matrices, 1);
  EXPECT_EQ(boardIds(), given);
  EXPECT_EQ(driverErrors(), 0u);
  EXPECT_TRUE(DrvDeleteContext(handle(gc)));
}

INSTANTIATE_TEST_SUITE_P(Answered, WorkListWindowChangeTest, ::testing::Values(Answer::ToTheSlave, Answer::ToTheFlush),
                         [](const ::testing::TestParamInfo<Answer>& i) {
                           return std::string(i.param == Answer::ToTheSlave ? "ToTheSlave" : "ToTheFlush");
                         });

// A window change handed over by the slave and not yet applied when the
// context is left belongs to that context, not to the one bound after it.
TEST_F(WorkListContextDmaTest, AWindowChangeHandedOverBeforeASwitchStaysWithTheOldContext) {
  HDC dcA = nullptr;
  GLContext* a = boundContext(&dcA, 0, 0);
  ASSERT_NE(a, nullptr);
  HDC dcB = window(100, 0, WIN_W, WIN_H);
  GLContext* b = created(dcB);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(m.windows().moveWindow(WindowFromDC(dcA), 30, 40, 80, 60));
  stagesSeen.midFlushThread = 1;
  stagesSeen.midFlushEntry = 0;
  stagesSeen.midFlushAfter = 1;
  queue(a, 0, 2);
  ASSERT_TRUE(slaveFinished(0));
  ASSERT_EQ(storage()->resizePending.load(), 1);

  ASSERT_NE(DrvSetContext(dcB, handle(b), nullptr), nullptr);
  EXPECT_EQ(storage()->resizePending.load(), 0);
  EXPECT_EQ(fbWindow(a), (std::vector<LONG>{30, 40, 110, 100}));
  EXPECT_EQ(a->windowWidth, 80);
  queue(b, 1, 1);
  glcltFlush();
  EXPECT_EQ(fbWindow(b), (std::vector<LONG>{100, 0, 100 + WIN_W, WIN_H}));
  EXPECT_EQ(b->windowLeft, 100);
  EXPECT_EQ(b->windowWidth, WIN_W);
  EXPECT_EQ(boardIds(), given);
  EXPECT_EQ(driverErrors(), 0u);
  EXPECT_TRUE(DrvDeleteContext(handle(b)));
  EXPECT_TRUE(DrvDeleteContext(handle(a)));
}

// Leaving the current context: the list is drained and the old context's
// buffer goes out, with every queued entry chained, on its own device context
// before the binding, release or deletion reaches the display driver.
class WorkListLeaveTest : public WorkListContextDmaTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(WorkListLeaveTest, TheOldContextIsDrainedAndSubmittedOnItsOwnDeviceContextFirst) {
  const LeaveCase& c = GetParam();
  HDC dcA = nullptr;
  GLContext* a = boundContext(&dcA, 0, 0);
  ASSERT_NE(a, nullptr);
  const ULONG_PTR objectA = lastBindObject();
  HDC dcB = window(100, 0, WIN_W, WIN_H);
  GLContext* b = created(dcB);
  ASSERT_NE(b, nullptr);
  const ULONG_PTR recordA = reinterpret_cast<ULONG_PTR>(a->driverSharedState);
  display().clearLog();
  queue(a, 0, 3);
  ASSERT_TRUE(slaveTook(0));
  queue(a, 1, 2);
  queue(a, 2, 1);
  ASSERT_TRUE(log().submissions.empty());

  ASSERT_TRUE(LeaveContext(c.how, handle(a), dcB, handle(b)));
  ASSERT_FALSE(log().submissions.empty());
  const sim::SubmissionEntry& first = log().submissions[0];
  EXPECT_EQ(first.sharedState, recordA);
  EXPECT_TRUE(first.segmentList);
  EXPECT_EQ(first.byteLength, 0u);
  EXPECT_EQ(first.firstSegment, 0u);
  EXPECT_EQ(first.lastSegment, 2u);
  EXPECT_EQ(boardIds(), given) << "every queued entry, in order";
  const size_t submitAt = firstEscape(OGLESC_SUBMIT_DMA);
  ASSERT_LT(submitAt, log().escapes.size());
  EXPECT_LT(submitAt, firstEscape(c.escape)) << "the old context's buffer goes first";
  EXPECT_EQ(log().escapes[submitAt].windowObject, objectA) << "on the old context's device context";
  EXPECT_EQ(stagesSeen.ranOn[0].load(), 2);

  ThreadGlobalStorage* s = storage();
  switch (c.how) {
    case Leave::Switch: {
      EXPECT_EQ(s->workListContext, b);
      EXPECT_EQ(s->handoverDc, dcB);
      // The slave now submits on a device context of B's window.
      const ULONG_PTR objectB = lastBindObject();
      display().clearLog();
      given.clear();
      stagesSeen.midFlushThread = 1;
      stagesSeen.midFlushEntry = 5;
      stagesSeen.midFlushAfter = 1;
      const LONG k = queue(b, 5, 2);
      EXPECT_EQ(k, 3) << "the list goes on after the drained entries";
      ASSERT_TRUE(slaveFinished(k));
      const auto sent = submitEscapes();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].windowObject, objectB);
      EXPECT_EQ(log().submissions.at(0).sharedState, reinterpret_cast<ULONG_PTR>(b->driverSharedState));
      glcltFlush();
      EXPECT_EQ(boardIds(), given);
      break;
    }
    case Leave::Release:
      EXPECT_EQ(s->handoverDc, nullptr);
      EXPECT_EQ(DriverMachine::record()->currentDc, nullptr);
      break;
    case Leave::Delete: EXPECT_EQ(s->workListContext, nullptr) << "no slave may take the deleted context"; break;
  }
  expectChained();
  EXPECT_EQ(driverErrors(), 0u);
  if (c.how != Leave::Delete) {
    EXPECT_TRUE(DrvDeleteContext(handle(a)));
  }
  EXPECT_TRUE(DrvDeleteContext(handle(b)));
}

INSTANTIATE_TEST_SUITE_P(Leaving, WorkListLeaveTest, ::testing::ValuesIn(kLeaveCases), LeaveCaseName);

// A creation re-arms the geometry threads' windows: what the list still holds
// for the current context goes out first, even when the slave wrote it all.
TEST_F(WorkListContextDmaTest, CreatingAContextSendsWhatTheListHoldsFirst) {
  HDC dc = nullptr;
  GLContext* a = boundContext(&dc);
  ASSERT_NE(a, nullptr);
  display().clearLog();
  queue(a, 0, 2);
  ASSERT_TRUE(slaveFinished(0));
  ASSERT_EQ(storage()->pipeStates[0]->dma.W, storage()->pipeStates[0]->dma.segmentStart);
  GLContext* b = created(dc);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(log().submissions.size(), 1u);
  EXPECT_EQ(log().submissions[0].sharedState, reinterpret_cast<ULONG_PTR>(a->driverSharedState));
  EXPECT_EQ(boardIds(), given);
  EXPECT_EQ(storage()->sendIndex, storage()->putIndex);
  queue(a, 1, 1);
  glcltFlush();
  expectAllGivenReachedTheBoard();
  EXPECT_TRUE(DrvDeleteContext(handle(b)));
  EXPECT_TRUE(DrvDeleteContext(handle(a)));
}

// Single mode suspends the slave and the windows submit their own buffers;
// back in work-list mode they chain through the list again and the slave
// submits on the device context handed to it.
TEST_F(WorkListContextDmaTest, ModeSwitchesCarryTheWindowsAlong) {
  HDC dc = nullptr;
  GLContext* gc = boundContext(&dc);
  ASSERT_NE(gc, nullptr);
  ThreadGlobalStorage* s = storage();
  // A third attached thread: the validation of the flush keeps single mode.
  InterlockedIncrement(&CWdThreadAttachCount);
  mtfManageSlaveThreads(gc, MT_MODE_SINGLE);
  ASSERT_EQ(s->ThreadMode.load(), MT_MODE_SINGLE);
  EXPECT_EQ(s->statusRecords[1].status.load(), MT_STATUS_SUSPENDED);
  for (LONG i = 0; i < s->count; ++i) EXPECT_EQ(s->pipeStates[i]->dma.storage, nullptr) << i;
  // A plain submission: the packets travel by length.
  display().clearLog();
  DmaWindow& w = s->pipeStates[0]->dma;
  w.W[-1] = gc->registerBase + VERTEX_WINDOW_DEPTH;
  w.W[0] = dmaPacketHeader(DMA_PACKET_VERTEX, 1);
  w.W[1] = 77;
  w.L = w.W + 1;
  w.W = w.L + 2;
  glcltFlush();
  ASSERT_EQ(log().submissions.size(), 1u);
  EXPECT_FALSE(log().submissions[0].segmentList);
  EXPECT_NE(log().submissions[0].byteLength, 0u);
  EXPECT_EQ(boardIds(), std::vector<uint32_t>{77});
  EXPECT_EQ(s->ThreadMode.load(), MT_MODE_SINGLE);

  InterlockedDecrement(&CWdThreadAttachCount);
  mtfManageSlaveThreads(gc, MT_MODE_WORKLIST);
  ASSERT_EQ(s->ThreadMode.load(), MT_MODE_WORKLIST);
  for (LONG i = 0; i < s->count; ++i) EXPECT_EQ(s->pipeStates[i]->dma.storage, s) << i;
  EXPECT_EQ(s->handoverDc, dc);
  display().clearLog();
  stagesSeen.midFlushThread = 1;
  stagesSeen.midFlushEntry = 0;
  stagesSeen.midFlushAfter = 1;
  queue(gc, 0, 3);
  ASSERT_TRUE(slaveFinished(0));
  ASSERT_EQ(log().submissions.size(), 1u) << "the slave's submission is sent";
  queue(gc, 1, 1);
  glcltFlush();
  expectAllGivenReachedTheBoard();
  EXPECT_TRUE(DrvDeleteContext(handle(gc)));
}

}  // namespace
}  // namespace oglt
