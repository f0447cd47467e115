// Contexts with the board layer's frame-buffer object: created from the
// creation reply, realised at binding, its state carried to the board by the
// thread's DMA buffers, and nothing left behind when creation fails.
#include "allocation_walk.h"
#include "context_fixture.h"
#include "displaydrv/display_driver.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/dma_ping_pong.h"

namespace oglt {
namespace {

class ContextFrameBufferTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    gFrameBufferHooks = BoardFrameBufferHooks();
  }
};

TEST_F(ContextFrameBufferTest, CreatedObjectFollowsTheReplyAndItsStateReachesTheBoard) {
  HDC dc = window(10, 20, 64, 48);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  GLContext* gc = ctx(h);
  FrameBufferObject* fb = gc->frameBuffer;
  ASSERT_NE(fb, nullptr);
  ASSERT_NE(gc->frameBufferClass, nullptr);
  EXPECT_EQ(fb->type, FB_TYPE_OPENGL);
  EXPECT_EQ(fb->mainPlane, 1u) << "layer plane 0 updates the main planes";
  EXPECT_EQ(fb->priv->state, gc->privateSharedState);
  EXPECT_EQ(fb->priv->driverRecord, gc->driverSharedState);
  EXPECT_EQ(fb->window.left, 10);
  EXPECT_EQ(fb->window.top, 20);
  EXPECT_EQ(fb->window.right, 74);
  EXPECT_EQ(fb->window.bottom, 68);

  ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  EXPECT_NE(gc->privateSharedState->pendingGroups[0] & SSR_P13_REALIZE_ALL, 0u) << "binding realises everything";
  KelSetAlphaEnable(fb, 1);
  KelSetAlphaTest(fb, 4);

  // The thread's DMA buffer carries the context's object to the board.
  ThreadRecord* record = CurrentThreadRecord();
  ASSERT_NE(record->storage->dmaDescriptors, nullptr);
  DmaWindow w{};
  __CW_InitPPBuffersTS(&w, record->storage->dmaDescriptors, 1);
  ULONG loaded[3] = {};
  DmaContextLink link{fb,
                      gc->privateSharedState,
                      gc->driverSharedState,
                      &gc->changeFlags,
                      &gc->changeFlags2,
                      &gc->contextFlags[CONTEXT_FLAG_WORD_2],
                      loaded,
                      &gc->registerBase,
                      0,
                      0,
                      dc,
                      nullptr,
                      nullptr,
                      nullptr};
  const ULONG fragment = gc->registerBase + KEL_REG_TEXTURE_FRAGMENT + 8;
  auto& driver = m.display();
  EXPECT_FALSE(driver.boardRegister(fragment).has_value());
  ASSERT_TRUE(warpfFlushPingPongBuffers(w, link, FLUSH_ORDINARY));  // hands the bound state to the driver
  w.W[-1] = gc->registerBase + 0x200 + 14 * 4;                      // one depth-only vertex
  w.W[0] = dmaPacketHeader(DMA_PACKET_VERTEX, 1);
  w.W[1] = 1;
  w.L = w.W + 1;
  w.W = w.L + 2;
  ASSERT_TRUE(warpfFlushPingPongBuffers(w, link, FLUSH_ORDINARY));
  ASSERT_TRUE(driver.boardRegister(fragment).has_value());
  EXPECT_EQ(driver.boardRegister(fragment).value() & 0xF, 4u);
  for (const auto& e : driver.log().errors) ADD_FAILURE() << sim::displayErrorName(e.error) << " " << e.detail;

  EXPECT_TRUE(DrvReleaseContext(h));
  EXPECT_TRUE(DrvDeleteContext(h));
}

// The board's main update location follows the buffer the context draws
// into: the back buffer (location 3) of a double-buffered context, the front
// buffer (location 2) of a single-buffered one; binding carries it into the
// register image the display driver loads.
TEST_F(ContextFrameBufferTest, TheBoardDrawsIntoTheBufferTheContextDrawsInto) {
  struct Case {
    int format;
    GLenum drawBuffer;
    ULONG location;
  };
  const Case cases[] = {
      {1, GL_BACK, 3},   // RGBA, double-buffered
      {5, GL_FRONT, 2},  // RGBA, single-buffered
      {6, GL_BACK, 3},   // colour index, double-buffered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    HDC dc = window(0, 0, 32, 32, c.format);
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    ASSERT_NE(h, 0u);
    GLContext* gc = ctx(h);
    EXPECT_EQ(gc->colorBuffer.drawBuffer, c.drawBuffer);
    EXPECT_EQ(gc->frameBuffer->mainLocation, c.location);
    EXPECT_NE(gc->frameBuffer->fbDirtyFlags[3] & FB_D3_MAIN_LOC, 0u) << "the location reaches the board";
    ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
    EXPECT_EQ(gc->privateSharedState->mainUpdateLocation, c.location);
    EXPECT_TRUE(DrvReleaseContext(h));
    EXPECT_TRUE(DrvDeleteContext(h));
  }
}

TEST_F(ContextFrameBufferTest, EveryAllocationFailingInTurnFreesTheObjectAndItsClass) {
  HDC dc = window(0, 0, 32, 32);
  const size_t baseBlocks = liveBlocks();
  ULONG_PTR h = 0;
  const uint32_t madeAt = zt::WalkAllocationFailures(
      200, [&] { return (h = DrvCreateLayerContext(dc, 0)) != 0; },
      [&](uint32_t n, bool made) {
        if (made) {
          EXPECT_NE(ctx(h)->frameBuffer, nullptr);
          EXPECT_TRUE(DrvDeleteContext(h));
        } else {
          EXPECT_EQ(CWdContextCount, 0) << n;
          EXPECT_EQ(driverContexts(), 0u) << n;
          EXPECT_EQ(liveBlocks(), baseBlocks) << "allocation " << n;
        }
      });
  EXPECT_NE(madeAt, 0u);
  EXPECT_EQ(liveBlocks(), baseBlocks);
}

}  // namespace
}  // namespace oglt
