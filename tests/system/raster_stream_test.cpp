// What the board is told to draw for polygons in point and line modes, with
// polygon offset, with line stipple and with fog, read from the display
// driver's decoded stream and replayed on the board's three vertex windows:
// the lines, points and triangles each trigger word draws, the depths the
// offset moves, the dashes of stippled strips across buffer cuts, and the
// fog factor each vertex carries. The enables that have no command body yet
// are set through the context's flag words, as glEnable sets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "displaydrv/display_driver.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

constexpr uint32_t kVertexKind = 0x80;
// Each window is 0x40 bytes, sixteen 32-bit registers. The depth register is at byte 0x38 of its
// window and the trigger register at 0x3C, the last word.
constexpr uint32_t kWindowOffset[3] = {0x200, 0x240, 0x280};
constexpr uint32_t kDepthRegister = 14, kTriggerRegister = 15;
constexpr float kX = 0.063f, kY = 0.001f;  // the driver's window-coordinate offsets

// Copying the bytes reads the register word as the float it holds; a numeric conversion would
// change the value, and a pointer cast would break the aliasing rules.
float asFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

struct Point {
  float x, y, z;
  // On the scale of 0 to 256, where 256 means no fog; values outside that range can occur because
  // the factor is not clamped.
  float fog;
};

// What the board drew: each primitive with the positions of its windows.
struct Drawn {
  // lines and lineTriggers are filled together, so entry k of one belongs to entry k of the other;
  // points and pointTriggers pair up in the same way.
  std::vector<std::pair<Point, Point>> lines;  // window 0's end, window 1's end
  std::vector<uint32_t> lineTriggers;
  std::vector<Point> points;
  std::vector<uint32_t> pointTriggers;
  std::vector<std::array<Point, 3>> triangles;
  // Counts packets that only move a depth or only trigger too, so it can be larger than
  // windows.size().
  size_t packets = 0;
  std::vector<int> windows;  // of each full packet
};

struct Session : frametest::GlSession {
  explicit Session(int w = 64, int h = 48) : GlSession(0, 0, w, h), width(w), height(h) {}
  int width, height;
  const sim::DisplayLog& log() { return machine().part<sim::DisplayDriver>().log(); }
  static GLContext* gc() { return CurrentThreadRecord()->currentContext; }
  // One GL unit becomes one pixel. glOrtho multiplies the current matrix, so the identity is
  // loaded first, and the modelview matrix is left selected for what follows.
  void ortho(double n = -1, double f = 1) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // The window coordinates of GL window position (x, y).
  float wx(float x) const { return x + kX; }
  // GL counts y upwards and the driver downwards, so y is flipped before the offset: with a height
  // of 48, y = 4 becomes 43.999.
  float wy(float y) const { return static_cast<float>(height) - y - kY; }

  // Replays the vertex packets on the three windows.
  Drawn drawn() {
    Drawn d;
    // The windows keep their contents from one packet to the next. A packet refreshes one window,
    // and its trigger draws with whatever the others still hold, which is how one new vertex can
    // continue a strip.
    Point windows[3] = {};
    // Addresses are taken relative to the context current now, so this has to run while the
    // session that drew is still current.
    const uint32_t base = CurrentThreadRecord()->currentContext->registerBase;
    for (const auto& p : log().packets) {
      if (p.kind != kVertexKind) continue;
      ++d.packets;
      uint32_t offset = p.address - base;
      // The same windows also appear 0x100 bytes higher, so those offsets are folded down: 0x340
      // becomes 0x240, window 1.
      if (offset >= 0x300) offset -= 0x100;
      // For example, offset 0x27C gives (0x7C / 0x40) = window 1, and then (0x27C - 0x240) / 4 =
      // register 15, a trigger alone.
      const int w = static_cast<int>((offset - 0x200) / 0x40);
      const uint32_t first = (offset - kWindowOffset[w]) / 4;
      uint32_t trigger = 0;
      // A depth alone changes the stored vertex and draws nothing, so the loop goes on without
      // looking for a trigger.
      if (first == kDepthRegister) {
        windows[w].z = asFloat(p.data[0]);
        continue;
      }
      if (first == kTriggerRegister) {
        trigger = p.data[0];
      } else {
        // Full packets end at the trigger register but differ in where they begin, so the fields
        // are counted from the end: x, y, depth and trigger are the last four words. Fog is nine
        // words from the end; a shorter packet does not carry it and gets 256.
        const size_t n = p.data.size();
        windows[w] = Point{asFloat(p.data[n - 4]), asFloat(p.data[n - 3]), asFloat(p.data[n - 2]),
                           n >= 9 ? asFloat(p.data[n - 9]) : 256.0f};
        trigger = p.data.back();
        d.windows.push_back(w);
      }
      // The low two bits of the trigger choose the primitive; zero loads the window and draws
      // nothing.
      switch (trigger & 0x3) {
        case 1:
          // For a point, bits 2 and 3 name the window: trigger 5 is binary 0101, a point from
          // window 1.
          d.points.push_back(windows[(trigger >> 2) & 3]);
          d.pointTriggers.push_back(trigger);
          break;
        case 2:
          // A line joins windows 0 and 1 in that fixed order, whichever was written last, so first
          // is not necessarily the older vertex.
          d.lines.push_back({windows[0], windows[1]});
          d.lineTriggers.push_back(trigger);
          break;
        case 3: d.triangles.push_back({windows[0], windows[1], windows[2]}); break;
        default: break;
      }
    }
    return d;
  }
};

// An undirected edge between two GL positions, found by the window
// positions of the ends.
using Edge = std::pair<std::pair<int, int>, std::pair<int, int>>;
// The driver's offsets and the flip of y are undone, and the result is rounded to eighths of a
// pixel so that small float errors don't make equal positions differ. The ends are then put in
// order, which makes a to b equal to b to a.
Edge edgeOf(const Session& s, const Point& a, const Point& b) {
  auto key = [&](const Point& p) {
    return std::pair<int, int>{static_cast<int>(std::lround((p.x - kX) * 8)),
                               static_cast<int>(std::lround((s.height - p.y - kY) * 8))};
  };
  auto ka = key(a), kb = key(b);
  if (kb < ka) std::swap(ka, kb);
  return {ka, kb};
}
// Builds the same key from GL positions. The scale of 8 must match the other overload, or edges at
// the same place would not compare equal.
Edge edgeOf(float x0, float y0, float x1, float y1) {
  std::pair<int, int> a{static_cast<int>(std::lround(x0 * 8)), static_cast<int>(std::lround(y0 * 8))};
  std::pair<int, int> b{static_cast<int>(std::lround(x1 * 8)), static_cast<int>(std::lround(y1 * 8))};
  if (b < a) std::swap(a, b);
  return {a, b};
}

// A multiset keeps repeats, so an edge drawn twice fails the comparison just as a missing one
// does.
std::multiset<Edge> edgesDrawn(const Session& s, const Drawn& d) {
  std::multiset<Edge> out;
  for (const auto& [a, b] : d.lines) out.insert(edgeOf(s, a, b));
  return out;
}

TEST(PolygonModes, SixVertexQuadStripInLineModeDrawsEachEdgeOnce) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // The two quads share the edge 2-3. Outlined separately they would give eight lines with that
  // edge twice; the strip has three cross edges and four along its sides, seven in all.
  const float vx[6] = {4, 4, 20, 20, 36, 36}, vy[6] = {4, 30, 6, 32, 4, 30};
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i < 6; ++i) glVertex2f(vx[i], vy[i]);
  glEnd();
  glFinish();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  const Drawn d = s.drawn();
  EXPECT_TRUE(d.triangles.empty());
  // The seven edges of the strip's outline and its inner edges, in order:
  // 0-1, 0-2, 2-3, 3-1, 2-4, 4-5, 5-3.
  const int order[7][2] = {{0, 1}, {0, 2}, {2, 3}, {3, 1}, {2, 4}, {4, 5}, {5, 3}};
  // This has to stop the test on failure, because the loop below indexes seven entries.
  ASSERT_EQ(d.lines.size(), 7u);
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    const auto [a, b] = order[k];
    EXPECT_EQ(edgeOf(s, d.lines[k].first, d.lines[k].second), edgeOf(vx[a], vy[a], vx[b], vy[b]));
    // Comparing the whole word also requires the stipple phase in its top twelve bits to be zero.
    EXPECT_EQ(d.lineTriggers[k], 0x62u);
  }
}

TEST(PolygonModes, QuadInLineModeIsFivePacketsAndFourLines) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  // Setting the front mode is enough, because the quad is counter-clockwise in GL coordinates and
  // so faces the front by default.
  glPolygonMode(GL_FRONT, GL_LINE);
  glBegin(GL_QUADS);
  glVertex2f(4, 4), glVertex2f(40, 4), glVertex2f(40, 30), glVertex2f(4, 30);
  glEnd();
  glFinish();
  const Drawn d = s.drawn();
  EXPECT_EQ(d.packets, 5u);
  // The first packet only loads window 0. Each later one replaces the older vertex and draws a
  // line to the other window: 0-1, 1-2, 2-3, and finally vertex 0 again to close the outline with
  // 3-0.
  EXPECT_EQ(d.windows, (std::vector<int>{0, 1, 0, 1, 0}));
  const std::multiset<Edge> want{edgeOf(4, 4, 40, 4), edgeOf(40, 4, 40, 30), edgeOf(40, 30, 4, 30),
                                 edgeOf(4, 30, 4, 4)};
  EXPECT_EQ(edgesDrawn(s, d), want);
}

TEST(PolygonModes, TriangleOutlineSkipsTheEdgeOfAVertexWithItsFlagOff) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glBegin(GL_TRIANGLES);
  // The edge flag is current state that glVertex picks up, so it must be set before its vertex. It
  // governs the edge that starts at that vertex.
  glEdgeFlag(GL_TRUE), glVertex2f(4, 4);
  glEdgeFlag(GL_FALSE), glVertex2f(40, 4);
  glEdgeFlag(GL_TRUE), glVertex2f(20, 30);
  glEnd();
  glFinish();
  const Drawn d = s.drawn();
  EXPECT_EQ(d.packets, 4u);
  // The third vertex is still sent although its packet draws nothing, since the closing edge
  // starts from it. The packet count is therefore that of a full outline, and only the number of
  // lines drops.
  EXPECT_EQ(d.windows, (std::vector<int>{0, 1, 0, 1}));
  const std::multiset<Edge> want{edgeOf(4, 4, 40, 4), edgeOf(20, 30, 4, 4)};
  EXPECT_EQ(edgesDrawn(s, d), want) << "the edge from the second vertex to the third is not drawn";
}

TEST(PolygonModes, TriangleInPointModeTriggersAPointInEachWindow) {
  // Triggers 1, 5 and 9 are points from windows 0, 1 and 2. 0x19 also selects a point from window
  // 2, with one further bit set.
  const struct {
    const char* name;
    bool perspective;
    std::vector<uint32_t> triggers;
  } rows[] = {{"orthographic", false, {1, 5, 9}}, {"perspective", true, {1, 5, 0x19}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    if (r.perspective) {
      glMatrixMode(GL_PROJECTION);
      glFrustum(-1, 1, -1, 1, 1, 10);
      glMatrixMode(GL_MODELVIEW);
    } else {
      s.ortho();
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glBegin(GL_TRIANGLES);
    if (r.perspective) {
      // At a distance of 2 the view reaches from -2 to 2, so the triangle lies inside it and no
      // clipping adds vertices to the count.
      glVertex3f(-0.5f, -0.5f, -2), glVertex3f(0.5f, -0.5f, -2), glVertex3f(0, 0.5f, -2);
    } else {
      glVertex2f(4, 4), glVertex2f(40, 4), glVertex2f(20, 30);
    }
    glEnd();
    glFinish();
    const Drawn d = s.drawn();
    EXPECT_TRUE(d.lines.empty());
    EXPECT_TRUE(d.triangles.empty());
    EXPECT_EQ(d.pointTriggers, r.triggers);
  }
}

// A polygon longer than a buffer is drawn in pieces that share its first
// vertex; the chords between the pieces are no edges of the polygon.
TEST(PolygonModes, APolygonCutAcrossBuffersDrawsEachEdgeAndVertexOnce) {
  constexpr int kSides = 150;
  const float cx = 200, cy = 150, radius = 120;
  std::vector<std::pair<float, float>> v;
  for (int i = 0; i < kSides; ++i) {
    const double a = 2 * M_PI * i / kSides;
    // Positions are rounded to eighths of a pixel, the grid of the edge keys, so that the drawn
    // and the expected keys agree exactly.
    v.push_back({std::round(static_cast<float>(cx + radius * std::cos(a)) * 8) / 8,
                 std::round(static_cast<float>(cy + radius * std::sin(a)) * 8) / 8});
  }
  for (GLenum mode : {GL_LINE, GL_POINT}) {
    SCOPED_TRACE(mode == GL_LINE ? "line mode" : "point mode");
    Session s(400, 300);
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    glBegin(GL_POLYGON);
    for (const auto& [x, y] : v) glVertex2f(x, y);
    glEnd();
    glFinish();
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    const Drawn d = s.drawn();
    if (mode == GL_LINE) {
      std::multiset<Edge> want;
      for (int i = 0; i < kSides; ++i) {
        const auto& a = v[i];
        // The remainder closes the polygon: after vertex 149 comes vertex 0.
        const auto& b = v[(i + 1) % kSides];
        want.insert(edgeOf(a.first, a.second, b.first, b.second));
      }
      // A chord between two pieces would appear as an extra edge, and a side repeated at a cut as
      // a duplicate; either breaks the equality.
      EXPECT_EQ(edgesDrawn(s, d), want);
    } else {
      std::multiset<std::pair<int, int>> got, want;
      // The keys are made as in edgeOf, so a shared vertex that is drawn again in a later piece is
      // counted twice and fails.
      for (const auto& p : d.points)
        got.insert(
            {static_cast<int>(std::lround((p.x - kX) * 8)), static_cast<int>(std::lround((s.height - p.y - kY) * 8))});
      for (const auto& [x, y] : v)
        want.insert({static_cast<int>(std::lround(x * 8)), static_cast<int>(std::lround(y * 8))});
      EXPECT_EQ(got, want);
    }
  }
}

// Raises a change bit together with the flag, so that the next glBegin takes up the new setting.
// Call it before glBegin.
void enableOffsetFill(GLContext* gc) {
  setFlag(gc, CF_POLYGON_OFFSET_FILL);
  gc->changeFlags |= CHANGE_MODELVIEW;
}

TEST(PolygonOffset, UnitsAloneMoveEveryVertexByThatManyDepthSteps) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  enableOffsetFill(Session::gc());
  glPolygonOffset(0, 1);
  glBegin(GL_TRIANGLES);
  glVertex3f(4, 4, 0), glVertex3f(40, 4, 0.5f), glVertex3f(20, 30, -0.5f);
  glEnd();
  glFinish();
  const Drawn d = s.drawn();
  ASSERT_EQ(d.triangles.size(), 1u);
  // glOrtho(-1, 1): window depth 0.5 - z / 2.
  const float want[3] = {0.5f, 0.25f, 0.75f};
  // One unit is 2^-24, about 6e-8, so the tolerance of 1e-9 tells one step from none or two.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.triangles[0][k].z, want[k] + 1.0 / 16777216, 1e-9) << k;
}

TEST(PolygonOffset, TheFactorScalesTheDepthSlopeOfTheFacet) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  enableOffsetFill(Session::gc());
  glPolygonOffset(2, 3);
  glBegin(GL_TRIANGLES);
  glVertex3f(4, 4, 0), glVertex3f(40, 4, 0.5f), glVertex3f(20, 30, -0.5f);
  glEnd();
  glFinish();
  const Drawn d = s.drawn();
  ASSERT_EQ(d.triangles.size(), 1u);
  // The facet's plane in window coordinates, from its GL positions: window
  // depth 0.5 - z / 2 over window x = x, window y = height - y.
  const double x[3] = {4, 40, 20}, y[3] = {48 - 4, 48 - 4, 48 - 30}, z[3] = {0.5, 0.25, 0.75};
  // The normal is the cross product of two sides, here (-6.5, -13, -936). Dividing by its depth
  // part gives slopes of about 0.00694 in x and 0.01389 in y.
  const double ux = x[1] - x[0], uy = y[1] - y[0], uz = z[1] - z[0];
  const double vx = x[2] - x[0], vy = y[2] - y[0], vz = z[2] - z[0];
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  // The slope is the length of the gradient, about 0.01553, so the factor of 2 adds about 0.03106.
  // Taking the larger of the two slopes instead would add 0.02778, far outside the tolerance.
  const double slope = std::hypot(nx / nz, ny / nz);
  const double offset = 2 * slope + 3.0 / 16777216;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.triangles[0][k].z, z[k] + offset, 1e-6) << k;
}

TEST(PolygonOffset, AClippedFacetKeepsItsOffset) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  enableOffsetFill(Session::gc());
  glPolygonOffset(0, 4);
  glBegin(GL_TRIANGLES);
  glVertex2f(-30, 4), glVertex2f(40, 4), glVertex2f(20, 30);  // crosses the left edge
  glEnd();
  glFinish();
  const Drawn d = s.drawn();
  ASSERT_FALSE(d.triangles.empty());
  // Clipping creates new vertices on the left edge, and these must be moved as well. The facet
  // lies at z = 0, so each corner has depth 0.5 before the offset, however the clipped shape is
  // split into triangles.
  for (const auto& t : d.triangles)
    for (const Point& p : t) EXPECT_NEAR(p.z, 0.5 + 4.0 / 16777216, 1e-9);
}

TEST(PolygonOffset, AFacetOfNoAreaGetsTheUnitsAlone) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  enableOffsetFill(Session::gc());
  glPolygonOffset(100, 1);
  glBegin(GL_TRIANGLES);
  // The three vertices lie on one line, so the depth part of the normal is zero and the slope
  // can't be found by dividing by it. The large factor would make any slope that got through
  // obvious.
  glVertex3f(4, 4, 0), glVertex3f(20, 20, 0.5f), glVertex3f(36, 36, -0.5f);
  glEnd();
  glFinish();
  const Drawn d = s.drawn();
  ASSERT_EQ(d.triangles.size(), 1u);
  EXPECT_NEAR(d.triangles[0][0].z, 0.5 + 1.0 / 16777216, 1e-9);
}

// Line stipple on long strips: the dashes run on across the strip's
// segments and across the cut into the next buffer.
struct Span {
  // In pixels along the strip, measured from its first vertex.
  double from, to;
};

// Joins pieces that touch or overlap, since one dash is drawn as several lines: 0 to 5 and 5 to 10
// become 0 to 10. The small tolerance bridges rounding at the joints, and the input is taken by
// value because it gets sorted.
std::vector<Span> mergedSpans(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  std::vector<Span> out;
  for (const Span& s : spans) {
    if (!out.empty() && s.from <= out.back().to + 1e-3)
      out.back().to = std::max(out.back().to, s.to);
    else
      out.push_back(s);
  }
  return out;
}

TEST(LineStipple, SoftwareDashesRunOnAcrossTheSegmentsAndBuffersOfALongStrip) {
  constexpr int kVertices = 150;  // more than one buffer holds
  constexpr float kStep = 5, kStart = 2;
  Session s(800, 40);
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  GLContext* gc = Session::gc();
  setFlag(gc, CF_LINE_STIPPLE);
  // Each pattern bit covers three pixels, starting from the lowest bit, so the eight set bits make
  // 24. A dash is therefore longer than a segment of 5 pixels: a pattern restarted at each vertex
  // would give one unbroken line.
  glLineStipple(3, 0x00FF);  // 24 pixels on, 24 off; a factor the board cannot do
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < kVertices; ++i) glVertex2f(kStart + kStep * i, 20);
  glEnd();
  glFinish();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  const Drawn d = s.drawn();
  std::vector<Span> spans;
  for (const auto& [a, b] : d.lines)
    spans.push_back({std::min(a.x, b.x) - s.wx(kStart), std::max(a.x, b.x) - s.wx(kStart)});
  // A piece may also arrive as a point, which is counted as one pixel wide so that it can join its
  // neighbours.
  for (const auto& p : d.points) spans.push_back({p.x - s.wx(kStart), p.x - s.wx(kStart) + 1});
  const std::vector<Span> got = mergedSpans(spans);
  const double length = kStep * (kVertices - 1);
  std::vector<Span> want;
  // The strip is 5 x 149 = 745 pixels long, so there are sixteen dashes, the last from 720 to 744.
  for (double from = 0; from < length; from += 48) want.push_back({from, std::min(from + 24, length)});
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(got[k].from, want[k].from, 1e-3) << k;
    EXPECT_NEAR(got[k].to, want[k].to, 1e-3) << k;
  }
}

TEST(LineStipple, BoardPhasesRunOnAcrossTheSegmentsAndBuffersOfALongStrip) {
  constexpr int kVertices = 150;
  constexpr float kStep = 5, kStart = 2;
  for (GLint factor : {1, 2, 8}) {
    SCOPED_TRACE(factor);
    Session s(800, 40);
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    setFlag(Session::gc(), CF_LINE_STIPPLE);
    glLineStipple(factor, 0x0F0F);  // the board stipples powers of two
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < kVertices; ++i) glVertex2f(kStart + kStep * i, 20);
    glEnd();
    glFinish();
    const Drawn d = s.drawn();
    // One line per segment shows that the driver leaves the dashes to the board instead of cutting
    // the lines itself.
    ASSERT_EQ(d.lines.size(), static_cast<size_t>(kVertices - 1));
    const long period = 16L * factor;
    for (size_t k = 0; k < d.lines.size(); ++k) {
      SCOPED_TRACE(k);
      // The phase is in the top twelve bits; the low twenty must be those of a plain line.
      const uint32_t phase = d.lineTriggers[k] >> 20;
      EXPECT_EQ(d.lineTriggers[k] & 0xFFFFF, 0x62u);
      // The board counts the pattern from the phase: at the segment's start
      // the count is the length drawn before it along the strip.
      const long start = static_cast<long>(std::floor(d.lines[k].first.x));
      // With factor 1 and k = 4, the segment starts at pixel 22 with 20 pixels drawn before it, so
      // the count must be 20 % 16 = 4 and a phase of 2 or 18 fits. Adding the period keeps the
      // remainder from going negative.
      EXPECT_EQ(((start - static_cast<long>(phase)) % period + period) % period, static_cast<long>(kStep * k) % period);
    }
  }
}

TEST(LineStipple, EveryStripAndSeparateLineStartsTheBoardsPatternAgain) {
  Session s(200, 40);
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  setFlag(Session::gc(), CF_LINE_STIPPLE);
  glLineStipple(4, 0x0F0F);
  glBegin(GL_LINE_STRIP);
  glVertex2f(3, 10), glVertex2f(50, 10), glVertex2f(90, 10);
  glEnd();
  glBegin(GL_LINE_STRIP);
  glVertex2f(7, 20), glVertex2f(60, 20);
  glEnd();
  glBegin(GL_LINES);
  glVertex2f(11, 30), glVertex2f(70, 30);
  glVertex2f(100, 30), glVertex2f(20, 30);
  glEnd();
  glFinish();
  const Drawn d = s.drawn();
  ASSERT_EQ(d.lines.size(), 5u);
  for (size_t k : {0u, 2u, 3u, 4u}) {
    SCOPED_TRACE(k);
    const long start = static_cast<long>(std::floor(d.lines[k].first.x));
    const long phase = static_cast<long>(d.lineTriggers[k] >> 20);
    // The last line runs from right to left, so its count grows as x falls and the difference
    // changes sign. The 64 below is the period, 16 bits x factor 4.
    const long direction = d.lines[k].second.x > d.lines[k].first.x ? 1 : -1;
    EXPECT_EQ(((direction * (start - phase)) % 64 + 64) % 64, 0) << "the count is 0 at the line's start";
  }
}

TEST(LineStipple, SeparateLinesEachStartThePattern) {
  Session s(200, 40);
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  setFlag(Session::gc(), CF_LINE_STIPPLE);
  glLineStipple(3, 0x00FF);
  glBegin(GL_LINES);
  glVertex2f(2, 10), glVertex2f(50, 10);
  glVertex2f(2, 20), glVertex2f(50, 20);
  glEnd();
  glFinish();
  const Drawn d = s.drawn();
  ASSERT_EQ(d.lines.size(), 2u);
  for (const auto& [a, b] : d.lines) {
    // Each line is 48 pixels long, one whole period of 16 bits x 3: 24 pixels on from x = 2 to 26,
    // and the rest off.
    EXPECT_NEAR(a.x, s.wx(2), 1e-4);
    EXPECT_NEAR(b.x, s.wx(26), 1e-4) << "one dash of 24 pixels";
  }
}

TEST(LineStipple, ASolidPatternIsNotStippled) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  setFlag(Session::gc(), CF_LINE_STIPPLE);
  glLineStipple(3, 0xFFFF);
  glBegin(GL_LINE_STRIP);
  glVertex2f(2, 10), glVertex2f(50, 10), glVertex2f(50, 40);
  glEnd();
  glFinish();
  const Drawn d = s.drawn();
  // Factor 3 would have to be cut in software, yet the packets are those of a plain strip: one to
  // load the first vertex and one for each of the two segments.
  EXPECT_EQ(d.packets, 3u);
  EXPECT_EQ(d.lines.size(), 2u);
}

// Fog factors of each mode against GL's formulas, at eye distances the
// orthographic and the perspective projection give.
TEST(Fog, FactorsOfEachModeFollowGLsFormulas) {
  const struct {
    const char* name;
    GLenum mode;
    float density, start, end;
  } rows[] = {{"linear", GL_LINEAR, 1, 10, 20}, {"exp", GL_EXP, 0.1f, 0, 1}, {"exp2", GL_EXP2, 0.07f, 0, 1}};
  // The distances pass both ends of the linear range: 5 gives (20 - 5) / 10 = 1.5 and 40 gives -2,
  // so a clamped factor would fail.
  const float distances[] = {5, 12.5f, 15, 19, 25, 40};
  for (const auto& r : rows) {
    // Under glFrustum the clip coordinate w equals the eye distance, but under glOrtho it is 1 for
    // each vertex, so the distance has to be found in another way there.
    for (bool perspective : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (perspective ? " perspective" : " orthographic"));
      Session s;
      ASSERT_TRUE(s.ready()) << s.why();
      GLContext* gc = Session::gc();
      glMatrixMode(GL_PROJECTION);
      if (perspective)
        glFrustum(-1, 1, -1, 1, 1, 100);
      else
        glOrtho(-1, 1, -1, 1, 0, 100);
      glMatrixMode(GL_MODELVIEW);
      setFlag(gc, CF_FOG);
      // The fog flag is set directly, so its change bits are raised by hand, before the glBegin
      // that has to act on them.
      gc->changeFlags |= CHANGE_FOG | CHANGE_SUBMIT;
      glFogi(GL_FOG_MODE, static_cast<GLint>(r.mode));
      glFogf(GL_FOG_DENSITY, r.density);
      glFogf(GL_FOG_START, r.start);
      glFogf(GL_FOG_END, r.end);
      glBegin(GL_POINTS);
      // Scaling x with the distance keeps the points apart and inside both views: at most 0.4
      // under glOrtho, and always 0.01 of the distance under glFrustum.
      for (float dist : distances) glVertex3f(0.01f * dist, 0, -dist);
      glEnd();
      glFinish();
      EXPECT_EQ(glGetError(), GL_NO_ERROR);
      const Drawn d = s.drawn();
      ASSERT_EQ(d.points.size(), std::size(distances));
      for (size_t k = 0; k < d.points.size(); ++k) {
        const double z = distances[k];
        double f = 0;
        switch (r.mode) {
          case GL_LINEAR: f = (r.end - z) / (r.end - r.start); break;
          case GL_EXP: f = std::exp(-r.density * z); break;
          default: f = std::exp(-(r.density * z) * (r.density * z)); break;
        }
        // The factor is unclamped on the 0 to 256 scale; the exponentials
        // come from a cubic for 2^r on [-1/2, 1/2] whose error is largest at
        // r = -1/2: by hand 0.706484 for 0.707107, 8.8e-4 of the value.
        EXPECT_NEAR(d.points[k].fog, 256 * f, 256 * std::max(9e-4 * std::fabs(f), 2e-5) + 2e-3) << z;
      }
    }
  }
}

}  // namespace
