// The texture-coordinate stage on a pipe state of its own: coordinates given,
// generated in each mode and taken through the texture matrix, against a
// double-precision reference; folding into the board's range, per primitive;
// and the level-of-detail factor: which vertices get it, its rounding, zero
// with equal filters, the orthographic mip word and a perspective factor that
// stays finite for a facet seen edge-on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "GL/gl.h"
#include "machine/machine.h"
#include "oglnt/enable_state.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/sqrt_tables.h"
#include "oglnt/zira/texture_coordinate_stage.h"
#include "stage_fixture.h"

namespace {

using stagetest::bitsOf;

constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();

constexpr ULONG MODE_POINTS = 0, MODE_LINES = 1, MODE_LINE_STRIP = 3, MODE_TRIANGLES = 4, MODE_TRIANGLE_STRIP = 5,
                MODE_POLYGON = 9;

struct TextureStage : stagetest::StageFixture {
  VertexNode marked{};    // flag bit 0: the vertex gets a level-of-detail factor
  VertexNode unmarked{};  // no factor

  TextureStage() {
    warpfMakeInverseSqrtLookupTable(nullptr);
    warpfBuildFastSqrtTable(nullptr);
    globalReadOnlyState.lodFactor = LOD_FACTOR_BASE;
    marked.flags = NODE_FLAG_B;
    for (int k = 0; k < 16; ++k) pipe->textureMatrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
    pipe->pipeFlags[2] = PIPE2_TEXTURE_MATRIX_IDENTITY | PIPE2_TEXTURE_2D;
    pipe->pipeFlags[3] = PIPE3_TEXTURING_ACTIVE;
    pipe->bufferFlags = BUFFER_ST_ALL | BUFFER_RQ_NONE;
    pipe->primitiveMode = MODE_POINTS;
  }
  // A vertex with texture coordinates (window position = object position).
  int texVertex(float x, float y, float s, float t, float z = 0.5f) {
    const int i = vertex(x, y, z);
    buffer->st[PLANE_S][i] = s;
    buffer->st[PLANE_T][i] = t;
    pipe->windowPlanes[0][i] = x;
    pipe->windowPlanes[1][i] = y;
    pipe->windowPlanes[2][i] = z;
    pipe->vertexNodes[i] = &unmarked;
    return i;
  }
  void mark(int i) { pipe->vertexNodes[i] = &marked; }
  void run(ULONG mode) {
    pipe->primitiveMode = mode;
    group(0, count);
    pipe->runList[0] = runWord(static_cast<ULONG>(count), static_cast<ULONG>(count), 0);
    pipe->runList[count] = 0;
    warpfTextureEngine(pipe.get());
  }
  float U(int i) const { return pipe->texturePlanes[TEXTURE_U][i]; }
  float V(int i) const { return pipe->texturePlanes[TEXTURE_V][i]; }
  float K(int i) const { return pipe->texturePlanes[TEXTURE_K][i]; }
  void lod(bool perspective) {
    pipe->pipeFlags[1] |= PIPE1_VERTEX_NODES;
    if (perspective) pipe->pipeFlags[0] |= PIPE0_PERSPECTIVE;
  }
};

// ---------------------------------------------------------------------------
// Given coordinates and folding.

TEST(TextureCoordinates, IdentityPathFoldsOnlyWhatLeavesTheRange) {
  struct Case {
    float s, u;
    const char* what;
  };
  const Case cases[] = {{200.0f, 72.0f, "200 - 128"},         {-300.0f, -44.0f, "-300 + 256"},
                        {100.0f, 100.0f, "in range"},         {128.0f, 128.0f, "the edge"},
                        {-128.0f, -128.0f, "the other edge"}, {129.0f, 1.0f, "just past it"},
                        {384.5f, 0.5f, "three periods"}};
  TextureStage f;
  for (const Case& c : cases) f.texVertex(0, 0, c.s, 0.25f);
  f.run(MODE_POINTS);
  for (int i = 0; i < f.count; ++i) {
    EXPECT_EQ(f.U(i), cases[i].u) << cases[i].what;
    EXPECT_EQ(f.V(i), 0.25f);
  }
}

TEST(TextureCoordinates, APrimitiveAcrossAMultipleOfThePeriodMovesAsAWhole) {
  TextureStage f;
  f.texVertex(0, 0, 120.0f, 0.0f);
  f.texVertex(10, 0, 136.0f, 300.0f);
  f.texVertex(20, 0, 50.0f, 1.0f);
  f.texVertex(30, 0, 60.0f, 2.0f);
  f.run(MODE_LINES);
  // The first line keeps its length of 16 in s: 120 and 136 both move by 128.
  EXPECT_EQ(f.U(0), -8.0f);
  EXPECT_EQ(f.U(1), 8.0f);
  EXPECT_EQ(f.U(1) - f.U(0), 16.0f);
  // Its t spans 300: wider than the range, each vertex folds on its own.
  EXPECT_EQ(f.V(0), 0.0f);
  EXPECT_EQ(f.V(1), 44.0f);
  // The second line is in range and stays as given.
  EXPECT_EQ(f.U(2), 50.0f);
  EXPECT_EQ(f.U(3), 60.0f);
}

TEST(TextureCoordinates, AStripSharesOneShiftOverItsGroup) {
  TextureStage f;
  const float s[] = {100.0f, 110.0f, 120.0f, 130.0f, 140.0f};
  for (int i = 0; i < 5; ++i) f.texVertex(static_cast<float>(i), static_cast<float>(i % 2), s[i], 0.0f);
  f.run(MODE_TRIANGLE_STRIP);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.U(i), s[i] - 128.0f) << i;
}

TEST(TextureCoordinates, OneDimensionalTexturingSendsVZero) {
  TextureStage f;
  f.pipe->pipeFlags[2] &= ~PIPE2_TEXTURE_2D;
  f.texVertex(0, 0, 0.5f, 0.75f);
  f.run(MODE_POINTS);
  EXPECT_EQ(f.U(0), 0.5f);
  EXPECT_EQ(f.V(0), 0.0f);
}

TEST(TextureCoordinates, TheMatrixTakesROneAndQOneWhenOnlySAndTAreGiven) {
  TextureStage f;
  f.pipe->pipeFlags[2] &= ~PIPE2_TEXTURE_MATRIX_IDENTITY;
  // Column-major: U = s + 2r + 3q, V = t + 5q, w = 1 + q.
  float* m = f.pipe->textureMatrix;
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = 1, m[8] = 2, m[12] = 3, m[5] = 1, m[13] = 5, m[15] = 1, m[3] = 0, m[11] = 0;
  m[15] = 2;  // w = 2q
  f.texVertex(0, 0, 1.0f, 2.0f);
  f.run(MODE_POINTS);
  // r = 0, q = 1: U = (1 + 3) / 2, V = (2 + 5) / 2.
  EXPECT_FLOAT_EQ(f.U(0), 2.0f);
  EXPECT_FLOAT_EQ(f.V(0), 3.5f);
}

// ---------------------------------------------------------------------------
// Generation, against double-precision references.

struct Generation : TextureStage {
  void generate(ULONG enables, GLenum modeS, GLenum modeT, bool direct) {
    pipe->pipeFlags[2] |= PIPE2_TEXGEN;
    if (direct)
      pipe->pipeFlags[1] |= PIPE1_TEXGEN_ST_DIRECT;
    else
      pipe->pipeFlags[2] |= PIPE2_TEXGEN_GENERAL;
    pipe->texGenEnables = enables;
    pipe->texGen[0].mode = modeS;
    pipe->texGen[1].mode = modeT;
    auto routine = [](GLenum m) -> TexGenRoutine {
      if (m == GL_OBJECT_LINEAR) return &warpfTexGenObject;
      if (m == GL_EYE_LINEAR) return &warpfTexGenEye;
      return &warpfTexGenSphereMapSAndOrT;
    };
    pipe->stages.textureGeneration[0] = routine(modeS);
    pipe->stages.textureGeneration[1] =
        modeS == GL_SPHERE_MAP && modeT == GL_SPHERE_MAP ? &warpfTexGenSphereMapTAlreadyDone : routine(modeT);
    if (modeS == GL_SPHERE_MAP) pipe->pipeFlags[2] |= PIPE2_TEXGEN_SPHERE_S;
    if (modeT == GL_SPHERE_MAP) pipe->pipeFlags[2] |= PIPE2_TEXGEN_SPHERE_T;
  }
};

const float kPositions[][3] = {{0.5f, -1.0f, 2.0f}, {3.0f, 4.0f, -5.0f}, {-2.5f, 0.25f, 1.5f}, {10.0f, -7.0f, 0.0f}};

TEST(TextureGeneration, ObjectLinearAndEyeLinearApplyTheirPlanesToObjectPositions) {
  Generation f;
  f.generate(TEXGEN_ENABLE_S | TEXGEN_ENABLE_T, GL_OBJECT_LINEAR, GL_EYE_LINEAR, true);
  const float object[4] = {0.5f, -2.0f, 0.25f, 3.0f};
  const float eyeInObject[4] = {-1.0f, 0.125f, 2.0f, -0.5f};
  std::memcpy(f.pipe->texGen[0].objectPlane, object, sizeof object);
  std::memcpy(f.pipe->texGen[1].eyePlaneObject, eyeInObject, sizeof eyeInObject);
  for (const auto& p : kPositions) f.texVertex(p[0], p[1], 99.0f, 99.0f, p[2]);
  f.run(MODE_POINTS);
  for (int i = 0; i < f.count; ++i) {
    const auto& p = kPositions[i];
    const double s = 0.5 * p[0] - 2.0 * p[1] + 0.25 * p[2] + 3.0;
    const double t = -1.0 * p[0] + 0.125 * p[1] + 2.0 * p[2] - 0.5;
    EXPECT_NEAR(f.U(i), s, 1e-5) << i;
    EXPECT_NEAR(f.V(i), t, 1e-5) << i;
  }
}

TEST(TextureGeneration, GeneratedCoordinatesMeetTheMatrixWithQOne) {
  Generation f;
  // Only s generated: the general path merges generated s with given t.
  f.generate(TEXGEN_ENABLE_S, GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, false);
  const float plane[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  std::memcpy(f.pipe->texGen[0].objectPlane, plane, sizeof plane);
  f.pipe->pipeFlags[2] &= ~PIPE2_TEXTURE_MATRIX_IDENTITY;
  float* m = f.pipe->textureMatrix;
  m[12] = 0.25f;  // U = s + q / 4
  f.texVertex(1.0f, 2.0f, 50.0f, 0.5f);
  f.run(MODE_POINTS);
  EXPECT_FLOAT_EQ(f.U(0), 3.25f);
  EXPECT_FLOAT_EQ(f.V(0), 0.5f);
}

TEST(TextureGeneration, RGeneratedWithoutQTakesQOne) {
  Generation f;
  f.generate(TEXGEN_ENABLE_R, GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, false);
  f.pipe->stages.textureGeneration[2] = &warpfTexGenObject;
  f.pipe->texGen[2].mode = GL_OBJECT_LINEAR;
  const float plane[4] = {0.0f, 0.0f, 0.0f, 2.0f};  // r = 2
  std::memcpy(f.pipe->texGen[2].objectPlane, plane, sizeof plane);
  f.pipe->pipeFlags[2] &= ~PIPE2_TEXTURE_MATRIX_IDENTITY;
  float* m = f.pipe->textureMatrix;
  m[8] = 1.0f;   // U = s + r
  m[15] = 4.0f;  // w = 4q
  f.texVertex(0, 0, 2.0f, 4.0f);
  f.run(MODE_POINTS);
  EXPECT_FLOAT_EQ(f.U(0), (2.0f + 2.0f) / 4.0f);
  EXPECT_FLOAT_EQ(f.V(0), 4.0f / 4.0f);
}

// GL's sphere map in double precision.
void sphereReference(const float* mv, const float* p, const float* n, double* s, double* t) {
  double e[3], nn[3];
  for (int r = 0; r < 3; ++r) {
    e[r] = mv[r] * p[0] + mv[4 + r] * p[1] + mv[8 + r] * p[2] + mv[12 + r];
    nn[r] = mv[r] * n[0] + mv[4 + r] * n[1] + mv[8 + r] * n[2];
  }
  const double le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  const double ln = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
  for (int r = 0; r < 3; ++r) e[r] /= le, nn[r] /= ln;
  const double d = e[0] * nn[0] + e[1] * nn[1] + e[2] * nn[2];
  double rf[3];
  for (int r = 0; r < 3; ++r) rf[r] = e[r] - 2.0 * d * nn[r];
  const double m = 2.0 * std::sqrt(rf[0] * rf[0] + rf[1] * rf[1] + (rf[2] + 1.0) * (rf[2] + 1.0));
  *s = rf[0] / m + 0.5;
  *t = rf[1] / m + 0.5;
}

TEST(TextureGeneration, SphereMapFollowsTheReflectionInEyeSpace) {
  // A rotation about z by 30 degrees, a rotation about x by 20, then a move
  // away from the eye: normals keep their length.
  const double a = 30.0 * M_PI / 180.0, b = 20.0 * M_PI / 180.0;
  const float mv[16] = {static_cast<float>(std::cos(a)),
                        static_cast<float>(std::sin(a) * std::cos(b)),
                        static_cast<float>(std::sin(a) * std::sin(b)),
                        0,
                        static_cast<float>(-std::sin(a)),
                        static_cast<float>(std::cos(a) * std::cos(b)),
                        static_cast<float>(std::cos(a) * std::sin(b)),
                        0,
                        0,
                        static_cast<float>(-std::sin(b)),
                        static_cast<float>(std::cos(b)),
                        0,
                        0.5f,
                        -0.25f,
                        -6.0f,
                        1};
  const float normals[][3] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, -1, 0}, {0.48f, 0.6f, 0.64f}};
  for (bool normalize : {false, true}) {
    SCOPED_TRACE(normalize ? "normals normalised" : "normals as given");
    Generation f;
    f.generate(TEXGEN_ENABLE_S | TEXGEN_ENABLE_T, GL_SPHERE_MAP, GL_SPHERE_MAP, true);
    if (normalize) f.pipe->pipeFlags[0] |= PIPE0_NORMALIZE;
    std::memcpy(f.pipe->modelView, mv, sizeof mv);
    for (int i = 0; i < 4; ++i) {
      f.texVertex(kPositions[i][0], kPositions[i][1], 0, 0, kPositions[i][2]);
      for (int c = 0; c < 3; ++c) f.buffer->normal[c][i] = normals[i][c];
    }
    f.run(MODE_POINTS);
    for (int i = 0; i < 4; ++i) {
      double s, t;
      sphereReference(mv, kPositions[i], normals[i], &s, &t);
      EXPECT_NEAR(f.U(i), s, 2e-4) << i;
      EXPECT_NEAR(f.V(i), t, 2e-4) << i;
    }
  }
}

TEST(TextureGeneration, SphereMappedSAloneLeavesTToItsOwnRoutine) {
  Generation f;
  f.generate(TEXGEN_ENABLE_S | TEXGEN_ENABLE_T, GL_SPHERE_MAP, GL_OBJECT_LINEAR, true);
  const float plane[4] = {0.0f, 0.0f, 0.0f, 0.75f};
  std::memcpy(f.pipe->texGen[1].objectPlane, plane, sizeof plane);
  for (int k = 0; k < 16; ++k) f.pipe->modelView[k] = k % 5 == 0 ? 1.0f : 0.0f;
  f.pipe->modelView[14] = -4.0f;
  const float p[3] = {1.0f, 0.5f, 0.0f}, n[3] = {0.0f, 0.0f, 1.0f};
  f.texVertex(p[0], p[1], 0, 0, p[2]);
  for (int c = 0; c < 3; ++c) f.buffer->normal[c][0] = n[c];
  f.run(MODE_POINTS);
  double s, t;
  sphereReference(f.pipe->modelView, p, n, &s, &t);
  EXPECT_NEAR(f.U(0), s, 2e-4);
  EXPECT_FLOAT_EQ(f.V(0), 0.75f);
}

// ---------------------------------------------------------------------------
// The level-of-detail factor.

TEST(LevelOfDetail, EqualFiltersSendZeroForEveryVertex) {
  TextureStage f;
  for (int i = 0; i < 3; ++i) f.texVertex(static_cast<float>(10 * i), static_cast<float>(i % 2), 0.1f * i, 0.0f);
  for (int i = 0; i < 3; ++i) f.pipe->texturePlanes[TEXTURE_K][i] = 7.0f;
  f.mark(2);
  f.run(MODE_TRIANGLES);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bitsOf(f.K(i)), 0u) << i;
}

TEST(LevelOfDetail, OnlyTheVerticesThatCompleteAPrimitiveGetAFactor) {
  TextureStage f;
  f.lod(false);
  f.pipe->textureLog2Width = 4, f.pipe->textureLog2Height = 4;
  // Two lines: K goes to the second vertex of each pair.
  for (int i = 0; i < 4; ++i) f.texVertex(static_cast<float>(10 * i), 0, 0.2f * i, 0);
  for (int i = 0; i < 4; ++i) f.pipe->texturePlanes[TEXTURE_K][i] = 7.0f;
  f.mark(1), f.mark(3);
  f.run(MODE_LINES);
  EXPECT_EQ(f.K(0), 7.0f);
  EXPECT_EQ(f.K(2), 7.0f);
  for (int i : {1, 3}) {
    EXPECT_NE(f.K(i), 7.0f) << i;
    EXPECT_EQ(bitsOf(f.K(i)) & 0xFu, 0u) << "low four bits cleared";
  }
}

TEST(LevelOfDetail, OrthographicSegmentsSendTheMipLevelWord) {
  struct Case {
    float x1, u1;
    uint32_t expected;
    const char* what;
    float y1 = 0.0f;
  };
  // A 64 x 32 texture (log2 sizes 6 and 5, L = 6); segments along x from 0.
  const uint32_t frac = static_cast<uint32_t>((std::log2(static_cast<double>(3.2f)) - 1.0) * 8388607.0);
  const Case cases[] = {
      {10.0f, 0.5f, ((128u + 1 - 6) << 23 | frac) & ~0xFu, "32 texels over 10 pixels: level 1.678"},
      {10.0f, 0.0625f, (127u - 6) << 23, "0.4 texels a pixel: below one, the float 2^-6"},
      {0.0f, 0.5f, 0x3F800000u, "both ends on one pixel: 1.0"},
      {16.0f, 1.0f, (128u + 2 - 6) << 23, "64 texels over 16 pixels: level 2 exactly"},
      // Texels per pixel no float holds (beyond its range, or no number) are
      // taken as the largest float, 2^128 (1 - 2^-24): exponent 254, log2
      // 127.99999991, whose fraction of 2^23 - 1 is 8388606.28: the
      // coarsest level there is.
      {1e-40f, 0.5f, (254u + 1 - 6) << 23 | (8388606u & ~0xFu), "32 texels over 1e-40 pixels: beyond a float"},
      {kNoNumber, 0.5f, (254u + 1 - 6) << 23 | (8388606u & ~0xFu), "a far end of no number", kNoNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextureStage f;
    f.lod(false);
    f.pipe->textureLog2Width = 6, f.pipe->textureLog2Height = 5;
    f.texVertex(0, 0, 0, 0);
    f.texVertex(c.x1, c.y1, c.u1, 0);
    f.mark(1);
    f.run(MODE_LINE_STRIP);
    EXPECT_EQ(bitsOf(f.K(1)), c.expected);
  }
}

TEST(LevelOfDetail, AOneTexelWideTextureScalesItsUDifferencesByOne) {
  TextureStage f;
  f.lod(false);
  f.pipe->pipeFlags[2] &= ~PIPE2_TEXTURE_2D;
  f.pipe->textureLog2Width = 0;
  f.texVertex(0, 0, 0, 0);
  f.texVertex(1, 0, 4.0f, 0);  // four texels over one pixel: level 2 of L = 0
  f.mark(1);
  f.run(MODE_LINES);
  EXPECT_EQ(bitsOf(f.K(1)), (128u + 2 - 0) << 23);
}

TEST(LevelOfDetail, PerspectiveTriangleAgainstTheFormulaInDouble) {
  TextureStage f;
  f.lod(true);
  f.pipe->viewportOffset[0] = 32.0f, f.pipe->viewportOffset[1] = 24.0f;
  f.texVertex(10, 10, 0.0f, 0.0f, 0.9f);
  f.texVertex(50, 12, 1.0f, 0.0f, 0.7f);
  f.texVertex(20, 40, 0.0f, 1.0f, 0.8f);
  f.mark(2);
  f.run(MODE_TRIANGLES);
  // T, N and K as the formula gives them, with exact square roots.
  auto P = [&](int i) {
    const double z = f.pipe->windowPlanes[2][i];
    return std::array<double, 3>{(f.pipe->windowPlanes[0][i] - 32.0) * z, (f.pipe->windowPlanes[1][i] - 24.0) * z,
                                 1000.0 * z};
  };
  const auto a = P(0), b = P(1), c = P(2);
  const double ab[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]}, ac[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
  const double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
  const double T = std::fabs((0.0 - 1.0) * (0.0 - 1.0) - (0.0 - 0.0) * (0.0 - 0.0));
  const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  const double k =
      0.0635 * std::ldexp(1.0, -48) * std::sqrt(T * std::sqrt(nn)) * 1000.0 / (n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
  EXPECT_NEAR(f.K(2) / k, 1.0, 0.03) << "the table square roots hold seven bits";
  EXPECT_EQ(bitsOf(f.K(2)) & 0xFu, 0u);
}

TEST(LevelOfDetail, AnEdgeOnFacetStillGetsAFiniteFactor) {
  TextureStage f;
  f.lod(true);
  // All three vertices on the line through the viewport centre at one depth:
  // the plane through them contains the view ray.
  f.pipe->viewportOffset[0] = 0.0f, f.pipe->viewportOffset[1] = 0.0f;
  f.texVertex(0, 0, 0.0f, 0.0f, 0.5f);
  f.texVertex(0, 0, 1.0f, 0.0f, 0.25f);
  f.texVertex(10, 0, 0.0f, 1.0f, 0.5f);
  f.mark(2);
  f.run(MODE_TRIANGLES);
  EXPECT_TRUE(std::isfinite(f.K(2))) << f.K(2);
  // A segment along the view ray: its direction is perpendicular to nothing.
  TextureStage g;
  g.lod(true);
  g.texVertex(0, 0, 0.0f, 0.0f, 0.5f);
  g.texVertex(0, 0, 1.0f, 0.0f, 0.5f);  // the same place: no extent at all
  g.mark(1);
  g.run(MODE_LINES);
  EXPECT_TRUE(std::isfinite(g.K(1))) << g.K(1);
}

TEST(LevelOfDetail, PolygonsTakeTheGroupsFirstVertex) {
  TextureStage f;
  f.lod(false);
  f.pipe->textureLog2Width = 4, f.pipe->textureLog2Height = 4;
  // A fan-shaped polygon: the triangle of vertex 3 is (0, 2, 3), not
  // (1, 2, 3), whose edges from vertex 1 are twice as long in texels.
  f.texVertex(0, 0, 0.0f, 0.0f);
  f.texVertex(10, 0, 3.0f, 1.0f);
  f.texVertex(10, 10, 1.0f, 1.0f);
  f.texVertex(0, 10, 1.0f, 1.0f);
  f.mark(2), f.mark(3);
  f.run(MODE_POLYGON);
  // Edge (0, 2): 16 texels over 10 pixels; (2, 3): 0 texels; (0, 3): 16 over 10.
  const uint32_t frac = static_cast<uint32_t>((std::log2(static_cast<double>(1.6f)) - 0.0) * 8388607.0);
  EXPECT_EQ(bitsOf(f.K(3)), ((127u + 1 - 4) << 23 | frac) & ~0xFu);
}

TEST(LevelOfDetail, TheTableSquareRootOfZeroIsTiny) {
  warpfBuildFastSqrtTable(nullptr);
  const float r = warpfTableSqrt(0.0f);
  EXPECT_EQ(bitsOf(r) >> 23, 63u);
  EXPECT_NEAR(r / std::ldexp(1.0, -64), 1.4, 0.02);
  EXPECT_NEAR(warpfTableSqrt(16.0f), 4.0f, 4.0f / 128);
  EXPECT_NEAR(warpfTableSqrt(2.0f), std::sqrt(2.0), std::sqrt(2.0) / 128);
}

TEST(LevelOfDetail, TheFactorComesFromTheEnvironment) {
  {
    sim::Machine m{sim::Machine::Defaults().environmentVariable("CW_KT_FACTOR", "2")};
    EXPECT_FLOAT_EQ(warpfLodFactorFromEnvironment(), 0.127f);
  }
  sim::Machine m{sim::Machine::Defaults()};
  EXPECT_FLOAT_EQ(warpfLodFactorFromEnvironment(), 0.0635f);
}

}  // namespace
