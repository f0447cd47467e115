// Context creation, binding, release, deletion and list sharing against the
// display driver, with every allocation and escape failing in turn.
#include <thread>

#include "allocation_walk.h"
#include "context_fixture.h"
#include "oglnt/extension_procs.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_shared_state.h"
#include "oglnt/zira/pipeline_records.h"

namespace oglt {
namespace {

// Two rounds are run because the first live context takes static storage. Round 1 must find that
// storage free again and get the same address, and the block count taken before the loop must be
// reached again after each deletion.
TEST_F(ContextTest, CreateBindReleaseDeleteAndCreateAgain) {
  const size_t baseBlocks = liveBlocks();
  HDC dc = window(10, 20, 300, 200);
  for (int round = 0; round < 2; ++round) {
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ctx(h), glStaticFirstContext()) << "the first live context is the static one";
    EXPECT_EQ(CWdContextCount, 1);
    EXPECT_EQ(__gl.head, ctx(h));
    EXPECT_EQ(driverContexts(), 1u);
    EXPECT_EQ(ctx(h)->windowWidth, 300);
    EXPECT_EQ(ctx(h)->windowHeight, 200);
    // Layer plane 0 gives 1 here; the overlay plane 1 in LayerPlaneMustBeOfferedByThePixelFormat
    // gives 0.
    EXPECT_EQ(gProbe.updateLayer, 1u);
    EXPECT_EQ(ctx(h)->window, WindowFromDC(dc));

    // Read just before the bind and compared as a difference, so the check in round 1 does not
    // depend on what round 0 left in the counter.
    const int realized = gProbe.realized;
    const GLCLTPROCTABLE* table = DrvSetContext(dc, h, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cEntries, 336);
    EXPECT_EQ(DriverMachine::record()->currentContext, ctx(h));
    EXPECT_EQ(DriverMachine::record()->currentDc, dc);
    // Binding ties the context to this thread twice: the storage names the context, and the
    // context points at the storage's first pipe state. A context moved to another thread must get
    // new values for both.
    EXPECT_EQ(DriverMachine::storage()->workListContext, ctx(h));
    EXPECT_EQ(ctx(h)->pipeState, DriverMachine::storage()->pipeStates[0]);
    EXPECT_NE(ctx(h)->driverContextId, 0u);
    EXPECT_EQ(gProbe.realized, realized + 1);
    EXPECT_EQ(ctx(h)->changeFlags, CHANGE_ALL);

    EXPECT_TRUE(DrvReleaseContext(h));
    EXPECT_EQ(DriverMachine::record()->currentContext, nullptr);
    EXPECT_EQ(DriverMachine::record()->currentDc, nullptr);
    // The id lasts from a successful bind to a successful release: it was nonzero above and is 0
    // here. When the release escape fails it is kept, as AFailedReleaseKeepsTheDriverContextId
    // checks.
    EXPECT_EQ(ctx(h)->driverContextId, 0u);

    EXPECT_TRUE(DrvDeleteContext(h));
    EXPECT_EQ(CWdContextCount, 0);
    EXPECT_EQ(__gl.head, nullptr);
    EXPECT_EQ(driverContexts(), 0u);
    // The two counters are compared with each other and not with a number, so the check means the
    // same in both rounds.
    EXPECT_EQ(gProbe.destroyed, gProbe.created);
    EXPECT_EQ(liveBlocks(), baseBlocks) << "round " << round;
  }
}

// Deleting in creation order takes out the head while another entry follows, so the head has to
// move on to b. It also shows that b, which lives outside the static storage, survives the end of
// the static context.
TEST_F(ContextTest, SecondContextIsAllocatedAndListedInCreationOrder) {
  HDC dc = window(0, 0, 64, 64);
  ULONG_PTR a = DrvCreateLayerContext(dc, 0);
  ULONG_PTR b = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(ctx(a), glStaticFirstContext());
  EXPECT_NE(ctx(b), glStaticFirstContext());
  EXPECT_EQ(__gl.head, ctx(a));
  EXPECT_EQ(__gl.tail, ctx(b));
  EXPECT_EQ(CWdContextCount, 2);
  EXPECT_TRUE(DrvDeleteContext(a));
  EXPECT_EQ(__gl.head, ctx(b));
  EXPECT_TRUE(DrvDeleteContext(b));
}

TEST_F(ContextTest, EveryAllocationFailingInTurnLeavesNothingBehind) {
  HDC dc = window(0, 0, 128, 96);
  const size_t baseBlocks = liveBlocks();
  ULONG_PTR h = 0;
  // The walk tries the creation again and again, with a later allocation failing each time, until
  // one attempt succeeds. A nonzero madeAt shows that such an attempt was reached within the limit
  // of 200, so the failures before it covered the whole creation path.
  const uint32_t madeAt = zt::WalkAllocationFailures(
      200, [&] { return (h = DrvCreateLayerContext(dc, 0)) != 0; },
      [&](uint32_t n, bool made) {
        if (made) {
          // The successful attempt's context has to go here, or the block count after the walk
          // could not return to its base.
          EXPECT_TRUE(DrvDeleteContext(h));
          return;
        }
        EXPECT_EQ(CWdContextCount, 0) << n;
        EXPECT_EQ(__gl.head, nullptr) << n;
        EXPECT_EQ(driverContexts(), 0u) << "the display driver's side is deleted, allocation " << n;
        EXPECT_EQ(liveBlocks(), baseBlocks) << "allocation " << n;
        EXPECT_EQ(gProbe.destroyed, gProbe.created) << n;
        // The mutex is free again: another thread takes it at once.
        DWORD wait = 0;
        // The wait has to come from another thread because a Windows mutex is recursive: its owner
        // would get it at once even if creation had forgotten to release it. The timeout of 0
        // makes a mutex still held show as a failed check and not as a hang. The lambda releases
        // what it took, since a thread ending with the mutex would leave it abandoned.
        onNewThread([&] {
          wait = WaitForSingleObject(CreateContextMutex, 0);
          if (wait == WAIT_OBJECT_0) ReleaseMutex(CreateContextMutex);
        });
        EXPECT_EQ(wait, WAIT_OBJECT_0) << n;
      });
  EXPECT_NE(madeAt, 0u);
  EXPECT_EQ(liveBlocks(), baseBlocks);
}

// A creation that fails for want of memory records nothing in the context
// current on the thread: that context's error word stays clear and it stays
// current and bound.
TEST_F(ContextTest, AFailedCreationLeavesTheCurrentContextAlone) {
  HDC dc = window(0, 0, 48, 32);
  ULONG_PTR a = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(DrvSetContext(dc, a, nullptr), nullptr);
  // Cleared before the walk so that an out-of-memory error recorded in the wrong context would be
  // visible.
  ctx(a)->glErrorCode = GL_NO_ERROR;
  // Counted after a is created and bound, so a's own blocks belong to the base and any surplus
  // comes from the failed creation of b.
  const size_t withOne = liveBlocks();
  ULONG_PTR b = 0;
  const uint32_t madeAt = zt::WalkAllocationFailures(
      200, [&] { return (b = DrvCreateLayerContext(dc, 0)) != 0; },
      [&](uint32_t n, bool made) {
        if (made) {
          EXPECT_TRUE(DrvDeleteContext(b));
          return;
        }
        EXPECT_EQ(ctx(a)->glErrorCode, GL_NO_ERROR) << "allocation " << n;
        EXPECT_EQ(DriverMachine::record()->currentContext, ctx(a)) << n;
        EXPECT_EQ(CWdContextCount, 1) << n;
        EXPECT_EQ(liveBlocks(), withOne) << n;
      });
  EXPECT_NE(madeAt, 0u);
  EXPECT_TRUE(DrvDeleteContext(a));
}

// The escapes differ in how much they matter. A refused context creation ends the whole creation,
// a refused layer description or settings read is survived, and a refused deletion is reported but
// does not keep the context alive.
TEST_F(ContextTest, EveryEscapeOfCreationFailingInTurn) {
  HDC dc = window(0, 0, 32, 32);
  const size_t baseBlocks = liveBlocks();
  // The armed failure is used up by one call: the creation of described below sends the same
  // escape and succeeds without any reset.
  m.display().failSubFunction(OGLESC_CREATE_CONTEXT, 1);
  EXPECT_EQ(DrvCreateLayerContext(dc, 0), 0u);
  EXPECT_EQ(CWdContextCount, 0);
  EXPECT_EQ(driverContexts(), 0u);
  EXPECT_EQ(liveBlocks(), baseBlocks);
  // Without a layer descriptor the visual comes from the pixel format.
  m.display().failSubFunction(OGLESC_DESCRIBE_LAYER_PLANE, 1);
  ULONG_PTR described = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(described, 0u);
  EXPECT_TRUE(ctx(described)->visual.doubleBuffered);
  EXPECT_TRUE(ctx(described)->visual.stencilPresent);
  EXPECT_TRUE(DrvDeleteContext(described));
  // A failing settings read keeps the defaults; the creation goes on.
  m.display().failEscape(145, 1);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(DrvDeleteContext(h));
  // A failing delete still destroys the context.
  h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  m.display().failSubFunction(OGLESC_DELETE_CONTEXT, 1);
  // FALSE reports the display driver's refusal and does not mean that the context still exists.
  // The count is 0 and the blocks are back at their base, so the caller must not use or delete h
  // again.
  EXPECT_FALSE(DrvDeleteContext(h));
  EXPECT_EQ(CWdContextCount, 0);
  EXPECT_EQ(liveBlocks(), baseBlocks);
}

// Creation goes through two hooks, and either may return null. When create fails, a class already
// exists and must be freed with everything else; when bootClass fails, there is no class from
// which an object could be made. Both times the display driver's context must be deleted too.
TEST_F(ContextTest, NullFrameBufferObjectFailsCreation) {
  HDC dc = window(0, 0, 32, 32);
  const size_t baseBlocks = liveBlocks();
  auto create = gFrameBufferHooks.create;
  gFrameBufferHooks.create = [](GLContext*, FrameBufferClass*, ULONG*) -> FrameBufferObject* { return nullptr; };
  EXPECT_EQ(DrvCreateLayerContext(dc, 0), 0u);
  EXPECT_EQ(driverContexts(), 0u);
  EXPECT_EQ(liveBlocks(), baseBlocks);
  // Put back before bootClass is replaced, so the second failure can come from bootClass alone.
  gFrameBufferHooks.create = create;
  gFrameBufferHooks.bootClass = [](GLContext*) -> FrameBufferClass* { return nullptr; };
  EXPECT_EQ(DrvCreateLayerContext(dc, 0), 0u);
  EXPECT_EQ(driverContexts(), 0u);
  EXPECT_EQ(liveBlocks(), baseBlocks);
}

// One request for a layer plane: the window's pixel format, the plane as passed to
// DrvCreateLayerContext, and whether a context must result. Planes are signed: positive numbers
// are overlays, negative ones underlays, 0 is the main plane.
struct LayerCase {
  int format;
  int layer;
  bool made;
};

TEST_F(ContextTest, LayerPlaneMustBeOfferedByThePixelFormat) {
  // Format 8 has one overlay plane and no underlay; format 1 has neither. The
  // plane is compared with the counts, not masked with them: 3, 0x101 and
  // -255 share bits with the count 1 and are still not offered.
  const LayerCase cases[] = {{8, 1, true},   {8, 2, false},    {8, 3, false}, {8, 0x101, false},
                             {8, -1, false}, {8, -255, false}, {1, 1, false}, {1, -1, false}};
  for (const LayerCase& c : cases) {
    HDC dc = window(0, 0, 16, 16, c.format);
    // Read anew for each case because the accepted creation of plane 1 takes the mutex and moves
    // the counter. A refused plane must leave it still, which places the plane check before the
    // wait.
    const uint64_t waits = sim::faults().calls(sim::Kernel32State::Op::Wait);
    ULONG_PTR h = DrvCreateLayerContext(dc, c.layer);
    EXPECT_EQ(h != 0, c.made) << c.format << " " << c.layer;
    if (!c.made) {
      EXPECT_EQ(sim::faults().calls(sim::Kernel32State::Op::Wait), waits) << "the mutex is not taken";
    }
    if (h != 0) {
      EXPECT_EQ(ctx(h)->layerPlane, c.layer);
      EXPECT_EQ(gProbe.updateLayer, 0u);
      EXPECT_TRUE(DrvDeleteContext(h));
    }
  }
}

// The steps build on one another: h moves to a second window while current, other fails to bind
// and then takes over, and h is bound again and deleted while current. The realised count tells a
// change of window from a change of context: it stays at 1 for the first and goes to 2 for the
// second.
TEST_F(ContextTest, BindingToTwoWindowsAndAFailedBindChangesNothing) {
  HDC dc1 = window(0, 0, 100, 50);
  HDC dc2 = window(200, 100, 40, 30);
  ULONG_PTR h = DrvCreateLayerContext(dc1, 0);
  ASSERT_NE(h, 0u);
  ASSERT_NE(DrvSetContext(dc1, h, nullptr), nullptr);
  EXPECT_EQ(gProbe.realized, 1);
  ASSERT_NE(DrvSetContext(dc2, h, nullptr), nullptr);
  EXPECT_EQ(ctx(h)->window, WindowFromDC(dc2));
  EXPECT_EQ(ctx(h)->windowWidth, 40);
  EXPECT_EQ(ctx(h)->windowHeight, 30);
  // The probe has to see the new width as well, so the size is passed on and not just stored in
  // the context.
  EXPECT_EQ(gProbe.geometry[2], 40);
  EXPECT_EQ(gProbe.realized, 1) << "the context already current is not realised again";
  EXPECT_EQ(DriverMachine::record()->currentDc, dc2);

  ULONG_PTR other = DrvCreateLayerContext(dc1, 0);
  ASSERT_NE(other, 0u);
  // The refused bind asks for both another context and another window. A half-done switch would
  // therefore show as other being current or as dc1 being the device context; the thread must
  // still hold h on dc2.
  m.display().failSubFunction(OGLESC_BIND_CONTEXT, 1);
  EXPECT_EQ(DrvSetContext(dc1, other, nullptr), nullptr);
  EXPECT_EQ(DriverMachine::record()->currentContext, ctx(h));
  EXPECT_EQ(DriverMachine::record()->currentDc, dc2);
  EXPECT_EQ(DriverMachine::storage()->workListContext, ctx(h));
  EXPECT_EQ(ctx(other)->driverContextId, 0u);

  // Switching drains the old context first.
  gDrained.clear();
  ASSERT_NE(DrvSetContext(dc1, other, nullptr), nullptr);
  // Exactly one entry: the outgoing context is drained once and the incoming one not at all.
  ASSERT_EQ(gDrained.size(), 1u);
  EXPECT_EQ(gDrained[0], ctx(h));
  EXPECT_EQ(gProbe.realized, 2);
  gDrained.clear();
  EXPECT_TRUE(DrvReleaseContext(other));
  ASSERT_EQ(gDrained.size(), 1u);
  EXPECT_EQ(gDrained[0], ctx(other));
  // Deleting the current context drains it first.
  ASSERT_NE(DrvSetContext(dc1, h, nullptr), nullptr);
  // Cleared after the bind, so the entry checked below comes from the deletion.
  gDrained.clear();
  EXPECT_TRUE(DrvDeleteContext(h));
  ASSERT_EQ(gDrained.size(), 1u);
  EXPECT_EQ(gDrained[0], ctx(h));
  // Deleting a current context also unbinds it; no DrvReleaseContext has to come first.
  EXPECT_EQ(DriverMachine::record()->currentContext, nullptr);
  EXPECT_TRUE(DrvDeleteContext(other));
}

TEST_F(ContextTest, TwoThreadsWithTheirOwnCurrentContexts) {
  HDC dc1 = window(0, 0, 10, 10);
  HDC dc2 = window(20, 0, 10, 10);
  ULONG_PTR a = DrvCreateLayerContext(dc1, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(DrvSetContext(dc1, a, nullptr), nullptr);
  ULONG_PTR b = 0;
  PipeState* otherPipe = nullptr;
  // The lambda writes b by reference and the code after the call reads it, so the thread must have
  // finished when onNewThread returns. The ASSERT macros inside leave the lambda alone, not the
  // test.
  onNewThread([&] {
    b = DrvCreateLayerContext(dc2, 0);
    ASSERT_NE(b, 0u);
    ASSERT_NE(DrvSetContext(dc2, b, nullptr), nullptr);
    EXPECT_EQ(DriverMachine::record()->currentContext, ctx(b));
    otherPipe = DriverMachine::storage()->pipeStates[0];
    EXPECT_EQ(ctx(b)->pipeState, otherPipe);
    // Released before its thread ends, so that b is current nowhere when this thread binds it
    // below.
    EXPECT_TRUE(DrvReleaseContext(b));
  });
  // The bind and release on the other thread must not have touched this thread's record or pipe
  // states; a is still current here.
  EXPECT_EQ(DriverMachine::record()->currentContext, ctx(a));
  EXPECT_EQ(ctx(a)->pipeState, DriverMachine::storage()->pipeStates[0]);
  // Bound here now, b takes this thread's pipe states and is realised.
  const int realized = gProbe.realized;
  ASSERT_NE(DrvSetContext(dc2, b, nullptr), nullptr);
  EXPECT_EQ(ctx(b)->pipeState, DriverMachine::storage()->pipeStates[0]);
  EXPECT_EQ(gProbe.realized, realized + 1);
  // By now a has been replaced by b as current context, so this deletion concerns a context that
  // is not bound, while the next one deletes the bound one.
  EXPECT_TRUE(DrvDeleteContext(a));
  EXPECT_TRUE(DrvDeleteContext(b));
  EXPECT_EQ(DriverMachine::record()->currentContext, nullptr);
}

TEST_F(ContextTest, ContextCurrentOnOneThreadDeletedFromAnother) {
  HDC dc = window(0, 0, 10, 10);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  // The context is still current on the test's thread while another thread deletes it. The
  // deletion must therefore clear the record of a thread other than its own, or that record would
  // point at a destroyed context.
  onNewThread([&] { EXPECT_TRUE(DrvDeleteContext(h)); });
  EXPECT_EQ(DriverMachine::record()->currentContext, nullptr) << "no thread keeps a deleted context";
  EXPECT_EQ(driverContexts(), 0u);
  // With no other context alive, again takes the static storage and so has the address h had. A
  // stale current pointer would compare equal to it, and the bind below would pass for one of a
  // context that is already current and skip realising it.
  ULONG_PTR again = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(again, 0u);
  ASSERT_NE(DrvSetContext(dc, again, nullptr), nullptr);
  EXPECT_TRUE(DrvDeleteContext(again));
}

// Sharing makes both contexts point at the source's spaces, with one reference for each context. A
// deletion gives back one reference, and the spaces go with the last holder.
TEST_F(ContextTest, ShareListsCountsReferencesAndFreesTheReceiversSpace) {
  HDC dc = window(0, 0, 10, 10);
  const size_t baseBlocks = liveBlocks();
  ULONG_PTR a = DrvCreateLayerContext(dc, 0);
  ULONG_PTR b = DrvCreateLayerContext(dc, 0);
  ULONG_PTR c = DrvCreateLayerContext(dc, 0);
  ASSERT_TRUE(a && b && c);
  const size_t withThree = liveBlocks();
  EXPECT_TRUE(DrvShareLists(a, b));
  EXPECT_EQ(ctx(b)->dl.listShared, ctx(a)->dl.listShared);
  EXPECT_EQ(ctx(b)->textureShared, ctx(a)->textureShared);
  EXPECT_EQ(ctx(a)->dl.listShared->refCount, 2);
  EXPECT_EQ(ctx(a)->textureShared->contextCount, 2);
  // The receiver's own list space, texture space and one-entry contexts array
  // go; the source's contexts array is replaced by one a context longer.
  EXPECT_EQ(liveBlocks(), withThree - 3) << "the receiver's own name spaces are freed";
  // A receiver whose space is shared, or that holds names, is refused.
  EXPECT_FALSE(DrvShareLists(c, b));
  // A range holding just the name 1 stands in for a list made by c. It comes from __glCalloc
  // because c's deletion has to free it, as the final block count demands.
  auto* names = static_cast<UsedNameRange*>(__glCalloc(ctx(c), 1, sizeof(UsedNameRange)));
  names->first = 1;
  names->count = 1;
  ctx(c)->dl.listShared->usedRanges = names;
  EXPECT_FALSE(DrvShareLists(a, c));
  EXPECT_EQ(ctx(a)->dl.listShared->refCount, 2);
  // The source is deleted first: b must keep the spaces that were once a's, with both counts down
  // from 2 to 1.
  EXPECT_TRUE(DrvDeleteContext(a));
  EXPECT_EQ(ctx(b)->dl.listShared->refCount, 1);
  EXPECT_EQ(ctx(b)->textureShared->contextCount, 1);
  EXPECT_TRUE(DrvDeleteContext(b));
  EXPECT_TRUE(DrvDeleteContext(c));
  EXPECT_EQ(liveBlocks(), baseBlocks);
}

// A receiving context whose name spaces are shared or in use, or the source
// itself, is refused and nothing changes: no count moves, no space goes.
struct ShareRefusal {
  // Names the case in the trace of a failed check.
  const char* what;
  // Brings the contexts into the state that must be refused, before anything is recorded; null
  // when no preparation is needed. The third context can serve as a second holder of the
  // receiver's space.
  void (*prepare)(GLContext* source, GLContext* receiving, GLContext* third);
  // When true, a is passed as both source and receiver, and b is created but not used.
  bool self;
};

// Each case gets three new contexts and its own block check at the end, so a leak is reported
// under the case that caused it.
TEST_F(ContextTest, ShareListsRefusesAndChangesNothing) {
  const ShareRefusal cases[] = {
      {"receiving lists already shared",
       [](GLContext*, GLContext* r, GLContext* t) {
         // Sharing is set up by hand: the count goes from 1 to 2 and the third context then points
         // at the same space. Its own space is now reachable through thirdOwn alone.
         ++r->dl.listShared->refCount;
         t->dl.listShared = r->dl.listShared;
       },
       false},
      {"receiving textures already shared",
       [](GLContext*, GLContext* r, GLContext*) { ++r->textureShared->contextCount; }, false},
      {"receiving list names in use",
       [](GLContext*, GLContext* r, GLContext*) {
         auto* n = static_cast<UsedNameRange*>(__glCalloc(r, 1, sizeof(UsedNameRange)));
         n->first = 1;
         n->count = 1;
         r->dl.listShared->usedRanges = n;
       },
       false},
      {"receiving context has named a texture object",
       [](GLContext*, GLContext* r, GLContext*) { __glBindTexture(r, TEXTURE_TARGET_2D, 5); }, false},
      {"a context with itself", nullptr, true},
  };
  HDC dc = window(0, 0, 10, 10);
  const size_t baseBlocks = liveBlocks();
  for (const ShareRefusal& c : cases) {
    SCOPED_TRACE(c.what);
    ULONG_PTR a = DrvCreateLayerContext(dc, 0);
    ULONG_PTR b = DrvCreateLayerContext(dc, 0);
    ULONG_PTR t = DrvCreateLayerContext(dc, 0);
    ASSERT_TRUE(a && b && t);
    GLContext* receiving = c.self ? ctx(a) : ctx(b);
    // Must be saved before prepare runs, as the first case overwrites this pointer.
    ListSharedState* thirdOwn = ctx(t)->dl.listShared;
    if (c.prepare != nullptr) c.prepare(ctx(a), receiving, ctx(t));
    // Everything is recorded after the preparation, so its counts and blocks belong to the base
    // and any difference comes from DrvShareLists. In the first case listRefs is 2 and sourceRefs
    // 1.
    ListSharedState* lists = receiving->dl.listShared;
    TextureSharedState* textures = receiving->textureShared;
    const LONG listRefs = lists->refCount;
    const LONG textureRefs = textures->contextCount;
    const LONG sourceRefs = ctx(a)->dl.listShared->refCount;
    const size_t blocks = liveBlocks();
    EXPECT_FALSE(DrvShareLists(a, c.self ? a : b));
    EXPECT_EQ(receiving->dl.listShared, lists);
    EXPECT_EQ(receiving->textureShared, textures);
    EXPECT_EQ(lists->refCount, listRefs);
    EXPECT_EQ(textures->contextCount, textureRefs);
    EXPECT_EQ(ctx(a)->dl.listShared->refCount, sourceRefs);
    EXPECT_EQ(liveBlocks(), blocks);
    // Undo the preparation so that each context frees what it owns.
    if (ctx(t)->dl.listShared != thirdOwn) {
      // The count goes back from 2 to 1 and the third context regains its own space. Without both
      // steps that space would be left over when the three contexts are deleted.
      --receiving->dl.listShared->refCount;
      ctx(t)->dl.listShared = thirdOwn;
    }
    // The texture case raised the count without giving the space a second holder; left at 2, it
    // would keep the space alive after its context is gone. Used list names and the bound texture
    // need no undoing, since deletion frees them.
    if (!c.self && receiving->textureShared->contextCount > 1) --receiving->textureShared->contextCount;
    EXPECT_TRUE(DrvDeleteContext(a));
    EXPECT_TRUE(DrvDeleteContext(b));
    EXPECT_TRUE(DrvDeleteContext(t));
    EXPECT_EQ(liveBlocks(), baseBlocks);
  }
}

TEST_F(ContextTest, VersionProcAddressAndCopy) {
  EXPECT_TRUE(DrvValidateVersion(2));
  EXPECT_FALSE(DrvValidateVersion(1));
  EXPECT_FALSE(DrvValidateVersion(3));
  FARPROC procs[2] = {};
  DrvSetCallbackProcs(2, procs);
  // The address of the caller's array is stored; the entries are not copied.
  EXPECT_EQ(pfnCallbackProcs, procs);

  // Set to 0 before each lookup because a successful call need not reset the last error, and an
  // older code could pass for a new one.
  SetLastError(0);
  EXPECT_EQ(DrvGetProcAddress("glAddSwapHintRectWIN"), nullptr);
  // 6 is ERROR_INVALID_HANDLE: without a current context no name is answered, not even one in the
  // table.
  EXPECT_EQ(GetLastError(), 6u) << "no current context";
  HDC dc = window(0, 0, 10, 10);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  SetLastError(0);
  EXPECT_EQ(DrvGetProcAddress("glNoSuchProc"), nullptr);
  // 127 is ERROR_PROC_NOT_FOUND. With a context current, the error depends on the name.
  EXPECT_EQ(GetLastError(), 127u);
  SetLastError(0);
  DrvGetProcAddress("glAddSwapHintRectWIN");
  EXPECT_EQ(GetLastError(), 0u) << "a name in the table is found whatever the extension string says";
  EXPECT_EQ(DrvGetProcAddress("gladdswaphintrectwin"), nullptr) << "names compare with case";
  EXPECT_TRUE(DrvCopyContext(h, h, 0)) << "an empty copy succeeds";
  EXPECT_FALSE(DrvCopyContext(h, 0, GL_ALL_ATTRIB_BITS)) << "no destination";
  EXPECT_TRUE(DrvDeleteContext(h));
}

// Every extension name is answered by a procedure, and the swap hint's
// procedure sends its rectangle to the display driver, whatever the extension
// string says ("SwapCopy" is 0 here).
TEST_F(ContextTest, EveryExtensionNameIsAnsweredByItsProcedure) {
  HDC dc = window(0, 0, 10, 10);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  const char* const names[] = {"glAddSwapHintRectWIN", "glNewBufferRegion",  "glDeleteBufferRegion",
                               "glReadBufferRegion",   "glDrawBufferRegion", "glBufferRegionEnabled"};
  for (const char* name : names) EXPECT_NE(DrvGetProcAddress(name), nullptr) << name;
  EXPECT_EQ(DrvGetProcAddress("glNewBufferRegion"),
            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&glNewBufferRegion)));
  EXPECT_EQ(DrvGetProcAddress("glAddSwapHintRectWIN"),
            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&glAddSwapHintRectClient)));
  using SwapHint = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei);
  // Creation and binding have sent escapes of their own; clearing the log here makes the expected
  // size of 1 count the hint alone.
  m.display().clearLog();
  reinterpret_cast<SwapHint>(reinterpret_cast<void*>(DrvGetProcAddress("glAddSwapHintRectWIN")))(1, 2, 3, 4);
  ASSERT_EQ(m.display().log().escapes.size(), 1u);
  EXPECT_EQ(m.display().log().escapes[0].subFunction, static_cast<uint32_t>(OGLESC_SWAP_HINT_RECT));
  EXPECT_TRUE(DrvDeleteContext(h));
}

TEST_F(ContextTest, ACreationThatCannotHaveTheMutexFails) {
  HDC dc = window(0, 0, 16, 16);
  const size_t baseBlocks = liveBlocks();
  sim::faults().failAfter(sim::Kernel32State::Op::Wait, 1);  // the wait times out
  EXPECT_EQ(DrvCreateLayerContext(dc, 0), 0u);
  EXPECT_EQ(driverContexts(), 0u) << "nothing was asked of the display driver";
  EXPECT_EQ(liveBlocks(), baseBlocks);
  // The fault covers one wait. That this creation succeeds shows that the timed-out attempt left
  // nothing behind that blocks the next one.
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(DrvDeleteContext(h));
}

TEST_F(ContextTest, AFailedReleaseKeepsTheDriverContextId) {
  HDC dc = window(0, 0, 16, 16);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  const ULONG id = ctx(h)->driverContextId;
  m.display().failSubFunction(OGLESC_RELEASE_CONTEXT, 1);
  // The release returns TRUE although the escape fails: the thread lets go of the context in any
  // case, and the kept id is the trace of the refusal.
  EXPECT_TRUE(DrvReleaseContext(h));
  EXPECT_EQ(ctx(h)->driverContextId, id);
  EXPECT_EQ(DriverMachine::record()->currentContext, nullptr);
  EXPECT_TRUE(DrvDeleteContext(h));
}

// With a slave geometry thread: the device context goes to the slave by hand-over.
class WorkListContextTest : public ContextTest {
 protected:
  WorkListContextTest() : ContextTest(0x3, 0u) {}
};

TEST_F(WorkListContextTest, CreateBindReleaseDeleteHandOverTheDeviceContext) {
  // The slave has to be idle before blocks are counted or contexts bound, or its own start could
  // change what is being compared.
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  ThreadGlobalStorage* s = DriverMachine::storage();
  ASSERT_EQ(s->ThreadMode.load(), MT_MODE_WORKLIST);
  const size_t baseBlocks = liveBlocks();
  HDC dc = window(0, 0, 50, 40);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  EXPECT_EQ(s->handoverDc, dc);
  EXPECT_EQ(s->workListContext, ctx(h));
  EXPECT_EQ(DriverMachine::record()->currentDc, dc);
  EXPECT_TRUE(DrvReleaseContext(h));
  // Release withdraws the hand-over, so the slave is not left with a device context that belongs
  // to no current context.
  EXPECT_EQ(s->handoverDc, nullptr);
  EXPECT_TRUE(DrvDeleteContext(h));
  EXPECT_EQ(driverContexts(), 0u);
  EXPECT_EQ(liveBlocks(), baseBlocks);
}

// A refused bind in work-list mode hands nothing to the slave: the thread's
// device context, the hand-over and the work-list context stay as they were.
TEST_F(WorkListContextTest, AFailedBindHandsNothingOver) {
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  ThreadGlobalStorage* s = DriverMachine::storage();
  HDC dc1 = window(0, 0, 50, 40);
  HDC dc2 = window(60, 0, 20, 20);
  ULONG_PTR a = DrvCreateLayerContext(dc1, 0);
  ULONG_PTR b = DrvCreateLayerContext(dc2, 0);
  ASSERT_TRUE(a && b);
  ASSERT_NE(DrvSetContext(dc1, a, nullptr), nullptr);
  m.display().failSubFunction(OGLESC_BIND_CONTEXT, 1);
  EXPECT_EQ(DrvSetContext(dc2, b, nullptr), nullptr);
  // dc1 comes from the bind of a. Handing dc2 over before asking the display driver would already
  // have replaced it when the refusal arrives.
  EXPECT_EQ(s->handoverDc, dc1);
  EXPECT_EQ(DriverMachine::record()->currentDc, dc1);
  EXPECT_EQ(DriverMachine::record()->currentContext, ctx(a));
  EXPECT_EQ(s->workListContext, ctx(a));
  EXPECT_EQ(ctx(b)->window, WindowFromDC(dc2)) << "the window of its creation";
  EXPECT_EQ(ctx(b)->driverContextId, 0u);
  // Switching drains the old context before the other is bound.
  gDrained.clear();
  ASSERT_NE(DrvSetContext(dc2, b, nullptr), nullptr);
  // Here the number of drains is left open and the first entry is what counts, unlike the test
  // without a slave, which expects exactly one.
  ASSERT_FALSE(gDrained.empty());
  EXPECT_EQ(gDrained.front(), ctx(a));
  EXPECT_EQ(s->handoverDc, dc2);
  EXPECT_TRUE(DrvReleaseContext(b));
  EXPECT_TRUE(DrvDeleteContext(a));
  EXPECT_TRUE(DrvDeleteContext(b));
}

// After a deletion the thread's storage names the context nowhere: not as
// the work-list context, not as the context of a pipe state.
TEST_F(WorkListContextTest, ADeletedContextIsNamedNowhereInTheThreadsStorage) {
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  ThreadGlobalStorage* s = DriverMachine::storage();
  HDC dc = window(0, 0, 30, 20);
  ULONG_PTR a = DrvCreateLayerContext(dc, 0);
  ULONG_PTR b = DrvCreateLayerContext(dc, 0);
  ASSERT_TRUE(a && b);
  ASSERT_NE(DrvSetContext(dc, a, nullptr), nullptr);
  ASSERT_EQ(s->workListContext, ctx(a));
  ASSERT_EQ(s->pipeStates[0]->context, ctx(a));
  EXPECT_TRUE(DrvDeleteContext(b)) << "another context's deletion leaves the binding";
  EXPECT_EQ(s->workListContext, ctx(a));
  EXPECT_EQ(s->pipeStates[0]->context, ctx(a));
  EXPECT_TRUE(DrvDeleteContext(a));
  EXPECT_EQ(s->workListContext, nullptr);
  // All pipe states are checked, not just the first one that the context was seen in, since a
  // pointer left in any of them would outlive the context.
  for (LONG i = 0; i < s->count; ++i) EXPECT_EQ(s->pipeStates[i]->context, nullptr) << i;
  EXPECT_EQ(DriverMachine::record()->currentContext, nullptr);
}

}  // namespace
}  // namespace oglt
