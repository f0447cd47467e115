// The fog stage's factors against GL's fog formulas computed in double
// precision: linear, exp and exp2 at eye distances in front of and behind
// the eye, the cut-off of the exponentials, the run list's skipped vertices,
// and the fog of one fragment.
#include "oglnt/zira/fog_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GL/gl.h"
#include "oglnt/zira/output_engine.h"
#include "tests/support/stage_fixture.h"

namespace {

using stagetest::StageFixture;

// The exponentials come from a cubic for 2^r on [-1/2, 1/2]; its error is
// largest at r = -1/2, by hand 0.706484 for 0.707107: 8.8e-4 of the value.
constexpr double kExpTolerance = 9e-4;

// A pipe whose eye distance is the window depth itself less 0.5, times 10:
// the depth offset and scale of the set-up.
struct Fog : StageFixture {
  Fog(ULONG mode, float density, float start, float end) {
    pipe->fogMode = mode;
    pipe->fogDensity = density;
    pipe->fogEnd = end;
    pipe->fogReciprocalRange = 1.0f / (end - start);
    pipe->fogDepthOffset = 0.5f;
    pipe->fogDepthScale = 10.0f;
  }
  // A vertex at eye distance d (negative: behind the eye).
  int at(float d) {
    const int i = vertex(0, 0, 0);
    pipe->windowPlanes[2][i] = 0.5f + d / 10.0f;
    return i;
  }
  void run() {
    pipe->runList[0] = runWord(static_cast<ULONG>(count), static_cast<ULONG>(count), 0);
    pipe->runList[count] = 0;
    warpfFogEngine(pipe.get());
  }
};

TEST(FogStage, LinearFactorsAreUnclampedOnTheScaleOf256) {
  Fog f(GL_LINEAR, 1, 10, 20);
  f.at(15), f.at(25), f.at(5), f.at(-15);
  f.run();
  EXPECT_NEAR(f.pipe->fogFactors[0], 128.0, 1e-3);
  EXPECT_NEAR(f.pipe->fogFactors[1], -128.0, 1e-3);
  EXPECT_NEAR(f.pipe->fogFactors[2], 384.0, 1e-3);
  EXPECT_NEAR(f.pipe->fogFactors[3], 128.0, 1e-3) << "behind the eye: the distance of its mirror image";
}

TEST(FogStage, ExponentialFactorsFollowGLsFormulas) {
  const struct {
    const char* name;
    ULONG mode;
    float density;
  } rows[] = {{"exp", GL_EXP, 0.35f}, {"exp2", GL_EXP2, 0.2f}, {"exp dense", GL_EXP, 3.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Fog f(r.mode, r.density, 0, 1);
    const float distances[] = {0, 0.3f, 1, 2.7f, 4, 6.5f, 9, 12, 15};
    for (float d : distances) f.at(d);
    f.run();
    for (int i = 0; i < f.count; ++i) {
      const double k = double{r.density} * distances[i];
      const double want = 256.0 * std::exp(r.mode == GL_EXP ? -k : -k * k);
      EXPECT_NEAR(f.pipe->fogFactors[i], want, want * kExpTolerance + 1e-6) << distances[i];
    }
  }
}

TEST(FogStage, ExponentialsEndAtTwoToTheMinus64) {
  EXPECT_EQ(warpfFogPowerOfTwo(0.0f), 256.0f);
  EXPECT_EQ(warpfFogPowerOfTwo(-64.0f), 0.0f);
  EXPECT_EQ(warpfFogPowerOfTwo(-80.0f), 0.0f);
  const float justAbove = warpfFogPowerOfTwo(-63.75f);
  EXPECT_GT(justAbove, 0.0f);
  EXPECT_NEAR(justAbove, 256.0 * std::exp2(-63.75), 256.0 * std::exp2(-63.75) * kExpTolerance);
  // Density 1 at a distance where density x d x log2(e) is 64 or more: 0.
  Fog f(GL_EXP, 1, 0, 1);
  // 64 / log2(e) = 44.3614.
  f.at(0), f.at(45), f.at(44.37f), f.at(44.3f);
  f.run();
  EXPECT_EQ(f.pipe->fogFactors[0], 256.0f);
  EXPECT_EQ(f.pipe->fogFactors[1], 0.0f);
  EXPECT_EQ(f.pipe->fogFactors[2], 0.0f);
  EXPECT_GT(f.pipe->fogFactors[3], 0.0f);
  // Every integral power of two is exact.
  for (int n = -20; n <= 0; ++n) EXPECT_EQ(warpfFogPowerOfTwo(static_cast<float>(n)), std::ldexp(256.0f, n)) << n;
}

TEST(FogStage, ExponentsOfNoNumberOrBeyondTheIntegersKeepToTheEnds) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    float x, factor;
  } cases[] = {
      {"no number: as far below the cut-off as can be", nan, 0.0f},
      {"minus infinity", -inf, 0.0f},
      {"2^200 x 256 is beyond the floats", 200.0f, inf},
      {"an exponent no 32-bit integer holds", 1e30f, inf},
      {"infinity", inf, inf},
  };
  for (const auto& c : cases) EXPECT_EQ(warpfFogPowerOfTwo(c.x), c.factor) << c.what;
  // An infinite density at the eye (infinity x 0) and a density of no
  // number fog the vertex wholly; a negative density beyond the integers
  // leaves it unfogged beyond any scale.
  const struct {
    const char* what;
    ULONG mode;
    float density, factor;
  } densities[] = {
      {"exp, infinite density at distance 0", GL_EXP, inf, 0.0f},
      {"exp2, infinite density at distance 0", GL_EXP2, inf, 0.0f},
      {"exp, density of no number", GL_EXP, nan, 0.0f},
      {"exp, density -1e30 at distance 1", GL_EXP, -1e30f, inf},
  };
  for (const auto& c : densities) {
    Fog f(c.mode, c.density, 0, 1);
    f.at(c.density == -1e30f ? 1.0f : 0.0f);
    f.run();
    EXPECT_EQ(f.pipe->fogFactors[0], c.factor) << c.what;
  }
}

TEST(FogStage, VerticesTheRunListSkipsKeepTheirFactors) {
  Fog f(GL_LINEAR, 1, 10, 20);
  for (int i = 0; i < 6; ++i) f.at(15);
  for (float& v : f.pipe->fogFactors) v = -1.0f;
  f.pipe->runList[0] = runWord(2, 0, 0);
  f.pipe->runList[2] = runWord(0, 0, 3);
  f.pipe->runList[5] = runWord(1, 0, 0);
  f.pipe->runList[6] = 0;
  warpfFogEngine(f.pipe.get());
  const float want[6] = {128, 128, -1, -1, -1, 128};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(f.pipe->fogFactors[i], want[i], 1e-3) << i;
}

TEST(FogStage, AFragmentAtTheDepthOffsetIsUnfogged) {
  Fog f(GL_EXP2, 0.7f, 0, 1);
  ClipVertex v{};
  v.z = 0.5f;
  v.fog = -5;
  warpfFogEngineFragment(f.pipe.get(), &v);
  EXPECT_EQ(v.fog, 256.0f);
  EXPECT_EQ(f.pipe->windowPlanes[2][0], 0.5f);
  EXPECT_EQ(f.pipe->fogFactors[0], 256.0f);
  v.z = 0.8f;  // distance 3
  warpfFogEngineFragment(f.pipe.get(), &v);
  EXPECT_NEAR(v.fog, 256.0 * std::exp(-(0.7 * 3) * (0.7 * 3)), 256.0 * std::exp(-4.41) * kExpTolerance);
}

}  // namespace
