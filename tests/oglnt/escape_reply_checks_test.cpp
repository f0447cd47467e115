// Answers of a broken display driver: a success with an untouched reply, sizes
// no drawable has, a colour-index layer wider than its buffers. Each fails the
// request that asked, leaves nothing behind on either side, and a later
// request with an honest answer succeeds.
#include <cstring>
#include <functional>

#include "context_fixture.h"
#include "displaydrv/display_driver.h"
#include "oglnt/context_hooks.h"
#include "oglnt/device_procs.h"
#include "oglnt/escape_records.h"
#include "oglnt/escape_reply_checks.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/kel/frame_buffer_object.h"

namespace oglt {
namespace {

constexpr LONG WIN_X = 10, WIN_Y = 20, WIN_W = 64, WIN_H = 48;
constexpr int LAYERED_FORMAT = 8;  // a pixel format with an overlay plane

class ReplyCheckTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    // The board's own frame-buffer object, so that a context's words reach the board.
    gFrameBufferHooks = BoardFrameBufferHooks();
    gPipelineHooks = BoardPipelineHooks();
  }
  sim::DisplayDriver& display() { return m.display(); }

  // Rewrites the reply of the next call of the sub-function as a record R.
  template <class R>
  void editNext(ULONG subFunction, std::function<void(R&)> change, bool onward = false) {
    display().editAnswer(
        subFunction, 1,
        [change](int result, uint8_t* reply, int bytes) {
          EXPECT_EQ(bytes, static_cast<int>(sizeof(R)));
          R r;
          std::memcpy(&r, reply, sizeof r);
          change(r);
          std::memcpy(reply, &r, sizeof r);
          return result;
        },
        onward);
  }

  // Creation then a bind and a flush: the words reach the board.
  void expectAWorkingContext(HDC dc, int layer = 0) {
    ULONG_PTR h = DrvCreateLayerContext(dc, layer);
    ASSERT_NE(h, 0u);
    EXPECT_NE(DrvSetContext(dc, h, nullptr), nullptr);
    glFlush();
    EXPECT_TRUE(DrvReleaseContext(h));
    EXPECT_TRUE(DrvDeleteContext(h));
  }
  void expectNothingLeft(size_t blocks) {
    EXPECT_EQ(CWdContextCount, 0);
    EXPECT_EQ(driverContexts(), 0u);
    EXPECT_EQ(liveBlocks(), blocks);
  }
};

TEST_F(ReplyCheckTest, CreationAnsweredSuccessWithAnUntouchedReplyFails) {
  HDC dc = window(WIN_X, WIN_Y, WIN_W, WIN_H);
  const size_t blocks = liveBlocks();
  display().failSubFunction(OGLESC_CREATE_CONTEXT, 1, 1);
  EXPECT_EQ(DrvCreateLayerContext(dc, 0), 0u);
  expectNothingLeft(blocks);
  expectAWorkingContext(dc);
}

TEST_F(ReplyCheckTest, CreationReplyWithSizesNoDrawableHasFails) {
  const struct {
    const char* shows;
    std::function<void(CreateContextReply&)> change;
  } rows[] = {
      {"frame-buffer height whose sixteenths pass 32 bits",
       [](CreateContextReply& r) { r.fbParams.height = 0x7FFFFFFF; }},
      {"frame-buffer width past the bound", [](CreateContextReply& r) { r.fbParams.width = 40000; }},
      {"window bottom whose sixteenths pass 32 bits", [](CreateContextReply& r) { r.windowBottom = 0x10000000; }},
      {"window left far left of any screen", [](CreateContextReply& r) { r.windowLeft = INT32_MIN; }},
      {"right edge left of the left edge", [](CreateContextReply& r) { r.windowRight = r.windowLeft - 1; }},
  };
  HDC dc = window(WIN_X, WIN_Y, WIN_W, WIN_H);
  const size_t blocks = liveBlocks();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shows);
    editNext<CreateContextReply>(OGLESC_CREATE_CONTEXT, row.change);
    EXPECT_EQ(DrvCreateLayerContext(dc, 0), 0u);
    expectNothingLeft(blocks);
  }
  expectAWorkingContext(dc);
}

TEST_F(ReplyCheckTest, ColourIndexLayerWiderThanItsBufferFails) {
  HDC dc = window(WIN_X, WIN_Y, WIN_W, WIN_H, LAYERED_FORMAT);
  const size_t blocks = liveBlocks();
  // Every description of the overlay plane names 32 index bits.
  editNext<DescribeLayerPlaneReply>(
      OGLESC_DESCRIBE_LAYER_PLANE, [](DescribeLayerPlaneReply& r) { r.descriptor.cColorBits = 32; }, true);
  EXPECT_EQ(DrvCreateLayerContext(dc, 1), 0u);
  expectNothingLeft(blocks);
  display().editAnswer(OGLESC_DESCRIBE_LAYER_PLANE, 0, nullptr);
  expectAWorkingContext(dc, 1);
}

TEST_F(ReplyCheckTest, BindReplyWithADrawableNoWindowHasFailsTheBind) {
  HDC dc = window(WIN_X, WIN_Y, WIN_W, WIN_H);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  editNext<BindContextReply>(OGLESC_BIND_CONTEXT, [](BindContextReply& r) { r.drawableBottom = 0x7FFFFFF0; });
  EXPECT_EQ(DrvSetContext(dc, h, nullptr), nullptr);
  EXPECT_EQ(DriverMachine::record()->currentContext, nullptr);
  ASSERT_EQ(display().contexts().size(), 1u);
  EXPECT_FALSE(display().contexts()[0].bound) << "the display driver let it go again";
  EXPECT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  glFlush();
  EXPECT_TRUE(DrvReleaseContext(h));
  EXPECT_TRUE(DrvDeleteContext(h));
}

TEST_F(ReplyCheckTest, WindowInformationWithEdgesNoWindowHasReadsAsNoWindow) {
  HDC dc = window(WIN_X, WIN_Y, WIN_W, WIN_H);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  WindowRect honest{};
  kelfget_win_info(ctx(h), &honest);
  EXPECT_EQ(honest.width, WIN_W);
  EXPECT_EQ(honest.height, WIN_H);
  // Right minus left passes the largest LONG.
  editNext<WindowInfoReply>(OGLESC_GET_WINDOW_INFO, [](WindowInfoReply& r) {
    r.left = -2038004090;
    r.right = 1848209519;
  });
  WindowRect broken{1, 1, 1, 1};
  kelfget_win_info(ctx(h), &broken);
  EXPECT_EQ(broken.x, 0);
  EXPECT_EQ(broken.y, 0);
  EXPECT_EQ(broken.width, 0);
  EXPECT_EQ(broken.height, 0);
  EXPECT_TRUE(DrvReleaseContext(h));
  EXPECT_TRUE(DrvDeleteContext(h));
}

}  // namespace
}  // namespace oglt
