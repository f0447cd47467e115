// Feedback and selection answered by the driver compared with Mesa's OSMesa
// for the same GL call scripts: the feedback records of every primitive
// mode, of polygons in point and line modes with edge flags, of culled
// facets, of primitives crossing the view volume and of a perspective view,
// and the hit records of picking scenes. What GL leaves open is normalised
// before the comparison: the vertex a polygon record starts at, and for
// clipped polygons the direction it goes round. Positions agree within
// 0.01 pixel, depths within 1e-4, colours and texture coordinates within
// 0.01; hit depths within 1e-4 of the depth range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/feedback_records.h"
#include "tests/support/frame_compare.h"
#include "tests/support/gl_frame.h"

namespace {

using feedbacktest::FeedbackItem;
using frametest::Gl;

// Runs each scene twice, once on OSMesa and once on the simulated machine, and compares what
// glRenderMode and the filled buffers answer. A scene is a drawing callback; feedbackScript and
// selectScript wrap it with the projection, the buffer and the mode switches, and leave the result
// in an answer struct the caller owns. Feedback is parsed into items, brought to a common form and
// compared value by value in expectSameItems, while hit records are compared as parsed. A callback
// starts with the render mode already switched, so it sets only its own state, and it may replace
// the matrices.
constexpr int kWidth = 64, kHeight = 48;
// Every feedback scene has to fit in this many floats. An overflow makes glRenderMode answer a
// negative count, which compareFeedback reports as a failure.
constexpr size_t kBufferFloats = 4096;

struct FeedbackAnswer {
  // The vector has its full size before the script runs, because GL keeps the raw pointer until
  // feedback mode is left. The odd fill value makes a slot that was never written stand out in a
  // failed comparison.
  std::vector<GLfloat> buffer = std::vector<GLfloat>(kBufferFloats, -12345.0f);
  GLint count = 0;
  GLenum error = GL_NO_ERROR;
};

using Draw = std::function<void(const Gl&)>;

// The answer is captured by reference and must outlive the returned script; type and draw are
// copied into it.
frametest::Script feedbackScript(FeedbackAnswer& a, GLenum type, const Draw& draw) {
  return [&a, type, draw](const Gl& gl) {
    frametest::windowOrtho(gl, kWidth, kHeight);
    // The buffer has to be given before the switch: entering GL_FEEDBACK without one is
    // GL_INVALID_OPERATION, and so is changing it while in feedback mode.
    gl.FeedbackBuffer(static_cast<GLsizei>(a.buffer.size()), type, a.buffer.data());
    gl.RenderMode(GL_FEEDBACK);
    draw(gl);
    // Leaving feedback mode answers the number of floats written, not the number of records, or a
    // negative value when they did not fit.
    a.count = gl.RenderMode(GL_RENDER);
    a.error = gl.GetError();
  };
}

struct Tolerance {
  float position = 0.01f, depth = 1e-4f, value = 0.01f;
};

// Compares value by value: x and y, then depth, then the rest.
// What GL leaves open besides: the decomposition of quads into triangles,
// and where the line stipple restarts (the reference reports no restart
// without a stipple), so that line and line-reset tokens compare alike.
// Clipped polygons compare by what they cover (each side may cut the
// triangles of a primitive into different pieces), and polygon outlines by
// their set of edges.
struct Normalise {
  // Scenes fill these flags by position, so their order matters: {false, true} asks for quads
  // alone, {true, false, true} for clipped and outlines.
  bool clipped = false;
  bool quads = false;
  bool outlines = false;
};

// Both lists are taken by value because the normalisation rewrites them in place before they are
// compared.
void expectSameItems(std::vector<FeedbackItem> got, std::vector<FeedbackItem> ref, GLenum type, const Normalise& n,
                     const Tolerance& tol = {}) {
  // Slot 0 is the driver and slot 1 the reference. Both stay 0 unless the scene is marked clipped,
  // so the area check below then passes trivially.
  double area[2] = {0, 0};
  int side = 0;
  for (auto* items : {&got, &ref}) {
    if (n.quads) feedbacktest::mergeQuadPairs(*items);
    for (FeedbackItem& it : *items) {
      if (it.token == GL_POLYGON_TOKEN) feedbacktest::normalisePolygon(it, false);
      if (it.token == GL_LINE_RESET_TOKEN) it.token = GL_LINE_TOKEN;
    }
    if (n.outlines) feedbacktest::sortLines(*items);
    if (n.clipped) area[side] = feedbacktest::coverPolygons(*items);
    ++side;
  }
  // The slack is a fixed 0.05 plus a thousandth of the reference area: an area of 400 may differ
  // by 0.45.
  EXPECT_NEAR(area[0], area[1], 0.05 + 1e-3 * std::fabs(area[1]));
  const std::string trace = "driver:\n" + feedbacktest::describe(got) + "reference:\n" + feedbacktest::describe(ref);
  SCOPED_TRACE(trace);
  // This must stop the function, since the loop below indexes both lists with the same i.
  ASSERT_EQ(got.size(), ref.size());
  const bool hasZ = type != GL_2D;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].token, ref[i].token) << "item " << i;
    EXPECT_EQ(got[i].passThrough, ref[i].passThrough) << "item " << i;
    ASSERT_EQ(got[i].vertices.size(), ref[i].vertices.size()) << "item " << i;
    for (size_t v = 0; v < got[i].vertices.size(); ++v) {
      const auto& g = got[i].vertices[v];
      const auto& r = ref[i].vertices[v];
      for (size_t c = 0; c < g.size(); ++c) {
        // Values 0 and 1 are window x and y, and value 2 is the depth. The rest (w, colour,
        // texture coordinates) get a tolerance that grows with the reference once it passes 1: a w
        // of 6 may be off by 0.06, a colour of 0.5 by 0.01.
        const float t = c < 2              ? tol.position
                        : (c == 2 && hasZ) ? tol.depth
                                           : tol.value * std::max(1.0f, std::fabs(r[c]));
        EXPECT_NEAR(g[c], r[c], t) << "item " << i << " vertex " << v << " value " << c;
      }
    }
  }
}

struct FeedbackScene {
  const char* name;
  GLenum type;
  Draw draw;
  Normalise normalise = {};
};

// The reference is drawn first, so a machine without OSMesa skips the scene before the simulated
// one is started. The skip and the ASSERTs leave only this function; the calling loop goes on with
// its next scene.
void compareFeedback(const FeedbackScene& s, frametest::GeometryThreads threads = frametest::GeometryThreads::One) {
  SCOPED_TRACE(s.name);
  FeedbackAnswer ref, got;
  std::string why;
  if (!frametest::drawOnOsMesa(feedbackScript(ref, s.type, s.draw), kWidth, kHeight, &why)) GTEST_SKIP() << why;
  const frametest::MachineFrame m =
      frametest::drawOnMachine(feedbackScript(got, s.type, s.draw), kWidth, kHeight, threads);
  ASSERT_TRUE(m.why.empty()) << m.why;
  EXPECT_EQ(got.error, GL_NO_ERROR);
  // A negative count here means the scene itself overflows the buffer, so there is nothing to
  // compare against.
  ASSERT_GE(ref.count, 0);
  EXPECT_EQ(got.count >= 0, true);
  // The parser needs the type because it fixes the length of a vertex: 2 floats for GL_2D, 3 for
  // GL_3D, 7 for GL_3D_COLOR and 12 for GL_4D_COLOR_TEXTURE.
  expectSameItems(feedbacktest::parseFeedback(got.buffer, got.count, s.type),
                  feedbacktest::parseFeedback(ref.buffer, ref.count, s.type), s.type, s.normalise);
}

// Texturing on, with a 2 x 2 texture, so that the reference computes its
// texture coordinates (it leaves them as given while texturing is off).
void textured(const Gl& gl) {
  const GLubyte texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  // The default minifying filter wants mipmaps. With level 0 alone the texture would be
  // incomplete, and GL would act as if texturing were off.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  gl.Enable(GL_TEXTURE_2D);
}

// A vertex with a colour of its own, so that the records show which vertex
// each one is.
void cv(const Gl& gl, float x, float y, float z = 0.0f) {
  // The colour goes first because glVertex takes the current one. The vertex (32, 12, 0) gets
  // (0.5, 0.25, 0.25).
  gl.Color3f(x / kWidth, y / kHeight, 0.25f + 0.5f * z);
  gl.Vertex3f(x, y, z);
}

void drawMode(const Gl& gl, GLenum mode, std::initializer_list<std::array<float, 2>> v) {
  gl.Begin(mode);
  // Depth follows from the position, so it varies across a primitive: (60, 40) lies at z 0.2 and
  // (20, 30) at -0.1.
  for (const auto& p : v) cv(gl, p[0], p[1], (p[0] - p[1]) / 100.0f);
  gl.End();
}

TEST(FeedbackFrame, EveryPrimitiveModeLikeTheReference) {
  const FeedbackScene scenes[] = {
      {"points", GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_POINTS, {{4, 4}, {20, 30}, {60, 40}});
       }},
      {"lines", GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_LINES, {{4, 4}, {20, 30}, {30, 10}, {60, 40}});
       }},
      {"line strip", GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_LINE_STRIP, {{4, 4}, {20, 30}, {30, 10}, {60, 40}});
       }},
      {"line loop", GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_LINE_LOOP, {{4, 4}, {20, 30}, {30, 10}});
       }},
      {"triangles", GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_TRIANGLES, {{4, 4}, {20, 4}, {10, 20}, {30, 10}, {60, 12}, {44, 40}});
       }},
      {"triangle strip", GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_TRIANGLE_STRIP, {{4, 4}, {8, 30}, {20, 6}, {26, 34}, {40, 8}});
       }},
      {"triangle fan", GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_TRIANGLE_FAN, {{30, 20}, {50, 20}, {44, 36}, {24, 40}, {10, 24}});
       }},
      {"quads",
       GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_QUADS, {{4, 4}, {20, 4}, {22, 20}, {6, 18}, {30, 10}, {60, 12}, {58, 40}, {34, 36}});
       },
       {false, true}},
      {"quad strip",
       GL_3D_COLOR,
       [](const Gl& gl) {
         // Six vertices make two quads, taken round as 0, 1, 3, 2 and 2, 3, 5, 4.
         drawMode(gl, GL_QUAD_STRIP, {{4, 4}, {4, 30}, {20, 6}, {22, 34}, {40, 8}, {38, 40}});
       },
       {false, true}},
      {"polygon", GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_POLYGON, {{30, 4}, {50, 14}, {46, 36}, {24, 40}, {10, 20}});
       }},
      {"two-dimensional points", GL_2D,
       [](const Gl& gl) {
         drawMode(gl, GL_POINTS, {{4, 4}, {20, 30}});
       }},
      {"three-dimensional lines", GL_3D,
       [](const Gl& gl) {
         drawMode(gl, GL_LINES, {{4, 4}, {20, 30}});
       }},
  };
  for (const FeedbackScene& s : scenes) compareFeedback(s);
  // With two geometry threads the render modes run on the application
  // thread all the same, after the buffers drawn before them.
  for (const FeedbackScene& s : scenes) compareFeedback(s, frametest::GeometryThreads::WorkList);
}

TEST(FeedbackFrame, PolygonModesCullingAndEdgeFlagsLikeTheReference) {
  const FeedbackScene scenes[] = {
      {"polygon in line mode",
       GL_3D_COLOR,
       [](const Gl& gl) {
         gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         drawMode(gl, GL_POLYGON, {{30, 4}, {50, 14}, {46, 36}, {24, 40}, {10, 20}});
       },
       {false, false, true}},
      {"quads in line mode",
       GL_3D_COLOR,
       [](const Gl& gl) {
         gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         drawMode(gl, GL_QUADS, {{4, 4}, {20, 4}, {22, 20}, {6, 18}});
       },
       {false, false, true}},
      {"front faces in line mode, back faces filled",
       GL_3D_COLOR,
       [](const Gl& gl) {
         gl.PolygonMode(GL_FRONT, GL_LINE);
         gl.PolygonMode(GL_BACK, GL_FILL);
         // A front triangle, then a back one.
         drawMode(gl, GL_TRIANGLES, {{4, 4}, {20, 4}, {10, 20}, {30, 10}, {44, 40}, {60, 12}});
       },
       {false, false, true}},
      {"back faces culled from a strip that turns over", GL_3D_COLOR,
       [](const Gl& gl) {
         gl.Enable(GL_CULL_FACE);
         gl.CullFace(GL_BACK);
         drawMode(gl, GL_TRIANGLE_STRIP, {{4, 4}, {8, 30}, {20, 6}, {26, 34}, {24, 8}, {40, 30}});
       }},
      {"front faces culled from a fan and a polygon", GL_3D_COLOR,
       [](const Gl& gl) {
         gl.Enable(GL_CULL_FACE);
         gl.CullFace(GL_FRONT);
         // Of the fan's two triangles the first turns counter-clockwise and is culled. The second,
         // (30, 20), (44, 36), (50, 30), has the cross product 14 x 10 - 16 x 20 = -180, so it is
         // a back face and stays, as does the clockwise polygon below.
         drawMode(gl, GL_TRIANGLE_FAN, {{30, 20}, {50, 20}, {44, 36}, {50, 30}});
         drawMode(gl, GL_POLYGON, {{4, 4}, {4, 20}, {20, 20}, {20, 4}});
       }},
      {"culled quads and quad strip",
       GL_3D_COLOR,
       [](const Gl& gl) {
         // No glCullFace is needed, as GL culls back faces by default. The first of the two quads
         // winds clockwise and goes; the second stays.
         gl.Enable(GL_CULL_FACE);
         drawMode(gl, GL_QUADS, {{4, 4}, {4, 20}, {20, 20}, {20, 4}, {30, 4}, {44, 4}, {44, 20}, {30, 20}});
         // The strip's first quad faces the viewer, the second folds back.
         drawMode(gl, GL_QUAD_STRIP, {{4, 44}, {4, 30}, {20, 44}, {20, 30}, {12, 44}, {12, 30}});
       },
       {false, true}},
  };
  for (const FeedbackScene& s : scenes) compareFeedback(s);
}

TEST(FeedbackFrame, ClippedAndPerspectivePrimitivesLikeTheReference) {
  const FeedbackScene scenes[] = {
      {"triangle across the right edge",
       GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_TRIANGLES, {{40, 10}, {100, 20}, {44, 40}});
       },
       {true, false, true}},
      {"strip across the left edge",
       GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_TRIANGLE_STRIP, {{-20, 4}, {-10, 30}, {20, 6}, {26, 34}, {40, 8}});
       },
       {true, false, true}},
      {"line strip across the top edge", GL_3D_COLOR,
       [](const Gl& gl) {
         drawMode(gl, GL_LINE_STRIP, {{4, 4}, {20, 70}, {40, 10}, {50, 20}});
       }},
      {"lines across two edges", GL_3D_COLOR,
       [](const Gl& gl) {
         // The first line enters through the left edge at (0, 12.5). The second leaves through the
         // top at (60, 48), before it would reach the right edge at x 64.
         drawMode(gl, GL_LINES, {{-10, 10}, {30, 20}, {30, 30}, {80, 60}});
       }},
      {"polygon in line mode across the bottom edge",
       GL_3D_COLOR,
       [](const Gl& gl) {
         gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         drawMode(gl, GL_POLYGON, {{30, -10}, {50, 14}, {46, 36}, {24, 40}, {10, 20}});
       },
       {true, false, true}},
      {"perspective triangle", GL_4D_COLOR_TEXTURE,
       [](const Gl& gl) {
         gl.MatrixMode(GL_PROJECTION);
         gl.LoadIdentity();
         // This replaces the window projection, and w becomes -z. The vertex (-1, -1, -2) has w 2
         // and lands at window (16, 8), so the records show both the divide and the clip w that
         // GL_4D_COLOR_TEXTURE reports.
         gl.Frustum(-1, 1, -0.75, 0.75, 1, 10);
         gl.MatrixMode(GL_MODELVIEW);
         gl.LoadIdentity();
         textured(gl);
         gl.Begin(GL_TRIANGLES);
         gl.Color3f(1, 0, 0);
         gl.TexCoord2f(0, 0);
         gl.Vertex3f(-1, -1, -2);
         gl.Color3f(0, 1, 0);
         gl.TexCoord2f(1, 0);
         gl.Vertex3f(1, -0.5f, -4);
         gl.Color3f(0, 0, 1);
         gl.TexCoord2f(0.5f, 1);
         gl.Vertex3f(0, 1, -6);
         gl.End();
       }},
      {"perspective triangle through the near plane",
       GL_4D_COLOR_TEXTURE,
       [](const Gl& gl) {
         gl.MatrixMode(GL_PROJECTION);
         gl.LoadIdentity();
         gl.Frustum(-1, 1, -0.75, 0.75, 1, 10);
         gl.MatrixMode(GL_MODELVIEW);
         gl.LoadIdentity();
         textured(gl);
         gl.Begin(GL_TRIANGLES);
         gl.Color3f(1, 0, 0);
         gl.TexCoord2f(0, 0);
         // At distance 0.5 this vertex lies in front of the near plane at 1. Cutting it off leaves
         // a four-sided piece whose new corners need interpolated colours and texture coordinates.
         gl.Vertex3f(-0.5f, -0.5f, -0.5f);
         gl.Color3f(0, 1, 0);
         gl.TexCoord2f(1, 0);
         gl.Vertex3f(1, -0.5f, -4);
         gl.Color3f(0, 0, 1);
         gl.TexCoord2f(0.5f, 1);
         gl.Vertex3f(0, 1, -6);
         gl.End();
       },
       {true, false, true}},
      {"texture coordinates through the texture matrix", GL_3D_COLOR_TEXTURE,
       [](const Gl& gl) {
         textured(gl);
         gl.MatrixMode(GL_TEXTURE);
         // The translation, multiplied in last, acts first: the s of 0.5 becomes (0.5 + 0.25) x 2
         // = 1.5.
         gl.Scalef(2, 3, 1);
         gl.Translatef(0.25f, 0, 0);
         gl.MatrixMode(GL_MODELVIEW);
         gl.Begin(GL_TRIANGLES);
         gl.TexCoord4f(0.5f, 0.5f, 0, 1);
         cv(gl, 4, 4);
         gl.TexCoord4f(1, 0.5f, 0.25f, 2);
         cv(gl, 30, 4);
         gl.TexCoord4f(0.75f, 1, 0, 1);
         cv(gl, 16, 30);
         gl.End();
       }},
      {"generated texture coordinates", GL_4D_COLOR_TEXTURE,
       [](const Gl& gl) {
         // The planes give s = 0.1x + 0.5 and t = 0.05y, so the vertex (60, 4) gets s 6.5 and t
         // 0.2.
         const GLfloat sPlane[4] = {0.1f, 0, 0, 0.5f}, tPlane[4] = {0, 0.05f, 0, 0};
         gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         gl.TexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
         gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
         gl.TexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
         gl.Enable(GL_TEXTURE_GEN_S);
         gl.Enable(GL_TEXTURE_GEN_T);
         textured(gl);
         drawMode(gl, GL_TRIANGLES, {{4, 4}, {60, 4}, {16, 40}});
       }},
      {"lit, two-sided", GL_3D_COLOR,
       [](const Gl& gl) {
         const GLfloat red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
         gl.Enable(GL_LIGHTING);
         gl.Enable(GL_LIGHT0);
         gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
         gl.Materialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, red);
         // The second triangle below is a back face and is lit with this material and the reversed
         // normal. The colours drawMode sets don't count, because colour material is off.
         gl.Materialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, blue);
         gl.Normal3f(0, 0, 1);
         drawMode(gl, GL_TRIANGLES, {{4, 4}, {20, 4}, {10, 20}, {30, 10}, {44, 40}, {60, 12}});
       }},
      {"pass-through between primitives", GL_2D,
       [](const Gl& gl) {
         gl.PassThrough(3.5f);
         drawMode(gl, GL_POINTS, {{4, 4}});
         gl.PassThrough(-1.0f);
       }},
  };
  for (const FeedbackScene& s : scenes) compareFeedback(s);
}

// Selection: the hit records of a picking scene.
struct SelectAnswer {
  std::vector<GLuint> buffer = std::vector<GLuint>(1024, 0xDEADBEEF);
  GLint hits = 0;
  GLenum error = GL_NO_ERROR;
};

// Names are reset after the switch, since name stack calls are ignored outside selection mode. The
// stack is then empty, so a callback has to push a name before it can use glLoadName.
frametest::Script selectScript(SelectAnswer& a, const Draw& draw) {
  return [&a, draw](const Gl& gl) {
    frametest::windowOrtho(gl, kWidth, kHeight, -10, 10);
    gl.SelectBuffer(static_cast<GLsizei>(a.buffer.size()), a.buffer.data());
    gl.RenderMode(GL_SELECT);
    gl.InitNames();
    draw(gl);
    a.hits = gl.RenderMode(GL_RENDER);
    a.error = gl.GetError();
  };
}

void compareSelection(const char* name, const Draw& draw) {
  SCOPED_TRACE(name);
  SelectAnswer ref, got;
  std::string why;
  if (!frametest::drawOnOsMesa(selectScript(ref, draw), kWidth, kHeight, &why)) GTEST_SKIP() << why;
  const frametest::MachineFrame m = frametest::drawOnMachine(selectScript(got, draw), kWidth, kHeight);
  ASSERT_TRUE(m.why.empty()) << m.why;
  EXPECT_EQ(got.error, ref.error);
  ASSERT_EQ(got.hits, ref.hits);
  const auto g = feedbacktest::parseHits(got.buffer, got.hits);
  const auto r = feedbacktest::parseHits(ref.buffer, ref.hits);
  ASSERT_EQ(g.size(), r.size());
  // Hit depths are scaled to the full 32-bit range, so 1e-4 of it is about 429497 units.
  constexpr double kDepthTolerance = 1e-4 * 4294967295.0;
  for (size_t i = 0; i < g.size(); ++i) {
    EXPECT_EQ(g[i].names, r[i].names) << "hit " << i;
    EXPECT_NEAR(g[i].minDepth, r[i].minDepth, kDepthTolerance) << "hit " << i;
    EXPECT_NEAR(g[i].maxDepth, r[i].maxDepth, kDepthTolerance) << "hit " << i;
  }
}

// The lower edge lies at z0 and the upper at z1, so a hit's minimum and maximum depth differ when
// the two do.
void tilted(const Gl& gl, float x, float y, float z0, float z1) {
  gl.Begin(GL_QUADS);
  gl.Vertex3f(x, y, z0);
  gl.Vertex3f(x + 10, y, z0);
  gl.Vertex3f(x + 10, y + 10, z1);
  gl.Vertex3f(x, y + 10, z1);
  gl.End();
}

TEST(SelectionFrame, PickingScenesLikeTheReference) {
  compareSelection("named objects, one outside, one culled", [](const Gl& gl) {
    gl.PushName(1);
    tilted(gl, 4, 4, -2, 3);
    gl.LoadName(2);
    tilted(gl, 100, 4, 0, 0);  // outside the view
    gl.LoadName(3);
    gl.PushName(30);
    tilted(gl, 30, 20, 5, -5);
    // Popping closes the hit recorded under the names 3 and 30; the next glLoadName then replaces
    // the 3.
    gl.PopName();
    gl.Enable(GL_CULL_FACE);
    gl.LoadName(4);
    gl.Begin(GL_TRIANGLES);  // a back face
    gl.Vertex3f(40, 4, 0);
    gl.Vertex3f(44, 20, 0);
    gl.Vertex3f(60, 4, 0);
    gl.End();
  });
  compareSelection("a picking region around the middle", [](const Gl& gl) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // A 6 x 6 pixel pick box at (32, 24) filling the viewport.
    gl.Ortho(29, 35, 21, 27, -10, 10);
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushName(1);
    tilted(gl, 4, 4, 0, 1);  // far from the box
    gl.LoadName(2);
    // Clipping decides the depths: the box keeps y from 21 to 27, where z runs from -1 to 5, so
    // the hit spans window z 0.25 to 0.55 and not the 0.2 to 0.7 of the whole quad.
    tilted(gl, 28, 18, -4, 6);  // crosses it
    gl.LoadName(3);
    gl.Begin(GL_LINES);  // crosses it
    gl.Vertex3f(20, 24, 1);
    gl.Vertex3f(44, 25, -1);
    gl.End();
    gl.LoadName(4);
    gl.Begin(GL_POINTS);  // inside it
    gl.Vertex3f(32, 24, 2);
    gl.End();
  });
}

}  // namespace
