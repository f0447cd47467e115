// Scenes drawn from display lists compared pixel by pixel with the same GL
// call script on Mesa's OSMesa: a lit hemisphere whose lights, material
// and strips are all compiled into a list run twice, and an
// evaluator patch drawn as a compiled mesh and as op-mode groups of
// evaluator points. Pixels are compared away from primitive edges, within 8
// of 255 per component.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/frame_compare.h"
#include "tests/support/frame_threads.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 96, kHeight = 72;
constexpr GLuint kLitList = 3, kPatchList = 4;

class ListFrame : public frametest::FrameThreads {};

void compare(const char* name, const Script& script) {
  frametest::expectDrawnLikeReference(
      name, script, {.width = kWidth, .height = kHeight, .comparison = {.minCompared = kWidth * kHeight / 8}});
}

// A hemisphere of radius 32 at the origin facing the viewer, as strips with
// unit normals.
void hemisphere(const Gl& gl) {
  constexpr float kRadius = 32;
  constexpr int kRings = 10, kSegments = 16;
  for (int r = 0; r < kRings; ++r) {
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int s = 0; s <= kSegments; ++s)
      for (int k = 1; k >= 0; --k) {
        const float polar = 1.5f * (r + k) / kRings;
        const float around = 6.2831853f * s / kSegments;
        const float nx = std::sin(polar) * std::cos(around), ny = std::sin(polar) * std::sin(around),
                    nz = std::cos(polar);
        gl.Normal3f(nx, ny, nz);
        gl.Vertex3f(kRadius * nx, kRadius * ny, kRadius * nz);
      }
    gl.End();
  }
}

TEST_P(ListFrame, ALitListRunTwice) {
  compare("lit list", [](const Gl& gl) {
    frametest::windowOrtho(gl, kWidth, kHeight, -100, 100);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.NewList(kLitList, GL_COMPILE);
    const float position[4] = {0.4f, 0.5f, 1, 0}, diffuse[4] = {0.9f, 0.8f, 0.7f, 1},
                specular[4] = {0.6f, 0.6f, 0.6f, 1};
    const float surface[4] = {0.7f, 0.4f, 0.3f, 1}, shine[4] = {0.5f, 0.5f, 0.5f, 1};
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Lightfv(GL_LIGHT0, GL_POSITION, position);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    gl.Lightfv(GL_LIGHT0, GL_SPECULAR, specular);
    gl.Materialfv(GL_FRONT, GL_DIFFUSE, surface);
    gl.Materialfv(GL_FRONT, GL_SPECULAR, shine);
    gl.Materialf(GL_FRONT, GL_SHININESS, 12);
    hemisphere(gl);
    gl.Disable(GL_LIGHTING);
    gl.EndList();
    gl.PushMatrix();
    gl.Translated(48, 36, 0);
    gl.CallList(kLitList);
    gl.CallList(kLitList);
    gl.PopMatrix();
  });
}

TEST_P(ListFrame, AnEvaluatorPatchFromAList) {
  compare("evaluator patch", [](const Gl& gl) {
    frametest::windowOrtho(gl, kWidth, kHeight, -100, 100);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const float patch[2][2][3] = {{{6, 6, 0}, {46, 8, 0}}, {{8, 66, 0}, {44, 64, 0}}};
    const float colours[2][2][4] = {{{1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 0, 1, 1}, {1, 1, 0, 1}}};
    gl.Map2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, &patch[0][0][0]);
    gl.Map2f(GL_MAP2_COLOR_4, 0, 1, 4, 2, 0, 1, 8, 2, &colours[0][0][0]);
    gl.NewList(kPatchList, GL_COMPILE);
    gl.Enable(GL_MAP2_VERTEX_3);
    gl.Enable(GL_MAP2_COLOR_4);
    gl.MapGrid2f(8, 0, 1, 8, 0, 1);
    gl.EvalMesh2(GL_FILL, 0, 8, 0, 8);
    gl.Translatef(48, 0, 0);
    for (int j = 0; j < 8; ++j) {
      gl.Begin(GL_QUAD_STRIP);
      for (int i = 0; i <= 8; ++i) gl.EvalPoint2(i, j + 1), gl.EvalPoint2(i, j);
      gl.End();
    }
    gl.EndList();
    gl.CallList(kPatchList);
  });
}

INSTANTIATE_FRAME_THREADS(ListFrame);

}  // namespace
