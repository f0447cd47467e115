// Texture coordinates of vertices that give fewer than four components, read
// back through feedback with GL_4D_COLOR_TEXTURE on the simulated machine. GL
// defines glTexCoord1 and glTexCoord2 as setting r = 0 and q = 1 (and t = 0
// for glTexCoord1), glTexCoord3 as setting q = 1; a vertex without a texture
// coordinate of its own takes the current one, that is the last given. The
// expected values below follow from those rules alone. Window of 64 x 48
// pixels with glOrtho(0, 64, 0, 48, -1, 1): window x and y are object x, y.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "tests/support/feedback_records.h"
#include "tests/support/gl_frame.h"

namespace {

using feedbacktest::FeedbackItem;

constexpr int kWidth = 64, kHeight = 48;
// Where s, t, r, q sit among a GL_4D_COLOR_TEXTURE vertex's values (after
// x, y, z, w and the four colour components).
constexpr int kFirstTexValue = 8;

using Strq = std::array<float, 4>;

// One vertex of a script: its texture-coordinate call (0 for none, else the
// number of components given) and the components.
struct ScriptVertex {
  int components;
  Strq given;
};

struct TexCoordCompletionTest : ::testing::Test {
  frametest::GlSession session{0, 0, kWidth, kHeight};
  frametest::Gl gl = frametest::GlSession::systemLibrary();
  void SetUp() override {
    if (!session.ready()) GTEST_SKIP() << session.why();
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
  }
  void texCoord(const ScriptVertex& v) {
    const Strq& c = v.given;
    switch (v.components) {
      case 1: gl.TexCoord1f(c[0]); break;
      case 2: gl.TexCoord2f(c[0], c[1]); break;
      case 3: gl.TexCoord3f(c[0], c[1], c[2]); break;
      case 4: gl.TexCoord4f(c[0], c[1], c[2], c[3]); break;
      default: break;
    }
  }
  // Sets the current texture coordinate and has it taken up, so that the next
  // buffer starts from it.
  void makeCurrent(const Strq& c) {
    gl.TexCoord4f(c[0], c[1], c[2], c[3]);
    Strq got{};
    gl.GetFloatv(GL_CURRENT_TEXTURE_COORDS, got.data());
  }
  Strq current() {
    Strq got{-9, -9, -9, -9};
    gl.GetFloatv(GL_CURRENT_TEXTURE_COORDS, got.data());
    return got;
  }
  std::vector<FeedbackItem> feedback(const std::function<void()>& draw) {
    buffer.assign(16384, -1.0f);
    gl.FeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    gl.RenderMode(GL_FEEDBACK);
    draw();
    const GLint n = gl.RenderMode(GL_RENDER);
    return feedbacktest::parseFeedback(buffer, n, GL_4D_COLOR_TEXTURE);
  }
  // Points at x = 4, 8, 12, ..., each after its texture-coordinate call.
  std::vector<FeedbackItem> points(const std::vector<ScriptVertex>& script) {
    return feedback([&] {
      gl.Begin(GL_POINTS);
      float x = 4;
      for (const ScriptVertex& v : script) {
        texCoord(v);
        gl.Vertex2f(x, 8);
        x += 4;
      }
      gl.End();
    });
  }
  std::vector<GLfloat> buffer;
};

Strq texOf(const std::vector<GLfloat>& vertex) {
  return {vertex[kFirstTexValue], vertex[kFirstTexValue + 1], vertex[kFirstTexValue + 2], vertex[kFirstTexValue + 3]};
}

void expectStrq(const Strq& got, const Strq& want, const std::string& where) {
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(got[c], want[c], 1e-5f) << where << ", component "
                                        << "strq"[c];
}

struct MixedCase {
  const char* name;
  Strq currentBefore;                // current texture coordinate before the buffer
  std::vector<ScriptVertex> script;  // one point each
  std::vector<Strq> want;            // each point's s, t, r, q
};

// Expected values: a vertex that calls glTexCoord2 has (s, t, 0, 1),
// glTexCoord1 (s, 0, 0, 1), glTexCoord3 (s, t, r, 1); a vertex without a call
// repeats the vertex before it, the first one the current coordinate.
const MixedCase kMixedCases[] = {
    {"FourThenTwo",
     {0, 0, 0, 1},
     {{4, {0.1f, 0.2f, 0.5f, 2}}, {2, {0.3f, 0.4f, 0, 0}}},
     {{0.1f, 0.2f, 0.5f, 2}, {0.3f, 0.4f, 0, 1}}},
    {"TwoThenFourAfterCurrentRQ",
     {0.9f, 0.8f, 0.25f, 4},
     {{2, {0.3f, 0.4f, 0, 0}}, {4, {0.1f, 0.2f, 0.5f, 2}}},
     {{0.3f, 0.4f, 0, 1}, {0.1f, 0.2f, 0.5f, 2}}},
    {"VertexWithoutCallRepeatsTheTwoBeforeIt",
     {0, 0, 0, 1},
     {{4, {0.1f, 0.2f, 0.5f, 2}}, {2, {0.3f, 0.4f, 0, 0}}, {0, {}}, {3, {0.6f, 0.7f, 0.75f, 0}}, {0, {}}},
     {{0.1f, 0.2f, 0.5f, 2}, {0.3f, 0.4f, 0, 1}, {0.3f, 0.4f, 0, 1}, {0.6f, 0.7f, 0.75f, 1}, {0.6f, 0.7f, 0.75f, 1}}},
    {"OneComponentAmongFour",
     {0, 0, 0, 1},
     {{4, {0.1f, 0.2f, 0.5f, 2}}, {1, {0.3f, 0, 0, 0}}, {4, {0.4f, 0.5f, 0.125f, 8}}},
     {{0.1f, 0.2f, 0.5f, 2}, {0.3f, 0, 0, 1}, {0.4f, 0.5f, 0.125f, 8}}},
    {"OnlyTwosAfterCurrentRQ",
     {0.9f, 0.8f, 0.25f, 4},
     {{0, {}}, {2, {0.3f, 0.4f, 0, 0}}, {2, {0.5f, 0.6f, 0, 0}}},
     {{0.9f, 0.8f, 0.25f, 4}, {0.3f, 0.4f, 0, 1}, {0.5f, 0.6f, 0, 1}}},
    {"TwoOnTheFirstVertexAfterCurrentRQ",
     {0.9f, 0.8f, 0.25f, 4},
     {{2, {0.3f, 0.4f, 0, 0}}, {0, {}}},
     {{0.3f, 0.4f, 0, 1}, {0.3f, 0.4f, 0, 1}}},
    {"NoCallsKeepTheCurrentRQ",
     {0.9f, 0.8f, 0.25f, 4},
     {{0, {}}, {0, {}}},
     {{0.9f, 0.8f, 0.25f, 4}, {0.9f, 0.8f, 0.25f, 4}}},
};

TEST_F(TexCoordCompletionTest, EachPointHasTheCoordinateGlGivesIt) {
  for (const MixedCase& c : kMixedCases) {
    SCOPED_TRACE(c.name);
    makeCurrent(c.currentBefore);
    const auto items = points(c.script);
    ASSERT_EQ(items.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      ASSERT_EQ(items[i].vertices.size(), 1u);
      expectStrq(texOf(items[i].vertices[0]), c.want[i], "point " + std::to_string(i));
    }
    // The current coordinate is the last vertex's.
    expectStrq(current(), c.want.back(), "current after the buffer");
  }
}

// The texture matrix takes r and q in: with s' = s + r and q' = q, a
// glTexCoord2 vertex after a glTexCoord4 one keeps its s.
TEST_F(TexCoordCompletionTest, TextureMatrixSeesZeroRAndUnitQ) {
  gl.MatrixMode(GL_TEXTURE);
  // Column-major: s' = s + r (element 8 is column 2, row 0).
  const GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1};
  gl.LoadMatrixf(m);
  gl.MatrixMode(GL_MODELVIEW);
  const auto items = points({{4, {0.1f, 0.2f, 0.5f, 2}}, {2, {0.3f, 0.4f, 0, 0}}});
  ASSERT_EQ(items.size(), 2u);
  expectStrq(texOf(items[0].vertices[0]), {0.6f, 0.2f, 0.5f, 2}, "point 0");
  expectStrq(texOf(items[1].vertices[0]), {0.3f, 0.4f, 0, 1}, "point 1");
}

// A glTexCoord2 given outside glBegin/glEnd after a glTexCoord4 one leaves
// r = 0 and q = 1 current.
TEST_F(TexCoordCompletionTest, TwoOutsideBeginEndResetsRQ) {
  makeCurrent({0.9f, 0.8f, 0.25f, 4});
  gl.TexCoord2f(0.3f, 0.4f);
  expectStrq(current(), {0.3f, 0.4f, 0, 1}, "current");
  const auto items = points({{0, {}}});
  ASSERT_EQ(items.size(), 1u);
  expectStrq(texOf(items[0].vertices[0]), {0.3f, 0.4f, 0, 1}, "point");
}

// The raster position takes its texture coordinate as a vertex does.
TEST_F(TexCoordCompletionTest, RasterPositionAfterTwoHasZeroRAndUnitQ) {
  makeCurrent({0.9f, 0.8f, 0.25f, 4});
  gl.TexCoord2f(0.3f, 0.4f);
  gl.RasterPos2f(8, 8);
  Strq raster{-9, -9, -9, -9};
  gl.GetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, raster.data());
  expectStrq(raster, {0.3f, 0.4f, 0, 1}, "raster");
  expectStrq(current(), {0.3f, 0.4f, 0, 1}, "current");
}

// A fan long enough to be cut over several buffers carries its first vertex
// into each: that vertex keeps the r = 0, q = 1 of its glTexCoord2 although
// the current r, q before the fan and of later vertices differ.
TEST_F(TexCoordCompletionTest, CarriedFanCentreKeepsItsTwoComponentCoordinate) {
  makeCurrent({0.9f, 0.8f, 0.25f, 4});
  constexpr int kRim = 300;
  const auto items = feedback([&] {
    gl.Begin(GL_TRIANGLE_FAN);
    gl.TexCoord2f(0.5f, 0.5f);
    gl.Vertex2f(32, 24);
    for (int i = 0; i < kRim; ++i) {
      const double a = 3.0 * static_cast<double>(i) / kRim;
      if (i == 1) gl.TexCoord4f(0.1f, 0.2f, 0.75f, 2);
      gl.Vertex2f(static_cast<float>(32 + 20 * std::cos(a)), static_cast<float>(24 + 20 * std::sin(a)));
    }
    gl.End();
  });
  ASSERT_EQ(items.size(), static_cast<size_t>(kRim - 1));
  int centres = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    for (const auto& v : items[k].vertices) {
      if (std::fabs(v[0] - 32) > 0.01f || std::fabs(v[1] - 24) > 0.01f) continue;
      ++centres;
      expectStrq(texOf(v), {0.5f, 0.5f, 0, 1}, "centre in triangle " + std::to_string(k));
    }
  }
  EXPECT_EQ(centres, kRim - 1);
}

}  // namespace
