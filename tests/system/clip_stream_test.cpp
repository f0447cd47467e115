// The packets of clipped and culled primitives in the display driver's
// decoded stream: a triangle cut by two planes as a fan of five records; a
// strip and a fan going on unclipped after clipped triangles, from the windows
// that the re-sent vertices and the restored centre put back; culling of
// every facet under GL_FRONT_AND_BACK, which leaves points and lines alone;
// strips, fans and polygons in point mode, which draw no point beyond the
// view volume.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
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
// A vertex window's registers: the window position before the depth and the
// trigger, which are the last. A trigger word's low bits name its primitive,
// a point's trigger its window.
constexpr int kWindowRegisters = 16, kXRegister = 12, kYRegister = 13, kTriggerRegister = 15;
constexpr uint32_t kPrimitiveBits = 0x3, kPointPrimitive = 1, kLinePrimitive = 2, kTrianglePrimitive = 3;
constexpr uint32_t kPointWindowBits = 0xC, kPointWindowShift = 2;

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

// A vertex of a primitive the board draws: the window position that one of
// the windows its trigger word names holds.
struct DrawnVertex {
  float x, y;
};

// The vertices of the primitives the stream since the calibration draws,
// read as the board reads it: every packet fills its window's registers from
// its first one, and a packet that reaches the trigger register draws what
// its trigger names (a point its own window, a line windows 0 and 1, a
// triangle all three).
std::vector<DrawnVertex> drawnVertices(Session& s) {
  const uint32_t base = CurrentThreadRecord()->currentContext->registerBase;
  uint32_t registers[3][kWindowRegisters] = {};
  std::vector<DrawnVertex> out;
  size_t vertexPackets = 0;
  for (const auto& p : s.machine().part<sim::DisplayDriver>().log().packets) {
    if (p.kind != kVertexKind) continue;
    if (vertexPackets++ < s.start) continue;
    uint32_t offset = p.address - base;
    if (offset >= kSecondBank) offset -= kBankOffset;
    const int window = static_cast<int>((offset - kWindowOffset) / kWindowStride);
    const size_t first = (offset - kWindowOffset) % kWindowStride / 4;
    for (size_t k = 0; k < p.data.size() && first + k < kWindowRegisters; ++k) registers[window][first + k] = p.data[k];
    if (first + p.data.size() != kWindowRegisters) continue;
    const uint32_t trigger = registers[window][kTriggerRegister];
    std::vector<int> named;
    switch (trigger & kPrimitiveBits) {
      case kPointPrimitive: named = {static_cast<int>((trigger & kPointWindowBits) >> kPointWindowShift)}; break;
      case kLinePrimitive: named = {0, 1}; break;
      case kTrianglePrimitive: named = {0, 1, 2}; break;
      default: break;
    }
    for (int w : named) out.push_back({asFloat(registers[w][kXRegister]), asFloat(registers[w][kYRegister])});
  }
  return out;
}

// In point mode a strip, fan or polygon draws the points of its clipped
// triangles. A vertex beyond an edge of the view volume that the clipped
// triangles leave among the vertices sent as they are (the centre of a fan or
// a polygon, a strip's vertex before a clipped triangle) is no vertex of any
// of them: it draws no point, whether both faces or only the back face shows
// the point mode, and the engine refuses nothing (it refuses a point beyond
// its coordinate range). A strip or a quad strip whose faces mix the point
// and the line mode draws its clipped facet's outline once, clipped. The
// vertices inside are drawn.
TEST(ClipStream, PolygonModesDrawNoVertexBeyondTheViewVolume) {
  struct Case {
    const char* shows;
    GLenum mode;
    GLenum frontMode;
    GLenum backMode;
    std::vector<std::array<float, 2>> vertices;
    std::vector<std::array<float, 2>> inside;  // the vertices inside the view volume
  };
  const Case cases[] = {
      {"a fan whose centre lies far beyond the right edge, its rim two vertices at one place", GL_TRIANGLE_FAN,
       GL_POINT, GL_POINT, {{1e6f, 10}, {10, 10}, {10, 10}}, {{10, 10}}},
      {"a fan whose centre lies beyond the right edge", GL_TRIANGLE_FAN, GL_POINT, GL_POINT,
       {{100, 24}, {10, 10}, {10, 40}}, {{10, 10}, {10, 40}}},
      {"a polygon whose first vertex lies beyond the left edge", GL_POLYGON, GL_POINT, GL_POINT,
       {{-50, 20}, {10, 10}, {30, 20}, {10, 40}}, {{10, 10}, {30, 20}, {10, 40}}},
      {"a strip whose first and third vertices lie beyond the left and the right edge", GL_TRIANGLE_STRIP, GL_POINT,
       GL_POINT, {{-50, 20}, {30, 20}, {1e6f, 10}}, {{30, 20}}},
      {"the same strip, its back face in point mode and its front face filled", GL_TRIANGLE_STRIP, GL_FILL, GL_POINT,
       {{-50, 20}, {30, 20}, {1e6f, 10}}, {{30, 20}}},
      {"a strip whose clipped first triangle shows its back face in line mode, the next its front face in point mode",
       GL_TRIANGLE_STRIP, GL_POINT, GL_LINE, {{1e6f, 10}, {10, 10}, {20, 40}, {30, 20}}, {{10, 10}, {30, 20}}},
      {"a quad strip whose clipped first quad shows its back face in line mode, the next its front face in point mode",
       GL_QUAD_STRIP, GL_POINT, GL_LINE, {{-50, 10}, {-50, 40}, {10, 10}, {10, 40}, {2, 10}, {2, 40}},
       {{2, 10}, {2, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    s.calibrate();
    glPolygonMode(GL_FRONT, c.frontMode);
    glPolygonMode(GL_BACK, c.backMode);
    glBegin(c.mode);
    for (const auto& v : c.vertices) glVertex2f(v[0], v[1]);
    glEnd();
    glFinish();
    EXPECT_TRUE(s.machine().part<sim::DisplayDriver>().engineLog().refusals.empty()) << s.engineSummary();
    const std::vector<DrawnVertex> drawn = drawnVertices(s);
    // Window y grows downwards from the view volume's top edge.
    const float left = s.ox, right = s.ox + 64, top = s.oy + s.sy * 48, bottom = s.oy;
    for (const DrawnVertex& p : drawn) {
      EXPECT_TRUE(p.x >= left - 5e-3f && p.x <= right + 5e-3f && p.y >= top - 5e-3f && p.y <= bottom + 5e-3f)
          << "a vertex drawn at " << p.x << ", " << p.y;
    }
    for (const auto& v : c.inside) {
      bool found = false;
      for (const DrawnVertex& p : drawn)
        found = found || (std::fabs(p.x - (s.ox + v[0])) < 1e-3f && std::fabs(p.y - (s.oy + s.sy * v[1])) < 1e-3f);
      EXPECT_TRUE(found) << "the vertex at " << v[0] << ", " << v[1] << " is drawn";
    }
  }
}

}  // namespace
