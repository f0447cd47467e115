// The transform stage: window coordinates through the composite matrix, the
// accept test, exact outcodes with runs outside one plane, the buffer
// AND-outcode, and the exact transform for clipping.
#include "oglnt/zira/transform_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/stage_fixture.h"

namespace {

using stagetest::StageFixture;

// Orthographic: a 100 x 100 window, X = 50 x + 50, Y = 50 - 50 y (rows down),
// Z = 0.5 z + 0.5.
constexpr float kOrtho[16] = {50, 0, 0, 0, 0, -50, 0, 0, 0, 0, 0.5f, 0, 50, 50, 0.5f, 1};
// Perspective: X = 50 x + 50 z, Y = 50 y + 50 z, Z = z, W = z; window depth
// 0.5 W + 0.25.
constexpr float kPersp[16] = {50, 0, 0, 0, 0, 50, 0, 0, 50, 50, 1, 1, 0, 0, 0, 0};

struct Ortho : StageFixture {
  Ortho() {
    composite(kOrtho);
    bounds(0, 100, 0, 100, 0, 1);
    pipe->andOutcode = AND_OUTCODE_START;
  }
  void run() { warpfOrthoTrivAcc(pipe.get()); }
};

struct Persp : StageFixture {
  Persp() {
    composite(kPersp);
    bounds(0, 100, 0, 100, 0, 100);
    pipe->pipeFlags[0] |= PIPE0_PERSPECTIVE;
    pipe->depthScale = 0.5f;
    pipe->depthOffset = 0.25f;
    pipe->andOutcode = AND_OUTCODE_START;
  }
  void run() { warpfPerspTrivAcc(pipe.get()); }
};

TEST(TransformOrtho, AllInsideLeavesTheAndOutcodeAllOnes) {
  Ortho t;
  t.vertex(0.2f, 0.3f, 0.0f);
  t.vertex(-0.5f, 0.5f, 1.0f);
  t.run();
  EXPECT_EQ(t.pipe->andOutcode, 0xFFFFFFFFu);
  EXPECT_EQ(t.pipe->statusWord & STATUS_CLIP_NEEDED, 0u);
  EXPECT_EQ(t.flags(0), 0u);
  EXPECT_EQ(t.flags(1), 0u);
  EXPECT_FLOAT_EQ(t.window(0, 0), 60.0f);
  EXPECT_FLOAT_EQ(t.window(1, 0), 35.0f);
  EXPECT_FLOAT_EQ(t.window(2, 0), 0.5f);
  EXPECT_FLOAT_EQ(t.window(0, 1), 25.0f);
  EXPECT_FLOAT_EQ(t.window(1, 1), 25.0f);
  EXPECT_FLOAT_EQ(t.window(2, 1), 1.0f);
}

TEST(TransformOrtho, AllBeyondTheLeftPlaneMarksOneRun) {
  Ortho t;
  for (int i = 0; i < 4; ++i) t.vertex(-1.5f - i, 0.0f, 0.0f);
  t.run();
  EXPECT_EQ(t.pipe->andOutcode, OUTCODE_MIN_X);
  EXPECT_EQ(t.flags(0), 0x01001A00u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(t.flags(i), 0x01001E00u) << i;
  EXPECT_NE(t.pipe->statusWord & STATUS_CLIP_NEEDED, 0u);
}

TEST(TransformOrtho, OneInsideVertexAnywhereMakesTheAndOutcodeZero) {
  for (int inside = 0; inside < 3; ++inside) {
    Ortho t;
    for (int i = 0; i < 3; ++i) t.vertex(i == inside ? 0.0f : -2.0f, 0.0f, 0.0f);
    t.run();
    EXPECT_EQ(t.pipe->andOutcode, 0u) << inside;
    EXPECT_EQ(t.flags(inside) & OUTCODE_ALL, 0u) << inside;
  }
}

TEST(TransformOrtho, OutsideVerticesOfDifferentPlanesMakeItZero) {
  Ortho t;
  t.vertex(2.0f, 0.0f, 0.0f);    // maximum x
  t.vertex(-2.0f, -2.0f, 0.0f);  // minimum x and maximum y (rows grow down)
  t.run();
  EXPECT_EQ(t.flags(0) & OUTCODE_ALL, OUTCODE_MAX_X);
  EXPECT_EQ(t.flags(1) & OUTCODE_ALL, OUTCODE_MIN_X | OUTCODE_MAX_Y);
  EXPECT_EQ(t.pipe->andOutcode, 0u);
}

// An unordered comparison counts as outside: a NaN coordinate never passes as
// inside, whether it comes first, between inside vertices or alone.
TEST(TransformOrtho, NotANumberCountsAsOutside) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    float x, y, z;
  } rows[] = {{"x", nan, 0, 0}, {"y", 0, nan, 0}, {"z", 0, 0, nan}, {"-x", -nan, 0, 0}};
  for (const auto& r : rows) {
    Ortho t;
    t.vertex(0, 0, 0);
    t.vertex(r.x, r.y, r.z);
    t.vertex(0, 0, 0);
    t.run();
    EXPECT_NE(t.flags(1) & OUTCODE_ALL, 0u) << r.what;
    EXPECT_NE(t.pipe->statusWord & STATUS_CLIP_NEEDED, 0u) << r.what;
    EXPECT_EQ(t.flags(0), 0u) << r.what;
    EXPECT_EQ(t.flags(2), 0u) << r.what;
  }
}

// A vertex whose w was kept (0 or negative) lies behind the eye in an
// orthographic view: it is never accepted.
TEST(TransformOrtho, KeptNonPositiveWIsOutside) {
  Ortho t;
  t.vertex(0, 0, 0);
  t.vertex(0, 0, 0, -1.0f);
  t.vertex(0, 0, 0, 0.0f);
  t.run();
  EXPECT_EQ(t.flags(0) & OUTCODE_ALL, 0u);
  EXPECT_NE(t.flags(1) & OUTCODE_W_SMALL, 0u);
  EXPECT_NE(t.flags(2) & OUTCODE_W_SMALL, 0u);
}

TEST(TransformPersp, WindowCoordinatesAndDepthLinearInW) {
  Persp t;
  t.vertex(0, 0, 2);
  t.vertex(1, -1, 4);
  t.run();
  EXPECT_EQ(t.pipe->andOutcode, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(t.window(0, 0), 50.0f);
  EXPECT_FLOAT_EQ(t.window(1, 0), 50.0f);
  EXPECT_FLOAT_EQ(t.window(2, 0), 1.25f);
  EXPECT_FLOAT_EQ(t.window(0, 1), 62.5f);  // (50 + 200) / 4
  EXPECT_FLOAT_EQ(t.window(1, 1), 37.5f);
  EXPECT_FLOAT_EQ(t.window(2, 1), 2.25f);
}

TEST(TransformPersp, SmallWStartsARunOfSmallW) {
  Persp t;
  t.vertex(0, 0, 2);
  t.vertex(0, 0, 0);      // W 0
  t.vertex(1, 0, 1e-7f);  // W below 1e-6: continues the run
  t.vertex(0, 0, 2);      // stops it
  t.run();
  EXPECT_EQ(t.flags(0), 0u);
  EXPECT_EQ(t.flags(1) & (OUTCODE_W_SMALL | VERTEX_MARKS_RUN_START), OUTCODE_W_SMALL | VERTEX_MARKS_RUN_START);
  EXPECT_EQ(t.flags(2), 0x40001E00u);
  EXPECT_EQ(t.flags(3), 0u);
  EXPECT_EQ(t.pipe->andOutcode, 0u);
}

TEST(TransformPersp, MaximumXIsInsideForTheFastTestOnly) {
  Persp t;
  t.vertex(2, 0, 2);  // window x exactly 100
  t.vertex(2, 6, 2);  // window x 100 again, window y 200
  t.run();
  EXPECT_EQ(t.flags(0), 0u);
  EXPECT_EQ(t.flags(1) & OUTCODE_ALL, OUTCODE_MAX_X | OUTCODE_MAX_Y);
}

// Nine vertices inside but for one run of one or two beyond the left plane,
// starting at each position of the buffer: the inside vertices get their
// window coordinates and no marks; the run's first vertex keeps the window
// coordinates the accept test stored and the rest of the run none (they
// keep what the planes held); the run is marked as one.
template <typename Stage>
void runAtEachPosition(float insideZ, float outsideX, float (*windowX)(int)) {
  constexpr int kVertices = 9;
  constexpr float kUntouched = -12345.0f;
  for (int length = 1; length <= 2; ++length)
    for (int start = 0; start + length <= kVertices; ++start) {
      Stage t;
      for (int i = 0; i < kVertices; ++i) {
        const bool outside = i >= start && i < start + length;
        t.vertex(outside ? outsideX : 0.125f * static_cast<float>(i - 4), 0.25f, insideZ);
        for (int plane = 0; plane < 3; ++plane) t.pipe->windowPlanes[plane][i] = kUntouched;
      }
      t.run();
      for (int i = 0; i < kVertices; ++i) {
        const bool first = i == start, more = i > start && i < start + length;
        const ULONG want =
            first ? OUTCODE_MIN_X | VERTEX_MARKS_RUN_START : (more ? OUTCODE_MIN_X | VERTEX_MARKS_RUN_MORE : 0u);
        EXPECT_EQ(t.flags(i), want) << "run of " << length << " at " << start << ", vertex " << i;
        if (more) {
          EXPECT_EQ(t.window(0, i), kUntouched) << "run of " << length << " at " << start << ", vertex " << i;
        } else if (!first) {
          EXPECT_EQ(t.window(0, i), windowX(i)) << "run of " << length << " at " << start << ", vertex " << i;
        }
      }
      EXPECT_EQ(t.pipe->andOutcode, 0u);
    }
}

TEST(TransformOrtho, ARunAtEachPositionOfTheBuffer) {
  // Window x = 50 x + 50 with x = (i - 4) / 8.
  runAtEachPosition<Ortho>(0.0f, -1.5f, [](int i) { return 50.0f + 6.25f * static_cast<float>(i - 4); });
}

TEST(TransformPersp, ARunAtEachPositionOfTheBuffer) {
  // z = 2: window x = (50 x + 100) / 2 with x = (i - 4) / 8.
  runAtEachPosition<Persp>(2.0f, -3.0f, [](int i) { return 50.0f + 3.125f * static_cast<float>(i - 4); });
}

TEST(TransformForClip, ZeroWIsReplacedAndClamped) {
  Persp t;
  t.vertex(0, 1, 0);  // X 0, W 0
  t.vertex(1, 1, 0);  // X 50, Y 50, W 0: 1 / (2500 x 1e6) = 4e-10
  t.composite({1e-30f, 0, 0, 0, 0, 1e-30f, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
  t.vertex(1, 1, 0);  // X = Y = 1e-30: 1 / 1e-54 clamps to 1e20
  t.composite(kPersp);
  warpfTransformForClip(t.pipe.get(), 0);
  warpfTransformForClip(t.pipe.get(), 1);
  EXPECT_FLOAT_EQ(t.pipe->clipCoordinates[0].w, 1e-20f);
  EXPECT_FLOAT_EQ(t.pipe->clipCoordinates[1].w, 4e-10f);
  t.composite({1e-30f, 0, 0, 0, 0, 1e-30f, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
  warpfTransformForClip(t.pipe.get(), 2);
  EXPECT_FLOAT_EQ(t.pipe->clipCoordinates[2].w, 1e20f);
}

TEST(TransformForClip, AllowanceWidensMaximumXOnly) {
  Ortho t;
  t.vertex(1.00004f, 0, 0);   // X 100.002: within the allowance
  t.vertex(0, -1.00004f, 0);  // Y 100.002: past maximum y
  warpfTransformForClip(t.pipe.get(), 0);
  warpfTransformForClip(t.pipe.get(), 1);
  EXPECT_EQ(t.flags(0) & OUTCODE_ALL, 0u);
  EXPECT_EQ(t.flags(1) & OUTCODE_ALL, OUTCODE_MAX_Y);
}

}  // namespace
