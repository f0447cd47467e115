// The packets of clipped and culled primitives in the display driver's
// decoded stream: a triangle cut by two planes as a fan of five records; a
// strip and a fan going on unclipped after clipped triangles, from the windows
// that the re-sent vertices and the restored centre put back; culling of
// every facet under GL_FRONT_AND_BACK, which leaves points and lines alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "displaydrv/display_driver.h"
#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

constexpr uint32_t kVertexKind = 0x80;
constexpr uint32_t kWindowOffset = 0x200, kWindowStride = 0x40, kSecondBank = 0x300, kBankOffset = 0x100;
constexpr uint32_t kTriangle = 3, kLine = 0x62, kPoint = 1;

float asFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

struct Packet {
  int window;
  std::vector<uint32_t> data;
  uint32_t trigger() const { return data.back(); }
  float x() const { return asFloat(data[data.size() - 4]); }
  float y() const { return asFloat(data[data.size() - 3]); }
};

struct Session : frametest::GlSession {
  Session() : GlSession(40, 30, 64, 48) {}
  std::vector<Packet> packets() {
    std::vector<Packet> out;
    const uint32_t base = CurrentThreadRecord()->currentContext->registerBase;
    for (const auto& p : machine().part<sim::DisplayDriver>().log().packets) {
      if (p.kind != kVertexKind) continue;
      uint32_t offset = p.address - base;
      if (offset >= kSecondBank) offset -= kBankOffset;
      out.push_back(Packet{static_cast<int>((offset - kWindowOffset) / kWindowStride), p.data});
    }
    return out;
  }
  void ortho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 48, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 1, 1);
  }
  // Window position of a point of the scene, from a first triangle drawn
  // unclipped at (4, 4), (20, 4), (4, 40).
  float ox = 0, oy = 0, sy = 0;
  void calibrate() {
    glBegin(GL_TRIANGLES);
    glVertex2f(4, 4), glVertex2f(20, 4), glVertex2f(4, 40);
    glEnd();
    glFinish();
    const auto v = packets();
    ASSERT_EQ(v.size(), 3u);
    ox = v[0].x() - 4;
    sy = (v[2].y() - v[0].y()) / 36;
    oy = v[0].y() - 4 * sy;
    start = v.size();
  }
  size_t start = 0;
  std::vector<Packet> since() {
    auto v = packets();
    return std::vector<Packet>(v.begin() + static_cast<long>(start), v.end());
  }
  void expectAt(const Packet& p, float x, float y, int window, uint32_t trigger, const char* shows) {
    EXPECT_NEAR(p.x(), ox + x, 1e-3) << shows;
    EXPECT_NEAR(p.y(), oy + sy * y, 1e-3) << shows;
    EXPECT_EQ(p.window, window) << shows;
    EXPECT_EQ(p.trigger(), trigger) << shows;
  }
};

TEST(ClipStream, TriangleCutByTwoPlanesIsAFanOfFiveRecords) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  s.calibrate();
  glBegin(GL_TRIANGLES);
  glVertex2f(40, 30), glVertex2f(80, 20), glVertex2f(50, 70);  // beyond the right and the top edge
  glEnd();
  glFinish();
  const auto v = s.since();
  ASSERT_EQ(v.size(), 5u);
  const int window[5] = {0, 1, 2, 1, 2};
  const uint32_t trigger[5] = {0, 0, kTriangle, kTriangle, kTriangle};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(v[k].window, window[k]) << k;
    EXPECT_EQ(v[k].trigger(), trigger[k]) << k;
    EXPECT_LE(v[k].x(), s.ox + 64 + 5e-3) << k;
    EXPECT_GE(v[k].y(), s.oy + s.sy * 48 - 5e-3) << k;  // window y grows downwards
  }
}

// After the clipped triangles the strip's last two vertices were sent again
// with trigger 0; the unclipped triangles that follow draw from them.
TEST(ClipStream, StripGoesOnFromTheReSentVertices) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  s.calibrate();
  const float p[8][2] = {{4, 4}, {4, 40}, {20, 4}, {80, 40}, {36, 4}, {36, 40}, {50, 4}, {50, 40}};
  glBegin(GL_TRIANGLE_STRIP);
  for (const auto& q : p) glVertex2f(q[0], q[1]);
  glEnd();
  glFinish();
  const auto v = s.since();
  ASSERT_GE(v.size(), 7u);
  s.expectAt(v[0], 4, 4, 0, 0, "first vertex");
  s.expectAt(v[2], 20, 4, 2, kTriangle, "first triangle");
  const size_t n = v.size();
  s.expectAt(v[n - 4], 36, 4, 1, 0, "vertex 4 sent again");
  s.expectAt(v[n - 3], 36, 40, 2, 0, "vertex 5 sent again");
  s.expectAt(v[n - 2], 50, 4, 0, kTriangle, "vertex 6 draws (4, 5, 6)");
  s.expectAt(v[n - 1], 50, 40, 1, kTriangle, "vertex 7 draws (5, 6, 7)");
  // The outside vertex goes again only to fill a window, never drawing.
  for (const Packet& q : v) {
    if (q.trigger() != 0) {
      EXPECT_LE(q.x(), s.ox + 64 + 5e-3) << "nothing beyond the right edge is drawn";
    }
  }
}

// After a clipped triangle of a fan its centre is restored to window 0 and
// the last rim vertex sent again; the next triangle draws from them.
TEST(ClipStream, FanGoesOnFromTheRestoredCentre) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  s.calibrate();
  const float p[6][2] = {{32, 24}, {50, 24}, {50, 40}, {32, 80}, {14, 40}, {14, 24}};
  glBegin(GL_TRIANGLE_FAN);
  for (const auto& q : p) glVertex2f(q[0], q[1]);
  glEnd();
  glFinish();
  const auto v = s.since();
  ASSERT_GE(v.size(), 6u);
  s.expectAt(v[0], 32, 24, 0, 0, "centre");
  s.expectAt(v[2], 50, 40, 2, kTriangle, "first triangle");
  const size_t n = v.size();
  s.expectAt(v[n - 3], 32, 24, 0, 0, "centre restored");
  s.expectAt(v[n - 2], 14, 40, 2, 0, "vertex 4 sent again");
  s.expectAt(v[n - 1], 14, 24, 1, kTriangle, "vertex 5 draws (0, 4, 5)");
}

// Culling both faces removes every facet of a buffer (the stages stop before
// the output); points and lines are not facets.
TEST(ClipStream, CullingBothFacesLeavesOnlyPointsAndLines) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  s.calibrate();
  glCullFace(GL_FRONT_AND_BACK);
  glEnable(GL_CULL_FACE);
  for (GLenum mode : {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS, GL_QUAD_STRIP, GL_POLYGON}) {
    glBegin(mode);
    glVertex2f(4, 4), glVertex2f(20, 4), glVertex2f(20, 20), glVertex2f(4, 20), glVertex2f(4, 30), glVertex2f(20, 30);
    glEnd();
  }
  glBegin(GL_LINES);
  glVertex2f(4.5f, 40.5f), glVertex2f(30.5f, 40.5f);
  glEnd();
  glBegin(GL_POINTS);
  glVertex2f(40.5f, 40.5f);
  glEnd();
  glFinish();
  const auto v = s.since();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].trigger(), 0u);
  EXPECT_EQ(v[1].trigger(), kLine);
  EXPECT_EQ(v[2].trigger(), kPoint);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Flat shading: a clipped polygon sends its first vertex's colour at every
// record, a clipped line its second vertex's at both ends.
TEST(ClipStream, FlatShadedClippedPolygonAndLineTakeTheirProvokingColour) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  s.calibrate();
  GLContext* gc = CurrentThreadRecord()->currentContext;
  setFlag(gc, CF_FLAT_SHADING);  // the shade model as glShadeModel(GL_FLAT) sets it
  gc->changeFlags |= CHANGE_LIGHTING;
  glBegin(GL_POLYGON);
  glColor3f(1, 0, 0), glVertex2f(10, 10);
  glColor3f(0, 1, 0), glVertex2f(90, 10);  // beyond the right edge
  glColor3f(0, 0, 1), glVertex2f(90, 40);
  glColor3f(1, 1, 1), glVertex2f(10, 40);
  glEnd();
  glBegin(GL_LINES);
  glColor3f(1, 0, 0), glVertex2f(10.5f, 44.5f);
  glColor3f(0, 1, 0), glVertex2f(90.5f, 44.5f);
  glEnd();
  glFinish();
  const auto v = s.since();
  ASSERT_FALSE(v.empty());
  // Colour words: A R G B before X Y Z T, on 0 to 256.
  auto rgb = [](const Packet& p, int k) { return asFloat(p.data[p.data.size() - 7 + k]); };
  // The polygon's fan, then the line's two ends.
  ASSERT_GE(v.size(), 6u);
  const size_t line = v.size() - 2;
  for (size_t k = 0; k < line; ++k) {
    EXPECT_EQ(rgb(v[k], 0), 256.0f) << "polygon record " << k;
    EXPECT_EQ(rgb(v[k], 1), 0.0f) << "polygon record " << k;
    EXPECT_EQ(rgb(v[k], 2), 0.0f) << "polygon record " << k;
  }
  EXPECT_EQ(v[line + 1].trigger(), kLine);
  for (size_t k = line; k < v.size(); ++k) {
    EXPECT_EQ(rgb(v[k], 0), 0.0f) << "line end " << k - line;
    EXPECT_EQ(rgb(v[k], 1), 256.0f) << "line end " << k - line;
  }
}

}  // namespace
