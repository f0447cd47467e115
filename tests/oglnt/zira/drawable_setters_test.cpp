// The pipeline's drawable, screen-size and depth-range setters: a new drawable
// resets the viewport onto it, a moved one carries the viewport along at its
// size, and the depth range becomes the depth transform.
#include <gtest/gtest.h>

#include <memory>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/zira/drawable_setters.h"

namespace {

class DrawableSetters : public ::testing::Test {
 protected:
  void SetUp() override {
    initDrawableDefaults(gc.get());
    gc->changeFlags = 0;
  }
  std::unique_ptr<GLContext> gc = std::make_unique<GLContext>();
};

TEST_F(DrawableSetters, ANewDrawableResetsTheViewportOntoIt) {
  __CW_NewDrawableTS(gc.get(), 100, 50, 200, 100);
  EXPECT_EQ(gc->changeFlags, CHANGE_VIEWPORT);
  const DrawableState& d = gc->drawable;
  EXPECT_EQ(d.left, 100.0f);
  EXPECT_EQ(d.right, 300.0f);
  EXPECT_EQ(d.bottom, 50.0f);
  EXPECT_EQ(d.top, 150.0f);
  const GLViewportState& v = gc->viewport;
  EXPECT_FLOAT_EQ(v.xScale, 100.0f);
  EXPECT_FLOAT_EQ(v.xOffset, 200.063f);
  EXPECT_FLOAT_EQ(v.yScale, -50.0f);
  EXPECT_FLOAT_EQ(v.yOffset, 99.999f);
  // The same drawable again changes nothing.
  gc->changeFlags = 0;
  gc->viewport.xScale = 7.0f;
  __CW_NewDrawableTS(gc.get(), 100, 50, 200, 100);
  EXPECT_EQ(gc->changeFlags, 0u);
  EXPECT_EQ(gc->viewport.xScale, 7.0f);
}

TEST_F(DrawableSetters, AMovedDrawableCarriesTheViewportAtItsSize) {
  __CW_NewDrawableTS(gc.get(), 100, 50, 200, 100);
  // A viewport of its own inside the drawable.
  GLViewportState& v = gc->viewport;
  v.xScale = 20.0f, v.xOffset = 130.0f, v.yScale = -10.0f, v.yOffset = 120.0f;
  gc->changeFlags = 0;
  __CW_DrawableTS(gc.get(), 150, 70, 200, 100);  // 50 right, 20 down
  EXPECT_EQ(gc->changeFlags, CHANGE_VIEWPORT);
  EXPECT_EQ(v.xScale, 20.0f);
  EXPECT_EQ(v.yScale, -10.0f);
  EXPECT_EQ(v.xOffset, 180.0f);
  EXPECT_EQ(v.yOffset, 140.0f);
  // Taller by 30 with the same upper left corner: the lower edge moves, and
  // the viewport, which hangs from the lower edge, with it.
  __CW_DrawableTS(gc.get(), 150, 70, 200, 130);
  EXPECT_EQ(v.xOffset, 180.0f);
  EXPECT_EQ(v.yOffset, 170.0f);
  gc->changeFlags = 0;
  __CW_DrawableTS(gc.get(), 150, 70, 200, 130);
  EXPECT_EQ(gc->changeFlags, 0u) << "nothing moved";
}

TEST_F(DrawableSetters, ScreenSizeIsKeptInWindowUnits) {
  __CW_ScreenSizeTS(gc.get(), 1024, 768);
  EXPECT_EQ(gc->drawable.screenWidth, 1024.0f);
  EXPECT_EQ(gc->drawable.screenHeight, 768.0f);
  EXPECT_EQ(gc->changeFlags, CHANGE_VIEWPORT);
}

TEST_F(DrawableSetters, DepthRangeBecomesTheDepthTransform) {
  struct Row {
    double zNear, zFar;
    float scale, offset, low, high;
  };
  const Row rows[] = {
      {0.0, 1.0, 0.5f, 0.5f, 0.0f, 1.0f},
      {1.0, 0.0, -0.5f, 0.5f, 0.0f, 1.0f},  // the pair ascending, the transform reversed
      {-1.0, 2.0, 0.5f, 0.5f, 0.0f, 1.0f},  // clamped
      {0.25, 0.5, 0.125f, 0.375f, 0.25f, 0.5f},
  };
  for (const Row& r : rows) {
    gc->changeFlags = 0;
    __CW_DepthRangeTS(gc.get(), r.zNear, r.zFar);
    EXPECT_EQ(gc->viewport.zScale, r.scale) << r.zNear << ", " << r.zFar;
    EXPECT_EQ(gc->viewport.zOffset, r.offset);
    EXPECT_EQ(gc->drawable.scaledNear, r.low);
    EXPECT_EQ(gc->drawable.scaledFar, r.high);
    EXPECT_EQ(gc->changeFlags, CHANGE_DEPTH_RANGE);
  }
  setFlag(gc.get(), CF_IN_BEGIN);
  gc->changeFlags = 0;
  __CW_DepthRangeTS(gc.get(), 0.0, 1.0);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  EXPECT_EQ(gc->viewport.zScale, 0.125f);
  EXPECT_EQ(gc->changeFlags, 0u);
}

}  // namespace
