// The packets of clipped and culled primitives in the display driver's
// decoded stream: a triangle cut by two planes as a fan of five records; a
// strip and a fan going on unclipped after clipped triangles, from the windows
// that the re-sent vertices and the restored centre put back; culling of
// every facet under GL_FRONT_AND_BACK, which leaves points and lines alone;
// strips, fans and polygons in point mode, which draw no point beyond the
// view volume; primitives whose facets turn between an outlined (plain or
// stippled) and a filled face, each filled facet drawn from its own vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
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
constexpr int kWindowRegisters = 16, kXRegister = 12, kYRegister = 13, kDepthRegister = 14, kTriggerRegister = 15;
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
  float x, y, depth;
};

// A primitive the board draws: one vertex for a point, two for a line, three
// for a triangle.
using DrawnPrimitive = std::vector<DrawnVertex>;

// The primitives the stream since the calibration draws, read as the board
// reads it: every packet fills its window's registers from its first one,
// and a packet that reaches the trigger register draws what its trigger
// names (a point its own window, a line windows 0 and 1, a triangle all
// three).
std::vector<DrawnPrimitive> drawnPrimitives(Session& s) {
  const uint32_t base = CurrentThreadRecord()->currentContext->registerBase;
  uint32_t registers[3][kWindowRegisters] = {};
  std::vector<DrawnPrimitive> out;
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
    if (named.empty()) continue;
    DrawnPrimitive drawn;
    for (int w : named)
      drawn.push_back({asFloat(registers[w][kXRegister]), asFloat(registers[w][kYRegister]),
                       asFloat(registers[w][kDepthRegister])});
    out.push_back(drawn);
  }
  return out;
}

// The vertices of every primitive drawn since the calibration.
std::vector<DrawnVertex> drawnVertices(Session& s) {
  std::vector<DrawnVertex> out;
  for (const DrawnPrimitive& p : drawnPrimitives(s)) out.insert(out.end(), p.begin(), p.end());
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

// A point of the scene, in double precision.
struct Point {
  double x, y;
};

// Twice the signed area of a polygon: positive when it runs anticlockwise.
double twiceArea(const std::vector<Point>& p) {
  double a = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    const Point& u = p[k];
    const Point& v = p[(k + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a;
}

// A convex polygon cut to the rectangle [0, 64] x [0, 48], one edge of the
// rectangle at a time.
std::vector<Point> cutToView(std::vector<Point> p) {
  struct Edge {
    double nx, ny, d;  // inside where nx * x + ny * y + d >= 0
  };
  const Edge edges[] = {{1, 0, 0}, {-1, 0, 64}, {0, 1, 0}, {0, -1, 48}};
  for (const Edge& e : edges) {
    std::vector<Point> out;
    for (size_t k = 0; k < p.size(); ++k) {
      const Point& u = p[k];
      const Point& v = p[(k + 1) % p.size()];
      const double fu = e.nx * u.x + e.ny * u.y + e.d, fv = e.nx * v.x + e.ny * v.y + e.d;
      if (fu >= 0) out.push_back(u);
      if ((fu >= 0) != (fv >= 0)) {
        const double t = fu / (fu - fv);
        out.push_back({u.x + t * (v.x - u.x), u.y + t * (v.y - u.y)});
      }
    }
    p = out;
  }
  return p;
}

// Whether a point lies in a convex polygon, up to `slack` scene units.
bool within(const std::vector<Point>& polygon, const Point& q, double slack) {
  const double turn = twiceArea(polygon) > 0 ? 1 : -1;
  for (size_t k = 0; k < polygon.size(); ++k) {
    const Point& u = polygon[k];
    const Point& v = polygon[(k + 1) % polygon.size()];
    const double cross = (v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x);
    if (turn * cross < -slack * std::hypot(v.x - u.x, v.y - u.y)) return false;
  }
  return true;
}

// The facets of a primitive as GL makes them, each in outline order and with
// the orientation its facing is taken from: a strip's odd triangles turned
// round, a quad strip's quads as (2j, 2j+1, 2j+3, 2j+2). A polygon is taken
// as the fan of its first vertex, each triangle with its own face: for a
// polygon that is not convex GL leaves the result open, and this is the
// split the driver makes.
std::vector<std::vector<int>> facetsOf(GLenum mode, int n) {
  std::vector<std::vector<int>> f;
  switch (mode) {
    case GL_TRIANGLES:
      for (int k = 0; k + 2 < n; k += 3) f.push_back({k, k + 1, k + 2});
      break;
    case GL_TRIANGLE_STRIP:
      for (int k = 0; k + 2 < n; ++k)
        f.push_back(k % 2 ? std::vector<int>{k + 1, k, k + 2} : std::vector<int>{k, k + 1, k + 2});
      break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
      for (int k = 2; k < n; ++k) f.push_back({0, k - 1, k});
      break;
    case GL_QUADS:
      for (int k = 0; k + 3 < n; k += 4) f.push_back({k, k + 1, k + 2, k + 3});
      break;
    case GL_QUAD_STRIP:
      for (int k = 0; k + 3 < n; k += 2) f.push_back({k, k + 1, k + 3, k + 2});
      break;
    default: break;
  }
  return f;
}

// A strip, fan, polygon, quad strip or set of separate facets whose facets
// turn between the front and the back face, one face outlined or drawn as
// points, the other filled; outlines plain or stippled (by the driver's own
// dashes or by the board), inside the view volume or partly beyond an edge of
// it. Every window a primitive draws from was given its vertex (the engine
// refuses nothing), the triangles drawn cover the filled facets as cut to the
// view volume, each lying within one of them, and every vertex of a facet
// drawn as points that lies inside the view volume is drawn, those it shares
// with a facet cut at an edge too.
TEST(ClipStream, FacetsTurningBetweenFacesDrawEachFilledFacetFromItsOwnVertices) {
  struct Shape {
    const char* shows;
    GLenum mode;
    std::vector<Point> vertices;
  };
  // A centre and a rim whose steps turn anticlockwise and clockwise in turn.
  auto rim = [](double reachOfFourth) {
    std::vector<Point> p = {{32, 24}};
    const double degrees[] = {0, 60, 30, 120, 90, 180};
    for (int k = 0; k < 6; ++k) {
      const double r = k == 3 ? reachOfFourth : 15, a = degrees[k] * std::numbers::pi / 180;
      p.push_back({32 + r * std::cos(a), 24 + r * std::sin(a)});
    }
    return p;
  };
  const Shape shapes[] = {
      {"a fan", GL_TRIANGLE_FAN, rim(15)},
      {"a fan, one rim vertex beyond the top edge", GL_TRIANGLE_FAN, rim(30)},
      {"a polygon folding over itself", GL_POLYGON, rim(15)},
      {"a polygon folding over itself, one vertex beyond the top edge", GL_POLYGON, rim(30)},
      {"a strip folding over itself", GL_TRIANGLE_STRIP, {{10, 10}, {10, 30}, {20, 10}, {5, 20}, {30, 35}, {40, 20}}},
      {"a strip folding over itself, one vertex beyond the top edge",
       GL_TRIANGLE_STRIP,
       {{10, 10}, {10, 30}, {20, 10}, {5, 20}, {30, 60}, {40, 20}}},
      {"a quad strip folding over itself", GL_QUAD_STRIP, {{10, 10}, {10, 30}, {20, 10}, {20, 30}, {15, 10}, {15, 30}}},
      {"a quad strip folding over itself, one vertex beyond the top edge",
       GL_QUAD_STRIP,
       {{10, 10}, {10, 30}, {20, 10}, {20, 30}, {15, 10}, {15, 60}}},
      {"a quad strip folding over itself, its first quad beyond the top edge",
       GL_QUAD_STRIP,
       {{10, 10}, {10, 60}, {20, 10}, {20, 30}, {15, 10}, {15, 30}}},
      {"a quad strip folding over itself, its middle quad beyond the top edge",
       GL_QUAD_STRIP,
       {{10, 10}, {10, 30}, {20, 10}, {20, 60}, {15, 10}, {15, 30}, {25, 10}, {25, 30}}},
      {"quads", GL_QUADS, {{10, 10}, {25, 10}, {25, 25}, {10, 25}, {30, 10}, {30, 25}, {45, 25}, {45, 10}}},
      {"quads, one beyond the right edge",
       GL_QUADS,
       {{10, 10}, {25, 10}, {25, 25}, {10, 25}, {50, 10}, {50, 25}, {70, 25}, {70, 10}}},
      {"triangles", GL_TRIANGLES, {{10, 10}, {25, 10}, {10, 25}, {30, 10}, {30, 25}, {45, 10}}},
      {"triangles, one beyond the right edge",
       GL_TRIANGLES,
       {{10, 10}, {25, 10}, {10, 25}, {50, 10}, {50, 25}, {70, 10}}},
  };
  struct Faces {
    GLenum front, back;
  };
  const Faces faces[] = {{GL_LINE, GL_FILL}, {GL_FILL, GL_LINE}, {GL_POINT, GL_FILL}, {GL_FILL, GL_POINT}};
  // The stipple factor: 0 for no stipple, 3 for the driver's dashes, 2 for
  // the board's.
  const GLint stipples[] = {0, 3, 2};
  for (const Shape& shape : shapes) {
    const int n = static_cast<int>(shape.vertices.size());
    const std::vector<std::vector<int>> facets = facetsOf(shape.mode, n);
    for (const Faces& face : faces) {
      for (GLint stipple : stipples) {
        if (stipple != 0 && face.front != GL_LINE && face.back != GL_LINE) continue;
        SCOPED_TRACE(::testing::Message() << shape.shows << ", front " << face.front << ", back " << face.back
                                          << ", stipple factor " << stipple);
        Session s;
        ASSERT_TRUE(s.ready()) << s.why();
        s.ortho();
        s.calibrate();
        if (stipple != 0) {
          glEnable(GL_LINE_STIPPLE);
          glLineStipple(stipple, 0x00FF);
        }
        glPolygonMode(GL_FRONT, face.front);
        glPolygonMode(GL_BACK, face.back);
        glBegin(shape.mode);
        for (const Point& v : shape.vertices) glVertex2d(v.x, v.y);
        glEnd();
        glFinish();
        EXPECT_TRUE(s.machine().part<sim::DisplayDriver>().engineLog().refusals.empty()) << s.engineSummary();

        std::vector<std::vector<Point>> filled;
        std::vector<Point> points;
        bool front = false, back = false;
        for (const std::vector<int>& f : facets) {
          std::vector<Point> outline;
          for (int i : f) outline.push_back(shape.vertices[static_cast<size_t>(i)]);
          const bool isFront = twiceArea(outline) > 0;
          front = front || isFront, back = back || !isFront;
          const GLenum mode = isFront ? face.front : face.back;
          if (mode == GL_FILL) filled.push_back(outline);
          if (mode == GL_POINT) points.insert(points.end(), outline.begin(), outline.end());
        }
        ASSERT_TRUE(front && back) << "the shape shows both faces";
        double expected = 0;
        for (const std::vector<Point>& f : filled) expected += std::fabs(twiceArea(cutToView(f))) / 2;

        double drawn = 0;
        std::vector<Point> drawnPoints;
        for (const DrawnPrimitive& p : drawnPrimitives(s)) {
          std::vector<Point> q;
          for (const DrawnVertex& v : p) q.push_back({v.x - s.ox, (v.y - s.oy) / s.sy});
          if (q.size() == 1) drawnPoints.push_back(q[0]);
          if (q.size() != 3) continue;
          drawn += std::fabs(twiceArea(q)) / 2;
          bool inOne = false;
          for (const std::vector<Point>& f : filled)
            inOne = inOne || (within(f, q[0], 1e-2) && within(f, q[1], 1e-2) && within(f, q[2], 1e-2));
          EXPECT_TRUE(inOne) << "a triangle drawn at (" << q[0].x << ", " << q[0].y << "), (" << q[1].x << ", "
                             << q[1].y << "), (" << q[2].x << ", " << q[2].y << ") lies within a filled facet";
        }
        EXPECT_NEAR(drawn, expected, 0.05) << "the area drawn filled";
        for (const Point& v : points) {
          if (v.x < 0 || v.x > 64 || v.y < 0 || v.y > 48) continue;
          bool found = false;
          for (const Point& d : drawnPoints)
            found = found || (std::fabs(d.x - v.x) < 1e-3 && std::fabs(d.y - v.y) < 1e-3);
          EXPECT_TRUE(found) << "the vertex at " << v.x << ", " << v.y << " is drawn as a point";
        }
      }
    }
  }
}

// How far a point lies from the segment u-v, in scene units.
double distanceToSegment(const Point& q, const Point& u, const Point& v) {
  const double dx = v.x - u.x, dy = v.y - u.y, length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((q.x - u.x) * dx + (q.y - u.y) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(q.x - u.x - t * dx, q.y - u.y - t * dy);
}

// A single triangle, quad or polygon, or a fan, strip or quad strip of one
// facet, partly beyond an edge of the view volume, drawn in line mode, plain
// or stippled (by the driver's dashes or by the board); a polygon whose first
// triangle is cut too. GL draws the outline of the facet as cut to the view
// volume, each edge once (twice would show with blending, an XOR logic op or
// the stipple's phase): every edge of the cut outline, those along the view
// volume's edge too, but not an edge that lies on an edge of the facet whose
// start vertex has its edge flag off, and none of the diagonals the facet is
// split along. Every line drawn
// lies on an edge that is drawn, and every such edge is covered by the lines,
// but for the gaps the pattern leaves (one off bit in sixteen).
TEST(ClipStream, ClippedOutlineDrawsEachEdgeOfTheCutFacet) {
  struct Shape {
    const char* shows;
    GLenum mode;
    std::vector<Point> vertices;
    std::vector<bool> edgeFlags;  // of each vertex, all on when empty
  };
  const Shape shapes[] = {
      {"a triangle beyond the right edge", GL_TRIANGLES, {{40, 10}, {80, 20}, {40, 40}}, {}},
      {"a triangle beyond the top edge", GL_TRIANGLES, {{10, 10}, {50, 30}, {20, 70}}, {}},
      {"a triangle beyond the right edge, the edge from its second vertex flagged off",
       GL_TRIANGLES,
       {{40, 10}, {80, 20}, {40, 40}},
       {true, false, true}},
      {"a triangle beyond the right edge, the edge from its first vertex flagged off",
       GL_TRIANGLES,
       {{40, 10}, {80, 20}, {40, 40}},
       {false, true, true}},
      {"a quad beyond the right edge", GL_QUADS, {{40, 10}, {80, 10}, {80, 40}, {40, 40}}, {}},
      {"a quad beyond the right edge, the edge from its third vertex flagged off",
       GL_QUADS,
       {{40, 10}, {80, 10}, {80, 40}, {40, 40}},
       {true, true, false, true}},
      {"a polygon beyond the right edge", GL_POLYGON, {{30, 38}, {30, 10}, {50, 5}, {80, 24}, {50, 43}}, {}},
      {"a polygon beyond the right edge, its first triangle cut",
       GL_POLYGON,
       {{30, 10}, {50, 5}, {80, 24}, {50, 43}, {30, 38}},
       {}},
      {"a fan of one triangle beyond the right edge", GL_TRIANGLE_FAN, {{40, 10}, {80, 20}, {40, 40}}, {}},
      {"a strip of one triangle beyond the right edge", GL_TRIANGLE_STRIP, {{40, 10}, {80, 20}, {40, 40}}, {}},
      {"a quad strip of one quad beyond the right edge",
       GL_QUAD_STRIP,
       {{40, 10}, {40, 40}, {80, 10}, {80, 40}},
       {}},
  };
  // The stipple factor: 0 for no stipple, 3 for the driver's dashes, 1 for
  // the board's.
  const GLint stipples[] = {0, 3, 1};
  for (const Shape& shape : shapes) {
    for (GLint stipple : stipples) {
      SCOPED_TRACE(::testing::Message() << shape.shows << ", stipple factor " << stipple);
      Session s;
      ASSERT_TRUE(s.ready()) << s.why();
      s.ortho();
      s.calibrate();
      if (stipple != 0) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(stipple, 0xFFFE);
      }
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glBegin(shape.mode);
      for (size_t k = 0; k < shape.vertices.size(); ++k) {
        glEdgeFlag(shape.edgeFlags.empty() || shape.edgeFlags[k] ? GL_TRUE : GL_FALSE);
        glVertex2d(shape.vertices[k].x, shape.vertices[k].y);
      }
      glEnd();
      glFinish();
      EXPECT_TRUE(s.machine().part<sim::DisplayDriver>().engineLog().refusals.empty()) << s.engineSummary();

      // The facet in outline order (a quad strip's quad runs 0, 1, 3, 2).
      // The edges of the cut outline that GL draws: an edge of the cut
      // outline lying on an edge of the facet flagged off is left out.
      std::vector<Point> outline = shape.vertices;
      if (shape.mode == GL_QUAD_STRIP) std::swap(outline[2], outline[3]);
      const std::vector<Point> cut = cutToView(outline);
      ASSERT_GE(cut.size(), 3u);
      std::vector<std::array<Point, 2>> edges;
      const size_t n = outline.size();
      for (size_t k = 0; k < cut.size(); ++k) {
        const Point& u = cut[k];
        const Point& v = cut[(k + 1) % cut.size()];
        const Point middle = {(u.x + v.x) / 2, (u.y + v.y) / 2};
        bool off = false;
        for (size_t j = 0; j < n; ++j)
          off = off || (!shape.edgeFlags.empty() && !shape.edgeFlags[j] &&
                        distanceToSegment(middle, outline[j], outline[(j + 1) % n]) < 1e-6);
        if (!off) edges.push_back({u, v});
      }

      std::vector<double> covered(edges.size(), 0.0);
      for (const DrawnPrimitive& p : drawnPrimitives(s)) {
        std::vector<Point> q;
        for (const DrawnVertex& v : p) q.push_back({v.x - s.ox, (v.y - s.oy) / s.sy});
        ASSERT_LE(q.size(), 2u) << "nothing is drawn filled";
        bool onOne = false;
        for (size_t e = 0; e < edges.size(); ++e) {
          bool on = true;
          for (const Point& v : q) on = on && distanceToSegment(v, edges[e][0], edges[e][1]) < 2e-2;
          if (!on) continue;
          onOne = true;
          if (q.size() == 2) covered[e] += std::hypot(q[1].x - q[0].x, q[1].y - q[0].y);
          break;
        }
        EXPECT_TRUE(onOne) << "a " << (q.size() == 2 ? "line" : "point") << " drawn from (" << q[0].x << ", "
                           << q[0].y << ") lies on an edge that is drawn";
      }
      // One pattern bit of the factor's length is off in every sixteen,
      // measured along the major axis.
      const double gap = stipple * std::numbers::sqrt2 + 0.1;
      for (size_t e = 0; e < edges.size(); ++e) {
        const double length = std::hypot(edges[e][1].x - edges[e][0].x, edges[e][1].y - edges[e][0].y);
        EXPECT_GE(covered[e], length - gap) << "the edge from (" << edges[e][0].x << ", " << edges[e][0].y
                                            << ") to (" << edges[e][1].x << ", " << edges[e][1].y << ") is drawn";
        EXPECT_LE(covered[e], length + 1e-2) << "the edge from (" << edges[e][0].x << ", " << edges[e][0].y
                                             << ") is drawn once";
      }
    }
  }
}


// A filled strip, fan or polygon with polygon offset, its facets sloping
// each its own way in depth: every triangle drawn has, at each of its three
// vertices, the vertex's depth drawn without offset plus the facet's own
// offset, which GL takes as factor x the facet's greatest depth slope
// (sqrt((dz/dx)^2 + (dz/dy)^2) in window coordinates), here with units 0.
TEST(ClipStream, OffsetFacetsDrawEachVertexWithTheirOwnOffset) {
  struct Shape {
    const char* shows;
    GLenum mode;
    std::vector<std::array<double, 3>> vertices;
  };
  // A centre and a rim at depths of their own.
  std::vector<std::array<double, 3>> rim = {{32, 24, 0}};
  const double depths[] = {0.5, -0.3, 0.8, -0.6, 0.2, 0.7};
  for (int k = 0; k < 6; ++k) {
    const double a = 50.0 * k * std::numbers::pi / 180;
    rim.push_back({32 + 15 * std::cos(a), 24 + 15 * std::sin(a), depths[k]});
  }
  const Shape shapes[] = {
      {"a fan", GL_TRIANGLE_FAN, rim},
      {"a polygon", GL_POLYGON, rim},
      {"a strip", GL_TRIANGLE_STRIP, {{10, 10, 0}, {10, 30, 0.5}, {25, 10, -0.4}, {25, 30, 0.9}, {40, 10, 0.1}}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.shows);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    s.calibrate();
    auto draw = [&] {
      glBegin(shape.mode);
      for (const auto& v : shape.vertices) glVertex3d(v[0], v[1], v[2]);
      glEnd();
      glFinish();
    };
    draw();
    const std::vector<DrawnPrimitive> plain = drawnPrimitives(s);
    s.start = s.packets().size();
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1, 0);
    draw();
    const std::vector<DrawnPrimitive> offset = drawnPrimitives(s);
    ASSERT_EQ(plain.size(), shape.vertices.size() - 2) << "one triangle for each facet";
    ASSERT_EQ(offset.size(), plain.size());
    for (size_t t = 0; t < plain.size(); ++t) {
      const DrawnPrimitive& p = plain[t];
      ASSERT_EQ(p.size(), 3u);
      // The facet's plane through its three window positions and depths.
      const double ux = p[1].x - p[0].x, uy = p[1].y - p[0].y, uz = p[1].depth - p[0].depth;
      const double vx = p[2].x - p[0].x, vy = p[2].y - p[0].y, vz = p[2].depth - p[0].depth;
      const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      const double slope = std::hypot(nx / nz, ny / nz);
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(offset[t][k].x, p[k].x, 1e-3) << "triangle " << t << ", vertex " << k;
        EXPECT_NEAR(offset[t][k].depth, p[k].depth + slope, 1e-5 * std::fabs(p[k].depth) + 1e-4 * slope)
            << "triangle " << t << ", vertex " << k << ": its depth, offset by its own facet's slope " << slope;
      }
    }
  }
}

}  // namespace
