// Culled and clipped geometry drawn on the simulated machine compared pixel
// by pixel with the same GL call script on Mesa's OSMesa: every filled
// primitive type crossing the view volume's edges, a fan whose centre lies
// outside, a perspective triangle passing behind the eye, lines and points
// crossing the edges, a user clip plane, and culling of each face in both
// windings. Pixels are compared away from primitive edges (every pixel within
// two of it has nearly its colour in the reference), within 8 of 255 per
// component; points and lines by the number of pixels lit (within 15 %).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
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

void ortho(const Gl& gl) { frametest::windowOrtho(gl, kWidth, kHeight); }

struct Scene {
  const char* name;
  Script script;
  bool thin = false;
};

class ClipFrame : public frametest::FrameThreads {};

void compare(const Scene& s) {
  frametest::expectDrawnLikeReference(
      s.name, s.script,
      {.width = kWidth, .height = kHeight, .comparison = {.thin = s.thin, .minCompared = kWidth * kHeight / 8}});
}

// A colour linear in the position over the whole range the scenes use, in
// and outside the view: the same for every decomposition of a quad or polygon
// into triangles and for every way of cutting it.
constexpr float kColourLeft = -40, kColourWidth = 190, kColourBottom = -40, kColourHeight = 160;
void vertex(const Gl& gl, float x, float y) {
  const float r = (x - kColourLeft) / kColourWidth, g = (y - kColourBottom) / kColourHeight;
  gl.Color3f(r, g, 1.0f - r);
  gl.Vertex2f(x, y);
}

TEST_P(ClipFrame, FilledPrimitivesCrossingTheViewVolume) {
  const struct {
    const char* name;
    GLenum mode;
    std::vector<std::array<float, 2>> v;
  } rows[] = {
      {"triangles over the right and top edges",
       GL_TRIANGLES,
       {{40, 20}, {140, 30}, {60, 110}, {4, 4}, {40, -30}, {30, 40}}},
      {"triangle strip across the left edge",
       GL_TRIANGLE_STRIP,
       {{-30, 10}, {-20, 60}, {20, 14}, {30, 64}, {60, 8}, {60, 58}, {120, 12}, {130, 66}}},
      {"triangle fan across the bottom edge",
       GL_TRIANGLE_FAN,
       {{48, 36}, {88, 36}, {76, 64}, {48, 68}, {20, 64}, {8, 36}, {20, -20}, {60, -30}, {88, 36}}},
      {"triangle fan with its centre outside",
       GL_TRIANGLE_FAN,
       {{-20, 36}, {40, -10}, {80, 10}, {90, 40}, {70, 70}, {30, 90}}},
      {"quads across two edges",
       GL_QUADS,
       {{-20, 4}, {40, 4}, {40, 30}, {-20, 30}, {50, 36}, {130, 40}, {120, 100}, {54, 64}}},
      {"quad strip across the top edge",
       GL_QUAD_STRIP,
       {{4, 8}, {4, 100}, {30, 12}, {30, 66}, {62, 6}, {62, 90}, {92, 10}, {92, 64}}},
      {"polygon larger than the view", GL_POLYGON, {{30, -20}, {120, -10}, {130, 40}, {66, 100}, {-10, 90}, {-20, 36}}},
  };
  for (const auto& r : rows) {
    compare({r.name, [&r](const Gl& gl) {
               ortho(gl);
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.Begin(r.mode);
               for (const auto& p : r.v) vertex(gl, p[0], p[1]);
               gl.End();
             }});
  }
}

TEST_P(ClipFrame, PerspectiveTrianglePassingBehindTheEye) {
  compare({"behind the eye", [](const Gl& gl) {
             gl.MatrixMode(GL_PROJECTION);
             gl.LoadIdentity();
             gl.Frustum(-1, 1, -0.75, 0.75, 1, 20);
             gl.MatrixMode(GL_MODELVIEW);
             gl.LoadIdentity();
             gl.Clear(GL_COLOR_BUFFER_BIT);
             gl.Begin(GL_TRIANGLES);
             gl.Color3f(1, 0, 0), gl.Vertex3f(-2, -1, -4);
             gl.Color3f(0, 1, 0), gl.Vertex3f(2, -1, -4);
             gl.Color3f(0, 0, 1), gl.Vertex3f(0, 1, 3);  // behind the eye
             gl.End();
           }});
}

TEST_P(ClipFrame, LinesAndPointsCrossingTheEdges) {
  compare({"lines",
           [](const Gl& gl) {
             ortho(gl);
             gl.Clear(GL_COLOR_BUFFER_BIT);
             gl.Begin(GL_LINES);
             vertex(gl, -20.5f, 10.5f), vertex(gl, 60.5f, 30.5f);
             vertex(gl, 40.5f, 60.5f), vertex(gl, 140.5f, 20.5f);
             vertex(gl, -30.5f, -10.5f), vertex(gl, 120.5f, 100.5f);
             gl.End();
             gl.Begin(GL_LINE_STRIP);
             vertex(gl, 10.5f, 50.5f), vertex(gl, 30.5f, 100.5f), vertex(gl, 50.5f, 40.5f), vertex(gl, 70.5f, 110.5f);
             gl.End();
             gl.Begin(GL_LINE_LOOP);  // the closing line crosses the right edge too
             vertex(gl, 60.5f, 20.5f), vertex(gl, 120.5f, 30.5f), vertex(gl, 80.5f, 50.5f);
             gl.End();
           },
           true});
  compare({"points",
           [](const Gl& gl) {
             ortho(gl);
             gl.Clear(GL_COLOR_BUFFER_BIT);
             gl.Begin(GL_POINTS);
             for (int i = 0; i < 40; ++i) vertex(gl, -20.5f + 4.0f * i, 2.5f + 2.0f * i);
             gl.End();
           },
           true});
}

TEST_P(ClipFrame, UserClipPlaneCutsTrianglesAndStrips) {
  compare({"user plane", [](const Gl& gl) {
             ortho(gl);
             gl.Clear(GL_COLOR_BUFFER_BIT);
             // Keeps x + y >= 70 in object coordinates; the model-view moves the
             // plane with it.
             gl.Translatef(4, 2, 0);
             const GLdouble plane[4] = {1, 1, 0, -70};
             gl.ClipPlane(GL_CLIP_PLANE0, plane);
             gl.Enable(GL_CLIP_PLANE0);
             gl.Begin(GL_TRIANGLES);
             vertex(gl, 4, 4), vertex(gl, 88, 8), vertex(gl, 10, 64);
             gl.End();
             gl.Begin(GL_TRIANGLE_STRIP);
             vertex(gl, 50, 20), vertex(gl, 50, 66), vertex(gl, 70, 10), vertex(gl, 70, 60), vertex(gl, 90, 20),
                 vertex(gl, 90, 66);
             gl.End();
             // The plane stays where it was given in eye coordinates while the
             // model-view moves on.
             gl.Translatef(-30, 30, 0);
             gl.Begin(GL_TRIANGLES);
             vertex(gl, 40, 10), vertex(gl, 70, 10), vertex(gl, 50, 36);
             gl.End();
           }});
}

TEST_P(ClipFrame, UserClipPlaneCutsLinesAndPoints) {
  compare({"lines and points against a user plane",
           [](const Gl& gl) {
             ortho(gl);
             gl.Clear(GL_COLOR_BUFFER_BIT);
             const GLdouble plane[4] = {-1, 0, 0, 60};  // keeps x <= 60
             gl.ClipPlane(GL_CLIP_PLANE2, plane);
             gl.Enable(GL_CLIP_PLANE2);
             gl.Begin(GL_LINES);
             vertex(gl, 10.5f, 10.5f), vertex(gl, 90.5f, 30.5f);
             vertex(gl, 20.5f, 60.5f), vertex(gl, 85.5f, 50.5f);
             gl.End();
             gl.Begin(GL_LINE_STRIP);
             vertex(gl, 30.5f, 20.5f), vertex(gl, 80.5f, 40.5f), vertex(gl, 40.5f, 66.5f);
             gl.End();
             gl.Begin(GL_POINTS);
             for (int i = 0; i < 20; ++i) vertex(gl, 4.5f + 4.0f * i, 4.5f + 3.0f * i);
             gl.End();
           },
           true});
}

TEST_P(ClipFrame, CullingEachFaceInBothWindings) {
  const struct {
    const char* name;
    GLenum frontFace, cullFace;
  } rows[] = {
      {"back faces culled", GL_CCW, GL_BACK},
      {"front faces culled", GL_CCW, GL_FRONT},
      {"back faces culled, clockwise front", GL_CW, GL_BACK},
      {"front faces culled, clockwise front", GL_CW, GL_FRONT},
  };
  for (const auto& r : rows) {
    compare({r.name, [&r](const Gl& gl) {
               ortho(gl);
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.FrontFace(r.frontFace);
               gl.CullFace(r.cullFace);
               gl.Enable(GL_CULL_FACE);
               gl.Begin(GL_TRIANGLES);
               vertex(gl, 4, 4), vertex(gl, 40, 4), vertex(gl, 20, 30);   // counter-clockwise
               vertex(gl, 50, 4), vertex(gl, 70, 30), vertex(gl, 90, 4);  // clockwise
               gl.End();
               // A strip whose middle triangle folds back, crossing the top edge.
               gl.Begin(GL_TRIANGLE_STRIP);
               vertex(gl, 4, 40), vertex(gl, 30, 40), vertex(gl, 4, 90), vertex(gl, 44, 60), vertex(gl, 60, 40),
                   vertex(gl, 70, 80);
               gl.End();
               gl.Begin(GL_QUADS);
               vertex(gl, 76, 40), vertex(gl, 92, 40), vertex(gl, 92, 68), vertex(gl, 76, 68);  // counter-clockwise
               gl.End();
             }});
  }
}

// A floor seen in perspective, reaching behind the eye, with back faces
// culled: the facets that need clipping are judged from their object
// positions, which keeps them front-facing however far behind the eye their
// vertices lie.
TEST_P(ClipFrame, CulledFloorReachingBehindTheEye) {
  const struct {
    const char* name;
    GLenum mode;
  } rows[] = {{"quads", GL_QUADS}, {"quad strip", GL_QUAD_STRIP}, {"triangle strip", GL_TRIANGLE_STRIP}};
  for (const auto& r : rows) {
    compare({r.name, [&r](const Gl& gl) {
               gl.MatrixMode(GL_PROJECTION);
               gl.LoadIdentity();
               gl.Frustum(-1, 1, -0.75, 0.75, 1, 40);
               gl.MatrixMode(GL_MODELVIEW);
               gl.LoadIdentity();
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.CullFace(GL_BACK);
               gl.Enable(GL_CULL_FACE);
               gl.Color3f(0.2f, 0.8f, 0.4f);
               gl.Begin(r.mode);
               // Counter-clockwise seen from above: the floor faces the eye. Its
               // first vertex alone lies behind the eye.
               if (r.mode == GL_QUADS) {
                 gl.Vertex3f(-3, -1, 5), gl.Vertex3f(3, -1, -3), gl.Vertex3f(3, -1, -20), gl.Vertex3f(-3, -1, -20);
               } else {
                 gl.Vertex3f(-3, -1, 5), gl.Vertex3f(3, -1, -3), gl.Vertex3f(-3, -1, -20), gl.Vertex3f(3, -1, -20);
               }
               gl.End();
             }});
  }
}

INSTANTIATE_FRAME_THREADS(ClipFrame);

}  // namespace
