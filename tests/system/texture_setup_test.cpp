// Texture set-up on the simulated machine: the board's texel-format word of
// every internal format, the texture registers programmed from level 0, the
// parameters and the environment at the glBegin after a change, the
// classification of the texture matrix and of coordinate generation, the
// level-of-detail and mip-selection decisions, the bodies of glTexEnv,
// glTexParameter and glTexGen, and texture coordinates reaching the board in
// the vertex packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "oglnt/attribute_items.h"
#include "oglnt/zira/texture_coordinate_stage.h"
#include "oglnt/zira/texture_setup.h"
#include "tests/support/texture_state_fixture.h"

namespace {

using zt::TextureSession;

constexpr GLenum RGB2_EXT = 0x804E;  // a format the board does not keep

// ---------------------------------------------------------------------------
// Texel formats.

TEST(TexelFormat, EveryInternalFormatHasItsBoardWord) {
  struct Row {
    GLenum format;
    ULONG word;
  };
  const Row rows[] = {
      {1, 0x4000000},
      {GL_LUMINANCE, 0x4000000},
      {GL_LUMINANCE4, 0x4000000},
      {GL_LUMINANCE16, 0x4000000},
      {GL_ALPHA, 0x4004000},
      {GL_ALPHA12, 0x4004000},
      {GL_INTENSITY, 0x4005000},
      {GL_INTENSITY8, 0x4005000},
      {2, 0x8001000},
      {GL_LUMINANCE_ALPHA, 0x8001000},
      {GL_LUMINANCE6_ALPHA2, 0x8001000},
      {GL_LUMINANCE16_ALPHA16, 0x8001000},
      {3, 0xA002000},
      {GL_RGB, 0xA002000},
      {GL_R3_G3_B2, 0xA002000},
      {GL_RGB5, 0xA002000},
      {GL_BGR_EXT, 0xA002000},
      {4, 0x9003000},
      {GL_RGBA, 0x9003000},
      {GL_RGBA2, 0x9003000},
      {GL_RGBA4, 0x9003000},
      {GL_BGRA_EXT, 0x9003000},
      {GL_RGB8, 0xD002000},
      {GL_RGB16, 0xD002000},
      {GL_RGB5_A1, 0xD003000},
      {GL_RGBA8, 0xD003000},
      {GL_RGB10_A2, 0xD003000},
      {GL_RGBA16, 0xD003000},
  };
  auto gc = std::make_unique<GLContext>();
  for (const Row& r : rows) {
    ULONG word = 0x1234;
    warpfSetTexelFormat(gc.get(), r.format, &word);
    EXPECT_EQ(word, r.word) << std::hex << r.format;
  }
  ULONG word = 0x1234;
  warpfSetTexelFormat(gc.get(), RGB2_EXT, &word);
  EXPECT_EQ(word, 0x1234u) << "a format the board does not keep leaves the word";
}

TEST(TexelFormat, ABoardWith32BitTexelsTakesThePlainCountsThreeAndFourIn32Bits) {
  auto gc = std::make_unique<GLContext>();
  setFlag(gc.get(), CF_TEXELS_32);
  const struct {
    GLenum format;
    ULONG word;
  } rows[] = {{3, 0xD002000}, {4, 0xD003000}, {GL_RGB, 0xA002000}, {GL_RGBA, 0x9003000}};
  for (const auto& r : rows) {
    ULONG word = 0;
    warpfSetTexelFormat(gc.get(), r.format, &word);
    EXPECT_EQ(word, r.word) << std::hex << r.format;
  }
}

// ---------------------------------------------------------------------------
// The board's texture registers.

// Texture-mode word bits the set-up does not send (the realisation adds them
// from other state).
constexpr ULONG kDitherBit = 0x10000000;

TEST(TextureSetup, TheRegistersFollowLevelZeroTheParametersAndTheEnvironment) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho(64, 48);
  TextureSession::enableTarget(GL_TEXTURE_2D);
  // A resident texture: the board texturing stays on.
  ASSERT_NE(TextureSession::level(GL_TEXTURE_2D, 0, GL_RGBA, 64, 32), nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const GLfloat env[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
  const GLfloat border[4] = {1.0f, 0.0f, 0.5f, 1.0f};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_TRUE(testFlag(TextureSession::gc(), CF_TEXTURING_ACTIVE));
  FrameBufferObject* fb = TextureSession::fb();
  EXPECT_EQ(fb->texEnable, 1u);
  EXPECT_EQ(fb->texDimension, 0x40000u);
  EXPECT_EQ(fb->texUSize, 6u);
  EXPECT_EQ(fb->texVSize, 5u);
  EXPECT_EQ(fb->texelFormat, 0x9003000u);
  EXPECT_EQ(fb->texUWrap, 8u);
  EXPECT_EQ(fb->texVWrap, 0u);
  EXPECT_EQ(fb->texMag, 0x80000u);
  EXPECT_EQ(fb->texMin, 0x400000u);
  EXPECT_EQ(fb->texBlend, 0x18000u);
  EXPECT_EQ(fb->texBorderType, 0u);
  EXPECT_EQ(fb->texDirectMip, 2u) << "triangles under an orthographic projection";
  // enabled, U size 6 at bit 8, V size 5 at bit 4, ARGB 4-4-4-4, U clamped,
  // two-dimensional, linear both ways, replace, direct mip selection
  const ULONG expected =
      0x80000000u | 6u << 8 | 5u << 4 | 0x9003000u | 0x8u | 0x40000u | 0x80000u | 0x400000u | 0x18000u | 0x2u;
  EXPECT_EQ(TextureSession::textureModeWord() & ~kDitherBit, expected);
  const SharedStateRecord& q = *TextureSession::gc()->privateSharedState;
  EXPECT_EQ(q.texEnvColor, 63u << 16 | 127u << 8 | 191u) << "red, green, blue truncated from x 255";
  // The border colour in ARGB 4-4-4-4: alpha 15, red 15, green 0, blue 7.
  EXPECT_EQ(q.textureBorderColor, 0xFF07u);
}

TEST(TextureSetup, OneDimensionalTexturesUseTheOneDimensionalTarget) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  TextureSession::enableTarget(GL_TEXTURE_1D);
  TextureSession::level0(GL_TEXTURE_1D, 1, GL_LUMINANCE, 7, 0, 1);
  TextureSession::level0(GL_TEXTURE_2D, 4, GL_RGBA, 3, 3);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  TextureSession::validate(GL_LINES);
  FrameBufferObject* fb = TextureSession::fb();
  EXPECT_EQ(fb->texDimension, 0u);
  EXPECT_EQ(fb->texUSize, 7u);
  EXPECT_EQ(fb->texVSize, 1u);
  EXPECT_EQ(fb->texelFormat, 0x4000000u);
  EXPECT_EQ(fb->texVWrap, 4u);
  EXPECT_EQ(fb->texUWrap, 0u);
  EXPECT_EQ(fb->texBorderType, TEX_BORDER_TYPE_BORDERED);
  EXPECT_EQ(fb->texBlend, 0x8000u) << "GL_MODULATE from creation";
  EXPECT_FALSE(testFlag(TextureSession::gc(), CF_TEXTURE_2D_APPLIES));
}

TEST(TextureSetup, EachEnvironmentModeHasItsBlendCode) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  TextureSession::enableTarget(GL_TEXTURE_2D);
  TextureSession::level0(GL_TEXTURE_2D, 3, GL_RGB, 4, 4);
  const struct {
    GLenum mode;
    ULONG code;
    bool shortcut;
  } rows[] = {{GL_MODULATE, 0x8000, false},
              {GL_DECAL, 0, true},  // decal of a texture without alpha replaces the colour
              {GL_BLEND, 0x10000, false},
              {GL_REPLACE, 0x18000, true}};
  for (const auto& r : rows) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(r.mode));
    TextureSession::validate(GL_TRIANGLES);
    EXPECT_EQ(TextureSession::fb()->texBlend, r.code) << std::hex << r.mode;
    EXPECT_EQ(testFlag(TextureSession::gc(), CF_TEXTURE_REPLACE_SHORTCUT), r.shortcut) << std::hex << r.mode;
  }
  // Decal of a texture with alpha blends: no shortcut.
  TextureSession::level0(GL_TEXTURE_2D, 4, GL_RGBA, 4, 4);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_FALSE(testFlag(TextureSession::gc(), CF_TEXTURE_REPLACE_SHORTCUT));
}

TEST(TextureSetup, TheLevelOfDetailBitNeedsDifferentFiltersAndNoPoints) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  TextureSession::enableTarget(GL_TEXTURE_2D);
  TextureSession::level0(GL_TEXTURE_2D, 4, GL_RGBA, 4, 4);
  GLContext* gc = TextureSession::gc();
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_TRUE(testFlag(gc, CF_TEXTURE_VERTEX_NODES)) << "GL_NEAREST_MIPMAP_LINEAR and GL_LINEAR from creation";
  TextureSession::validate(GL_POINTS);
  EXPECT_FALSE(testFlag(gc, CF_TEXTURE_VERTEX_NODES)) << "points never";
  EXPECT_EQ(TextureSession::fb()->texDirectMip, 0u) << "points";
  TextureSession::validate(GL_LINE_STRIP);
  EXPECT_TRUE(testFlag(gc, CF_TEXTURE_VERTEX_NODES));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  TextureSession::validate(GL_LINE_STRIP);
  EXPECT_FALSE(testFlag(gc, CF_TEXTURE_VERTEX_NODES)) << "equal filters";
}

TEST(TextureSetup, APerspectiveProjectionTurnsDirectMipSelectionOff) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  TextureSession::enableTarget(GL_TEXTURE_2D);
  s.ortho(64, 48);
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_EQ(TextureSession::fb()->texDirectMip, 2u);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_EQ(TextureSession::fb()->texDirectMip, 0u);
}

TEST(TextureSetup, TexturingOffTurnsTheBoardsTexturingOff) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  TextureSession::enableTarget(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  ASSERT_NE(TextureSession::level(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4), nullptr);
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_EQ(TextureSession::fb()->texEnable, 1u);
  TextureSession::disableTargets();
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_EQ(TextureSession::fb()->texEnable, 0u);
  EXPECT_EQ(TextureSession::textureModeWord() & 0x80000000u, 0u) << "the enable bit of the word";
}

// ---------------------------------------------------------------------------
// Texture matrix and generation classification.

TEST(TextureMatrixSetup, IdentityIsExactAndMinusZeroCounts) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  TextureSession::enableTarget(GL_TEXTURE_2D);
  GLContext* gc = TextureSession::gc();
  glMatrixMode(GL_TEXTURE);
  GLfloat m[16] = {1, -0.0f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.0f, 0, 0, 1};
  glLoadMatrixf(m);
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_TRUE(testFlag(gc, CF_TEXTURE_MATRIX_IDENTITY));
  m[14] = 1e-30f;
  glLoadMatrixf(m);
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_FALSE(testFlag(gc, CF_TEXTURE_MATRIX_IDENTITY));
  EXPECT_EQ(TextureSession::pipe()->textureMatrix[14], 1e-30f) << "the matrix reaches the pipe";
}

TEST(TextureMatrixSetup, GenerationChoosesItsPathAndRoutines) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  TextureSession::enableTarget(GL_TEXTURE_2D);
  GLContext* gc = TextureSession::gc();
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  TextureSession::enableGeneration(TEXGEN_ENABLE_S | TEXGEN_ENABLE_T);
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_TRUE(testFlag(gc, CF_TEXGEN_ANY));
  EXPECT_TRUE(testFlag(gc, CF_TEXGEN_SPHERE_S));
  EXPECT_TRUE(testFlag(gc, CF_TEXGEN_SPHERE_T));
  EXPECT_TRUE(testFlag(gc, CF_TEXGEN_ST_DIRECT)) << "s and t only, identity matrix";
  EXPECT_FALSE(testFlag(gc, CF_TEXGEN_GENERAL));
  EXPECT_EQ(gc->stageRoutines.textureGeneration[0], &warpfTexGenSphereMapSAndOrT);
  EXPECT_EQ(gc->stageRoutines.textureGeneration[1], &warpfTexGenSphereMapTAlreadyDone);
  EXPECT_EQ(TextureSession::pipe()->stages.textureGeneration[1], &warpfTexGenSphereMapTAlreadyDone);

  glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  TextureSession::enableGeneration(TEXGEN_ENABLE_R);
  TextureSession::validate(GL_TRIANGLES);
  EXPECT_TRUE(testFlag(gc, CF_TEXGEN_GENERAL)) << "r generated too";
  EXPECT_FALSE(testFlag(gc, CF_TEXGEN_ST_DIRECT));
  EXPECT_FALSE(testFlag(gc, CF_TEXGEN_SPHERE_T));
  EXPECT_EQ(gc->stageRoutines.textureGeneration[1], &warpfTexGenEye);
  EXPECT_EQ(gc->stageRoutines.textureGeneration[2], &warpfTexGenObject);
  EXPECT_EQ(TextureSession::pipe()->texGenEnables & TEXGEN_ENABLES,
            TEXGEN_ENABLE_S | TEXGEN_ENABLE_T | TEXGEN_ENABLE_R);
}

TEST(TextureMatrixSetup, EyePlanesFollowTheModelView) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = TextureSession::gc();
  TextureSession::enableTarget(GL_TEXTURE_2D);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 0, 0);
  const GLfloat plane[4] = {1, 0, 0, 0};
  glTexGenfv(GL_S, GL_EYE_PLANE, plane);
  const TexGenBlock& b = gc->texture.gen[TEX_COORD_S];
  const float eye[4] = {1, 0, 0, -1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(b.eyePlane[k], plane[k]);
    EXPECT_FLOAT_EQ(b.eyePlaneEye[k], eye[k]) << k;
    EXPECT_FLOAT_EQ(b.eyePlaneObject[k], plane[k]) << "the given plane back";
  }
  // A further move of 3 along x: eye x = object x + 4, so the plane x - 1 in
  // eye coordinates is x + 3 in object coordinates.
  TextureSession::enableGeneration(TEXGEN_ENABLE_S);
  glTranslatef(3, 0, 0);
  TextureSession::validate(GL_TRIANGLES);
  const float object[4] = {1, 0, 0, 3};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(b.eyePlaneObject[k], object[k]) << k;
    EXPECT_FLOAT_EQ(TextureSession::pipe()->texGen[0].eyePlaneObject[k], object[k]) << k;
  }
}

// ---------------------------------------------------------------------------
// glTexEnv, glTexParameter and glTexGen.

TEST(TextureCommands, FloatEnumsMustBeExactExceptFilters) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = TextureSession::gc();
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448.5f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8449.0f);
  EXPECT_EQ(gc->texture.env.mode, static_cast<GLenum>(GL_DECAL));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, 9729.5f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(gc->textureTargets.params[TEXTURE_TARGET_2D].magFilter, static_cast<GLenum>(GL_LINEAR));
  EXPECT_EQ(gc->textureTargets.params[TEXTURE_TARGET_2D].magCode, 0x80000u);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 10497.5f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(gc->textureTargets.params[TEXTURE_TARGET_2D].minCode, 0x500000u);
  glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, 9218.0f);
  EXPECT_EQ(gc->texture.gen[TEX_COORD_S].mode, static_cast<GLenum>(GL_SPHERE_MAP));
  glTexGend(GL_T, GL_TEXTURE_GEN_MODE, 9217.0000001);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "any coordinate may be sphere-mapped";
}

TEST(TextureCommands, NamesTheScalarFormsRefuse) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = TextureSession::gc();
  glTexEnvi(GL_TEXTURE_ENV, TEXTURE_ENV_PRIVATE_PARAMETER, 5);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(gc->texture.env.privateValue, TEXTURE_ENV_PRIVATE_DEFAULT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  glTexParameteri(GL_PROXY_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "a target without parameters";
  glTexGenf(GL_S, GL_OBJECT_PLANE, 1.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  glTexGeni(GL_Q + 1, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  glBegin(GL_POINTS);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  glEnd();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc->texture.env.mode, static_cast<GLenum>(GL_MODULATE));
}

TEST(TextureCommands, ColoursConvertAndClampAsStored) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = TextureSession::gc();
  const GLint env[4] = {0x7FFFFFFF, 0, 0, 0x7FFFFFFF};
  glTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
  const float tiny = std::ldexp(1.0f, -32);
  EXPECT_EQ(gc->texture.env.color[0], 1.0f);
  EXPECT_EQ(gc->texture.env.color[1], tiny);
  EXPECT_EQ(gc->texture.env.color[2], tiny);
  EXPECT_EQ(gc->texture.env.color[3], 1.0f);
  const GLfloat border[4] = {2.0f, -1.0f, 0.5f, 1.0f};
  glTexParameterfv(GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, border);
  const TexParamCopy& p = gc->textureTargets.params[TEXTURE_TARGET_1D];
  EXPECT_EQ(p.borderColor[0], 1.0f);
  EXPECT_EQ(p.borderColor[1], 0.0f);
  EXPECT_EQ(p.borderColor[2], 0.5f);
  EXPECT_EQ(p.borderColor[3], 1.0f);
  EXPECT_EQ(p.borderColorWord, 0xFFFF007Fu) << "alpha FF, red FF, green 00, blue 7F";
}

TEST(TextureCommands, ChangeBitsOnlyWithTexturingOnAndOnlyForAChange) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = TextureSession::gc();
  TextureSession::validate(GL_TRIANGLES);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  EXPECT_EQ(gc->changeFlags & CHANGE_TEXTURE_PARAMS, 0u) << "texturing off";
  TextureSession::enableTarget(GL_TEXTURE_2D);
  TextureSession::validate(GL_TRIANGLES);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  EXPECT_NE(gc->changeFlags & CHANGE_TEXTURE_PARAMS, 0u);
  TextureSession::validate(GL_TRIANGLES);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  EXPECT_EQ(gc->changeFlags & CHANGE_TEXTURE_PARAMS, 0u) << "the same mode again";
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, gc->texture.gen[TEX_COORD_S].mode);
  EXPECT_EQ(gc->changeFlags & (CHANGE_TEXTURE_PARAMS | CHANGE_TEXTURE_MATRIX),
            CHANGE_TEXTURE_PARAMS | CHANGE_TEXTURE_MATRIX)
      << "glTexGen raises both, changed or not";
}

TEST(TextureCommands, EachCommandMarksItsAttributeItems) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = TextureSession::gc();
  auto marked = [gc](AttributeItem item) {
    return (gc->itemPushMasks[attributeItemWord(item)] & gc->pushLevelBit) != 0;
  };
  const struct {
    const char* what;
    void (*call)();
    std::vector<AttributeItem> items;
  } rows[] = {
      {"environment mode", [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); }, {138}},
      {"environment colour",
       [] {
         const GLfloat c[4] = {0, 0, 0, 1};
         glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
       },
       {139}},
      {"border colour",
       [] {
         const GLfloat c[4] = {0, 0, 0, 1};
         glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
       },
       {133, 137}},
      {"minification", [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST); }, {134, 137}},
      {"magnification", [] { glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST); }, {135, 137}},
      {"wrap", [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP); }, {136, 137}},
      {"generation", [] { glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR); }, {132}},
  };
  for (const auto& r : rows) {
    for (AttributeItem i = 132; i <= 139; ++i) gc->itemPushMasks[attributeItemWord(i)] = 0;
    r.call();
    for (AttributeItem i = 132; i <= 139; ++i)
      EXPECT_EQ(marked(i), std::find(r.items.begin(), r.items.end(), i) != r.items.end()) << r.what << ", item " << i;
  }
}

// ---------------------------------------------------------------------------
// Coordinates to the board.

TEST(TextureCoordinatesToBoard, TexturedVerticesCarryUVAndK) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho(64, 48);
  TextureSession::enableTarget(GL_TEXTURE_2D);
  TextureSession::level0(GL_TEXTURE_2D, 4, GL_RGBA, 4, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);  // equal filters: K is 0
  TextureSession::validate(GL_TRIANGLES);
  glFinish();
  const size_t from = s.packetCount();
  glBegin(GL_TRIANGLES);
  glTexCoord2f(0.25f, 0.5f), glVertex2f(1, 1);
  glTexCoord2f(200.0f, 0.75f), glVertex2f(30, 1);
  glTexCoord2f(0.0f, 1.0f), glVertex2f(10, 30);
  glEnd();
  glFinish();
  const auto packets = s.vertexPackets(from);
  ASSERT_EQ(packets.size(), 3u);
  const float u[3] = {0.25f, 200.0f, 0.0f}, v[3] = {0.5f, 0.75f, 1.0f};
  // The triangle spans s 0 to 200: it fits the range moved by 128 as a whole.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(packets[i].data.size(), 12u) << "U V K F A R G B X Y Z T";
    EXPECT_EQ(packets[i].word(0), u[i] - 128.0f) << i;
    EXPECT_EQ(packets[i].word(1), v[i]) << i;
    EXPECT_EQ(packets[i].word(2), 0.0f) << i;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
