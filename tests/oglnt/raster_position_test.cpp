// glRasterPos through the system library on a 64 x 48 window: the object
// position each form stores, the error inside glBegin/glEnd, validity at the
// edges of the view volume and behind a user clip plane, and the raster
// colour, texture coordinates and distance against a hand computation in
// double precision (the lit colour from the independent lighting equation).
// The window projection maps GL window position (x, y) to the pipeline's
// window coordinates x + 0.063 and 48 - y - 0.001 (screen rows grow down);
// the raster position answers GL window coordinates with the centre offsets
// 0.063 and 0.001 kept.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "GL/gl.h"
#include "lighting_reference.h"
#include "tests/support/current_context_fixture.h"

namespace {

constexpr double kX = 0.063, kY = 0.001;  // the pipeline's centre offsets
constexpr int kWidth = 64, kHeight = 48;

class RasterPositionTest : public oglt::CurrentContextTest {
 protected:
  void windowOrtho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  std::array<float, 4> query(GLenum pname) {
    std::array<float, 4> v{};
    glGetFloatv(pname, v.data());
    return v;
  }
  bool valid() {
    GLboolean b = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &b);
    return b == GL_TRUE;
  }
};

TEST_F(RasterPositionTest, EachFormStoresItsObjectPosition) {
  const GLdouble d[] = {0.1, 0.2, 0.3, 1.0};
  const GLfloat f[] = {5.5f, 6.5f, 7.5f, 2.0f};
  const GLint i[] = {-3, 4, 5, 6};
  const GLshort sh[] = {7, -8, 9, 10};
  const struct {
    const char* name;
    std::function<void()> call;
    std::array<float, 4> stored;
  } rows[] = {
      {"2s", [] { glRasterPos2s(3, 4); }, {3, 4, 0, 1}},
      {"3i", [] { glRasterPos3i(1, 2, 3); }, {1, 2, 3, 1}},
      {"4dv", [&] { glRasterPos4dv(d); }, {0.1f, 0.2f, 0.3f, 1.0f}},
      {"2d", [] { glRasterPos2d(0.25, 0.5); }, {0.25f, 0.5f, 0, 1}},
      {"2dv", [&] { glRasterPos2dv(d); }, {0.1f, 0.2f, 0, 1}},
      {"3d", [] { glRasterPos3d(1.5, 2.5, 0.125); }, {1.5f, 2.5f, 0.125f, 1}},
      {"3dv", [&] { glRasterPos3dv(d); }, {0.1f, 0.2f, 0.3f, 1}},
      {"4d", [] { glRasterPos4d(1, 2, 3, 4); }, {1, 2, 3, 4}},
      {"2f", [] { glRasterPos2f(1.25f, 2.75f); }, {1.25f, 2.75f, 0, 1}},
      {"2fv", [&] { glRasterPos2fv(f); }, {5.5f, 6.5f, 0, 1}},
      {"3f", [] { glRasterPos3f(1, 2, -0.5f); }, {1, 2, -0.5f, 1}},
      {"3fv", [&] { glRasterPos3fv(f); }, {5.5f, 6.5f, 7.5f, 1}},
      {"4f", [] { glRasterPos4f(1, 2, 3, 0.5f); }, {1, 2, 3, 0.5f}},
      {"4fv", [&] { glRasterPos4fv(f); }, {5.5f, 6.5f, 7.5f, 2}},
      {"2i", [] { glRasterPos2i(-7, 9); }, {-7, 9, 0, 1}},
      {"2iv", [&] { glRasterPos2iv(i); }, {-3, 4, 0, 1}},
      {"3iv", [&] { glRasterPos3iv(i); }, {-3, 4, 5, 1}},
      {"4i", [] { glRasterPos4i(1, -2, 3, -4); }, {1, -2, 3, -4}},
      {"4iv", [&] { glRasterPos4iv(i); }, {-3, 4, 5, 6}},
      {"2sv", [&] { glRasterPos2sv(sh); }, {7, -8, 0, 1}},
      {"3s", [] { glRasterPos3s(-1, 2, -3); }, {-1, 2, -3, 1}},
      {"3sv", [&] { glRasterPos3sv(sh); }, {7, -8, 9, 1}},
      {"4s", [] { glRasterPos4s(1, 2, 3, 4); }, {1, 2, 3, 4}},
      {"4sv", [&] { glRasterPos4sv(sh); }, {7, -8, 9, 10}},
  };
  for (const auto& r : rows) {
    r.call();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(gc->rasterPos.object[k], r.stored[k]) << r.name << " component " << k;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RasterPositionTest, InsideBeginEndIsAnErrorAndKeepsThePosition) {
  windowOrtho();
  glRasterPos2i(10, 20);
  const auto before = query(GL_CURRENT_RASTER_POSITION);
  gc->itemPushMasks[attributeItemWord(ITEM_RASTER_POSITION)] = 0;
  glBegin(GL_POINTS);
  glRasterPos3f(1, 2, 0);
  glEnd();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc->rasterPos.object[0], 10.0f);
  EXPECT_EQ(query(GL_CURRENT_RASTER_POSITION), before);
  EXPECT_NE(gc->itemPushMasks[attributeItemWord(ITEM_RASTER_POSITION)], 0u) << "the item is marked all the same";
}

// Validity at the edges of the view volume, with the window position a valid
// one takes. Screen X = x + 0.063 against [0, 64]; screen Y = 47.999 - y
// against [0, 48]; window z = 0.5 - z / 2 against [0, 1].
TEST_F(RasterPositionTest, ValidityAtTheViewVolumeEdges) {
  windowOrtho();
  const struct {
    const char* name;
    float x, y, z;
    bool valid;
    double wx, wy;  // the window position of a valid one
  } rows[] = {
      {"lower left corner", 0, 0, 0, true, kX, kY},
      {"inside", 20, 30, 0, true, 20 + kX, 30 + kY},
      {"left of the left edge", -0.07f, 10, 0, false, 0, 0},
      {"just inside the left edge", -0.05f, 10, 0, true, 0.013, 10 + kY},
      {"X within the tolerance beyond x max: pulled back", 63.938f, 10, 0, true, 64.001 - 0.126, 10 + kY},
      {"beyond the tolerance: clipped", 63.95f, 10, 0, false, 0, 0},
      {"the GL right edge lies beyond it", 64, 10, 0, false, 0, 0},
      {"below the bottom by less than 0.7: onto it", 10, -0.5f, 0, true, 10 + kX, 0},
      {"below the bottom by more", 10, -0.75f, 0, false, 0, 0},
      {"just above the top: kept", 10, 47.9995f, 0, true, 10 + kX, 48.0005},
      {"above the top within the band: pushed in", 10, 48.0005f, 0, true, 10 + kX, 48 - (-0.0015 + 0.064)},
      {"above the top beyond the tolerance", 10, 48.0015f, 0, false, 0, 0},
      {"near plane", 10, 10, 1, true, 10 + kX, 10 + kY},
      {"in front of the near plane", 10, 10, 1.01f, false, 0, 0},
      {"behind the far plane", 10, 10, -1.01f, false, 0, 0},
  };
  for (const auto& r : rows) {
    glRasterPos3f(r.x, r.y, r.z);
    EXPECT_EQ(valid(), r.valid) << r.name;
    if (!r.valid || !valid()) continue;
    const auto p = query(GL_CURRENT_RASTER_POSITION);
    EXPECT_NEAR(p[0], r.wx, 2e-4) << r.name;
    EXPECT_NEAR(p[1], r.wy, 2e-4) << r.name;
    EXPECT_NEAR(p[2], 0.5 - r.z / 2.0, 1e-6) << r.name;
    EXPECT_EQ(p[3], 1.0f) << r.name;
  }
}

TEST_F(RasterPositionTest, BehindAUserClipPlaneIsInvalid) {
  windowOrtho();
  const GLdouble plane[] = {1, 0, 0, -30};  // keeps x >= 30
  glClipPlane(GL_CLIP_PLANE0, plane);
  glEnable(GL_CLIP_PLANE0);
  glRasterPos2i(20, 20);
  EXPECT_FALSE(valid());
  glRasterPos2i(40, 20);
  EXPECT_TRUE(valid());
  glDisable(GL_CLIP_PLANE0);
  glRasterPos2i(20, 20);
  EXPECT_TRUE(valid());
}

// With a perspective projection: the window position is the projected one,
// and a clip w of exactly 0 is replaced instead of divided by.
TEST_F(RasterPositionTest, PerspectiveProjection) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRasterPos3f(0.5f, -0.25f, -2.0f);
  ASSERT_TRUE(valid());
  // Clip coordinates (0.5, -0.25, -(11/9) * -2 ... ) by hand: x_c = 0.5,
  // y_c = -0.25, w_c = 2; x_ndc = 0.25, y_ndc = -0.125.
  const double ndcX = 0.25, ndcY = -0.125;
  const auto p = query(GL_CURRENT_RASTER_POSITION);
  EXPECT_NEAR(p[0], (ndcX + 1) * kWidth / 2 + kX, 1e-3);
  EXPECT_NEAR(p[1], (ndcY + 1) * kHeight / 2 + kY, 1e-3);
  const double zc = -(10.0 + 1.0) / (10.0 - 1.0) * -2.0 - 2.0 * 10.0 * 1.0 / (10.0 - 1.0);
  EXPECT_NEAR(p[2], (zc / 2.0 + 1) / 2, 1e-5);
  EXPECT_NEAR(p[3], 2.0, 1e-6);

  // w = 0: clip w 0 becomes 1 / (Yc Xc 10^6) with the window coordinates
  // Xc = 32 (x scale) and Yc = -24 (y scale), or 1e-20 when one is 0.
  glRasterPos4f(1, 1, 0, 0);
  EXPECT_NEAR(gc->rasterPos.clipW, 1.0 / (-24.0 * 32.0 * 1e6), 1e-15);
  glRasterPos4f(0, 1, 0, 0);
  EXPECT_EQ(gc->rasterPos.clipW, 1e-20f);
}

// Unlit: the raster colour is the current colour, the texture coordinates
// the current ones, the distance the window z.
TEST_F(RasterPositionTest, UnlitColourTextureCoordinatesAndDistance) {
  windowOrtho();
  glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
  glTexCoord4f(0.5f, -1.5f, 2.0f, 3.0f);
  glRasterPos3f(10, 20, 0.5f);
  ASSERT_TRUE(valid());
  const auto c = query(GL_CURRENT_RASTER_COLOR);
  const double expectedColour[] = {0.2, 0.4, 0.6, 0.8};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[k], expectedColour[k], 1e-6) << k;
  const auto t = query(GL_CURRENT_RASTER_TEXTURE_COORDS);
  const double expectedTex[] = {0.5, -1.5, 2.0, 3.0};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(t[k], expectedTex[k], 1e-6) << k;
  GLfloat distance = -1;
  glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
  EXPECT_NEAR(distance, 0.5 - 0.5 / 2.0, 1e-6);
  const auto p = query(GL_CURRENT_RASTER_POSITION);
  EXPECT_NEAR(p[0], 10 + kX, 1e-4);
  EXPECT_NEAR(p[1], 20 + kY, 1e-4);
  // The colour given after a raster position does not change it.
  glColor3f(1, 0, 0);
  EXPECT_NEAR(query(GL_CURRENT_RASTER_COLOR)[0], 0.2, 1e-6);
}

// Lit: the raster colour is the colour the lighting equation gives for the
// raster position's normal, clamped to [0, 1], also with texturing in the
// replace mode, where vertices are lit for alpha only.
TEST_F(RasterPositionTest, LitColourAgainstTheLightingEquation) {
  for (const bool replaceTexture : {true, false}) {
    SCOPED_TRACE(replaceTexture ? "texture replace" : "untextured");
    windowOrtho();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat diffuse[] = {0.7f, 0.5f, 0.3f, 0.6f};
    const GLfloat specular[] = {0.4f, 0.4f, 0.4f, 1.0f};
    const GLfloat light[] = {0.3f, 0.4f, 0.866f, 0.0f};
    const GLfloat lightDiffuse[] = {1.6f, 0.9f, 0.8f, 1.0f};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 10.0f);
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    if (replaceTexture) {
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glColor3f(0.1f, 0.1f, 0.1f);  // not the lit colour
    glNormal3f(0.0f, 0.6f, 0.8f);
    glRasterPos3f(30, 20, 0.25f);
    ASSERT_TRUE(valid());

    zt::RefScene scene = zt::RefDefaultScene();
    scene.front.diffuse = {0.7, 0.5, 0.3, 0.6};
    scene.front.specular = {0.4, 0.4, 0.4, 1.0};
    scene.front.shininess = 10.0;
    scene.lights[0].enabled = true;
    scene.lights[0].position = {0.3, 0.4, 0.866, 0.0};
    scene.lights[0].diffuse = {1.6, 0.9, 0.8, 1.0};
    zt::RefVertex v;
    v.position = {30, 20, 0.25};
    v.normal = {0.0, 0.6, 0.8};
    const zt::RefColour want = zt::RefLightVertex(scene, v);
    const auto c = query(GL_CURRENT_RASTER_COLOR);
    EXPECT_NEAR(c[0], want.r, 2e-3);
    EXPECT_NEAR(c[1], want.g, 2e-3);
    EXPECT_NEAR(c[2], want.b, 2e-3);
    EXPECT_NEAR(c[3], want.a, 2e-3);
    EXPECT_LE(c[0], 1.0f) << "clamped";
    const auto n = gc->rasterPos.normal;
    EXPECT_EQ(n[1], 0.6f);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
  }
}

}  // namespace
