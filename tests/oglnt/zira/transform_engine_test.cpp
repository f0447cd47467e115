// The transform stage: window coordinates through the composite matrix, the
// accept test, exact outcodes with runs outside one plane, the buffer
// AND-outcode, and the exact transform for clipping.
#include "oglnt/zira/transform_engine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "oglnt/zira/eight_lanes.h"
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

// ---------------------------------------------------------------------------
// The lane widths of the accept pass. Every width the processor has gives
// each vertex of a buffer the bits the one-vertex loop gives it: outcodes
// and marks, window coordinates, the AND-outcode and the status word; an
// accepted vertex has the window coordinates it gets alone in a buffer,
// which are the composite transform's within a stated tolerance.

constexpr LaneWidth kLaneWidths[] = {LaneWidth::One, LaneWidth::Four, LaneWidth::Eight};
const char* widthName(LaneWidth w) { return w == LaneWidth::One ? "one" : (w == LaneWidth::Four ? "four" : "eight"); }

// How a vertex of a case fails the accept test, with the outcode plane it
// must be found outside (0: any), or Inside.
enum class Fails { Inside, MinX, MaxX, MinY, MaxY, MinZ, MaxZ, SmallW, NegativeW, HugeW, NaN, Infinite, KeptW };
constexpr Fails kOrthoFailures[] = {Fails::MinX, Fails::MaxX, Fails::MinY, Fails::MaxY,
                                    Fails::MinZ, Fails::MaxZ, Fails::NaN,  Fails::Infinite};
constexpr Fails kPerspFailures[] = {Fails::MinX,      Fails::MaxX,  Fails::MinY, Fails::MaxY,    Fails::SmallW,
                                    Fails::NegativeW, Fails::HugeW, Fails::NaN,  Fails::Infinite};

ULONG expectedPlane(Fails f) {
  switch (f) {
    case Fails::MinX: return OUTCODE_MIN_X;
    case Fails::MaxX: return OUTCODE_MAX_X;
    case Fails::MinY: return OUTCODE_MIN_Y;
    case Fails::MaxY: return OUTCODE_MAX_Y;
    case Fails::MinZ: return OUTCODE_MIN_Z;
    case Fails::MaxZ: return OUTCODE_MAX_Z;
    case Fails::SmallW:
    case Fails::NegativeW:
    case Fails::KeptW: return OUTCODE_W_SMALL;
    default: return 0;
  }
}

struct Position {
  float x, y, z, w;
};

// Vertex i of a buffer, inside the view volume or failing as asked. Inside
// vertices spread over the volume, every tenth on its minimum x, maximum y or
// maximum z (which the accept test keeps inside). A buffer with a kept w
// holds the w of the vertices whose w was not positive and 1 for the
// others: with `kept` every third vertex has w -1 (outside an orthographic
// view; the perspective matrix here makes W of z alone).
Position positionFor(bool perspective, int i, Fails f, bool kept, bool afterFailing) {
  uint32_t seed = 977u * static_cast<uint32_t>(i) + 13u;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f * 1.8f - 0.9f;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Position p{};
  if (!perspective) {
    // Window x = 50 x + 50, y = 50 - 50 y, z = 0.5 z + 0.5.
    p = {next(), next(), next(), 1.0f};
    if (i % 10 == 3) p.x = -1.0f;
    if (i % 10 == 6) p.y = -1.0f;
    if (i % 10 == 8) p.z = 1.0f;
    switch (f) {
      case Fails::MinX: p.x = -1.01f; break;
      case Fails::MaxX: p.x = 1.0f; break;  // window x 100: the maximum is outside
      case Fails::MinY: p.y = 1.0f; break;  // window y 0: the minimum is outside
      case Fails::MaxY: p.y = -1.02f; break;
      case Fails::MinZ: p.z = -1.01f; break;
      case Fails::MaxZ: p.z = 1.01f; break;
      case Fails::NaN: p.y = nan; break;
      case Fails::Infinite: p.x = -inf; break;
      default: break;
    }
  } else {
    // Window x = 50 x / z + 50, y = 50 y / z + 50, W = z.
    const float z = 0.5f + 1.75f * (next() + 0.9f);
    p = {z * next(), z * next(), z, 1.0f};
    // Window x 100, which only the accept test keeps inside: not where the
    // vertex takes the exact test (every vertex of a buffer with a kept w,
    // and the one after a failing vertex).
    if (i % 10 == 3 && !kept && !afterFailing) p = {2.0f, 0.5f, 2.0f, 1.0f};
    if (i % 10 == 6) p = {0.25f, 2.0f, 2.0f, 1.0f};   // window y 100
    if (i % 10 == 8) p = {-2.0f, -0.5f, 2.0f, 1.0f};  // window x 0
    switch (f) {
      case Fails::MinX: p.x = -1.02f * p.z; break;
      case Fails::MaxX: p.x = 1.1f * p.z; break;
      case Fails::MinY: p.y = -p.z; break;  // window y 0: the minimum is outside
      case Fails::MaxY: p.y = 1.05f * p.z; break;
      case Fails::SmallW: p.z = 1e-7f; break;
      case Fails::NegativeW: p.z = -1.5f; break;
      case Fails::HugeW: p = {0.5f, -0.5f, 2e6f, 1.0f}; break;  // W above the accepted maximum, yet inside
      case Fails::NaN: p.z = nan; break;
      case Fails::Infinite: p.y = inf; break;
      default: break;
    }
  }
  if (kept && i % 3 == 1) p.w = -1.0f;
  return p;
}

// One case of the table: the view, the buffer length, where vertices fail
// and how, and whether some w is kept.
struct AcceptCase {
  std::string name;
  bool perspective;
  int length;
  std::vector<std::pair<int, Fails>> failing;
  bool kept = false;
  bool dense = false;  // the view's matrix with every entry set
};

// The two views' matrices with small terms in every entry, so that each
// product and sum of the transform counts: the vertices placed inside or
// outside stay so but for those on a bound, which may go either way.
constexpr float kDenseOrtho[16] = {50, 0.1f, 0.01f, 0, 0.3f, -50, 0.02f, 0, -0.2f, 0.4f, 0.5f, 0, 50, 50, 0.5f, 1};
constexpr float kDensePersp[16] = {50, 0.2f, 0.01f, 0.01f, -0.3f, 50,   0.03f, -0.02f,
                                   50, 50,   1,     1,     0.1f,  0.2f, 0.04f, 0.05f};

// What the pass leaves for one buffer.
struct AcceptResult {
  std::vector<ULONG> flags;
  std::vector<uint32_t> window[3];
  ULONG andOutcode = 0, status = 0;
};

constexpr float kUntouchedWindow = -777.0f;

template <typename Stage>
bool acceptWith(LaneWidth width, Stage& t) {
  return t.perspectiveView() ? warpfPerspTrivAccWith(width, t.pipe.get()) : warpfOrthoTrivAccWith(width, t.pipe.get());
}

struct LaneOrtho : Ortho {
  static bool perspectiveView() { return false; }
};
// The lanes' perspective pass with a depth scale and offset that are not
// powers of two, so that any other order of the depth's operations shows.
constexpr float kLaneDepthScale = 0.37f, kLaneDepthOffset = 0.011f;
struct LanePersp : Persp {
  LanePersp() {
    pipe->depthScale = kLaneDepthScale;
    pipe->depthOffset = kLaneDepthOffset;
  }
  static bool perspectiveView() { return true; }
};

template <typename Stage>
void load(Stage& t, const float (&m)[16], const std::vector<Position>& positions, int first, int count) {
  t.composite(m);
  for (int i = first; i < first + count; ++i) {
    const Position& p = positions[i];
    t.vertex(p.x, p.y, p.z, p.w);
  }
  for (int i = 0; i < count; ++i)
    for (int plane = 0; plane < 3; ++plane) t.pipe->windowPlanes[plane][i] = kUntouchedWindow;
}

template <typename Stage>
AcceptResult result(const Stage& t) {
  AcceptResult r;
  for (int i = 0; i < t.count; ++i) {
    r.flags.push_back(t.flags(i));
    for (int plane = 0; plane < 3; ++plane) r.window[plane].push_back(stagetest::bitsOf(t.window(plane, i)));
  }
  r.andOutcode = t.pipe->andOutcode;
  r.status = t.pipe->statusWord;
  return r;
}

// The window coordinates of a vertex through the composite matrix in double
// precision: divided by W in perspective and for a kept w.
std::array<double, 3> referenceWindow(const float (&m)[16], bool perspective, const Position& p) {
  double clip[4];
  const double v[4] = {p.x, p.y, p.z, p.w};
  for (int r = 0; r < 4; ++r) clip[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
  if (perspective) return {clip[0] / clip[3], clip[1] / clip[3], clip[3] * kLaneDepthScale + kLaneDepthOffset};
  return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

template <typename Stage>
void expectAcceptLanesAgree(const AcceptCase& c) {
  std::vector<Fails> how(c.length, Fails::Inside);
  for (const auto& [at, f] : c.failing) how[at] = f;
  if (c.kept && !c.perspective)
    for (int i = 1; i < c.length; i += 3) how[i] = Fails::KeptW;
  std::vector<Position> positions;
  for (int i = 0; i < c.length; ++i)
    positions.push_back(positionFor(c.perspective, i, how[i], c.kept, i > 0 && how[i - 1] != Fails::Inside));

  const float(&m)[16] = c.dense ? (c.perspective ? kDensePersp : kDenseOrtho) : (c.perspective ? kPersp : kOrtho);
  Stage scalar;
  load(scalar, m, positions, 0, c.length);
  ASSERT_TRUE(acceptWith(LaneWidth::One, scalar));
  const AcceptResult want = result(scalar);
  for (int i = 0; i < c.length; ++i) {
    const std::string what = c.name + ", vertex " + std::to_string(i);
    const bool afterFailing = i > 0 && (c.dense ? want.flags[i - 1] != 0 : how[i - 1] != Fails::Inside);
    const bool accepted = c.dense ? want.flags[i] == 0 : how[i] == Fails::Inside || how[i] == Fails::HugeW;
    if (accepted) {
      // Accepted, with the window coordinates it gets alone; but the vertex
      // after a failing one is accepted by the exact test, which in
      // perspective divides by W where the accept test multiplies by 1 / W.
      EXPECT_EQ(want.flags[i], 0u) << what;
      Stage alone;
      load(alone, m, positions, i, 1);
      alone.pipe->bufferFlags = scalar.pipe->bufferFlags;
      ASSERT_TRUE(acceptWith(LaneWidth::One, alone));
      const std::array<double, 3> ref = referenceWindow(m, c.perspective, positions[i]);
      for (int plane = 0; plane < 3; ++plane) {
        if (!afterFailing) {
          EXPECT_EQ(want.window[plane][i], stagetest::bitsOf(alone.window(plane, 0))) << what << " plane " << plane;
        }
        EXPECT_NEAR(scalar.window(plane, i), ref[plane], 1e-4 * (1.0 + std::fabs(ref[plane])))
            << what << " plane " << plane;
      }
    } else if (!afterFailing && !c.dense) {
      EXPECT_NE(want.flags[i] & OUTCODE_ALL, 0u) << what;
      EXPECT_EQ(want.flags[i] & expectedPlane(how[i]), expectedPlane(how[i])) << what;
      EXPECT_EQ(want.flags[i] & VERTEX_MARKS_RUN_START, VERTEX_MARKS_RUN_START) << what;
    }
  }

  for (const LaneWidth width : {LaneWidth::Four, LaneWidth::Eight}) {
    if (!laneWidthAvailable(width)) continue;
    Stage lanes;
    load(lanes, m, positions, 0, c.length);
    ASSERT_TRUE(acceptWith(width, lanes));
    const AcceptResult got = result(lanes);
    const std::string what = c.name + ", " + widthName(width) + " lanes";
    for (int i = 0; i < c.length; ++i) {
      EXPECT_EQ(got.flags[i], want.flags[i]) << what << ", vertex " << i;
      for (int plane = 0; plane < 3; ++plane)
        EXPECT_EQ(got.window[plane][i], want.window[plane][i]) << what << ", vertex " << i << " plane " << plane;
    }
    EXPECT_EQ(got.andOutcode, want.andOutcode) << what;
    EXPECT_EQ(got.status, want.status) << what;
  }
}

std::vector<AcceptCase> acceptCases(bool perspective) {
  const std::string view = perspective ? "perspective" : "orthographic";
  const std::vector<Fails> kinds = perspective
                                       ? std::vector<Fails>(std::begin(kPerspFailures), std::end(kPerspFailures))
                                       : std::vector<Fails>(std::begin(kOrthoFailures), std::end(kOrthoFailures));
  std::vector<AcceptCase> cases;
  for (const int length : {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 114}) {
    cases.push_back({view + ", " + std::to_string(length) + " inside", perspective, length, {}});
    cases.push_back({view + ", " + std::to_string(length) + " inside, w kept", perspective, length, {}, true});
  }
  // One vertex failing at each position of buffers of 4, 8, 9, 16, 17 and
  // 31 (every lane of the groups and of the tails), each way of failing in
  // turn; the same two at a time.
  for (const int length : {4, 8, 9, 16, 17, 31})
    for (int at = 0; at < length; ++at) {
      const Fails f = kinds[static_cast<size_t>(at) % kinds.size()];
      const std::string where = std::to_string(length) + " failing at " + std::to_string(at);
      cases.push_back({view + ", " + where, perspective, length, {{at, f}}});
      if (at + 1 < length)
        cases.push_back({view + ", " + where + " and next",
                         perspective,
                         length,
                         {{at, f}, {at + 1, kinds[static_cast<size_t>(at + 1) % kinds.size()]}}});
    }
  // Each way of failing alone in a long buffer at the first and last lane of
  // an eight-lane group and in the tail; and every vertex failing.
  for (const Fails f : kinds)
    cases.push_back({view + ", 114 failing one way at 0, 7, 8, 15, 60, 111 and 113",
                     perspective,
                     114,
                     {{0, f}, {7, f}, {8, f}, {15, f}, {60, f}, {111, f}, {113, f}}});
  AcceptCase all{view + ", 17 all failing", perspective, 17, {}};
  for (int at = 0; at < 17; ++at) all.failing.push_back({at, kinds[static_cast<size_t>(at) % kinds.size()]});
  cases.push_back(all);
  AcceptCase keptFailing{
      view + ", 17 with kept w and failing vertices", perspective, 17, {{2, kinds[0]}, {9, kinds[1]}}, true};
  cases.push_back(keptFailing);
  // All of them again through the dense matrix.
  const size_t sparse = cases.size();
  for (size_t k = 0; k < sparse; ++k) {
    AcceptCase dense = cases[k];
    dense.name += ", dense matrix";
    dense.dense = true;
    cases.push_back(dense);
  }
  return cases;
}

TEST(TransformLanes, EveryWidthGivesEachOrthographicVertexTheBitsOfTheVertexLoop) {
  for (const AcceptCase& c : acceptCases(false)) expectAcceptLanesAgree<LaneOrtho>(c);
}

TEST(TransformLanes, EveryWidthGivesEachPerspectiveVertexTheBitsOfTheVertexLoop) {
  for (const AcceptCase& c : acceptCases(true)) expectAcceptLanesAgree<LanePersp>(c);
}

TEST(TransformLanes, AWidthTheProcessorLacksTransformsNothing) {
  for (const LaneWidth width : kLaneWidths) {
    if (laneWidthAvailable(width)) continue;
    LaneOrtho t;
    for (int i = 0; i < 16; ++i) t.vertex(0.0f, 0.0f, 0.0f);
    t.pipe->windowPlanes[0][0] = kUntouchedWindow;
    EXPECT_FALSE(warpfOrthoTrivAccWith(width, t.pipe.get())) << widthName(width);
    EXPECT_FALSE(warpfPerspTrivAccWith(width, t.pipe.get())) << widthName(width);
    EXPECT_EQ(t.window(0, 0), kUntouchedWindow) << widthName(width);
  }
}

}  // namespace
