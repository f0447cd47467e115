// The group boxes of an executed list seen from the buffers handed over for
// processing: the vertices of a group whose box lies inside the view volume
// reach processing marked as needing no clip tests, those of a group wholly
// outside one plane marked to be skipped, and nothing is marked outside the
// list. The composite matrix and the clip bounds are set by hand (this
// executable's validation prepares no matrices): window = object
// coordinates, the window 64 x 48 with depth 0 to 1.
#include <cstring>
#include <vector>

#include "oglnt/zira/vertex_input_buffer.h"
#include "processed_buffer_log.h"

namespace oglt {
namespace {

class ListGroupBoxTest : public VertexInputTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VertexInputTest::SetUp());
    std::memset(gc->prepared.composite, 0, sizeof gc->prepared.composite);
    gc->prepared.composite[0] = gc->prepared.composite[5] = gc->prepared.composite[10] = 1;
    gc->prepared.composite[15] = 1;
    gc->prepared.clipBounds = ClipBounds{0, 64, 0, 48};
    gc->drawable.scaledNear = 0;
    gc->drawable.scaledFar = 1;
  }
  // n points from x0 along x, spread over y 10 to 17 and z 0.25 to 0.6, in
  // one glBegin/glEnd group.
  static void points(int n, float x0, float step) {
    glBegin(GL_POINTS);
    for (int i = 0; i < n; ++i) glVertex3f(x0 + step * i, 10.0f + (i % 8), 0.25f + 0.05f * (i % 8));
    glEnd();
  }
};

constexpr ULONG kMarks = BUFFER_KNOWN_INSIDE | BUFFER_KNOWN_OUTSIDE;

TEST_F(ListGroupBoxTest, AnInsideGroupNeedsNoClipTestsAndAnOutsideOneIsSkipped) {
  // The first group spans x 0 to 50.9 and closes after 510 vertices (its
  // box is 50.9 / 73 of the list's by volume); the second, x 70 to 73, lies
  // right of the window.
  glNewList(1, GL_COMPILE);
  points(510, 0, 0.1f);
  points(300, 70, 0.01f);
  glEndList();
  processedBuffers().clear();
  glCallList(1);
  glFinish();
  const std::vector<ProcessedBuffer> drawn = drawnBuffers();
  ASSERT_GE(drawn.size(), 8u);
  size_t vertices = 0, inside = 0, outside = 0;
  for (const ProcessedBuffer& b : drawn) {
    vertices += b.positions.size();
    const float x = b.positions.front()[0];
    if (b.flags & BUFFER_KNOWN_INSIDE) {
      inside += b.positions.size();
      EXPECT_LT(x, 64.0f) << "only the first group's vertices";
    }
    if (b.flags & BUFFER_KNOWN_OUTSIDE) {
      outside += b.positions.size();
      EXPECT_GE(x, 70.0f) << "only the second group's vertices";
    }
  }
  EXPECT_EQ(vertices, 810u);
  EXPECT_EQ(inside, 510u) << "the whole first group, drained when the second group's box came in";
  EXPECT_GT(outside, 0u) << "the second group's full buffers";
  EXPECT_LT(outside, 300u) << "its last buffer waits past the end of the list, unmarked";

  // Drawn at once, the same vertices are never marked.
  processedBuffers().clear();
  points(300, 70, 0.01f);
  glFinish();
  for (const ProcessedBuffer& b : drawnBuffers()) EXPECT_EQ(b.flags & kMarks, 0u);
}

TEST_F(ListGroupBoxTest, AGroupAcrossAnEdgeAndAGroupWithAUserClipPlaneAreNotMarked) {
  glNewList(1, GL_COMPILE);
  points(300, 40, 0.1f);  // x 40 to 69.9: across the right edge
  glEndList();
  glNewList(2, GL_COMPILE);
  points(300, 1, 0.1f);
  glEndList();
  processedBuffers().clear();
  glCallList(1);
  const GLdouble plane[4] = {1, 0, 0, 0};
  glClipPlane(GL_CLIP_PLANE0, plane);
  glEnable(GL_CLIP_PLANE0);
  glCallList(2);
  glFinish();
  ASSERT_FALSE(drawnBuffers().empty());
  for (const ProcessedBuffer& b : drawnBuffers()) EXPECT_EQ(b.flags & kMarks, 0u);
}

}  // namespace
}  // namespace oglt
