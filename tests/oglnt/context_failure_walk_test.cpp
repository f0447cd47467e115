// A context's whole life (created, bound to two windows, released, deleted)
// with each escape it sends, and each allocation it makes, failing in turn:
// nothing leaks, the creation mutex is free again, the display driver keeps no
// context of ours, no thread keeps a dead context current, and the next life
// runs whole.
#include <string>
#include <utility>
#include <vector>

#include "context_fixture.h"
#include "oglnt/escape.h"

namespace oglt {
namespace {

struct LifeOutcome {
  bool created = false;
  bool firstBind = false;
  bool secondBind = false;
  BOOL deleted = FALSE;
};

// Board: the board layer's frame-buffer object; else the fixture's probe.
// WorkList: a slave geometry thread takes the device context by hand-over.
struct WalkCase {
  const char* name;
  bool board;
  bool workList;
};

class ContextFailureWalkTest : public ContextTest, public ::testing::WithParamInterface<WalkCase> {
 protected:
  ContextFailureWalkTest()
      : ContextTest(GetParam().workList ? 0x3 : 0x1, GetParam().workList ? std::optional<uint32_t>(0) : std::nullopt) {}
  void SetUp() override {
    ContextTest::SetUp();
    if (GetParam().board) gFrameBufferHooks = BoardFrameBufferHooks();
    if (GetParam().workList) {
      ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
    }
    dc1 = window(0, 0, 64, 48);
    dc2 = window(100, 60, 32, 24);
  }

  LifeOutcome life() {
    LifeOutcome o;
    const ULONG_PTR h = DrvCreateLayerContext(dc1, 0);
    if (h == 0) return o;
    o.created = true;
    o.firstBind = DrvSetContext(dc1, h, nullptr) != nullptr;
    o.secondBind = DrvSetContext(dc2, h, nullptr) != nullptr;
    if (o.firstBind && !o.secondBind) {
      // A refused bind changes nothing: the first window's binding stands.
      EXPECT_EQ(DriverMachine::record()->currentContext, ctx(h));
      EXPECT_EQ(DriverMachine::record()->currentDc, dc1);
      EXPECT_EQ(ctx(h)->window, WindowFromDC(dc1));
    }
    EXPECT_TRUE(DrvReleaseContext(h));
    o.deleted = DrvDeleteContext(h);
    return o;
  }

  // What a finished life must leave, whatever failed in it.
  void expectNothingLeft(const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(CWdContextCount, 0);
    EXPECT_EQ(__gl.head, nullptr);
    EXPECT_EQ(__gl.tail, nullptr);
    EXPECT_EQ(DriverMachine::record()->currentContext, nullptr);
    EXPECT_EQ(DriverMachine::record()->currentDc, nullptr);
    EXPECT_EQ(liveBlocks(), baseBlocks);
    EXPECT_EQ(driverContexts(), 0u) << "the display driver's side is deleted";
    if (!GetParam().board) {
      EXPECT_EQ(gProbe.destroyed, gProbe.created);
    }
    DWORD wait = WAIT_FAILED;
    onNewThread([&] {
      wait = WaitForSingleObject(CreateContextMutex, 0);
      if (wait == WAIT_OBJECT_0) ReleaseMutex(CreateContextMutex);
    });
    EXPECT_EQ(wait, WAIT_OBJECT_0) << "the creation mutex is free";
  }

  // The display driver keeps a context whose deletion it refused; a test
  // gives it back by hand so that the next life starts clean.
  void deleteWhatTheDriverKept() {
    for (const sim::DriverContextView& v : m.display().contexts()) {
      DeleteContextEscape del{};
      del.layerPlane = v.layer;
      del.driverContextId = v.id;
      del.sharedState = reinterpret_cast<SharedStateRecord*>(v.sharedState);
      del.driverWord = v.driverWord;
      oglSendSubFunction(OGLESC_DELETE_CONTEXT, nullptr, del);
    }
  }

  HDC dc1 = nullptr;
  HDC dc2 = nullptr;
  size_t baseBlocks = 0;
};

TEST_P(ContextFailureWalkTest, EveryEscapeOfALifeFailingInTurn) {
  baseBlocks = liveBlocks();
  m.display().clearLog();
  const LifeOutcome whole = life();
  const std::vector<sim::EscapeLogEntry> sent = m.display().log().escapes;  // the life's own, in order
  ASSERT_TRUE(whole.created && whole.firstBind && whole.secondBind && whole.deleted);
  expectNothingLeft("a life without failure");
  ASSERT_FALSE(sent.empty());

  // Refused (0), and answered with success but no reply and nothing done (1).
  for (const int answer : {0, 1})
    for (size_t at = 0; at < sent.size(); ++at) {
      const sim::EscapeLogEntry& e = sent[at];
      int nth = 1;  // the occurrence of this escape in the life
      for (size_t k = 0; k < at; ++k) nth += sent[k].escape == e.escape && sent[k].subFunction == e.subFunction;
      const std::string what = sim::describeEscape(e) +
                               (answer == 0 ? " failing" : " answering success without a reply") + ", occurrence " +
                               std::to_string(nth);
      if (e.escape == OPENGL_CMD) {
        m.display().failSubFunction(e.subFunction, nth, answer);
      } else {
        m.display().failEscape(e.escape, nth, answer);
      }
      m.display().clearLog();
      const LifeOutcome o = life();
      size_t injected = 0;
      for (const sim::EscapeLogEntry& x : m.display().log().escapes) injected += x.injected;
      EXPECT_EQ(injected, 1u) << what;
      if (e.escape == OPENGL_CMD && e.subFunction == OGLESC_CREATE_CONTEXT) {
        EXPECT_FALSE(o.created) << what;
      }
      if (e.escape == OPENGL_CMD && e.subFunction == OGLESC_DELETE_CONTEXT) {
        EXPECT_EQ(o.deleted, answer != 0) << what;
        EXPECT_EQ(CWdContextCount, 0) << "the context is destroyed all the same";
        deleteWhatTheDriverKept();
      }
      expectNothingLeft(what);
      // The next life runs whole.
      const LifeOutcome next = life();
      EXPECT_TRUE(next.created && next.firstBind && next.secondBind && next.deleted) << "after " << what;
      expectNothingLeft("the life after " + what);
    }
}

TEST_P(ContextFailureWalkTest, EveryAllocationOfALifeFailingInTurn) {
  baseBlocks = liveBlocks();
  bool reachedTheEnd = false;
  for (uint32_t n = 1; n < 400 && !reachedTheEnd; ++n) {
    const uint64_t before = sim::faults().calls(sim::Kernel32State::Op::Allocation);
    sim::faults().failAfter(sim::Kernel32State::Op::Allocation, n);
    const LifeOutcome o = life();
    sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
    reachedTheEnd = sim::faults().calls(sim::Kernel32State::Op::Allocation) - before < n;
    const std::string what = "allocation " + std::to_string(n);
    if (reachedTheEnd) {
      EXPECT_TRUE(o.created && o.firstBind && o.secondBind && o.deleted) << "no allocation failed";
    }
    expectNothingLeft(what);
    if (!reachedTheEnd && !o.created) {
      const LifeOutcome next = life();
      EXPECT_TRUE(next.created && next.firstBind && next.secondBind && next.deleted) << "after " << what;
      expectNothingLeft("the life after " + what);
    }
  }
  EXPECT_TRUE(reachedTheEnd);
}

// The window calls a life makes (the slave's hand-over among them) failing at
// each count: no device context is forgotten, none is taken for the screen
// in place of a window, and the next life runs whole.
TEST_P(ContextFailureWalkTest, EveryWindowCallOfALifeFailingInTurn) {
  baseBlocks = liveBlocks();
  const size_t baseDcs = m.windows().liveDcCount();
  // (A failed ReleaseDC keeps its device context by definition: not walked here.)
  const sim::WindowCall calls[] = {sim::WindowCall::WindowFromDC, sim::WindowCall::GetDC,
                                   sim::WindowCall::GetPixelFormat};
  for (sim::WindowCall call : calls) {
    for (int n = 1; n <= 12; ++n) {
      const std::string what = std::string(sim::windowCallName(call)) + " failing, occurrence " + std::to_string(n);
      sim::faults().failAfter(call, n);
      life();
      sim::faults().failAfter(call, 0);
      expectNothingLeft(what);
      EXPECT_EQ(m.windows().liveDcCount(), baseDcs) << what << ": every device context taken is given back";
      const LifeOutcome next = life();
      EXPECT_TRUE(next.created && next.firstBind && next.secondBind && next.deleted) << "after " << what;
      expectNothingLeft("the life after " + what);
      EXPECT_EQ(m.windows().liveDcCount(), baseDcs) << "the life after " << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lives, ContextFailureWalkTest,
                         ::testing::Values(WalkCase{"ProbeObject", false, false}, WalkCase{"BoardObject", true, false},
                                           WalkCase{"WorkList", true, true}),
                         [](const ::testing::TestParamInfo<WalkCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace oglt
