// Primitives drawn under projections and model-views of almost no extent,
// or of rank one, or with a side of no width: GL leaves where such
// primitives land to the precision of the arithmetic, but every position the
// driver sends the board must be a finite number within the board's
// coordinate range, so that the board refuses none of them. Each scene draws
// every primitive mode in every polygon mode, some of its primitives across
// the edges of the view volume.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <functional>
#include <initializer_list>
#include <limits>

#include "displaydrv/display_driver.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::GlSession;

struct Vertex {
  float x, y, z;
};

struct Scene {
  const char* shows;
  std::function<void()> transform;  // the projection and model-view matrices
  GLenum error;                     // the error the transform leaves
  std::array<Vertex, 8> vertices;
};

void projection(const std::function<void()>& set) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  set();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// A model-view whose upper three rows are u times v (rank one) plus the
// translation t, with the bottom row (0, 0, 0, 1).
void rankOne(Vertex u, Vertex v, Vertex t) {
  const GLfloat m[16] = {u.x * v.x, u.y * v.x, u.z * v.x, 0, u.x * v.y, u.y * v.y, u.z * v.y, 0,
                         u.x * v.z, u.y * v.z, u.z * v.z, 0, t.x,       t.y,       t.z,       1};
  glLoadMatrixf(m);
}

constexpr double kTiny = 1e-30;
// The smallest positive doubles and floats, below the normal range.
constexpr double kDenormalDouble = std::numeric_limits<double>::denorm_min();
constexpr double kDenormalFloat = 1e-40;
static_assert(kDenormalFloat < FLT_MIN);

// Vertices around and across a volume of unit extent (0 to 1 in x and y,
// depth -1 to 1), for the scenes that scale that volume.
constexpr std::array<Vertex, 8> kAcrossUnit = {{{-0.5f, 0.25f, 0.0f},
                                                {0.5f, 0.5f, 0.5f},
                                                {1.5f, 0.75f, -0.25f},
                                                {0.25f, -2.0f, 0.0f},
                                                {0.75f, 3.0f, 0.25f},
                                                {0.4f, 0.6f, -0.5f},
                                                {-4.0f, -4.0f, 0.0f},
                                                {0.6f, 0.3f, 0.9f}}};

// The same volume squeezed to a width of kTiny in x.
std::array<Vertex, 8> acrossThin(float width) {
  std::array<Vertex, 8> v = kAcrossUnit;
  for (Vertex& p : v) p.x *= width;
  return v;
}

// Vertices in front of and behind the eye of a perspective projection that
// looks down negative z, some of them beyond the sides.
constexpr std::array<Vertex, 8> kAroundTheEye = {{{-0.5f, 0.25f, -2.0f},
                                                  {0.5f, 0.5f, -0.5f},
                                                  {3.0f, 0.75f, -3.0f},
                                                  {0.25f, -2.0f, 1.0f},
                                                  {0.75f, 3.0f, -1e-3f},
                                                  {0.1f, 0.2f, -5.0f},
                                                  {-4.0f, -4.0f, 0.5f},
                                                  {0.2f, -0.1f, -20.0f}}};

// Vertices in front of the eye out to far beyond the far plane, where the
// depth a projection of almost no depth extent gives them passes the floats.
constexpr std::array<Vertex, 8> kFarOut = {{{0.2f, -0.1f, -1e16f},
                                            {0.0f, 0.0f, -1.0f},
                                            {0.2f, -0.1f, -1e10f},
                                            {-0.3f, 0.4f, -3e15f},
                                            {5e15f, 0.1f, -1e16f},
                                            {0.1f, 0.1f, -1e20f},
                                            {0.5f, -0.5f, -2.0f},
                                            {-0.2f, 0.3f, -1e17f}}};

// Vertices that a projective model-view of enormous elements takes to a W of
// about 1e30, one of them outside the window and the rest inside.
constexpr std::array<Vertex, 8> kFarW = {{{-0.925f, 1.05f, -1.5f},
                                          {-1.5f, -1.5f, -1.5f},
                                          {-1.5f, -1.4f, -1.5f},
                                          {-1.4f, -1.5f, -1.5f},
                                          {-1.5f, -1.2f, -1.5f},
                                          {-1.2f, -1.6f, -1.5f},
                                          {0.5f, 0.7f, 0.0f},
                                          {-1.3f, -1.3f, -1.5f}}};

// The same with a centre of a fan inside and most of the rest behind the eye.
constexpr std::array<Vertex, 8> kFanFarW = {{{0.1f, 0.225f, 0.0875f},
                                             {-0.9625f, -0.7375f, 0.975f},
                                             {3.0f, 3.0f, -0.3625f},
                                             {90.0f, 1.05f, -1.5f},
                                             {-1.5f, -1.5f, -1.5f},
                                             {-1.5f, -1.5f, -1.5f},
                                             {-1.5f, -1.5f, -1.5f},
                                             {-1.5f, -1.5f, -1.5f}}};

const Scene kScenes[] = {
    {"an orthographic projection of the usual extent", [] { projection([] { glOrtho(0, 1, 0, 1, -1, 1); }); },
     GL_NO_ERROR, kAcrossUnit},
    {"glOrtho with a side 1e-30 wide", [] { projection([] { glOrtho(0, kTiny, 0, 1, -1, 1); }); }, GL_NO_ERROR,
     acrossThin(1e-30f)},
    {"glOrtho with a side 1e-30 wide, the vertices of unit extent",
     [] { projection([] { glOrtho(0, kTiny, 0, 1, -1, 1); }); }, GL_NO_ERROR, kAcrossUnit},
    {"glOrtho with a height of 1e-30 and a depth of 1e-30",
     [] { projection([] { glOrtho(0, 1, 0, kTiny, 0, kTiny); }); }, GL_NO_ERROR, kAcrossUnit},
    {"glOrtho with a side as wide as the smallest float below the normal range",
     [] { projection([] { glOrtho(0, kDenormalFloat, 0, 1, -1, 1); }); }, GL_NO_ERROR, kAcrossUnit},
    {"glOrtho with a side as wide as the smallest double",
     [] { projection([] { glOrtho(0, kDenormalDouble, 0, 1, -1, 1); }); }, GL_NO_ERROR, kAcrossUnit},
    {"glOrtho with a side of no width, which GL refuses", [] { projection([] { glOrtho(0, 0, 0, 1, -1, 1); }); },
     GL_INVALID_VALUE, kAcrossUnit},
    {"glFrustum with the near plane at 1e-30", [] { projection([] { glFrustum(-1, 1, -1, 1, kTiny, 10); }); },
     GL_NO_ERROR, kAroundTheEye},
    {"glFrustum with the near plane at 1e-30, vertices far beyond the far plane",
     [] { projection([] { glFrustum(-1, 1, -1, 1, kTiny, 10); }); }, GL_NO_ERROR, kFarOut},
    {"glFrustum with sides 1e-30 apart", [] { projection([] { glFrustum(-kTiny, kTiny, -kTiny, kTiny, 1, 10); }); },
     GL_NO_ERROR, kAroundTheEye},
    {"glFrustum with a model-view that flattens everything onto the eye's plane",
     [] {
       projection([] { glFrustum(-1, 1, -1, 1, 1, 10); });
       glScalef(1, 1, 0);
     },
     GL_NO_ERROR, kAroundTheEye},
    {"glFrustum with a model-view of rank one",
     [] {
       projection([] { glFrustum(-1, 1, -1, 1, 1, 10); });
       rankOne({1, 1, -3}, {1, 2, 0.5f}, {0, 0, -2});
     },
     GL_NO_ERROR, kAroundTheEye},
    {"an orthographic projection with a model-view of rank one",
     [] {
       projection([] { glOrtho(0, 1, 0, 1, -1, 1); });
       rankOne({1, 1, 0}, {1, 1, 0}, {0, 0, 0});
     },
     GL_NO_ERROR, kAcrossUnit},
    {"an orthographic projection with a model-view of rank one and of enormous scale",
     [] {
       projection([] { glOrtho(0, 1, 0, 1, -1, 1); });
       rankOne({1e20f, -1e20f, 1}, {1, 1, 0}, {0.5f, 0.5f, 0});
     },
     GL_NO_ERROR, kAcrossUnit},
    {"an orthographic projection with a model-view that is almost singular",
     [] {
       projection([] { glOrtho(0, 1, 0, 1, -1, 1); });
       const GLfloat m[16] = {1e30f, 1e30f, 0, 0, 1e30f, 1.0000001e30f, 0, 0, 0, 0, 1e-30f, 0, 0, 0, 0, 1};
       glLoadMatrixf(m);
     },
     GL_NO_ERROR, kAcrossUnit},
    {"a projective model-view of enormous elements, whose depth scale puts the depths beyond the floats",
     [] {
       const GLdouble m[16] = {-100, 90, -1,   1e30,  0.96875, 0.1875, 1.1875, -1e6,
                               -1e6, 0,  0.75, 0.125, -1e6,    -1e6,   0,      -100};
       glMultMatrixd(m);
     },
     GL_NO_ERROR, kAcrossUnit},
    {"a projective model-view that takes W to about 1e30",
     [] {
       const GLfloat m[16] = {-0.8125f, -0.03125f, 0.75f, 1.40625f, -1.71875f, 1e30f, 0.65625f, -100,
                              0,        -1.25f,    -0.5f, -0.8125f, 1.4375f,   1e30f, 1.4375f,  1e30f};
       glLoadMatrixf(m);
     },
     GL_NO_ERROR, kFarW},
    {"another projective model-view that takes W to about 1e30 and beyond the eye",
     [] {
       const GLfloat m[16] = {-0.8125f, -0.03125f, 0.0625f,  1.4375f,   0.75f, 1.40625f, -1.71875f, 1e30f,
                              0.65625f, -100,      0.34375f, -0.15625f, 0,     -1.625f,  -0.75f,    -0.96875f};
       glLoadMatrixf(m);
     },
     GL_NO_ERROR, kFanFarW},
    {"a perspective projection with a model-view that is almost singular",
     [] {
       projection([] { glFrustum(-1, 1, -1, 1, 1, 10); });
       glScalef(1e30f, 1e-30f, 1);
     },
     GL_NO_ERROR, kAroundTheEye},
};

constexpr GLenum kModes[] = {GL_POINTS,         GL_LINES,        GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES,
                             GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,     GL_QUAD_STRIP, GL_POLYGON};
struct PolygonMode {
  GLenum mode;
  const char* name;
};
constexpr PolygonMode kPolygonModes[] = {{GL_FILL, "fill"}, {GL_LINE, "line"}, {GL_POINT, "point"}};

// Every primitive mode in every polygon mode, with polygon offset on or off
// (its depth slope grows without bound as a facet's window area goes to 0);
// the first draw the board refuses ends the scene.
void drawEveryMode(const Scene& scene, bool offset) {
  GlSession s(40, 30, 64, 48);
  ASSERT_TRUE(s.ready()) << s.why();
  scene.transform();
  EXPECT_EQ(glGetError(), scene.error);
  if (offset) {
    for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) glEnable(cap);
    glPolygonOffset(1, 1);
  }
  const sim::EngineLog& engine = s.machine().part<sim::DisplayDriver>().engineLog();
  for (const PolygonMode& polygonMode : kPolygonModes) {
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode.mode);
    for (GLenum mode : kModes) {
      SCOPED_TRACE(testing::Message() << "primitive mode " << mode << ", polygons in " << polygonMode.name << " mode");
      glBegin(mode);
      int k = 0;
      for (const Vertex& v : scene.vertices) {
        glColor3f(k & 1 ? 1.0f : 0.25f, k & 2 ? 1.0f : 0.25f, k & 4 ? 1.0f : 0.25f);
        glTexCoord2f(static_cast<float>(k), 1.0f - static_cast<float>(k));
        glVertex3f(v.x, v.y, v.z);
        ++k;
      }
      glEnd();
      glFinish();
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      ASSERT_TRUE(engine.refusals.empty()) << s.engineSummary();
    }
  }
}

TEST(ClipDegenerate, NoPrimitiveOfANearlyDegenerateProjectionIsRefused) {
  for (const Scene& scene : kScenes) {
    for (bool offset : {false, true}) {
      SCOPED_TRACE(testing::Message() << scene.shows << (offset ? ", with polygon offset" : ""));
      drawEveryMode(scene, offset);
    }
  }
}

}  // namespace

namespace {

// A raster position far beyond the far plane of a projection of almost no
// depth extent, whose depth passes the floats, is no valid position: pixels
// drawn from it as points reach the board nowhere.
TEST(ClipDegenerate, RasterPositionWhoseDepthPassesTheFloatsIsInvalid) {
  GlSession s(40, 30, 64, 48);
  ASSERT_TRUE(s.ready()) << s.why();
  projection([] { glFrustum(-1, 1, -1, 1, kTiny, 10); });
  glRasterPos3f(0, 0, -1e16f);
  GLboolean valid = GL_TRUE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  EXPECT_EQ(valid, GL_FALSE);
  const GLfloat depths[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  glDrawPixels(2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
  glFinish();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const sim::EngineLog& engine = s.machine().part<sim::DisplayDriver>().engineLog();
  EXPECT_TRUE(engine.refusals.empty()) << s.engineSummary();
}

}  // namespace
