// The lighting stage on a pipe state of its own: the walk over the runs with
// the material changes a buffer carries, the texture-replace shortcut, the
// two passes of two-sided lighting, the normals brought to unit length, and
// the one-pass conversion of back-facing normals. Expected colours are worked
// by hand from the lighting equation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "oglnt/zira/fast_power.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/sqrt_tables.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A pipe lit by at most one directional light along +z with white diffuse
// light, in object space with an identity model-view and an infinite viewer.
struct LitPipe {
  std::unique_ptr<PipeState> pipe{new PipeState{}};
  std::unique_ptr<VertexInputBuffer> buffer{new VertexInputBuffer{}};
  MaterialChangeRecord stream[8]{};

  LitPipe() {
    warpfMakeInverseSqrtLookupTable(nullptr);
    PipeState& p = *pipe;
    InputPointerSet& in = p.inputPointers;
    in.flagWords = buffer->flagWords;
    in.positionPlanes = &buffer->position[0][0];
    in.normalPlanes = &buffer->normal[0][0];
    in.colors = &buffer->colors[0].red;
    warpfInitPipeLighting(&p);
    p.pipeFlags[0] = PIPE0_LIGHTING;
    p.stages.lights = &warpfStandardLights;
    p.stages.lightsColors = &warpfStandardLightsColorsIn;
    p.litColors = &p.litColorsFront[0][0];
    std::memcpy(p.modelView, kIdentity, sizeof kIdentity);
    std::memcpy(p.inverseModelView, kIdentity, sizeof kIdentity);
    p.modelViewScale = 1.0f;
    p.viewerDirection[2] = 1.0f;
    p.viewerPosition[3] = 1.0f;
    p.bufferFlags = BUFFER_COLOR_NONE;
    p.frontMaterialStream = stream;
    p.backMaterialStream = stream + 4;
  }
  void light() {
    PipeLightRecord& l = pipe->lights[0];
    const float eye[4] = {0, 0, 1, 0};
    std::memcpy(l.eyePosition, eye, sizeof eye);
    l.lightVector[2] = 1.0f;
    l.halfVector[2] = 1.0f;
    for (int k = 0; k < 4; ++k) l.diffuse[k] = 1.0f;
    l.constantSpotFactor = 1.0f;
    l.reciprocalConstantAttenuation = 1.0f;
    l.kindFlags = LIGHT_KIND_DIRECTIONAL;
    l.nextLight = LIGHT_LIST_END;
    pipe->firstLight = 0;
  }
  void vertices(int n, float nz = 1.0f) {
    for (int i = 0; i < n; ++i) buffer->normal[NORMAL_Z][i] = nz;
    pipe->vertexCount = static_cast<ULONG>(n);
    pipe->runList[0] = runWord(n, n, 0);
    pipe->runList[n] = 0;
  }
  static void material(float* colour, float r, float g, float b, float a) {
    colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
  }
  const float* front(int i) const { return pipe->litColorsFront[i]; }
  const float* back(int i) const { return pipe->litColorsBack[i]; }
};

void expectRGBA(const float* got, float r, float g, float b, float a) {
  EXPECT_NEAR(got[0], r, 1e-3);
  EXPECT_NEAR(got[1], g, 1e-3);
  EXPECT_NEAR(got[2], b, 1e-3);
  EXPECT_NEAR(got[3], a, 1e-3);
}

TEST(LightingStage, WithoutLightsEveryVertexGetsTheAmbientAndEmission) {
  LitPipe lp;
  lp.vertices(3);
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  std::memcpy(lp.pipe->lightModelAmbient, ambient, sizeof ambient);
  LitPipe::material(lp.pipe->frontMaterial.ambient, 51.2f, 102.4f, 0.0f, 256.0f);
  LitPipe::material(lp.pipe->frontMaterial.emission, 10.0f, 0.0f, 5.0f, 256.0f);
  LitPipe::material(lp.pipe->frontMaterial.diffuse, 0.0f, 0.0f, 0.0f, 128.0f);
  warpfLightsEngine(lp.pipe.get());
  // 0.2 x 51.2 + 10, 0.2 x 102.4, 5; alpha the diffuse alpha.
  for (int i = 0; i < 3; ++i) expectRGBA(lp.front(i), 20.24f, 20.48f, 5.0f, 128.0f);
}

TEST(LightingStage, MaterialChangesTakeEffectAtTheirVerticesAlsoInsideSkippedRuns) {
  LitPipe lp;
  lp.vertices(8);
  // Runs: process 0-1, skip 2-3, process 4-7; material events at 0, 3 and 6.
  lp.pipe->runList[0] = runWord(2, 2, 0);
  lp.pipe->runList[2] = runWord(0, 0, 2);
  lp.pipe->runList[4] = runWord(4, 4, 0);
  lp.pipe->runList[8] = 0;
  lp.pipe->materialRuns[0] = 3 | MATERIAL_RUN_CHANGE;
  lp.pipe->materialRuns[3] = 3 | MATERIAL_RUN_CHANGE;
  lp.pipe->materialRuns[6] = 2 | MATERIAL_RUN_CHANGE;
  lp.pipe->bufferFlags |= BUFFER_MATERIALS;
  const float emissions[3] = {10.0f, 20.0f, 30.0f};
  for (int k = 0; k < 3; ++k) {
    LitPipe::material(lp.stream[k].emission, emissions[k], 0.0f, 0.0f, 256.0f);
    LitPipe::material(lp.stream[k].diffuse, 0.0f, 0.0f, 0.0f, 64.0f * (k + 1));
    lp.stream[k].shininess = 0.0f;
  }
  lp.stream[2].shininess = 7.0f;
  lp.stream[2].specularEpsilon = 0.25f;
  lp.pipe->frontMaterial.specularTable[9] = 0.5f;  // a value of the old shininess
  warpfLightsEngine(lp.pipe.get());
  expectRGBA(lp.front(0), 10.0f, 0, 0, 64.0f);
  expectRGBA(lp.front(1), 10.0f, 0, 0, 64.0f);
  expectRGBA(lp.front(4), 20.0f, 0, 0, 128.0f);
  expectRGBA(lp.front(5), 20.0f, 0, 0, 128.0f);
  expectRGBA(lp.front(6), 30.0f, 0, 0, 192.0f);
  expectRGBA(lp.front(7), 30.0f, 0, 0, 192.0f);
  // The run from 4 was cut at the event at 6.
  EXPECT_EQ(lp.pipe->runList[6] & RUN_PROCESS_MASK, 2u);
  // A new shininess empties the table the old one filled.
  EXPECT_EQ(lp.pipe->frontMaterial.shininess, 7.0f);
  EXPECT_EQ(lp.pipe->frontMaterial.specularEpsilon, 0.25f);
  EXPECT_EQ(lp.pipe->frontMaterial.specularTable[9], SPECULAR_NOT_COMPUTED);
  // The stream and the material pointer are back where the buffer found them.
  EXPECT_EQ(lp.pipe->frontMaterialStream, lp.stream);
  EXPECT_EQ(lp.pipe->currentMaterial, &lp.pipe->frontMaterial);
}

TEST(LightingStage, TheTextureReplaceShortcutSetsOnlyTheDiffuseAlpha) {
  LitPipe lp;
  lp.light();
  lp.vertices(4);
  lp.pipe->pipeFlags[0] |= PIPE0_TEXTURE_REPLACE;
  LitPipe::material(lp.pipe->frontMaterial.diffuse, 100.0f, 100.0f, 100.0f, 77.0f);
  for (int i = 0; i < 4; ++i) LitPipe::material(lp.pipe->litColorsFront[i], 1, 2, 3, 4);
  warpfLightsEngine(lp.pipe.get());
  for (int i = 0; i < 4; ++i) expectRGBA(lp.front(i), 1, 2, 3, 77.0f);
}

TEST(LightingStage, ColourMaterialLightsWithEachVertexsOwnColour) {
  LitPipe lp;
  lp.light();
  lp.vertices(2);
  lp.pipe->pipeFlags[0] |= PIPE0_COLOR_MATERIAL;
  lp.pipe->bufferFlags = BUFFER_COLOR_ALL;
  // The slots name the front diffuse twice (glColorMaterial(GL_FRONT, GL_DIFFUSE)).
  lp.pipe->colorMaterialFront[0] = lp.pipe->colorMaterialFront[1] = &lp.pipe->frontMaterial.colors[MATERIAL_DIFFUSE];
  LitPipe::material(lp.pipe->frontMaterial.diffuse, 10.0f, 10.0f, 10.0f, 256.0f);
  LitPipe::material(lp.pipe->currentColor, 200.0f, 200.0f, 200.0f, 256.0f);
  LitPipe::material(&lp.buffer->colors[0].red, 256.0f, 0.0f, 0.0f, 128.0f);
  LitPipe::material(&lp.buffer->colors[1].red, 0.0f, 64.0f, 0.0f, 32.0f);
  warpfLightsEngine(lp.pipe.get());
  // N.L = 1 with a white light: the diffuse colour is the vertex's.
  expectRGBA(lp.front(0), 256.0f, 0.0f, 0.0f, 128.0f);
  expectRGBA(lp.front(1), 0.0f, 64.0f, 0.0f, 32.0f);
  // The tracked colour of the record itself is the current colour, for the
  // buffers that give no colour of their own.
  EXPECT_FLOAT_EQ(lp.pipe->frontMaterial.diffuse[0], 200.0f);
}

TEST(LightingStage, TwoPassesLightFrontAndBackVerticesWithTheirOwnMaterials) {
  LitPipe lp;
  lp.light();
  lp.vertices(6);
  // Vertices 3-5 face away: their normal is -z, +z once negated.
  for (int i = 3; i < 6; ++i) lp.buffer->normal[NORMAL_Z][i] = -1.0f;
  lp.pipe->pipeFlags[0] |= PIPE0_TWO_SIDED | PIPE0_TWO_SIDED_DIFFERENT;
  lp.pipe->lightingRuns[0] = 3 | 3u << LIGHT_RUN_BACK_UNUSED_SHIFT;
  lp.pipe->lightingRuns[3] = 3u << LIGHT_RUN_FRONT_UNUSED_SHIFT | 3u << LIGHT_RUN_BACK_USED_SHIFT;
  lp.pipe->lightingRuns[6] = 0;
  LitPipe::material(lp.pipe->frontMaterial.diffuse, 128.0f, 0.0f, 0.0f, 256.0f);
  LitPipe::material(lp.pipe->backMaterial.diffuse, 0.0f, 64.0f, 0.0f, 192.0f);
  warpfLightsEngine(lp.pipe.get());
  for (int i = 0; i < 3; ++i) expectRGBA(lp.front(i), 128.0f, 0.0f, 0.0f, 256.0f);
  for (int i = 3; i < 6; ++i) expectRGBA(lp.back(i), 0.0f, 64.0f, 0.0f, 192.0f);
  EXPECT_EQ(lp.pipe->litColors, &lp.pipe->litColorsFront[0][0]);
  EXPECT_EQ(lp.pipe->currentMaterial, &lp.pipe->frontMaterial);
}

TEST(LightingStage, EyeSpaceTransformsAndNormalizesTheNormals) {
  LitPipe lp;
  lp.light();
  lp.vertices(1, 0.0f);
  // The model-view scales y by 2: the inverse transpose halves the normal's y.
  lp.pipe->modelViewScale = 0.0f;
  lp.pipe->modelView[5] = 2.0f;
  lp.pipe->inverseModelView[5] = 0.5f;
  lp.buffer->normal[NORMAL_Y][0] = 1.0f;
  lp.buffer->normal[NORMAL_Z][0] = 1.0f;
  lp.pipe->pipeFlags[0] |= PIPE0_NORMALIZE;
  LitPipe::material(lp.pipe->frontMaterial.diffuse, 256.0f, 256.0f, 256.0f, 256.0f);
  warpfLightsEngine(lp.pipe.get());
  // n = (0, 0.5, 1) / |(0, 0.5, 1)|; N.L = 1 / sqrt(1.25).
  const float d = static_cast<float>(256.0 / std::sqrt(1.25));
  expectRGBA(lp.front(0), d, d, d, 256.0f);
  EXPECT_NEAR(lp.pipe->workNormals[NORMAL_Y][0], 0.5 / std::sqrt(1.25), 1e-5);
}

TEST(LightingStage, NormalizationKeepsUnitNormalsAndScalesTheOthers) {
  LitPipe lp;
  const float normals[5][3] = {{0, 0, 1}, {3, 0, 4}, {0, 1, 0}, {0, 0, 2}, {0.6f, 0.8f, 0}};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) lp.buffer->normal[c][i] = normals[i][c];
  warpfNormalizeNormals(lp.pipe.get(), 0, 5);
  const float want[5][3] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, 1, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lp.pipe->workNormals[c][i], want[i][c], 1e-5) << i << " " << c;
  EXPECT_EQ(lp.pipe->workNormals[NORMAL_Z][0], 1.0f) << "a unit normal is copied as it is";
  // Starting with a normal that needs scaling, every one is scaled.
  warpfNormalizeNormals(lp.pipe.get(), 1, 4);
  for (int i = 1; i < 5; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lp.pipe->workNormals[c][i], want[i][c], 1e-5) << i << " " << c;
  warpfNormalizeAndInvertNormals(lp.pipe.get(), 0, 2);
  EXPECT_NEAR(lp.pipe->workNormals[NORMAL_Z][0], -1.0f, 1e-5);
  EXPECT_NEAR(lp.pipe->workNormals[NORMAL_X][1], -0.6f, 1e-5);
}

// ---------------------------------------------------------------------------
// One-pass two-sided normals.

struct FacingPipe : LitPipe {
  int count = 0;
  // A vertex at window (x, y) with the normal (0, 0, 1).
  int at(float x, float y) {
    const int i = count++;
    pipe->windowPlanes[0][i] = x;
    pipe->windowPlanes[1][i] = y;
    buffer->normal[NORMAL_Z][i] = 1.0f;
    pipe->vertexCount = static_cast<ULONG>(count);
    return i;
  }
  void group(int first, int length) { buffer->flagWords[first] |= static_cast<ULONG>(length); }
  void convert(ULONG mode) {
    pipe->primitiveMode = mode;
    pipe->pipeFlags[0] = PIPE0_LIGHTING | PIPE0_TWO_SIDED | PIPE0_TWO_SIDED_EQUAL;
    warpfConvertNormalsToFrontFace(pipe.get());
  }
  bool onePass() const {
    return (pipe->pipeFlags[0] & PIPE0_TWO_SIDED_EQUAL) && (pipe->statusWord & STATUS_NORMALS_IN_WORK_ARRAY);
  }
  bool twoPass() const {
    return !(pipe->pipeFlags[0] & PIPE0_TWO_SIDED_EQUAL) && (pipe->pipeFlags[0] & PIPE0_TWO_SIDED_DIFFERENT);
  }
  float nz(int i) const { return pipe->workNormals[NORMAL_Z][i]; }
};

// Window rows grow downwards: with GL_CCW front faces a triangle that turns
// clockwise on the screen's rows (y down) faces the viewer.
void frontTriangle(FacingPipe& f, float x, float y) {
  f.at(x, y);
  f.at(x, y + 10);
  f.at(x + 10, y);
}
void backTriangle(FacingPipe& f, float x, float y) {
  f.at(x, y);
  f.at(x + 10, y);
  f.at(x, y + 10);
}

TEST(TwoSidedNormals, SeparateTrianglesOfBothFacingsStayInOnePass) {
  FacingPipe f;
  frontTriangle(f, 0, 0);
  backTriangle(f, 20, 0);
  f.group(0, 6);
  f.convert(4);
  EXPECT_TRUE(f.onePass());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.nz(i), 1.0f) << i;
  for (int i = 3; i < 6; ++i) EXPECT_EQ(f.nz(i), -1.0f) << i;
}

TEST(TwoSidedNormals, AClockwiseFrontFaceTurnsTheFacingsRound) {
  FacingPipe f;
  frontTriangle(f, 0, 0);
  f.group(0, 3);
  f.pipe->pipeFlags[2] = PIPE2_FRONT_FACE_CW;
  f.pipe->primitiveMode = 4;
  f.pipe->pipeFlags[0] = PIPE0_LIGHTING | PIPE0_TWO_SIDED | PIPE0_TWO_SIDED_EQUAL;
  warpfConvertNormalsToFrontFace(f.pipe.get());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.nz(i), -1.0f) << i;
}

TEST(TwoSidedNormals, AFanFacingAwayNegatesEveryVertexAndAMixedFanTakesTwoPasses) {
  FacingPipe away;
  away.at(0, 0);
  away.at(10, 0);
  away.at(10, 10);
  away.at(0, 10);
  away.group(0, 4);
  away.convert(6);
  EXPECT_TRUE(away.onePass());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(away.nz(i), -1.0f) << i;

  FacingPipe mixed;
  mixed.at(0, 0);
  mixed.at(10, 0);
  mixed.at(10, 10);
  mixed.at(20, -10);  // the second triangle turns the other way
  mixed.group(0, 4);
  mixed.convert(9);
  EXPECT_TRUE(mixed.twoPass());
}

TEST(TwoSidedNormals, QuadsAlwaysTakeTwoPasses) {
  for (ULONG mode : {7u, 8u}) {
    FacingPipe f;
    frontTriangle(f, 0, 0);
    f.at(10, 10);
    f.group(0, 4);
    f.convert(mode);
    EXPECT_TRUE(f.twoPass()) << mode;
  }
}

TEST(TwoSidedNormals, AStripFoldsIntoTwoPassesUnlessItsNeighboursAreEdgeOn) {
  // A strip that folds over with large triangles.
  FacingPipe fold;
  fold.at(0, 0);
  fold.at(0, 10);
  fold.at(10, 0);
  fold.at(-10, 10);  // the second triangle reverses
  fold.group(0, 4);
  fold.convert(5);
  EXPECT_TRUE(fold.twoPass());

  // The first triangle is seen edge-on (area 0, which counts as facing
  // away); the second faces the front. A change beside an edge-on triangle
  // stays in one pass, each vertex taking its triangle's facing.
  FacingPipe edgeOn;
  edgeOn.at(0, 0);
  edgeOn.at(10, 0);
  edgeOn.at(20, 0);
  edgeOn.at(10, 10);
  edgeOn.group(0, 4);
  edgeOn.convert(5);
  EXPECT_TRUE(edgeOn.onePass());
  EXPECT_EQ(edgeOn.nz(0), -1.0f);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(edgeOn.nz(i), 1.0f) << i;
}

TEST(TwoSidedNormals, ALongStripNegatesEveryComponentOfEveryVertexOnlyWhenItFacesAway) {
  // Thirteen vertices zig-zag along the rows: eleven triangles that all turn
  // the same way on the screen once the strip's alternation is allowed for.
  const struct {
    ULONG frontFace;
    float sign;
  } cases[] = {{0, 1.0f}, {PIPE2_FRONT_FACE_CW, -1.0f}};
  for (const auto& c : cases) {
    FacingPipe f;
    for (int j = 0; j < 13; ++j) {
      const int i = f.at(10.0f * static_cast<float>(j / 2), j % 2 != 0 ? 10.0f : 0.0f);
      f.buffer->normal[NORMAL_X][i] = 0.6f;
      f.buffer->normal[NORMAL_Y][i] = -0.0f;
      f.buffer->normal[NORMAL_Z][i] = 0.8f;
    }
    f.group(0, 13);
    f.pipe->pipeFlags[2] = c.frontFace;
    f.convert(5);
    ASSERT_TRUE(f.onePass()) << c.sign;
    for (int i = 0; i < 13; ++i) {
      EXPECT_EQ(f.pipe->workNormals[NORMAL_X][i], 0.6f * c.sign) << i;
      EXPECT_EQ(std::signbit(f.pipe->workNormals[NORMAL_Y][i]), c.sign > 0.0f) << i;
      EXPECT_EQ(f.nz(i), 0.8f * c.sign) << i;
    }
  }
}

}  // namespace
