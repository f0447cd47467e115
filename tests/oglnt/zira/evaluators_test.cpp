// The evaluators seen from the buffers handed over for processing: evaluated
// points against direct Bernstein evaluation in double precision, automatic
// normals against the cross product of the partial derivatives, the choice
// among enabled maps, the meshes' groups, the map and grid queries, and the
// errors that leave maps and grids unchanged.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bernstein_reference.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "oglnt/context_flags.h"
#include "processed_buffer_log.h"

namespace oglt {
namespace {

using EvaluatorTest = VertexInputTest;
using zt::ReferenceCurve;
using zt::ReferenceSurface;

// Control points that are no polynomial of lower degree.
std::vector<double> wavyPoints(int count, int k, double scale) {
  // Points lie one after another, k components each, so component c of point i is p[i * k + c].
  // With scale 4 the first value is 4 * sin(0.3), about 1.18. Values stay between -scale and scale
  // + 0.25 * (k - 1), a bound the colour map below relies on.
  std::vector<double> p;
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < k; ++c) p.push_back(scale * std::sin(1.7 * i + 0.9 * c + 0.3) + 0.25 * c);
  return p;
}

// Narrowing rounds each value as static_cast<float> does, so a reference whose points were already
// rounded that way holds exactly the numbers passed to GL.
std::vector<float> asFloats(const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); }

// Just x, y and z are compared: the fourth component of got is ignored, and want must hold at
// least three values.
void expectNear(const std::array<float, 4>& got, const std::vector<double>& want, double tolerance,
                const std::string& what) {
  for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " component " << c;
}

TEST_F(EvaluatorTest, CurvePointsMatchDirectBernsteinEvaluation) {
  glEnable(GL_MAP1_VERTEX_3);
  // Order 1 is a single point and so a constant curve; 30 is the limit that GL_MAX_EVAL_ORDER
  // reports in the grid query test.
  for (int order : {1, 2, 3, 4, 5, 8, 17, 30}) {
    SCOPED_TRACE("order " + std::to_string(order));
    ReferenceCurve ref{3, order, 2.0, 5.0, wavyPoints(order, 3, 4.0)};
    // Stored with a stride wider than k: the extra word of each point is not read.
    std::vector<float> strided;
    // Point i starts at word 4 * i, matching the stride of 4 passed to glMap1f. The filler of 1e6
    // is far larger than any real coordinate, so reading it by mistake would push the result well
    // outside the tolerance.
    for (int i = 0; i < order; ++i) {
      for (int c = 0; c < 3; ++c) strided.push_back(static_cast<float>(ref.points[i * 3 + c]));
      strided.push_back(1e6f);
    }
    for (double& p : ref.points) p = static_cast<float>(p);  // the map holds single-precision points
    glMap1f(GL_MAP1_VERTEX_3, 2.0f, 5.0f, 4, order, strided.data());
    ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR);
    // Both ends of the domain are included, and the last two values lie outside it: 5.5 maps to
    // (5.5 - 2) / 3, about 1.17, and 1.5 to about -0.17. The curve is expected to continue past
    // its ends there, not to stop at them.
    const std::vector<float> us = {2.0f, 2.3f, 3.1f, 3.5f, 4.75f, 5.0f, 5.5f, 1.5f};
    // The log is emptied for each order because exactly one drawn buffer is expected below;
    // buffers from the previous order would break that count.
    processedBuffers().clear();
    glBegin(GL_POINTS);
    for (float u : us) glEvalCoord1f(u);
    glEnd();
    // Vertices may still be waiting in the vertex buffer after glEnd, so the flush has to come
    // before the log is read.
    glFlush();
    const auto drawn = drawnBuffers();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].positions.size(), us.size());
    for (size_t n = 0; n < us.size(); ++n) {
      // Single precision over sums of up to 30 terms, relative to the size of
      // the point (extrapolated points grow large).
      const auto want = ref.at(us[n]);
      // The floor of 4 keeps the tolerance at 4e-5 or more for points near the origin, while a
      // point with a coordinate of 100 is allowed 1e-3.
      const double size = std::max({4.0, std::fabs(want[0]), std::fabs(want[1]), std::fabs(want[2])});
      expectNear(drawn[0].positions[n], want, 1e-5 * size, "u " + std::to_string(us[n]));
    }
  }
}

// Three maps with different orders share one domain, so a single glEvalCoord2f must evaluate each
// with its own orders and strides and store position, colour and texture coordinates for the same
// vertex.
TEST_F(EvaluatorTest, SurfacePointsColoursAndTextureCoordinatesMatchDirectEvaluation) {
  ReferenceSurface vertexMap{3, 3, 5, -1.0, 1.0, 0.5, 2.5, wavyPoints(15, 3, 3.0)};
  ReferenceSurface colourMap{4, 2, 3, -1.0, 1.0, 0.5, 2.5, wavyPoints(6, 4, 0.4)};
  ReferenceSurface texMap{2, 4, 2, -1.0, 1.0, 0.5, 2.5, wavyPoints(8, 2, 2.0)};
  for (ReferenceSurface* m : {&vertexMap, &colourMap, &texMap})
    for (double& p : m->points) p = static_cast<float>(p);
  // The points from wavyPoints lie between -0.4 and 1.15, so they become 0.34 to 0.96. A Bernstein
  // sum inside the domain never leaves the range of its control points, so no colour reaches the
  // clamp, which the reference does not model.
  for (double& p : colourMap.points) p = 0.5 + 0.4 * p;  // inside 0 to 1 once evaluated
  auto load = [](GLenum target, const ReferenceSurface& m) {
    const std::vector<float> p = asFloats(m.points);
    // Points adjacent in v are k floats apart and points adjacent in u are a whole row of vorder *
    // k apart: 3 and 15 for the vertex map. The local vector dies when the lambda returns, which
    // works because glMap2f copies the control points.
    glMap2f(target, m.u1, m.u2, m.vorder * m.k, m.uorder, m.v1, m.v2, m.k, m.vorder, p.data());
  };
  load(GL_MAP2_VERTEX_3, vertexMap);
  load(GL_MAP2_COLOR_4, colourMap);
  load(GL_MAP2_TEXTURE_COORD_2, texMap);
  glEnable(GL_MAP2_VERTEX_3);
  glEnable(GL_MAP2_COLOR_4);
  glEnable(GL_MAP2_TEXTURE_COORD_2);
  ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR);
  // The first two pairs are opposite corners of the domain, the others lie inside it.
  const std::vector<std::array<float, 2>> uv = {{-1, 0.5f}, {1, 2.5f}, {0.2f, 1.1f}, {-0.7f, 2.2f}, {0.9f, 0.6f}};
  glBegin(GL_POINTS);
  for (const auto& p : uv) glEvalCoord2f(p[0], p[1]);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].positions.size(), uv.size());
  for (size_t n = 0; n < uv.size(); ++n) {
    const std::string what = "(" + std::to_string(uv[n][0]) + ", " + std::to_string(uv[n][1]) + ")";
    expectNear(drawn[0].positions[n], vertexMap.at(uv[n][0], uv[n][1]), 1e-4, what);
    const auto colour = colourMap.at(uv[n][0], uv[n][1]);
    // Buffered colours are scaled by 256, so an evaluated 0.5 is stored as 128; the tolerance
    // applies to the scaled value.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(drawn[0].colors[n][c], 256.0 * colour[c], 1e-3) << what;
    const auto st = texMap.at(uv[n][0], uv[n][1]);
    EXPECT_NEAR(drawn[0].st[n][0], st[0], 1e-5) << what;
    EXPECT_NEAR(drawn[0].st[n][1], st[1], 1e-5) << what;
  }
}

// Orders that differ between u and v catch a mix-up of the two directions, and the rational case
// needs the derivative of the point after its division by w, not of the raw four components.
TEST_F(EvaluatorTest, AutomaticNormalsAreTheUnitCrossProductOfThePartialDerivatives) {
  struct Case {
    const char* name;
    GLenum target;
    int k, uorder, vorder;
    double u1, u2;
  };
  const Case cases[] = {
      {"bicubic patch", GL_MAP2_VERTEX_3, 3, 4, 4, 0.0, 1.0},
      {"orders 3 by 5", GL_MAP2_VERTEX_3, 3, 3, 5, -2.0, 3.0},
      {"orders 2 by 6", GL_MAP2_VERTEX_3, 3, 2, 6, 0.0, 1.0},
      {"rational bicubic", GL_MAP2_VERTEX_4, 4, 4, 4, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The point list starts empty and is filled with u as the outer loop and v as the inner one,
    // the order that the strides passed to glMap2f describe. The v domain stays 0 to 1 in each
    // case.
    ReferenceSurface ref{c.k, c.uorder, c.vorder, c.u1, c.u2, 0.0, 1.0, {}};
    for (int i = 0; i < c.uorder; ++i)
      for (int j = 0; j < c.vorder; ++j) {
        // A bumpy height field (w between 1 and 2 for the rational map).
        const double x = i, y = j, z = std::sin(1.3 * i) * std::cos(0.7 * j) + 0.3 * i * j;
        const double w = c.k == 4 ? 1.5 + 0.5 * std::sin(i + 2.0 * j) : 1.0;
        // Rational points are stored already multiplied by w, so dividing by w gives x, y and z
        // back. For i = 1, j = 0, w is about 1.92 and x = 1 is stored as 1.92.
        for (double v : {x * w, y * w, z * w}) ref.points.push_back(static_cast<float>(v));
        if (c.k == 4) ref.points.push_back(static_cast<float>(w));
      }
    const std::vector<float> p = asFloats(ref.points);
    glMap2f(c.target, c.u1, c.u2, c.vorder * c.k, c.uorder, 0.0f, 1.0f, c.k, c.vorder, p.data());
    glEnable(c.target);
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_MAP2_NORMAL);  // not evaluated while automatic normals are on
    ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR);
    processedBuffers().clear();
    std::vector<std::array<double, 2>> uv;
    glBegin(GL_POINTS);
    for (double s : {0.1, 0.35, 0.5, 0.8})
      for (double t : {0.15, 0.5, 0.9}) {
        // The fraction s is mapped into the u domain: 0.35 on -2 to 3 gives -0.25. The result is
        // rounded to float before it is recorded, so the reference is evaluated at the very
        // parameter GL receives.
        const float u = static_cast<float>(c.u1 + s * (c.u2 - c.u1)), v = static_cast<float>(t);
        uv.push_back({u, v});
        glEvalCoord2f(u, v);
      }
    glEnd();
    glFlush();
    // Each case leaves its vertex map disabled, so the next one runs with just its own target on.
    // Otherwise the three-component map would still be enabled beside the rational one.
    glDisable(c.target);
    const auto drawn = drawnBuffers();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].normals.size(), uv.size());
    for (size_t n = 0; n < uv.size(); ++n) {
      const auto want = ref.unitNormal(uv[n][0], uv[n][1]);
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(drawn[0].normals[n][a], want[a], 1e-3) << "at (" << uv[n][0] << ", " << uv[n][1] << ")";
    }
  }
}

TEST_F(EvaluatorTest, AReversedDomainKeepsTheNormalsFacingTheSameWay) {
  // A flat bilinear patch in z = 0: du along x, dv along y.
  const float patch[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
  glEnable(GL_MAP2_VERTEX_3);
  glEnable(GL_AUTO_NORMAL);
  // The u domain runs from 1 down to 0, so x falls as u grows: the derivative by u is (-1, 0, 0),
  // and its cross product with (0, 1, 0) would point to -z. The expected normal is +z, as the
  // order of the control points gives it, whatever the direction of the domain.
  glMap2f(GL_MAP2_VERTEX_3, 1, 0, 6, 2, 0, 1, 3, 2, patch);
  glBegin(GL_POINTS);
  glEvalCoord2f(0.5f, 0.5f);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].normals.size(), 1u);
  EXPECT_NEAR(drawn[0].normals[0][2], 1.0f, 1e-3);
}

// Maps of two sizes are enabled together for the vertex and for the texture coordinates, with
// values chosen so that the result shows which one was used.
TEST_F(EvaluatorTest, TheWidestEnabledMapsWinAndColoursAreClamped) {
  // At u = 0.25 this map would give (2.5, 0, 0), which cannot be confused with the (1, 2, 3) of
  // the four-component map.
  const float v3[6] = {0, 0, 0, 10, 0, 0};
  const float v4[8] = {2, 4, 6, 2, 2, 4, 6, 2};  // (1, 2, 3) after the division by w
  const float t2[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  // Both control points are equal, so the curve is constant and the result does not depend on u.
  // The same holds for v4 and t2.
  const float t4[8] = {1, 2, 3, 4, 1, 2, 3, 4};
  const float bright[4] = {1.3f, -0.2f, 0.5f, 1.0f};
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, v3);
  glMap1f(GL_MAP1_VERTEX_4, 0, 1, 4, 2, v4);
  glMap1f(GL_MAP1_TEXTURE_COORD_2, 0, 1, 2, 2, t2);
  glMap1f(GL_MAP1_TEXTURE_COORD_4, 0, 1, 4, 2, t4);
  // A map of order 1 has one control point and yields it for every u, so the components outside 0
  // to 1 reach the clamp unchanged.
  glMap1f(GL_MAP1_COLOR_4, 0, 1, 4, 1, bright);
  for (GLenum cap :
       {GL_MAP1_VERTEX_3, GL_MAP1_VERTEX_4, GL_MAP1_TEXTURE_COORD_2, GL_MAP1_TEXTURE_COORD_4, GL_MAP1_COLOR_4})
    glEnable(cap);
  ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR);
  glBegin(GL_POINTS);
  glEvalCoord1f(0.25f);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].positions.size(), 1u);
  EXPECT_EQ(drawn[0].positions[0], (std::array<float, 4>{1, 2, 3, 1})) << "the 4-component map, divided by w";
  EXPECT_EQ(drawn[0].st[0], (std::array<float, 2>{1, 2}));
  EXPECT_EQ(drawn[0].rq[0], (std::array<float, 2>{3, 4})) << "the 4-component texture map";
  EXPECT_EQ(drawn[0].colors[0], (std::array<float, 4>{256, 0, 128, 256})) << "clamped to 0 and 1, then scaled";
}

TEST_F(EvaluatorTest, WithoutAVertexMapOnlyTheAttributesAreStored) {
  const float n[3] = {0, 1, 0};
  glMap1f(GL_MAP1_NORMAL, 0, 1, 3, 1, n);
  glEnable(GL_MAP1_NORMAL);
  // The evaluation happens outside glBegin and glEnd and with just the normal map enabled, so it
  // may update the pending normal but must not add a vertex.
  glEvalCoord1f(0.5f);
  EXPECT_EQ(gc->vertexCount, 0) << "no vertex stored";
  // Normals are kept in one plane per component, VERTEX_BUFFER_CAPACITY entries each, so this
  // index is the y component at slot 0, the slot the next vertex will fill.
  EXPECT_EQ(gc->inputPointers.normalPlanes[NORMAL_Y * VERTEX_BUFFER_CAPACITY], 1.0f) << "the normal waits at the slot";
  glBegin(GL_POINTS);
  glVertex3f(1, 2, 3);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].normals[0], (std::array<float, 3>{0, 1, 0})) << "the next vertex takes it";
}

TEST_F(EvaluatorTest, GridPointsAndMeshesDrawTheirGroups) {
  const float line[6] = {0, 0, 0, 8, 4, 0};  // (8u, 4u, 0)
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, line);
  glEnable(GL_MAP1_VERTEX_3);
  // Ten segments from 0.1 to 0.7 make a step of 0.06, so grid point 5 is u = 0.4. Point 10 must be
  // exactly 0.7f rather than 0.1 plus ten rounded steps, hence the exact comparison below.
  glMapGrid1f(10, 0.1f, 0.7f);
  glBegin(GL_POINTS);
  glEvalPoint1(10);
  glEvalPoint1(5);
  glEnd();
  // Both ends of the range are drawn: points 2 to 6 make five vertices, and the point mesh that
  // follows makes two.
  glEvalMesh1(GL_LINE, 2, 6);
  glEvalMesh1(GL_POINT, 0, 1);
  glFlush();
  auto drawn = drawnBuffers();
  // One buffer comes from the explicit group and one from each mesh, in the order of the calls.
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].positions[0][0], 8 * 0.7f) << "the grid's end is u2 itself";
  EXPECT_NEAR(drawn[0].positions[1][0], 8 * 0.4, 1e-5);
  EXPECT_EQ(drawn[1].mode, static_cast<ULONG>(GL_LINE_STRIP));
  EXPECT_EQ(drawn[1].groups, (std::vector<ULONG>{5}));
  // Vertex 4 of the strip is grid point 2 + 4 = 6, so u is 0.46 and x is 3.68.
  EXPECT_NEAR(drawn[1].positions[4][0], 8 * (0.1 + 6 * 0.06), 1e-5);
  EXPECT_EQ(drawn[2].mode, static_cast<ULONG>(GL_POINTS));
  EXPECT_EQ(drawn[2].positions.size(), 2u);

  // A grid of no segments draws nothing and opens no group.
  processedBuffers().clear();
  // Zero segments is accepted without an error, unlike the negative counts in the refused commands
  // test, so it is the mesh that has to cope with a grid that has no step.
  glMapGrid1f(0, 0, 1);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
  glEvalMesh1(GL_LINE, 0, 4);
  EXPECT_FALSE(testFlag(gc, CF_IN_BEGIN));
  glFlush();
  EXPECT_TRUE(drawnBuffers().empty());
}

TEST_F(EvaluatorTest, SurfaceMeshesCoverTheGridInStrips) {
  ReferenceSurface ref{3, 3, 3, 0.0, 1.0, 0.0, 1.0, wavyPoints(9, 3, 2.0)};
  for (double& p : ref.points) p = static_cast<float>(p);
  const std::vector<float> p = asFloats(ref.points);
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 9, 3, 0, 1, 3, 3, p.data());
  glEnable(GL_MAP2_VERTEX_3);
  // Four segments each way put the grid lines at quarters, so grid index i stands for the
  // parameter i / 4.
  glMapGrid2f(4, 0, 1, 4, 0, 1);

  glEvalMesh2(GL_FILL, 0, 4, 0, 4);
  glFlush();
  auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].mode, static_cast<ULONG>(GL_QUAD_STRIP));
  EXPECT_EQ(drawn[0].groups, (std::vector<ULONG>(4, 10))) << "four quad strips of ten vertices";
  // Each strip covers one column of cells between u_i and u_i+1 and climbs in v with two vertices
  // per row. Strip 1, row 2, side 1 is vertex 10 + 4 + 1 = 15, at u = 2 / 4 and v = 2 / 4.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= 4; ++j)
      for (int side = 0; side < 2; ++side) {
        const auto want = ref.at((i + side) / 4.0, j / 4.0);
        expectNear(drawn[0].positions[10 * i + 2 * j + side], want, 1e-5,
                   "strip " + std::to_string(i) + " row " + std::to_string(j));
      }

  // Lines: per cell corner (u_i, v_j+1), (u_i, v_j), (u_i+1, v_j), the top
  // row without its first vertex, then the closing line down u of i2.
  processedBuffers().clear();
  glEvalMesh2(GL_LINE, 1, 3, 0, 2);
  glFlush();
  drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].mode, static_cast<ULONG>(GL_LINE_STRIP));
  EXPECT_EQ(drawn[0].groups, (std::vector<ULONG>{3, 3, 2, 3, 3, 2, 3}));
  std::vector<std::array<int, 2>> corners;
  // For i = 1 the corners are (1,1) (1,0) (2,0), then (1,2) (1,1) (2,1), then (1,2) (2,2),
  // matching the groups 3, 3, 2. Two such columns and the closing line of three give 19 vertices.
  for (int i = 1; i < 3; ++i)
    for (int j = 0; j <= 2; ++j) {
      if (j < 2) corners.push_back({i, j + 1});
      corners.push_back({i, j});
      corners.push_back({i + 1, j});
    }
  for (int j = 2; j >= 0; --j) corners.push_back({3, j});
  ASSERT_EQ(drawn[0].positions.size(), corners.size());
  for (size_t n = 0; n < corners.size(); ++n)
    expectNear(drawn[0].positions[n], ref.at(corners[n][0] / 4.0, corners[n][1] / 4.0), 1e-5,
               "line vertex " + std::to_string(n));

  processedBuffers().clear();
  // Two values of i and three of j make six points. With j as the inner loop, the second point is
  // i = 0, j = 3, so v = 0.75.
  glEvalMesh2(GL_POINT, 0, 1, 2, 4);
  glFlush();
  drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].positions.size(), 6u);
  expectNear(drawn[0].positions[1], ref.at(0, 0.75), 1e-5, "i outer, j inner");
}

// The first queries run before any map is defined and so see the defaults: order 1, domain 0 to 1
// and a single control point per target.
TEST_F(EvaluatorTest, MapQueriesAnswerTheDefaultsAndTheStoredMaps) {
  GLfloat f[8] = {};
  glGetMapfv(GL_MAP1_NORMAL, GL_COEFF, f);
  EXPECT_EQ((std::array<float, 3>{f[0], f[1], f[2]}), (std::array<float, 3>{0, 0, 1}));
  glGetMapfv(GL_MAP2_TEXTURE_COORD_4, GL_COEFF, f);
  EXPECT_EQ((std::array<float, 4>{f[0], f[1], f[2], f[3]}), (std::array<float, 4>{0, 0, 0, 1}));
  GLint order[2] = {};
  glGetMapiv(GL_MAP2_COLOR_4, GL_ORDER, order);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 1);
  GLdouble domain[4] = {};
  glGetMapdv(GL_MAP1_INDEX, GL_DOMAIN, domain);
  EXPECT_EQ(domain[0], 0.0);
  EXPECT_EQ(domain[1], 1.0);

  const GLdouble points[6] = {0.25, 1.5, 2.75, 3.4, -1.6, 7.0};
  // The points are tightly packed: v has stride 1 and order 3, u has stride 3 and order 2, six
  // values in all. The queries below return u before v for both order and domain.
  glMap2d(GL_MAP2_TEXTURE_COORD_1, 1.0, 2.0, 3, 2, -0.5, 3.0, 1, 3, points);
  ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR);
  glGetMapiv(GL_MAP2_TEXTURE_COORD_1, GL_ORDER, order);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 3);
  glGetMapdv(GL_MAP2_TEXTURE_COORD_1, GL_DOMAIN, domain);
  EXPECT_EQ((std::array<double, 4>{domain[0], domain[1], domain[2], domain[3]}),
            (std::array<double, 4>{1.0, 2.0, -0.5, 3.0}));
  GLint coeff[6] = {};
  // Integer queries round instead of truncating: 2.75 becomes 3, 3.4 becomes 3 and -1.6 becomes
  // -2.
  glGetMapiv(GL_MAP2_TEXTURE_COORD_1, GL_COEFF, coeff);
  EXPECT_EQ((std::array<GLint, 6>{coeff[0], coeff[1], coeff[2], coeff[3], coeff[4], coeff[5]}),
            (std::array<GLint, 6>{0, 2, 3, 3, -2, 7}))
      << "the nearest integer, as every query answers a float";
  glGetMapfv(GL_MAP2_TEXTURE_COORD_1, GL_COEFF, f);
  // The double -1.6 comes back as the float nearest to it, since the map holds single-precision
  // points.
  EXPECT_EQ(f[4], -1.6f);

  glGetMapfv(GL_MAP1_COLOR_4 - 1, GL_ORDER, f);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_ENUM) << "no map";
  // The error is cleared between the two checks because both expect GL_INVALID_ENUM; a leftover
  // from the first would let the second pass without raising anything.
  gc->glErrorCode = GL_NO_ERROR;
  glGetMapfv(GL_MAP1_VERTEX_3, GL_MAP1_VERTEX_3, f);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_ENUM) << "no query";
  gc->glErrorCode = GL_NO_ERROR;
}

TEST_F(EvaluatorTest, GridQueriesAnswerTheGrids) {
  GLfloat domain[4] = {};
  GLint segments[2] = {};
  glGetFloatv(GL_MAP2_GRID_DOMAIN, domain);
  glGetIntegerv(GL_MAP2_GRID_SEGMENTS, segments);
  EXPECT_EQ((std::array<float, 4>{domain[0], domain[1], domain[2], domain[3]}), (std::array<float, 4>{0, 1, 0, 1}));
  EXPECT_EQ(segments[0], 1);
  EXPECT_EQ(segments[1], 1);
  glMapGrid1d(7, -2.5, 4.0);
  // The v range runs downwards, from -1 to -3. It is accepted and must come back in the order
  // given, not sorted.
  glMapGrid2f(3, 0.5f, 1.5f, 9, -1.0f, -3.0f);
  glGetFloatv(GL_MAP1_GRID_DOMAIN, domain);
  glGetIntegerv(GL_MAP1_GRID_SEGMENTS, segments);
  EXPECT_EQ(domain[0], -2.5f);
  EXPECT_EQ(domain[1], 4.0f);
  EXPECT_EQ(segments[0], 7);
  glGetFloatv(GL_MAP2_GRID_DOMAIN, domain);
  glGetIntegerv(GL_MAP2_GRID_SEGMENTS, segments);
  EXPECT_EQ((std::array<float, 4>{domain[0], domain[1], domain[2], domain[3]}),
            (std::array<float, 4>{0.5f, 1.5f, -1.0f, -3.0f}));
  EXPECT_EQ(segments[0], 3);
  EXPECT_EQ(segments[1], 9);
  GLint maxOrder = 0;
  glGetIntegerv(GL_MAX_EVAL_ORDER, &maxOrder);
  EXPECT_EQ(maxOrder, 30);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

// Known maps and grids are set first, then each refused call is made, and at the end the queries
// must still return the first values.
TEST_F(EvaluatorTest, RefusedCommandsLeaveMapsAndGridsAsTheyWere) {
  const float before[6] = {1, 2, 3, 4, 5, 6};
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, before);
  glMapGrid1f(5, 0, 1);
  glMapGrid2f(5, 0, 1, 6, 0, 1);
  ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR);
  std::vector<float> many(31 * 4, 0.5f);
  struct Case {
    const char* name;
    std::function<void()> call;
    GLenum error;
  };
  // Most rows spoil a single argument. In the rounded row 1.0 + 1e-12 becomes 1.0f, so the ends
  // are compared after narrowing to float, and its null pointer shows that the refusal comes
  // before the points are read.
  const Case cases[] = {
      {"stride below k", [&] { glMap1f(GL_MAP1_VERTEX_3, 0, 1, 2, 4, many.data()); }, GL_INVALID_VALUE},
      {"order 31", [&] { glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 31, many.data()); }, GL_INVALID_VALUE},
      {"order 0", [&] { glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 0, many.data()); }, GL_INVALID_VALUE},
      {"u1 equal to u2", [&] { glMap1f(GL_MAP1_VERTEX_3, 1, 1, 3, 2, many.data()); }, GL_INVALID_VALUE},
      {"u1 equal to u2 once rounded", [&] { glMap1d(GL_MAP1_VERTEX_3, 1.0, 1.0 + 1e-12, 3, 2, nullptr); },
       GL_INVALID_VALUE},
      {"a 2-D target", [&] { glMap1f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, many.data()); }, GL_INVALID_ENUM},
      {"no target", [&] { glMap1f(GL_MAP1_VERTEX_4 + 1, 0, 1, 3, 2, many.data()); }, GL_INVALID_ENUM},
      {"v order 31", [&] { glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 31, many.data()); }, GL_INVALID_VALUE},
      {"v stride below k", [&] { glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 2, 2, many.data()); }, GL_INVALID_VALUE},
      {"v1 equal to v2", [&] { glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 2, 2, 3, 2, many.data()); }, GL_INVALID_VALUE},
      {"a 1-D target in glMap2", [&] { glMap2f(GL_MAP1_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, many.data()); },
       GL_INVALID_ENUM},
      {"negative grid count", [] { glMapGrid1f(-1, 0, 1); }, GL_INVALID_VALUE},
      {"negative v grid count", [] { glMapGrid2f(2, 0, 1, -3, 0, 1); }, GL_INVALID_VALUE},
      {"mesh mode", [] { glEvalMesh1(GL_FILL, 0, 1); }, GL_INVALID_ENUM},
      {"surface mesh mode", [] { glEvalMesh2(GL_LINES, 0, 1, 0, 1); }, GL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GL keeps the first error until it is cleared, so each row has to start from GL_NO_ERROR for
    // its own error to be recorded.
    gc->glErrorCode = GL_NO_ERROR;
    c.call();
    EXPECT_EQ(gc->glErrorCode, c.error);
  }
  // Inside a group the map, grid and mesh commands are refused.
  const std::vector<std::function<void()>> inGroup = {
      [&] { glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, many.data()); },
      [&] { glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, many.data()); },
      [] { glMapGrid1f(2, 0, 1); },
      [] { glMapGrid2d(2, 0, 1, 2, 0, 1); },
      [] { glEvalMesh1(GL_LINE, 0, 1); },
      [] { glEvalMesh2(GL_FILL, 0, 1, 0, 1); },
  };
  // Each command gets a group of its own, and its error is checked before glEnd. No vertex is
  // issued between glBegin and glEnd, so these groups add nothing to draw.
  for (size_t n = 0; n < inGroup.size(); ++n) {
    gc->glErrorCode = GL_NO_ERROR;
    glBegin(GL_POINTS);
    inGroup[n]();
    EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION) << "command " << n;
    glEnd();
  }
  gc->glErrorCode = GL_NO_ERROR;
  GLfloat coeff[6] = {};
  GLint order = 0;
  // Order and coefficients are read together, since a refused map that had changed just one of
  // them would leave the two out of step.
  glGetMapfv(GL_MAP1_VERTEX_3, GL_COEFF, coeff);
  glGetMapiv(GL_MAP1_VERTEX_3, GL_ORDER, &order);
  EXPECT_EQ(order, 2);
  EXPECT_EQ((std::vector<float>(coeff, coeff + 6)), (std::vector<float>(before, before + 6)));
  GLint segments[2] = {};
  glGetIntegerv(GL_MAP1_GRID_SEGMENTS, segments);
  EXPECT_EQ(segments[0], 5);
  glGetIntegerv(GL_MAP2_GRID_SEGMENTS, segments);
  EXPECT_EQ(segments[0], 5);
  EXPECT_EQ(segments[1], 6);
  glFlush();
  EXPECT_TRUE(drawnBuffers().empty()) << "no refused mesh drew";
}

// The cases depend on their order: the first needs a target that still has its default point, and
// the second defines a two-point map of its own before trying to replace it.
TEST_F(EvaluatorTest, AMapWhosePointsFindNoMemoryKeepsItsPreviousPoints) {
  const float two[6] = {1, 2, 3, 4, 5, 6};
  std::vector<float> many(3 * 12, 0.5f);
  struct Case {
    const char* name;
    std::function<void()> map;
  };
  const Case cases[] = {
      {"the first points of a target", [&] { glMap1f(GL_MAP1_VERTEX_3, -1, 1, 3, 2, many.data()); }},
      {"more points than before", [&] { glMap1f(GL_MAP1_VERTEX_3, 5, 6, 3, 12, many.data()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison is between pointers, not text. It works because c refers to an element of
    // this same array, so the name is the identical pointer.
    if (c.name == cases[1].name) {
      glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, two);
      ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR);
    }
    // The fault is armed just before the map call and set back to 0 right after it, so the queries
    // that follow run without it.
    sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
    c.map();
    sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
    EXPECT_EQ(gc->glErrorCode, GL_OUT_OF_MEMORY);
    gc->glErrorCode = GL_NO_ERROR;
    GLint order = 0;
    GLfloat domain[2] = {}, coeff[6] = {};
    glGetMapiv(GL_MAP1_VERTEX_3, GL_ORDER, &order);
    glGetMapfv(GL_MAP1_VERTEX_3, GL_DOMAIN, domain);
    glGetMapfv(GL_MAP1_VERTEX_3, GL_COEFF, coeff);
    if (c.name == cases[0].name) {
      EXPECT_EQ(order, 1);
      EXPECT_EQ(domain[1], 1.0f);
      EXPECT_EQ((std::vector<float>(coeff, coeff + 3)), (std::vector<float>{0, 0, 0})) << "the default point";
    } else {
      // The failed call asked for order 12 on the domain 5 to 6, so an order of 12 or a domain
      // start of 5 here would mean that part of the new map was stored before the allocation
      // failed.
      EXPECT_EQ(order, 2);
      EXPECT_EQ(domain[0], 0.0f);
      EXPECT_EQ((std::vector<float>(coeff, coeff + 6)), (std::vector<float>(two, two + 6)));
    }
  }
}

}  // namespace
}  // namespace oglt
