// The texture name space's sharing contexts: a new context's space holds it
// alone; sharing adds the receiving context once; leaving takes it out; a
// share whose longer array cannot be had changes no sharing.
#include <vector>

#include "context_fixture.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/texture_shared_state.h"

namespace oglt {
namespace {

std::vector<GLContext*> sharers(const TextureSharedState* space) {
  return std::vector<GLContext*>(space->contexts, space->contexts + space->contextCount);
}

TEST_F(ContextTest, TheTextureSpaceKnowsTheContextsThatShareIt) {
  HDC dc = window(0, 0, 10, 10);
  const size_t baseBlocks = liveBlocks();
  ULONG_PTR a = DrvCreateLayerContext(dc, 0);
  ULONG_PTR b = DrvCreateLayerContext(dc, 0);
  ASSERT_TRUE(a && b);
  TextureSharedState* space = ctx(a)->textureShared;
  EXPECT_EQ(sharers(space), std::vector<GLContext*>{ctx(a)});
  EXPECT_EQ(space->nameTable, nullptr);
  EXPECT_EQ(sharers(ctx(b)->textureShared), std::vector<GLContext*>{ctx(b)});

  ASSERT_TRUE(DrvShareLists(a, b));
  EXPECT_EQ(ctx(b)->textureShared, space);
  EXPECT_EQ(sharers(space), (std::vector<GLContext*>{ctx(a), ctx(b)}));
  // Sharing again with a context already there changes nothing.
  EXPECT_EQ(__glShareTextureSharedState1(ctx(a), ctx(b)), space);
  EXPECT_EQ(sharers(space), (std::vector<GLContext*>{ctx(a), ctx(b)}));

  EXPECT_TRUE(DrvDeleteContext(a));
  EXPECT_EQ(sharers(space), std::vector<GLContext*>{ctx(b)}) << "the context that left is named no more";
  EXPECT_TRUE(DrvDeleteContext(b));
  EXPECT_EQ(liveBlocks(), baseBlocks);
}

TEST_F(ContextTest, AShareWhoseContextsArrayCannotGrowChangesNoSharing) {
  HDC dc = window(0, 0, 10, 10);
  const size_t baseBlocks = liveBlocks();
  ULONG_PTR a = DrvCreateLayerContext(dc, 0);
  ULONG_PTR b = DrvCreateLayerContext(dc, 0);
  ASSERT_TRUE(a && b);
  ListSharedState* lists = ctx(b)->dl.listShared;
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);  // the owner's longer array
  EXPECT_FALSE(DrvShareLists(a, b));
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(sharers(ctx(a)->textureShared), std::vector<GLContext*>{ctx(a)});
  ASSERT_NE(ctx(b)->textureShared, nullptr);
  EXPECT_NE(ctx(b)->textureShared, ctx(a)->textureShared);
  EXPECT_EQ(sharers(ctx(b)->textureShared), std::vector<GLContext*>{ctx(b)}) << "a space of its own again";
  EXPECT_EQ(ctx(b)->dl.listShared, lists) << "the lists stay unshared";
  EXPECT_EQ(ctx(a)->dl.listShared->refCount, 1);
  EXPECT_EQ(ctx(b)->glErrorCode, GL_OUT_OF_MEMORY);
  EXPECT_TRUE(DrvDeleteContext(a));
  EXPECT_TRUE(DrvDeleteContext(b));
  EXPECT_EQ(liveBlocks(), baseBlocks);
}

}  // namespace
}  // namespace oglt
