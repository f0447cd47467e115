// Rectangles and evaluated curves and surfaces drawn on the simulated machine
// compared with the same GL call script on Mesa's OSMesa: rectangles of every
// form with colours and depth, a Bezier curve as a line strip, and a lit
// bicubic patch with automatic normals drawn by glEvalMesh2. Filled scenes
// are compared pixel by pixel away from primitive edges within 8 of 255 per
// component, the curve by the pixels it lights. Each scene is drawn with one
// geometry thread and through the work list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/frame_compare.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::GeometryThreads;
using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 96, kHeight = 72;

void compare(const char* name, const Script& script, bool thin = false) {
  for (GeometryThreads threads : {GeometryThreads::One, GeometryThreads::WorkList}) {
    SCOPED_TRACE(threads == GeometryThreads::One ? "one geometry thread" : "through the work list");
    frametest::expectDrawnLikeReference(name, script,
                                        {.width = kWidth,
                                         .height = kHeight,
                                         .comparison = {.thin = thin, .minCompared = kWidth * kHeight / 4},
                                         .threads = threads});
  }
}

TEST(EvalRectFrame, RectanglesOfEveryFormWithColourAndDepth) {
  compare("rectangles", [](const Gl& gl) {
    frametest::windowOrtho(gl, kWidth, kHeight, -10, 10);
    gl.ClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    // A backdrop, then overlapping rectangles at other depths through the
    // modelview translation: the nearer ones hide the farther, whatever the
    // order they are drawn in.
    gl.Color3f(0.3f, 0.6f, 0.3f);
    gl.Rectf(4, 4, 92, 68);
    const GLfloat f1[2] = {10, 10}, f2[2] = {40, 36};
    const GLdouble d1[2] = {56, 10}, d2[2] = {86, 36};
    const GLint i1[2] = {10, 40}, i2[2] = {40, 62};
    const GLshort s1[2] = {86, 62}, s2[2] = {56, 40};  // given from the far corner
    gl.PushMatrix();
    gl.Translatef(0, 0, 2);
    gl.Color3f(0.9f, 0.2f, 0.2f);
    gl.Rectfv(f1, f2);
    gl.Color3f(0.2f, 0.2f, 0.9f);
    gl.Rectdv(d1, d2);
    gl.Color3f(0.9f, 0.9f, 0.2f);
    gl.Rectiv(i1, i2);
    gl.Color3f(0.2f, 0.9f, 0.9f);
    gl.Rectsv(s1, s2);
    gl.PopMatrix();
    gl.PushMatrix();
    gl.Translatef(0, 0, 1);  // behind the four, in front of the backdrop
    gl.Color3f(1.0f, 1.0f, 1.0f);
    gl.Rectd(30, 20, 66, 52);
    gl.PopMatrix();
    gl.PushMatrix();
    gl.Translatef(0, 0, 3);
    gl.Color3f(0.6f, 0.3f, 0.8f);
    gl.Recti(44, 30, 52, 42);
    gl.Color3f(0.8f, 0.5f, 0.1f);
    gl.Rects(20, 26, 26, 30);
    gl.PopMatrix();
  });
}

TEST(EvalRectFrame, AnEvaluatedCurveAsALineStrip) {
  compare(
      "curve",
      [](const Gl& gl) {
        frametest::windowOrtho(gl, kWidth, kHeight);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        const GLfloat points[4][3] = {{6, 8, 0}, {20, 90, 0}, {70, -20, 0}, {90, 64, 0}};
        gl.Map1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 4, &points[0][0]);
        const GLfloat colours[2][4] = {{1, 0.2f, 0.2f, 1}, {0.2f, 1, 0.4f, 1}};
        gl.Map1f(GL_MAP1_COLOR_4, 0.0f, 1.0f, 4, 2, &colours[0][0]);
        gl.Enable(GL_MAP1_VERTEX_3);
        gl.Enable(GL_MAP1_COLOR_4);
        gl.MapGrid1f(40, 0.0f, 1.0f);
        gl.EvalMesh1(GL_LINE, 0, 40);
      },
      true);
}

TEST(EvalRectFrame, ALitSurfaceWithAutomaticNormals) {
  compare("surface", [](const Gl& gl) {
    frametest::windowOrtho(gl, kWidth, kHeight, -100, 100);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    const GLfloat light[4] = {0.3f, 0.4f, 1.0f, 0.0f};
    const GLfloat diffuse[4] = {0.9f, 0.7f, 0.5f, 1.0f};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, light);
    gl.Materialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    // A bicubic patch over the window with a hill in the middle.
    GLfloat points[4][4][3];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        points[i][j][0] = 8.0f + 80.0f * i / 3;
        points[i][j][1] = 6.0f + 60.0f * j / 3;
        points[i][j][2] = (i == 1 || i == 2) && (j == 1 || j == 2) ? 40.0f : 0.0f;
      }
    gl.Map2f(GL_MAP2_VERTEX_3, 0, 1, 12, 4, 0, 1, 3, 4, &points[0][0][0]);
    gl.Enable(GL_MAP2_VERTEX_3);
    gl.Enable(GL_AUTO_NORMAL);
    gl.Enable(GL_NORMALIZE);
    gl.MapGrid2f(16, 0, 1, 12, 0, 1);
    gl.EvalMesh2(GL_FILL, 0, 16, 0, 12);
  });
}

}  // namespace
