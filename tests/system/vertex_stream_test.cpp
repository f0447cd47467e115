// What the driver sends the board for small scenes, read from the display
// driver's decoded stream: vertex packets word for word (window addresses,
// header, data words in register order, colours on 0 to 256 sent alpha first,
// the window-coordinate offsets, trigger words), long strips across buffers
// and across a full DMA buffer, state between two groups, glClear in command
// order, and vertices outside glBegin/glEnd, which draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "displaydrv/display_driver.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::GlSession;

constexpr uint32_t kVertexKind = 0x80, kStateKind = 0xFE;
constexpr uint32_t kWindowOffset[3] = {0x200, 0x240, 0x280};

float asFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// A vertex packet as the board sees it: its window (0-2), bank, first
// register and data words.
struct VertexPacket {
  int window;
  bool secondBank;
  uint32_t firstRegister;
  std::vector<uint32_t> data;
  uint32_t trigger() const { return data.back(); }
  float x() const { return asFloat(data[data.size() - 4]); }
  float y() const { return asFloat(data[data.size() - 3]); }
  float z() const { return asFloat(data[data.size() - 2]); }
};

struct Session : GlSession {
  explicit Session(int x = 40, int y = 30, int w = 64, int h = 48, uint32_t dma = 0, uint32_t processors = 1)
      : GlSession(x, y, w, h, dma, processors) {}
  const sim::DisplayLog& log() { return machine().part<sim::DisplayDriver>().log(); }
  static uint32_t registerBase() { return CurrentThreadRecord()->currentContext->registerBase; }
  // The vertex packets of the log, in order.
  std::vector<VertexPacket> vertices() {
    std::vector<VertexPacket> out;
    const uint32_t base = registerBase();
    for (const auto& p : log().packets) {
      if (p.kind != kVertexKind) continue;
      VertexPacket v{};
      uint32_t offset = p.address - base;
      v.secondBank = offset >= 0x300;
      if (v.secondBank) offset -= 0x100;
      v.window = static_cast<int>((offset - 0x200) / 0x40);
      v.firstRegister = (offset - kWindowOffset[v.window]) / 4;
      v.data = p.data;
      out.push_back(v);
    }
    return out;
  }
  void ortho(float w, float h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The triangles the board draws, each as the sorted positions of its three
// windows when a triangle trigger arrives.
using Triangle = std::array<std::pair<float, float>, 3>;
std::vector<Triangle> trianglesDrawn(const std::vector<VertexPacket>& packets) {
  std::pair<float, float> windows[3] = {};
  std::vector<Triangle> out;
  for (const auto& p : packets) {
    windows[p.window] = {p.x(), p.y()};
    if ((p.trigger() & 0xF) == 3) {
      Triangle t{windows[0], windows[1], windows[2]};
      std::sort(t.begin(), t.end());
      out.push_back(t);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(VertexStream, SmoothTriangleWordForWord) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho(64, 48);
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0, 0), glVertex2f(8, 6);
  glColor3f(0, 1, 0), glVertex2f(56, 10);
  glColor4f(0, 0, 1, 0.5f), glVertex2f(32, 40);
  glEnd();
  glFinish();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_TRUE(s.log().errors.empty());
  const auto v = s.vertices();
  ASSERT_EQ(v.size(), 3u);
  // Window x = 40 + x + 0.063; window y = 30 + (48 - y) - 0.001 (rows grow
  // downwards); depth 0.5 for z 0 with the depth range 0 to 1.
  const struct {
    float a, r, g, b, x, y;
    uint32_t trigger;
  } want[3] = {{256, 256, 0, 0, 48.063f, 71.999f, 0},
               {256, 0, 256, 0, 96.063f, 67.999f, 0},
               {128, 0, 0, 256, 72.063f, 37.999f, 3}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[i].window, i);
    EXPECT_FALSE(v[i].secondBank);
    EXPECT_EQ(v[i].firstRegister, 8u);
    ASSERT_EQ(v[i].data.size(), 8u);
    EXPECT_EQ(v[i].data[0], bitsOf(want[i].a));
    EXPECT_EQ(v[i].data[1], bitsOf(want[i].r));
    EXPECT_EQ(v[i].data[2], bitsOf(want[i].g));
    EXPECT_EQ(v[i].data[3], bitsOf(want[i].b));
    EXPECT_NEAR(v[i].x(), want[i].x, 1e-4);
    EXPECT_NEAR(v[i].y(), want[i].y, 1e-4);
    EXPECT_NEAR(v[i].z(), 0.5f, 1e-6);
    EXPECT_EQ(v[i].trigger(), want[i].trigger);
  }
}

TEST(VertexStream, TriggerWordsOfEachMode) {
  const struct {
    const char* name;
    GLenum mode;
    int count;
    std::vector<uint32_t> triggers;
    std::vector<int> windows;
  } rows[] = {
      {"points", GL_POINTS, 3, {1, 1, 1}, {0, 0, 0}},
      {"lines", GL_LINES, 4, {0, 0x62, 0, 0x62}, {0, 1, 0, 1}},
      {"line strip", GL_LINE_STRIP, 3, {0, 0x62, 0x62}, {0, 1, 0}},
      {"triangle strip", GL_TRIANGLE_STRIP, 5, {0, 0, 3, 3, 3}, {0, 1, 2, 0, 1}},
      {"quads", GL_QUADS, 4, {0, 0, 3, 3}, {0, 1, 2, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho(64, 48);
    glBegin(r.mode);
    for (int i = 0; i < r.count; ++i) glColor3f(1, 1, 1), glVertex2f(4.0f + 9 * i, 4.0f + 7 * (i % 2));
    glEnd();
    glFinish();
    const auto v = s.vertices();
    ASSERT_EQ(v.size(), static_cast<size_t>(r.count));
    for (int i = 0; i < r.count; ++i) {
      EXPECT_EQ(v[i].trigger(), r.triggers[i]) << i;
      EXPECT_EQ(v[i].window, r.windows[i]) << i;
    }
  }
}

// With a perspective projection the triangle trigger carries the
// perspective bit.
TEST(VertexStream, PerspectiveTriangleTrigger) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_TRIANGLES);
  glColor3f(1, 1, 1);
  glVertex3f(-0.5f, -0.5f, -2), glVertex3f(0.5f, -0.5f, -2), glVertex3f(0, 0.5f, -2);
  glEnd();
  glFinish();
  const auto v = s.vertices();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].trigger(), 0u);
  EXPECT_EQ(v[1].trigger(), 0u);
  EXPECT_EQ(v[2].trigger(), 0x13u);
  for (const auto& p : v) {
    EXPECT_GT(p.x(), 40.0f);
    EXPECT_LT(p.x(), 104.0f);
    EXPECT_GT(p.y(), 30.0f);
    EXPECT_LT(p.y(), 78.0f);
  }
}

// The trigger words follow the projection from group to group: a strip
// drawn with an orthographic, then a perspective, then an orthographic
// projection again carries the perspective bit in its triangle triggers only
// the second time.
TEST(VertexStream, TriggersFollowTheProjectionFromGroupToGroup) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  const auto strip = [] {
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 5; ++i) glColor3f(0.2f * i, 1, 0), glVertex3f(-0.5f + 0.2f * i, 0.3f * (i % 2), -2);
    glEnd();
  };
  const auto project = [](bool perspective) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (perspective)
      glFrustum(-1, 1, -1, 1, 1, 10);
    else
      glOrtho(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_MODELVIEW);
  };
  for (bool perspective : {false, true, false}) {
    project(perspective);
    strip();
  }
  glFinish();
  const auto v = s.vertices();
  ASSERT_EQ(v.size(), 15u);
  const uint32_t triangle[2] = {3, 0x13};  // without and with the perspective bit
  const bool perspectiveOf[3] = {false, true, false};
  for (int g = 0; g < 3; ++g)
    for (int i = 0; i < 5; ++i) {
      const auto& p = v[static_cast<size_t>(5 * g + i)];
      EXPECT_EQ(p.trigger(), i < 2 ? 0u : triangle[perspectiveOf[g]]) << "group " << g << " vertex " << i;
      EXPECT_EQ(p.window, i % 3) << "group " << g << " vertex " << i;
    }
}

// One colour for the buffer: after the first three vertices only positions.
TEST(VertexStream, OneColourBufferSendsPositions) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho(64, 48);
  glColor3f(0.5f, 0.25f, 1);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 6; ++i) glVertex2f(4.0f + 8 * i, 4.0f + 10 * (i % 3));
  glEnd();
  glFinish();
  const auto v = s.vertices();
  ASSERT_EQ(v.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(v[i].data.size(), 8u) << i;
    EXPECT_EQ(v[i].data[0], bitsOf(256.0f));
    EXPECT_EQ(v[i].data[1], bitsOf(128.0f));
    EXPECT_EQ(v[i].data[2], bitsOf(64.0f));
    EXPECT_EQ(v[i].data[3], bitsOf(256.0f));
  }
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(v[i].firstRegister, 12u) << i;
    EXPECT_EQ(v[i].data.size(), 4u) << i;
  }
}

// A strip of several hundred vertices, cut into buffers and carried over,
// gives exactly the triangles of the same strip drawn in short pieces.
TEST(VertexStream, LongStripEqualsShortPieces) {
  const int n = 500;
  auto position = [](int i) { return std::pair<float, float>{2.0f + 0.11f * (i / 2), i % 2 ? 40.0f : 8.0f}; };
  std::vector<Triangle> whole, pieces;
  {
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho(64, 48);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < n; ++i) glVertex2f(position(i).first, position(i).second);
    glEnd();
    glFinish();
    whole = trianglesDrawn(s.vertices());
    EXPECT_TRUE(s.log().errors.empty());
  }
  {
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho(64, 48);
    glColor3f(1, 1, 1);
    // Pieces of six vertices that overlap by two: triangles i to i + 3 each.
    for (int first = 0; first + 2 < n; first += 4) {
      glBegin(GL_TRIANGLE_STRIP);
      for (int i = first; i < std::min(first + 6, n); ++i) glVertex2f(position(i).first, position(i).second);
      glEnd();
    }
    glFinish();
    pieces = trianglesDrawn(s.vertices());
  }
  EXPECT_EQ(whole.size(), static_cast<size_t>(n - 2));
  EXPECT_EQ(whole, pieces);
}

// A machine with two processors gives the application thread a slave
// geometry thread: the same strip draws the same triangles in the mode the
// thread's storage runs in.
TEST(VertexStream, TwoProcessorsDrawTheSameTriangles) {
  auto strip = [](Session& s) {
    s.ortho(64, 48);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 300; ++i) glVertex2f(2.0f + 0.2f * (i / 2), i % 2 ? 40.0f : 8.0f);
    glEnd();
    glFinish();
    return trianglesDrawn(s.vertices());
  };
  std::vector<Triangle> a, b;
  {
    Session one(40, 30, 64, 48, 0, 0x1);
    ASSERT_TRUE(one.ready()) << one.why();
    a = strip(one);
  }
  {
    Session two(40, 30, 64, 48, 0, 0x3);
    ASSERT_TRUE(two.ready()) << two.why();
    b = strip(two);
    EXPECT_TRUE(two.log().errors.empty());
  }
  EXPECT_EQ(a.size(), 298u);
  EXPECT_EQ(a, b);
}

// A draw that crosses the hard limit of a small DMA buffer: the buffer is
// submitted in the middle with the continuation flag and nothing is lost.
TEST(VertexStream, DrawAcrossTheHardLimitLosesNothing) {
  for (uint32_t processors : {0x1u, 0x3u}) {
    SCOPED_TRACE(processors == 1 ? "one processor" : "two processors (work list)");
    Session s(0, 0, 64, 48, 16384, processors);
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho(64, 48);
    const int n = 2000;
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < n; ++i)
      glColor3f(float(i % 2), 0.5f, 0.25f), glVertex2f(1.0f + 0.03f * i, i % 2 ? 40.0f : 8.0f);
    glEnd();
    glFinish();
    EXPECT_TRUE(s.log().errors.empty());
    int continued = 0;
    for (const auto& sub : s.log().submissions) continued += sub.continuation != 0;
    EXPECT_GT(continued, 0);
    const auto v = s.vertices();
    int triangles = 0;
    for (const auto& p : v) triangles += (p.trigger() & 0xF) == 3;
    EXPECT_EQ(triangles, n - 2);
  }
}

// State set between two groups reaches the board after the first group's
// vertices and before the second's.
TEST(VertexStream, StateBetweenGroupsKeepsItsPlace) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho(64, 48);
  // The first triangles after points set the board's mip selection: an empty
  // group validates for triangles before the groups measured.
  glBegin(GL_TRIANGLES);
  glEnd();
  glFinish();
  const size_t start = s.log().packets.size();
  glBegin(GL_TRIANGLES);
  glColor3f(1, 1, 1), glVertex2f(1, 1), glVertex2f(20, 1), glVertex2f(10, 20);
  glEnd();
  glViewport(0, 0, 32, 24);  // a new board scissor
  glBegin(GL_TRIANGLES);
  glVertex2f(1, 1), glVertex2f(20, 1), glVertex2f(10, 20);
  glEnd();
  glFinish();
  const auto& packets = s.log().packets;
  std::vector<size_t> vertexAt, stateAt;
  for (size_t i = start; i < packets.size(); ++i) {
    if (packets[i].kind == kVertexKind) vertexAt.push_back(i);
    if (packets[i].kind == kStateKind) stateAt.push_back(i);
  }
  ASSERT_EQ(vertexAt.size(), 6u);
  ASSERT_FALSE(stateAt.empty());
  for (size_t k : stateAt) {
    EXPECT_GT(k, vertexAt[2]) << "state before the first group's vertices";
    EXPECT_LT(k, vertexAt[3]) << "state after the second group's vertices";
  }
}

// A viewport at either end of the 32-bit integers lies outside the window:
// its groups send the board no word the display driver or the engine
// refuses, and a viewport back on the window draws as before.
TEST(VertexStream, AViewportAtTheEndsOfTheIntegersSendsNothingRefused) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho(64, 48);
  const GLint first = std::numeric_limits<GLint>::min(), last = std::numeric_limits<GLint>::max();
  for (const auto& [x, y, width, height] :
       {std::array<GLint, 4>{first, 0, 0, 0}, {first, first, 64, 48}, {last, last, 1280, 1024}, {0, last, 64, 48}}) {
    SCOPED_TRACE(testing::Message() << "viewport at " << x << ", " << y);
    glViewport(x, y, width, height);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 1, 1), glVertex2f(1, 1), glVertex2f(20, 1), glVertex2f(10, 20);
    glEnd();
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glViewport(0, 0, 64, 48);
  glBegin(GL_TRIANGLES);
  glVertex2f(1, 1), glVertex2f(20, 1), glVertex2f(10, 20);
  glEnd();
  glFinish();
  EXPECT_TRUE(s.log().errors.empty()) << "the display driver refused something";
  EXPECT_TRUE(s.machine().part<sim::DisplayDriver>().engineLog().refusals.empty()) << s.engineSummary();
}

// A triangle crossing the view volume's right edge goes out as the fan of
// its part inside (two records made where its edges cross the plane), and a
// triangle with a vertex that is not a number sends nothing; no non-finite
// word reaches the board, and the triangles around them are drawn as always.
TEST(VertexStream, TrianglesCrossingTheViewVolumeAreClippedIntoFans) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho(64, 48);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  glBegin(GL_TRIANGLES);
  glColor3f(1, 1, 1);
  glVertex2f(4, 4), glVertex2f(30, 4), glVertex2f(10, 30);   // inside
  glVertex2f(4, 4), glVertex2f(300, 4), glVertex2f(10, 30);  // one vertex beyond the right edge
  glVertex2f(4, 4), glVertex2f(nan, 4), glVertex2f(10, 30);  // one vertex not a number
  glVertex2f(40, 4), glVertex2f(60, 4), glVertex2f(50, 30);  // inside
  glEnd();
  glFinish();
  const auto v = s.vertices();
  ASSERT_EQ(v.size(), 10u);
  const uint32_t trigger[10] = {0, 0, 3, 0, 0, 3, 3, 0, 0, 3};
  const int window[10] = {0, 1, 2, 0, 1, 2, 1, 0, 1, 2};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(v[i].trigger(), trigger[i]) << i;
    EXPECT_EQ(v[i].window, window[i]) << i;
    for (size_t k = 0; k + 1 < v[i].data.size(); ++k) EXPECT_TRUE(std::isfinite(asFloat(v[i].data[k]))) << i;
  }
  // Window position of a point of the scene, from the first triangle's.
  const float ox = v[0].x() - 4.0f, sy = (v[2].y() - v[0].y()) / 26.0f, oy = v[0].y() - 4.0f * sy;
  // The fan: the crossing on the edge (300, 4)-(10, 30), the two vertices
  // inside, the crossing on the edge (4, 4)-(300, 4); x = 64 on both crossings.
  const float fan[4][2] = {{64.0f, 30.0f - 26.0f * 54.0f / 290.0f}, {10, 30}, {4, 4}, {64, 4}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(v[3 + k].x(), ox + fan[k][0], 5e-3) << k;  // the bound keeps the window offset's bias
    EXPECT_NEAR(v[3 + k].y(), oy + sy * fan[k][1], 1e-3) << k;
  }
  EXPECT_TRUE(s.log().errors.empty());
}

}  // namespace

namespace {

// Vertices given outside glBegin/glEnd (GL leaves their effect undefined)
// belong to no group: they draw nothing, and the groups before and after
// them draw as they would without them, whatever the mode last begun and
// whether the buffer was drained between. Among them: three after an empty
// polygon outlined in line mode, which the stages took for an outline with
// no length. Each row counts the primitives the board draws.
TEST(VertexStream, VerticesOutsideBeginAndEndDrawNothing) {
  struct Group {
    GLenum mode;
    int vertices;
  };
  struct Case {
    const char* shows;
    GLenum polygonMode;
    Group before;
    bool drained;  // glFlush between the first group and the vertices outside
    int outside;
    Group after;
    uint64_t points, lines, triangles;
  };
  const Case cases[] = {
      {"three after an empty polygon outlined in line mode",
       GL_LINE,
       {GL_POLYGON, 0},
       false,
       3,
       {GL_POINTS, 3},
       3,
       0,
       0},
      {"three after a triangle, before another", GL_FILL, {GL_TRIANGLES, 3}, false, 3, {GL_TRIANGLES, 3}, 0, 0, 2},
      {"two after a drained line, before a point", GL_FILL, {GL_LINES, 2}, true, 2, {GL_POINTS, 1}, 1, 1, 0},
      {"four after a drained strip, before a strip",
       GL_FILL,
       {GL_TRIANGLE_STRIP, 3},
       true,
       4,
       {GL_TRIANGLE_STRIP, 3},
       0,
       0,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho(64, 48);
    glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
    int n = 0;
    // Vertices inside the window, no two of a group in one place.
    auto vertex = [&n]() {
      ++n;
      glVertex2f(static_cast<float>(4 + (n * 7) % 50), static_cast<float>(4 + (n * 13) % 40));
    };
    glBegin(c.before.mode);
    for (int k = 0; k < c.before.vertices; ++k) vertex();
    glEnd();
    if (c.drained) glFlush();
    for (int k = 0; k < c.outside; ++k) vertex();
    glBegin(c.after.mode);
    for (int k = 0; k < c.after.vertices; ++k) vertex();
    glEnd();
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const sim::EngineLog& engine = s.machine().part<sim::DisplayDriver>().engineLog();
    EXPECT_TRUE(engine.refusals.empty()) << s.engineSummary();
    EXPECT_EQ(engine.count(sim::PrimitiveKind::Point), c.points) << s.engineSummary();
    EXPECT_EQ(engine.count(sim::PrimitiveKind::Line), c.lines) << s.engineSummary();
    EXPECT_EQ(engine.count(sim::PrimitiveKind::Triangle), c.triangles) << s.engineSummary();
  }
}

}  // namespace

namespace {

// Groups too short to draw anything (a line strip or lines of one vertex,
// triangles of one or two) put at the start of a buffer in one colour, given
// at once and called from a list (whose compiler merges the groups into one
// block): the group after them draws what GL draws, and every window it
// triggers has been sent the colour. Each row counts the primitives the
// board draws.
TEST(VertexStream, ShortGroupsBeforeAGroupLeaveNoWindowWithoutItsColour) {
  struct Case {
    const char* shows;
    GLenum mode;
    int shortGroups, shortVertices, vertices;  // the groups before, their vertices, the group after's vertices
    uint64_t lines, triangles;
  };
  const Case cases[] = {
      {"three line strips of one vertex, then a line", GL_LINE_STRIP, 3, 1, 2, 1, 0},
      {"five line strips of one vertex, then a strip of three", GL_LINE_STRIP, 5, 1, 3, 2, 0},
      {"three lines of one vertex, then a line", GL_LINES, 3, 1, 2, 1, 0},
      {"three lines of three vertices, then two lines", GL_LINES, 3, 3, 4, 5, 0},
      {"three triangles of one vertex, then a triangle", GL_TRIANGLES, 3, 1, 3, 0, 1},
      {"two triangles of two vertices, then two triangles", GL_TRIANGLES, 2, 2, 6, 0, 2},
      {"two triangles of four vertices, then a triangle", GL_TRIANGLES, 2, 4, 3, 0, 3},
  };
  constexpr GLuint kList = 1;
  for (const bool fromList : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.shows);
      SCOPED_TRACE(fromList ? "called from a list" : "given at once");
      Session s;
      ASSERT_TRUE(s.ready()) << s.why();
      s.ortho(64, 48);
      glColor3f(0.25f, 0.5f, 0.75f);
      int n = 0;
      auto vertex = [&n]() {
        ++n;
        glVertex2f(static_cast<float>(4 + (n * 7) % 50), static_cast<float>(4 + (n * 13) % 40));
      };
      if (fromList) glNewList(kList, GL_COMPILE);
      for (int g = 0; g < c.shortGroups; ++g) {
        glBegin(c.mode);
        for (int k = 0; k < c.shortVertices; ++k) vertex();
        glEnd();
      }
      glBegin(c.mode);
      for (int k = 0; k < c.vertices; ++k) vertex();
      glEnd();
      if (fromList) {
        glEndList();
        glCallList(kList);
      }
      glFinish();
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      const sim::EngineLog& engine = s.machine().part<sim::DisplayDriver>().engineLog();
      EXPECT_TRUE(engine.refusals.empty()) << s.engineSummary();
      EXPECT_EQ(engine.count(sim::PrimitiveKind::Line), c.lines) << s.engineSummary();
      EXPECT_EQ(engine.count(sim::PrimitiveKind::Triangle), c.triangles) << s.engineSummary();
    }
  }
}

}  // namespace
