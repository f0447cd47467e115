// Optimised display lists drawn on the simulated machine: a mesh of
// triangle rows, one glBegin/glEnd group per row (the optimiser merges the
// rows' blocks and joins the quads' triangles into strips in the list's
// copy), draws the frame its calls draw at once, and the frame OSMesa draws
// for the same calls.
#include <gtest/gtest.h>

#include "tests/support/frame_compare.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::Gl;

constexpr int kWidth = 96, kHeight = 72;
constexpr GLuint kMesh = 3;

// Eight rows of six quads, each quad two triangles continuing each other's
// winding, shaded across the window.
void mesh(const Gl& gl) {
  for (int r = 0; r < 8; ++r) {
    gl.Begin(GL_TRIANGLES);
    for (int c = 0; c < 6; ++c) {
      const float x = 4.0f + 14 * c, y = 4.0f + 8 * r, s = 0.15f * c, t = 0.12f * r;
      const float quad[6][2] = {{x, y}, {x + 14, y}, {x, y + 8}, {x, y + 8}, {x + 14, y}, {x + 14, y + 8}};
      for (const auto& v : quad) {
        gl.Color3f(s + v[0] / 400, t, 1 - s);
        gl.Vertex2f(v[0], v[1]);
      }
    }
    gl.End();
  }
}

void prepare(const Gl& gl) {
  frametest::windowOrtho(gl, kWidth, kHeight);
  gl.Clear(GL_COLOR_BUFFER_BIT);
}

TEST(OptimisedListFrame, AMergedAndRestrippedMeshDrawsWhatItsCallsDraw) {
  const frametest::Script immediate = [](const Gl& gl) {
    prepare(gl);
    mesh(gl);
  };
  const frametest::Script listed = [](const Gl& gl) {
    prepare(gl);
    gl.NewList(kMesh, GL_COMPILE);
    mesh(gl);
    gl.EndList();
    gl.CallList(kMesh);
  };
  const frametest::MachineFrame atOnce = frametest::drawOnMachine(immediate, kWidth, kHeight);
  const frametest::MachineFrame fromList = frametest::drawOnMachine(listed, kWidth, kHeight);
  ASSERT_TRUE(atOnce.why.empty()) << atOnce.why;
  ASSERT_TRUE(fromList.why.empty()) << fromList.why;
  EXPECT_EQ(fromList.error, static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(frametest::countDifferences(fromList.frame, atOnce.frame, 0, [](int, int) { return true; }), 0);
  std::string why;
  const auto ref = frametest::drawOnOsMesa(listed, kWidth, kHeight, &why);
  if (!ref) GTEST_SKIP() << why;
  frametest::expectLikeReference(fromList.frame, *ref, {.minCompared = kWidth * kHeight / 4});
}

}  // namespace
