// Optimised display lists on the whole machine, read from the display
// driver's decoded stream: a group wholly outside the window sends the board
// nothing and leaves the current colour of its last vertex, a group inside it
// sends what the same calls send at once, and merged groups draw what their
// separate calls draw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "opengl32/opengl32.h"
#include "tests/support/list_stream_fixture.h"

namespace {

using zt::Packet;

using zt::kVertexPacketKind;
constexpr GLuint kList = 7;

size_t vertexPackets(const std::vector<Packet>& ps) {
  size_t n = 0;
  for (const Packet& p : ps) n += p.kind == kVertexPacketKind ? 1 : 0;
  return n;
}

// 300 coloured points from x0 along x in one group; the last colour is
// (1, 0.5, 0.25).
void colouredPoints(float x0) {
  glBegin(GL_POINTS);
  for (int i = 0; i < 300; ++i) {
    const float t = static_cast<float>(i) / 299.0f;
    glColor3f(t, 0.5f * t, 0.25f * t);
    glVertex3f(x0 + 0.05f * i, 5.0f + (i % 30), 0.1f * (i % 5));
  }
  glEnd();
}

TEST(OptimisedListStream, AGroupOutsideTheWindowSendsNothingAndKeepsItsLastColour) {
  zt::ListStreamSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  glNewList(kList, GL_COMPILE);
  colouredPoints(80);  // x 80 to 95: right of the 64-pixel window
  glEndList();
  glColor3f(0, 0, 0);
  const std::vector<Packet> called = s.sent([] { glCallList(kList); });
  EXPECT_EQ(vertexPackets(called), 0u);
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_NEAR(colour[0], 1.0f, 1e-6f);
  EXPECT_NEAR(colour[1], 0.5f, 1e-6f);
  EXPECT_NEAR(colour[2], 0.25f, 1e-6f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Rows: scenes drawn from a list and at once.
struct SceneRow {
  const char* name;
  std::function<void()> scene;
};

TEST(OptimisedListStream, AnInsideGroupAndMergedGroupsSendWhatTheCallsSendAtOnce) {
  const SceneRow rows[] = {
      {"300 points inside the window", [] { colouredPoints(2); }},
      {"rows of triangles, one group each",
       [] {
         for (int r = 0; r < 6; ++r) {
           glBegin(GL_TRIANGLES);
           for (int c = 0; c < 5; ++c) {
             const float x = 2.0f + 12 * c, y = 2.0f + 7 * r;
             glColor3f(0.2f * c, 0.15f * r, 1), glVertex2f(x, y), glVertex2f(x + 10, y), glVertex2f(x, y + 6);
           }
           glEnd();
         }
       }},
  };
  for (const SceneRow& r : rows) {
    SCOPED_TRACE(r.name);
    zt::ListStreamSession s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    s.sent(r.scene);
    const std::vector<Packet> immediate = s.sent(r.scene);
    ASSERT_GT(vertexPackets(immediate), 0u);
    glNewList(kList, GL_COMPILE);
    r.scene();
    glEndList();
    EXPECT_TRUE(s.sent([] { glCallList(kList); }) == immediate);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
