// Frames of the rasterisation state drawn on the simulated machine compared
// with the same GL call script drawn by Mesa's OSMesa: polygons in line and
// point modes, wide lines and big points, fog in each mode, polygon offset
// and stippled lines. Filled scenes are compared pixel by pixel away from
// primitive edges (every pixel within two of a compared pixel has nearly its
// colour in the reference), within 8 of 255 per component; outline, point
// and stipple scenes by the pixels they light, within 15 %.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/frame_compare.h"
#include "tests/support/frame_threads.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::Frame;
using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 96, kHeight = 72;

void ortho(const Gl& gl, double n = -1, double f = 1) { frametest::windowOrtho(gl, kWidth, kHeight, n, f); }

struct Scene {
  const char* name;
  Script script;
  bool thin = false;  // compared by the pixels lit
};

class RasterFrame : public frametest::FrameThreads {};

void compare(const Scene& s) {
  frametest::expectDrawnLikeReference(
      s.name, s.script,
      {.width = kWidth, .height = kHeight, .comparison = {.thin = s.thin, .minCompared = kWidth * kHeight / 8}});
}

void quadStrip(const Gl& gl) {
  gl.Begin(GL_QUAD_STRIP);
  const float v[][2] = {{8, 8}, {8, 62}, {34, 12}, {34, 60}, {62, 8}, {62, 64}, {88, 12}, {88, 60}};
  for (const auto& p : v) {
    gl.Color3f(p[0] / kWidth, 1.0f - p[1] / kHeight, 0.5f);
    gl.Vertex2f(p[0] + 0.5f, p[1] + 0.5f);
  }
  gl.End();
}

TEST_P(RasterFrame, PolygonsInLineAndPointModes) {
  const struct {
    const char* name;
    GLenum mode;
    GLenum primitive;
  } rows[] = {
      {"quad strip outlines", GL_LINE, GL_QUAD_STRIP},
      {"triangle fan outlines", GL_LINE, GL_TRIANGLE_FAN},
      {"polygon outline", GL_LINE, GL_POLYGON},
      {"triangle strip points", GL_POINT, GL_TRIANGLE_STRIP},
      {"quads points", GL_POINT, GL_QUADS},
  };
  for (const auto& r : rows) {
    compare({r.name,
             [&r](const Gl& gl) {
               ortho(gl);
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.PolygonMode(GL_FRONT_AND_BACK, r.mode);
               gl.PointSize(3);
               if (r.primitive == GL_QUAD_STRIP) {
                 quadStrip(gl);
                 return;
               }
               gl.Begin(r.primitive);
               const float v[][2] = {{48.5f, 36.5f}, {86.5f, 36.5f}, {74.5f, 62.5f}, {48.5f, 66.5f},
                                     {20.5f, 60.5f}, {10.5f, 36.5f}, {22.5f, 10.5f}, {48.5f, 6.5f}};
               for (const auto& p : v) {
                 gl.Color3f(1, 1, 1);
                 gl.Vertex2f(p[0], p[1]);
               }
               gl.End();
             },
             true});
  }
}

// Strips, fans and quads whose facets face both ways: front faces filled,
// back faces in another mode, and culling with outlines.
TEST_P(RasterFrame, FacetsOfBothFacesInTheirOwnModes) {
  const struct {
    const char* name;
    GLenum primitive;
    GLenum back;
    bool cull;
  } rows[] = {
      {"twisted strip, back outlined", GL_TRIANGLE_STRIP, GL_LINE, false},
      {"twisted strip, back as points", GL_TRIANGLE_STRIP, GL_POINT, false},
      {"folded fan, back outlined", GL_TRIANGLE_FAN, GL_LINE, false},
      {"twisted quad strip, back outlined", GL_QUAD_STRIP, GL_LINE, false},
      {"twisted strip outlined, back culled", GL_TRIANGLE_STRIP, GL_LINE, true},
  };
  for (const auto& r : rows) {
    compare({r.name,
             [&r](const Gl& gl) {
               ortho(gl);
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.PolygonMode(GL_FRONT, r.cull ? GL_LINE : GL_FILL);
               gl.PolygonMode(GL_BACK, r.back);
               gl.PointSize(3);
               if (r.cull) gl.Enable(GL_CULL_FACE);
               gl.Begin(r.primitive);
               gl.Color3f(0.9f, 0.8f, 0.2f);
               if (r.primitive == GL_TRIANGLE_FAN) {
                 const float v[][2] = {{48, 36}, {88, 36}, {76, 64}, {48, 68}, {60, 50},
                                       {20, 64}, {8, 36},  {30, 30}, {20, 8}};
                 for (const auto& p : v) gl.Vertex2f(p[0] + 0.5f, p[1] + 0.5f);
               } else {
                 // The strip's upper and lower rows swap halfway, at a column of
                 // no width: its facets turn over there, none of them crossed.
                 const float x[] = {6.5f, 18.5f, 30.5f, 42.5f, 42.5f, 54.5f, 66.5f, 78.5f};
                 const float top[] = {60, 62, 58, 60, 12, 10, 14, 12};
                 const float bottom[] = {12, 10, 14, 12, 60, 62, 58, 60};
                 for (int i = 0; i < 8; ++i) {
                   gl.Vertex2f(x[i], top[i]);
                   gl.Vertex2f(x[i], bottom[i]);
                 }
               }
               gl.End();
             },
             true});
  }
}

TEST_P(RasterFrame, WideLinesAndBigPoints) {
  for (int size : {3, 6}) {
    compare({"wide lines",
             [size](const Gl& gl) {
               ortho(gl);
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.LineWidth(static_cast<GLfloat>(size));
               gl.Begin(GL_LINE_STRIP);
               gl.Color3f(1, 1, 0), gl.Vertex2f(8.5f, 10.5f), gl.Vertex2f(86.5f, 20.5f), gl.Vertex2f(30.5f, 64.5f);
               gl.End();
             },
             true});
    compare({"big points",
             [size](const Gl& gl) {
               ortho(gl);
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.PointSize(static_cast<GLfloat>(size));
               gl.Begin(GL_POINTS);
               for (int i = 0; i < 6; ++i) gl.Color3f(0, 1, 1), gl.Vertex2f(10.5f + 14 * i, 20.5f + 7 * i);
               gl.End();
             },
             true});
  }
}

// The board interpolates each vertex's fog factor across the primitive, as
// GL allows; the reference computes the exponential modes per fragment. The
// band is cut into columns 2 pixels wide, so that the two agree within the
// tolerance, and its depths stay inside the linear fog's range, where the
// factors lie between 0 and 1 (the board limits a vertex's factor to that
// range before it interpolates).
TEST_P(RasterFrame, FogOfEachMode) {
  const struct {
    const char* name;
    GLenum mode;
  } rows[] = {{"linear fog", GL_LINEAR}, {"exp fog", GL_EXP}, {"exp2 fog", GL_EXP2}};
  for (const auto& r : rows) {
    compare({r.name, [&r](const Gl& gl) {
               ortho(gl, 0, 10);
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.Enable(GL_FOG);
               gl.Fogi(GL_FOG_MODE, static_cast<GLint>(r.mode));
               gl.Fogf(GL_FOG_DENSITY, 0.3f);
               gl.Fogf(GL_FOG_START, 0);
               gl.Fogf(GL_FOG_END, 10);
               const GLfloat fogColor[4] = {0.2f, 0.3f, 0.8f, 1};
               gl.Fogfv(GL_FOG_COLOR, fogColor);
               gl.Begin(GL_QUAD_STRIP);
               gl.Color3f(1, 0.6f, 0.1f);
               for (int x = 4; x <= 92; x += 2) {
                 const float z = -0.5f - 9.0f * (x - 4) / 88;
                 gl.Vertex3f(static_cast<float>(x), 4, z), gl.Vertex3f(static_cast<float>(x), 68, z);
               }
               gl.End();
             }});
  }
}

TEST_P(RasterFrame, PolygonOffsetMovesAFillBehindItsTwin) {
  compare({"offset fill behind its twin", [](const Gl& gl) {
             ortho(gl);
             gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
             gl.Enable(GL_DEPTH_TEST);
             gl.Enable(GL_POLYGON_OFFSET_FILL);
             gl.PolygonOffset(1, 1);
             gl.Color3f(0.2f, 0.4f, 0.9f);
             gl.Begin(GL_TRIANGLES);
             gl.Vertex3f(8, 8, 0.2f), gl.Vertex3f(88, 12, -0.3f), gl.Vertex3f(40, 64, 0.5f);
             gl.End();
             gl.Disable(GL_POLYGON_OFFSET_FILL);
             // The same triangle again at the same depth: the offset one keeps it out.
             gl.Color3f(1, 0, 0);
             gl.Begin(GL_TRIANGLES);
             gl.Vertex3f(8, 8, 0.2f), gl.Vertex3f(88, 12, -0.3f), gl.Vertex3f(40, 64, 0.5f);
             gl.End();
           }});
}

TEST_P(RasterFrame, StippledLines) {
  for (GLint factor : {1, 3}) {
    compare({"stippled strip",
             [factor](const Gl& gl) {
               ortho(gl);
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.Enable(GL_LINE_STIPPLE);
               gl.LineStipple(factor, 0x33FF);
               gl.Begin(GL_LINE_STRIP);
               for (int i = 0; i < 40; ++i) gl.Color3f(1, 1, 1), gl.Vertex2f(4.5f + 2 * i, 10.5f + i % 7 * 6.0f);
               gl.End();
             },
             true});
  }
}

INSTANTIATE_FRAME_THREADS(RasterFrame);

}  // namespace
