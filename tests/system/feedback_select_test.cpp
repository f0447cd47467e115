// Render modes on the simulated machine: the errors and overflow answers of
// glRenderMode, glFeedbackBuffer, glSelectBuffer and the name stack, their
// queries, and feedback and hit records checked against values worked out
// by hand for a window of 64 x 48 pixels with glOrtho(0, 64, 0, 48, -1, 1)
// (window x and y are the object x and y, window z is (1 - z) / 2).
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/feedback_records.h"
#include "tests/support/gl_frame.h"

namespace {

using feedbacktest::FeedbackItem;

// Drives the render modes directly through the system GL library and checks return values, error
// codes and buffer contents against fixed numbers, with no reference renderer. The fixture opens a
// window session and sets the projection before each test. Tests of drawn records mostly go
// through feedback(), which enters feedback mode, draws, leaves and parses; tests of errors,
// overflow and selection make the calls themselves, because they look at the steps in between. A
// feedback or selection buffer has to be set before its mode is entered, and its contents count
// only after the return to GL_RENDER.
constexpr int kWidth = 64, kHeight = 48;
// Window depth d as a hit record's word: d x 4294966784 (the largest float
// below 2^32), truncated.
constexpr GLuint depthWord(double d) { return static_cast<GLuint>(d * 4294966784.0); }

struct RenderModeTest : ::testing::Test {
  frametest::GlSession session{0, 0, kWidth, kHeight};
  frametest::Gl gl = frametest::GlSession::systemLibrary();
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so no test calls GL without a
    // session.
    if (!session.ready()) GTEST_SKIP() << session.why();
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
  }
  GLint integer(GLenum pname) {
    // A query that fails leaves v alone, so the caller sees -1, which none of the expected values
    // equals.
    GLint v = -1;
    gl.GetIntegerv(pname, &v);
    return v;
  }
  void vertices(GLenum mode, std::initializer_list<std::array<float, 3>> v) {
    gl.Begin(mode);
    for (const auto& p : v) gl.Vertex3f(p[0], p[1], p[2]);
    gl.End();
  }
  // The feedback of `draw` in `type`, parsed.
  template <class Draw>
  std::vector<FeedbackItem> feedback(GLenum type, Draw draw, GLint* count = nullptr) {
    // The buffer is a member and gets its size before its address is handed over: GL writes
    // through that pointer until the mode is left, and the memory stays valid after this call.
    buffer.assign(1024, -1.0f);
    gl.FeedbackBuffer(static_cast<GLsizei>(buffer.size()), type, buffer.data());
    gl.RenderMode(GL_FEEDBACK);
    draw();
    const GLint n = gl.RenderMode(GL_RENDER);
    if (count != nullptr) *count = n;
    return feedbacktest::parseFeedback(buffer, n, type);
  }
  std::vector<GLfloat> buffer;
};

// The x, y of each vertex of a record.
std::vector<std::array<float, 2>> positions(const FeedbackItem& it) {
  std::vector<std::array<float, 2>> out;
  for (const auto& v : it.vertices) out.push_back({v[0], v[1]});
  return out;
}
using P = std::vector<std::array<float, 2>>;

// The order counts here: a record that holds the right vertices but starts at another one fails.
void expectPositions(const FeedbackItem& it, const P& want) {
  const P got = positions(it);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i][0], want[i][0], 0.01f) << "vertex " << i;
    EXPECT_NEAR(got[i][1], want[i][1], 0.01f) << "vertex " << i;
  }
}

TEST_F(RenderModeTest, ErrorsLeaveTheModeAsItWas) {
  EXPECT_EQ(gl.RenderMode(GL_POINTS), 0);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(gl.RenderMode(GL_FEEDBACK), 0);  // no feedback buffer yet
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gl.RenderMode(GL_SELECT), 0);  // no selection buffer yet
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(integer(GL_RENDER_MODE), GL_RENDER);

  GLfloat f[8];
  gl.FeedbackBuffer(8, GL_POINT, f);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  gl.FeedbackBuffer(-1, GL_2D, f);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_VALUE));
  gl.FeedbackBuffer(8, GL_3D, f);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(integer(GL_FEEDBACK_BUFFER_SIZE), 8);
  EXPECT_EQ(integer(GL_FEEDBACK_BUFFER_TYPE), GL_3D);
  gl.RenderMode(GL_FEEDBACK);
  EXPECT_EQ(integer(GL_RENDER_MODE), GL_FEEDBACK);
  gl.FeedbackBuffer(8, GL_2D, f);  // not while feeding back
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  gl.Begin(GL_POINTS);
  // Between glBegin and glEnd the switch is refused with the answer 0. The error is read only
  // after glEnd, because glGetError is itself not allowed inside the pair.
  EXPECT_EQ(gl.RenderMode(GL_RENDER), 0);
  gl.End();
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(integer(GL_RENDER_MODE), GL_FEEDBACK);
  EXPECT_EQ(gl.RenderMode(GL_RENDER), 0);  // nothing was fed back

  GLuint s[8];
  gl.SelectBuffer(-2, s);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_VALUE));
  gl.SelectBuffer(8, s);
  EXPECT_EQ(integer(GL_SELECTION_BUFFER_SIZE), 8);
  gl.RenderMode(GL_SELECT);
  gl.SelectBuffer(8, s);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gl.RenderMode(GL_RENDER), 0);
  // Reading the error flag last shows that the valid calls since the previous check raised
  // nothing.
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderModeTest, NameStackOverflowAndUnderflow) {
  EXPECT_EQ(integer(GL_MAX_NAME_STACK_DEPTH), 128);
  GLuint s[16];
  gl.SelectBuffer(16, s);
  gl.PushName(1);  // outside selection mode nothing happens
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(integer(GL_NAME_STACK_DEPTH), 0);
  gl.RenderMode(GL_SELECT);
  gl.LoadName(5);  // the stack is empty
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  gl.PopName();
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_STACK_UNDERFLOW));
  // The names 0 to 127 fill the stack exactly, so the next push is the first that must fail, and
  // it must leave the depth at 128.
  for (GLuint n = 0; n < 128; ++n) gl.PushName(n);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(integer(GL_NAME_STACK_DEPTH), 128);
  gl.PushName(128);
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_STACK_OVERFLOW));
  EXPECT_EQ(integer(GL_NAME_STACK_DEPTH), 128);
  gl.InitNames();
  EXPECT_EQ(integer(GL_NAME_STACK_DEPTH), 0);
  gl.RenderMode(GL_RENDER);
}

TEST_F(RenderModeTest, FullFeedbackBufferAnswersMinusOne) {
  // Room for exactly one GL_3D point: the token, x, y and z. An exact fit still counts as success.
  GLfloat f[4] = {-1, -1, -1, -1};
  gl.FeedbackBuffer(4, GL_3D, f);
  gl.RenderMode(GL_FEEDBACK);
  vertices(GL_POINTS, {{10, 20, 0}});
  EXPECT_EQ(gl.RenderMode(GL_RENDER), 4);
  EXPECT_EQ(f[0], 1793.0f);  // GL_POINT_TOKEN
  EXPECT_NEAR(f[1], 10.0f, 0.01f);
  EXPECT_NEAR(f[2], 20.0f, 0.01f);
  EXPECT_NEAR(f[3], 0.5f, 1e-5f);
  gl.RenderMode(GL_FEEDBACK);
  // Two points need 8 floats and the buffer holds 4, so the answer is -1 and not a count.
  vertices(GL_POINTS, {{10, 20, 0}, {30, 40, 0}});
  EXPECT_EQ(gl.RenderMode(GL_RENDER), -1);
  // The next session starts afresh.
  gl.RenderMode(GL_FEEDBACK);
  // The buffer set at the start is still in force and is written from its beginning again, so the
  // token lands in f[0]. A pass-through record takes 2 floats.
  gl.PassThrough(7.0f);
  EXPECT_EQ(gl.RenderMode(GL_RENDER), 2);
  EXPECT_EQ(f[0], 1792.0f);  // GL_PASS_THROUGH_TOKEN
  EXPECT_EQ(f[1], 7.0f);
}

TEST_F(RenderModeTest, StripFanQuadAndLineStripRecordsInGlOrder) {
  auto strip = feedback(GL_2D, [&] {
    vertices(GL_TRIANGLE_STRIP, {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {10, 10, 0}, {20, 0, 0}});
  });
  ASSERT_EQ(strip.size(), 3u);
  // Triangles (0, 1, 2), (2, 1, 3), (2, 3, 4): every one wound the same way.
  expectPositions(strip[0], {{0, 0}, {0, 10}, {10, 0}});
  expectPositions(strip[1], {{10, 0}, {0, 10}, {10, 10}});
  expectPositions(strip[2], {{10, 0}, {10, 10}, {20, 0}});

  auto fan = feedback(GL_2D, [&] { vertices(GL_TRIANGLE_FAN, {{20, 20, 0}, {30, 20, 0}, {30, 30, 0}, {20, 30, 0}}); });
  ASSERT_EQ(fan.size(), 2u);
  expectPositions(fan[0], {{20, 20}, {30, 20}, {30, 30}});
  expectPositions(fan[1], {{20, 20}, {30, 30}, {20, 30}});

  auto quad = feedback(GL_2D, [&] { vertices(GL_QUADS, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}); });
  // A quad comes back as two triangles, (0, 1, 2) and (2, 3, 0), which share the diagonal from
  // (10, 10) to (0, 0).
  ASSERT_EQ(quad.size(), 2u);
  expectPositions(quad[0], {{0, 0}, {10, 0}, {10, 10}});
  expectPositions(quad[1], {{10, 10}, {0, 10}, {0, 0}});

  auto lines = feedback(GL_2D, [&] { vertices(GL_LINE_STRIP, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].token, 1799.0f);  // GL_LINE_RESET_TOKEN
  expectPositions(lines[0], {{0, 0}, {10, 0}});
  EXPECT_EQ(lines[1].token, 1794.0f);  // GL_LINE_TOKEN
  expectPositions(lines[1], {{10, 0}, {10, 10}});
}

TEST_F(RenderModeTest, CulledFacetsAreLeftOut) {
  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_BACK);
  // The second triangle winds clockwise: a back face.
  auto items = feedback(GL_2D, [&] {
    vertices(GL_TRIANGLES, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {20, 0, 0}, {20, 10, 0}, {30, 0, 0}});
    // The quad winds clockwise and leaves no record at all.
    vertices(GL_QUADS, {{40, 0, 0}, {40, 10, 0}, {50, 10, 0}, {50, 0, 0}});
    // The fan's second triangle, (40, 20), (50, 30), (60, 20), has the cross product 10 x 0 - 10 x
    // 20 = -200 and is culled too, so one facet of the fan and one of the separate triangles
    // remain.
    vertices(GL_TRIANGLE_FAN, {{40, 20, 0}, {50, 20, 0}, {50, 30, 0}, {60, 20, 0}});
  });
  ASSERT_EQ(items.size(), 2u);
  expectPositions(items[0], {{0, 0}, {10, 0}, {0, 10}});
  expectPositions(items[1], {{40, 20}, {50, 20}, {50, 30}});
}

TEST_F(RenderModeTest, FourDimensionalVertexWithoutRQ) {
  gl.TexCoord2f(0.25f, 0.75f);
  gl.Color4f(0.5f, 0.25f, 1.0f, 1.0f);
  auto items = feedback(GL_4D_COLOR_TEXTURE, [&] { vertices(GL_POINTS, {{8, 16, 0.5f}}); });
  ASSERT_EQ(items.size(), 1u);
  // In order: x, y, depth, w, then red to alpha, then s, t, r and q. The depth is (1 - 0.5) / 2 =
  // 0.25, w is 1 under glOrtho, and glTexCoord2f sets r to 0 and q to 1.
  const std::vector<float> want = {8, 16, 0.25f, 1, 0.5f, 0.25f, 1, 1, 0.25f, 0.75f, 0, 1};
  ASSERT_EQ(items[0].vertices.size(), 1u);
  for (size_t c = 0; c < want.size(); ++c) EXPECT_NEAR(items[0].vertices[0][c], want[c], 0.01f) << "value " << c;
}

TEST_F(RenderModeTest, LitColoursAreClamped) {
  const GLfloat bright[4] = {4, 4, 4, 1};
  gl.Enable(GL_LIGHTING);
  gl.Enable(GL_LIGHT0);
  // With the default material this ambient light alone gives 4 x 0.2 = 0.8. The scene's ambient
  // adds 0.04 and the light's diffuse part 0.8, so the sum of 1.64 has to be clamped to 1.
  gl.Lightfv(GL_LIGHT0, GL_AMBIENT, bright);
  gl.Normal3f(0, 0, 1);
  auto items = feedback(GL_3D_COLOR, [&] { vertices(GL_POINTS, {{8, 16, 0}}); });
  ASSERT_EQ(items.size(), 1u);
  // Values 3 to 6 are the colour; 0 to 2 hold x, y and the depth.
  for (int c = 3; c < 7; ++c) {
    EXPECT_LE(items[0].vertices[0][c], 1.0f);
    EXPECT_GE(items[0].vertices[0][c], 0.0f);
  }
  EXPECT_NEAR(items[0].vertices[0][3], 1.0f, 1e-6f);
}

TEST_F(RenderModeTest, HitRecordsFoldUnderOneNameStack) {
  std::vector<GLuint> s(64, 0xDEAD);
  gl.SelectBuffer(static_cast<GLsizei>(s.size()), s.data());
  gl.RenderMode(GL_SELECT);
  gl.InitNames();
  gl.PushName(7);
  vertices(GL_POINTS, {{10, 10, 0.5f}});   // window z 0.25
  vertices(GL_POINTS, {{20, 10, -0.5f}});  // window z 0.75
  // Changing the name closes the record for 7, which by now covers both points; drawing alone
  // never starts a new one.
  gl.LoadName(9);
  vertices(GL_POINTS, {{30, 10, 0}});   // window z 0.5
  vertices(GL_POINTS, {{200, 10, 0}});  // outside: no hit
  // Leaving selection mode closes the record still open for 9, so it is counted as well.
  const GLint hits = gl.RenderMode(GL_RENDER);
  ASSERT_EQ(hits, 2);
  const auto h = feedbacktest::parseHits(s, hits);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].names, std::vector<GLuint>{7});
  // The slack of 512 is about 1.2e-7 of the depth range, enough for float rounding and little
  // more.
  EXPECT_NEAR(h[0].minDepth, depthWord(0.25), 512.0);
  EXPECT_NEAR(h[0].maxDepth, depthWord(0.75), 512.0);
  EXPECT_EQ(h[1].names, std::vector<GLuint>{9});
  EXPECT_NEAR(h[1].minDepth, depthWord(0.5), 512.0);
  EXPECT_NEAR(h[1].maxDepth, depthWord(0.5), 512.0);
}

TEST_F(RenderModeTest, FullSelectionBufferAnswersMinusOne) {
  // A hit with one name takes 4 words: the name count, both depths and the name. Here the name
  // itself no longer fits.
  GLuint s[3] = {0, 0, 0};
  gl.SelectBuffer(3, s);
  gl.RenderMode(GL_SELECT);
  gl.PushName(1);
  vertices(GL_POINTS, {{10, 10, 0}});
  EXPECT_EQ(gl.RenderMode(GL_RENDER), -1);
  EXPECT_EQ(s[0], 1u);  // the name count, minimum and maximum fitted
}

TEST_F(RenderModeTest, ClippedHitDepthsLeaveOutThePolygonOffset) {
  std::vector<GLuint> s(16, 0);
  gl.SelectBuffer(16, s.data());
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  // With the factor 0 only the constant part acts, whatever the slope. If it reached the hit
  // record, the depths would move away from 0.5 by far more than the 512 allowed below.
  gl.PolygonOffset(0.0f, 100000.0f);
  gl.RenderMode(GL_SELECT);
  gl.PushName(3);
  // Crosses the right edge: clipped, at window z 0.5 throughout.
  vertices(GL_TRIANGLES, {{40, 10, 0}, {100, 10, 0}, {40, 40, 0}});
  ASSERT_EQ(gl.RenderMode(GL_RENDER), 1);
  // Words 1 and 2 are the minimum and maximum depth; word 0 is the name count.
  EXPECT_NEAR(s[1], depthWord(0.5), 512.0);
  EXPECT_NEAR(s[2], depthWord(0.5), 512.0);
}

TEST_F(RenderModeTest, PolygonInPointModeGivesItsVerticesWithEdgeFlagsOn) {
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_POINT);
  auto items = feedback(GL_2D, [&] {
    gl.Begin(GL_POLYGON);
    gl.Vertex2f(10, 10);
    // The flag is stored with each vertex that follows, so it has to change before the vertex it
    // is meant for and be set back before the next.
    gl.EdgeFlag(GL_FALSE);
    gl.Vertex2f(30, 10);  // starts an edge that is not drawn: not a point either
    gl.EdgeFlag(GL_TRUE);
    gl.Vertex2f(30, 30);
    gl.Vertex2f(10, 30);
    gl.End();
  });
  ASSERT_EQ(items.size(), 3u);
  for (const auto& it : items) EXPECT_EQ(it.token, 1793.0f);  // GL_POINT_TOKEN
  expectPositions(items[0], {{10, 10}});
  expectPositions(items[1], {{30, 30}});
  expectPositions(items[2], {{10, 30}});
}

TEST_F(RenderModeTest, EachFacetTakesItsOwnFaceMode) {
  gl.PolygonMode(GL_FRONT, GL_LINE);
  gl.PolygonMode(GL_BACK, GL_FILL);
  // A front-facing triangle, then a back-facing one.
  auto items = feedback(GL_2D, [&] {
    vertices(GL_TRIANGLES, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {20, 0, 0}, {20, 10, 0}, {30, 0, 0}});
  });
  // Three lines from the outlined front triangle and one polygon from the filled back one.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].token, 1799.0f);  // the outline restarts the stipple
  expectPositions(items[0], {{0, 0}, {10, 0}});
  EXPECT_EQ(items[1].token, 1794.0f);
  expectPositions(items[1], {{10, 0}, {0, 10}});
  expectPositions(items[2], {{0, 10}, {0, 0}});
  EXPECT_EQ(items[3].token, 1795.0f);  // GL_POLYGON_TOKEN
  expectPositions(items[3], {{20, 0}, {20, 10}, {30, 0}});
}

TEST_F(RenderModeTest, TriangleOutlineLeavesOutEdgesWhoseFlagIsOff) {
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  auto items = feedback(GL_2D, [&] {
    gl.Begin(GL_TRIANGLES);
    gl.Vertex2f(4, 4);
    gl.EdgeFlag(GL_FALSE);
    gl.Vertex2f(30, 4);  // the edge from here to the third vertex is not drawn
    gl.EdgeFlag(GL_TRUE);
    gl.Vertex2f(16, 30);
    gl.End();
  });
  // The edge from (30, 4) to (16, 30) is missing, while the closing edge back to the first vertex
  // is kept because the third vertex has its flag on.
  ASSERT_EQ(items.size(), 2u);
  expectPositions(items[0], {{4, 4}, {30, 4}});
  expectPositions(items[1], {{16, 30}, {4, 4}});
}

}  // namespace
