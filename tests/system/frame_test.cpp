// Frames drawn on the simulated machine compared pixel by pixel with the same
// GL call script drawn by Mesa's OSMesa. Pixels are compared only away from
// primitive edges, where the two rasterisation conventions may differ: a
// pixel takes part when, in the reference frame, every pixel within two of it
// has nearly its colour. Colour tolerance: 8 of 255 per component (sample
// positions differ by a fraction of a pixel across smooth gradients). Every
// frame is drawn twice on the machine: with one geometry thread and through
// the work list with the slave geometry thread, and both must match.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/frame_compare.h"
#include "tests/support/frame_threads.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 96, kHeight = 72;

void ortho(const Gl& gl) { frametest::windowOrtho(gl, kWidth, kHeight); }

struct Scene {
  const char* name;
  Script script;
  // Points and lines: compared by the pixels lit (within 15 %), not pixel by pixel.
  bool thin = false;
};

class Frame : public frametest::FrameThreads {};

void compare(const Scene& s) {
  frametest::expectDrawnLikeReference(s.name, s.script,
                                      {.width = kWidth,
                                       .height = kHeight,
                                       .comparison = {.thin = s.thin, .minCompared = kWidth * kHeight / 4},
                                       .keepsWorkList = true});
}

void corner(const Gl& gl, float r, float g, float b, float x, float y) {
  gl.Color3f(r, g, b);
  gl.Vertex2f(x, y);
}

TEST_P(Frame, SmoothShadedTriangle) {
  compare({"triangle", [](const Gl& gl) {
             ortho(gl);
             gl.Clear(GL_COLOR_BUFFER_BIT);
             gl.Begin(GL_TRIANGLES);
             corner(gl, 1, 0, 0, 8, 6);
             corner(gl, 0, 1, 0, 88, 10);
             corner(gl, 0, 0, 1, 40, 66);
             gl.End();
           }});
}

TEST_P(Frame, EachFilledPrimitiveType) {
  const struct {
    const char* name;
    GLenum mode;
    std::vector<std::array<float, 2>> v;
  } rows[] = {
      {"triangles", GL_TRIANGLES, {{4, 4}, {44, 4}, {24, 34}, {50, 40}, {90, 40}, {70, 68}}},
      {"triangle strip",
       GL_TRIANGLE_STRIP,
       {{4, 10}, {4, 60}, {30, 14}, {30, 64}, {60, 8}, {60, 58}, {92, 12}, {92, 66}}},
      {"triangle fan", GL_TRIANGLE_FAN, {{48, 36}, {88, 36}, {76, 64}, {48, 68}, {20, 64}, {8, 36}, {20, 8}}},
      {"quads", GL_QUADS, {{4, 4}, {40, 4}, {40, 30}, {4, 30}, {50, 36}, {92, 40}, {88, 68}, {54, 64}}},
      {"quad strip", GL_QUAD_STRIP, {{4, 8}, {4, 62}, {30, 12}, {30, 66}, {62, 6}, {62, 60}, {92, 10}, {92, 64}}},
      {"polygon", GL_POLYGON, {{30, 4}, {66, 4}, {92, 36}, {66, 68}, {30, 68}, {4, 36}}},
  };
  for (const auto& r : rows) {
    compare({r.name, [&r](const Gl& gl) {
               ortho(gl);
               gl.Clear(GL_COLOR_BUFFER_BIT);
               gl.Begin(r.mode);
               // A colour linear in the position: GL leaves the decomposition of a
               // quad or polygon into triangles to the implementation, and only
               // such a colour comes out the same for every decomposition.
               for (const auto& p : r.v) corner(gl, p[0] / kWidth, p[1] / kHeight, 1.0f - p[0] / kWidth, p[0], p[1]);
               gl.End();
             }});
  }
}

TEST_P(Frame, PointsAndLines) {
  const struct {
    const char* name;
    GLenum mode;
  } rows[] = {{"points", GL_POINTS}, {"lines", GL_LINES}, {"line strip", GL_LINE_STRIP}, {"line loop", GL_LINE_LOOP}};
  for (const auto& r : rows) {
    Scene s{r.name,
            [&r](const Gl& gl) {
              ortho(gl);
              gl.Clear(GL_COLOR_BUFFER_BIT);
              gl.Begin(r.mode);
              const float v[][2] = {{10.5f, 10.5f}, {80.5f, 14.5f}, {70.5f, 60.5f},
                                    {20.5f, 50.5f}, {48.5f, 30.5f}, {12.5f, 66.5f}};
              for (const auto& p : v) corner(gl, 1, 1, 1, p[0], p[1]);
              gl.End();
            },
            true};
    compare(s);
  }
}

// Several hundred vertices: the strip and the fan are cut into buffers and
// carried over, and must still draw exactly one band and one disc.
TEST_P(Frame, StripAndFanLongerThanOneBuffer) {
  compare({"long strip", [](const Gl& gl) {
             ortho(gl);
             gl.Clear(GL_COLOR_BUFFER_BIT);
             gl.Begin(GL_TRIANGLE_STRIP);
             const int n = 400;
             for (int i = 0; i < n; ++i) {
               const float x = 4 + 88.0f * (i / 2) / (n / 2 - 1);
               corner(gl, float(i % 2), 0.5f, 1.0f - float(i) / n, x, i % 2 ? 60.0f : 12.0f);
             }
             gl.End();
           }});
  compare({"long fan", [](const Gl& gl) {
             ortho(gl);
             gl.Clear(GL_COLOR_BUFFER_BIT);
             gl.Begin(GL_TRIANGLE_FAN);
             corner(gl, 1, 1, 1, 48, 36);
             const int n = 300;
             for (int i = 0; i <= n; ++i) {
               const float a = 6.2831853f * i / n;
               corner(gl, 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a), 0.2f, 48 + 30 * std::cos(a),
                      36 + 30 * std::sin(a));
             }
             gl.End();
           }});
}

TEST_P(Frame, DepthTestedOverlappingQuads) {
  compare({"depth-tested quads", [](const Gl& gl) {
             ortho(gl);
             gl.Enable(GL_DEPTH_TEST);
             gl.DepthFunc(GL_LESS);
             gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
             gl.Begin(GL_QUADS);
             gl.Color3f(1, 0, 0);
             gl.Vertex3f(8, 8, 0.5f), gl.Vertex3f(60, 8, 0.5f), gl.Vertex3f(60, 60, 0.5f), gl.Vertex3f(8, 60, 0.5f);
             gl.Color3f(0, 1, 0);  // behind the red one where they overlap
             gl.Vertex3f(30, 20, -0.5f), gl.Vertex3f(88, 20, -0.5f), gl.Vertex3f(88, 66, -0.5f),
                 gl.Vertex3f(30, 66, -0.5f);
             gl.End();
           }});
}

TEST_P(Frame, ScissoredClear) {
  compare({"scissored clear", [](const Gl& gl) {
             gl.Clear(GL_COLOR_BUFFER_BIT);
             gl.ClearColor(0.2f, 0.6f, 1.0f, 1.0f);
             gl.Scissor(20, 10, 40, 30);
             gl.Enable(GL_SCISSOR_TEST);
             gl.Clear(GL_COLOR_BUFFER_BIT);
             gl.Disable(GL_SCISSOR_TEST);
           }});
}

// Texture coordinates, parameters, environment and generation given, with
// no texture image: the reference draws the primitives untextured (the
// texture is incomplete), and so does the machine, whose residency pass at
// glBegin turns board texturing off for it. Coordinates far beyond the
// board's range fold on the way.
TEST_P(Frame, TextureStateWithoutAnImageDrawsUntextured) {
  const struct {
    const char* name;
    bool enable;
  } rows[] = {{"texture state, texturing off", false}, {"texturing on, no image", true}};
  for (const auto& r : rows) {
    Scene s{r.name, [&r](const Gl& gl) {
              ortho(gl);
              gl.Clear(GL_COLOR_BUFFER_BIT);
              gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
              gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
              gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
              gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
              if (r.enable) {
                gl.Enable(GL_TEXTURE_2D);
                gl.Enable(GL_TEXTURE_GEN_T);
              }
              gl.Begin(GL_TRIANGLE_STRIP);
              for (int k = 0; k < 8; ++k) {
                const float x = 4.0f + 12.0f * static_cast<float>(k);
                gl.TexCoord2f(100.0f + 10.0f * static_cast<float>(k), -300.0f);
                corner(gl, x / kWidth, (k % 2) ? 0.8f : 0.2f, 0.5f, x, (k % 2) ? 64.0f : 8.0f);
              }
              gl.End();
            }};
    compare(s);
  }
}

INSTANTIATE_FRAME_THREADS(Frame);

}  // namespace
