// The clip engine against an exact clipper written here in double precision
// (Sutherland-Hodgman over the view volume's and the user planes' half
// spaces): single triangles and lines crossing each plane, corners, a near
// plane behind the eye, user planes; every attribute interpolated (position,
// depth, colour, fog, U and V; K the last vertex's), the fan's windows and
// triggers, and a line lying in one plane of the closed volume while another
// plane cuts it.
#include "oglnt/zira/clipping_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "oglnt/zira/fpu_precision.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/transform_engine.h"
#include "tests/support/stage_fixture.h"

namespace {

using stagetest::StageFixture;

constexpr ULONG kBase = 0x00040000;
constexpr ULONG kW0 = kBase + 0x200, kW1 = kBase + 0x240, kW2 = kBase + 0x280;
constexpr ULONG kTriangle = 3, kLine = 0x62;
constexpr float kMinX = 0, kMaxX = 100, kMinY = 0, kMaxY = 80, kMinZ = 0, kMaxZ = 1;
constexpr float kMinW = 1, kMaxW = 50;
constexpr float kDepthScale = 0.01f, kDepthOffset = 0.25f;
constexpr float kDepthRowScale = kMaxW / (kMaxW - kMinW);

// One vertex as the test gives it: object position, colour on 0 to 256, fog,
// U, V, K.
struct In {
  double x, y, z;
  double r, g, b, a;
  double fog, u, v, k;
};

// A point of the reference: clip coordinates and the attributes.
struct Ref {
  double X, Y, Z, W, r, g, b, a, fog, u, v;
};

Ref lerp(const Ref& p, const Ref& q, double t) {  // p + t (q - p)
  auto m = [t](double a, double b) { return a + t * (b - a); };
  return {m(p.X, q.X), m(p.Y, q.Y), m(p.Z, q.Z),     m(p.W, q.W), m(p.r, q.r), m(p.g, q.g),
          m(p.b, q.b), m(p.a, q.a), m(p.fog, q.fog), m(p.u, q.u), m(p.v, q.v)};
}

// A half space: value(point) >= 0 inside; object coordinates are the clip
// coordinates' source, kept beside them for the user planes.
struct HalfSpace {
  double cx, cy, cz, cw;  // on clip coordinates
};

struct Scene {
  bool perspective;
  std::vector<HalfSpace> userPlanes;  // in object coordinates = the positions given

  Ref clipOf(const In& p) const {
    // Orthographic: window = object. Perspective: X, Y = x, y and W = z.
    const double Z = perspective ? kDepthRowScale * (p.z - kMinW) : p.z;
    return {p.x, p.y, Z, perspective ? p.z : 1.0, p.r, p.g, p.b, p.a, p.fog, p.u, p.v};
  }
  std::vector<HalfSpace> planes() const {
    std::vector<HalfSpace> h;
    if (perspective) {
      h = {{0, 0, 0, 1}, {0, 0, 0, -1}, {1, 0, 0, -kMinX}, {-1, 0, 0, kMaxX}, {0, 1, 0, -kMinY}, {0, -1, 0, kMaxY}};
      h[0].cw = 1, h[1].cw = -1;
    } else {
      h = {{0, 0, 1, -kMinZ}, {0, 0, -1, kMaxZ}, {1, 0, 0, -kMinX},
           {-1, 0, 0, kMaxX}, {0, 1, 0, -kMinY}, {0, -1, 0, kMaxY}};
    }
    return h;
  }
  double value(const HalfSpace& h, const Ref& p, int index) const {
    if (index == 0 && perspective) return p.W - kMinW;
    if (index == 1 && perspective) return kMaxW - p.W;
    return h.cx * p.X + h.cy * p.Y + h.cz * p.Z + h.cw * (perspective ? p.W : 1.0);
  }
};

// Object position of a reference point, for the user planes: positions are
// linear in the same parameters as the clip coordinates.
double userValue(const HalfSpace& h, const Ref& p, bool perspective) {
  const double z = perspective ? p.W : p.Z;  // W = z with the perspective scene
  return h.cx * p.X + h.cy * p.Y + h.cz * z + h.cw;
}

std::vector<Ref> clipPolygon(const Scene& s, std::vector<Ref> poly) {
  auto pass = [&](auto value) {
    std::vector<Ref> out;
    for (size_t i = 0; i < poly.size() && !poly.empty(); ++i) {
      const Ref& a = poly[i];
      const Ref& b = poly[(i + 1) % poly.size()];
      const double va = value(a), vb = value(b);
      if (va >= 0) out.push_back(a);
      if ((va >= 0) != (vb >= 0)) out.push_back(lerp(a, b, va / (va - vb)));
    }
    poly = out;
  };
  const auto planes = s.planes();
  for (size_t k = 0; k < planes.size(); ++k) pass([&](const Ref& p) { return s.value(planes[k], p, int(k)); });
  for (const HalfSpace& u : s.userPlanes) pass([&](const Ref& p) { return userValue(u, p, s.perspective); });
  // Points that fall together where the polygon passes a corner count once.
  std::vector<Ref> unique;
  for (const Ref& p : poly) {
    if (!unique.empty() && std::fabs(unique.back().X - p.X) < 1e-9 && std::fabs(unique.back().Y - p.Y) < 1e-9 &&
        std::fabs(unique.back().W - p.W) < 1e-9)
      continue;
    unique.push_back(p);
  }
  while (unique.size() > 1 && std::fabs(unique.front().X - unique.back().X) < 1e-9 &&
         std::fabs(unique.front().Y - unique.back().Y) < 1e-9 && std::fabs(unique.front().W - unique.back().W) < 1e-9)
    unique.pop_back();
  return unique;
}

struct Window {
  double x, y, z;
};
Window project(const Scene& s, const Ref& p) {
  if (s.perspective) return {p.X / p.W, p.Y / p.W, p.W * kDepthScale + kDepthOffset};
  return {p.X, p.Y, p.Z};
}

struct Clipper : StageFixture {
  Scene scene;
  explicit Clipper(const Scene& s) : scene(s) {
    float m[16] = {};
    m[0] = m[5] = m[10] = 1;
    if (s.perspective) {
      // W = z; Z / W runs from 0 to 1 as W runs over the accepted range.
      m[11] = 1;
      m[10] = kDepthRowScale, m[14] = -kDepthRowScale * kMinW;
      pipe->pipeFlags[0] |= PIPE0_PERSPECTIVE;
      pipe->stages.transformTrivialAccept = &warpfPerspTrivAcc;
    } else {
      m[15] = 1;
      pipe->stages.transformTrivialAccept = &warpfOrthoTrivAcc;
    }
    composite(m);
    bounds(kMinX, kMaxX, kMinY, kMaxY, kMinZ, kMaxZ, kMinW, kMaxW);
    pipe->depthScale = kDepthScale;
    pipe->depthOffset = kDepthOffset;
    pipe->registerBase = kBase;
    pipe->vertexWindows[0] = kW0, pipe->vertexWindows[1] = kW1, pipe->vertexWindows[2] = kW2;
    for (int k = 0; k < TRIGGER_TEMPLATE_COUNT; ++k) pipe->triggerTemplate[k] = kTriggerTemplateDefaults[k];
    pipe->format = HardwareVertexFormat{10, 8, 0};
    pipe->bufferFlags = BUFFER_COLOR_ALL;
    int n = 0;
    for (const HalfSpace& u : s.userPlanes) {
      pipe->userPlanes[n] = UserClipPlane{1, {float(u.cx), float(u.cy), float(u.cz), float(u.cw)}};
      ++n;
    }
    pipe->clipPlaneCount = static_cast<ULONG>(n);
  }
  void add(const In& p) {
    const int i = vertex(float(p.x), float(p.y), float(p.z));
    buffer->colors[i] = VertexColor{float(p.r), float(p.g), float(p.b), float(p.a)};
    pipe->fogFactors[i] = float(p.fog);
    pipe->texturePlanes[0][i] = float(p.u);
    pipe->texturePlanes[1][i] = float(p.v);
    pipe->texturePlanes[2][i] = float(p.k);
  }
  // The stages up to clip marking, as the supervisor runs them.
  void mark(ULONG mode) {
    pipe->primitiveMode = mode;
    group(0, count);
    pipe->andOutcode = AND_OUTCODE_START;
    pipe->statusWord = 0;
    warpfXformEngine(pipe.get());
    if (pipe->clipPlaneCount != 0) warpfClipPlaneEngine(pipe.get());
    if (pipe->statusWord & STATUS_CLIP_NEEDED) warpfSetClipVerts(pipe.get());
  }
  static std::vector<const ClipVertex*> records(const ClipVertex* ring) {
    std::vector<const ClipVertex*> out;
    if (ring == nullptr) return out;
    const ClipVertex* r = ring;
    do {
      out.push_back(r);
      r = r->next;
    } while (r != ring && out.size() <= CLIP_POOL_RECORDS);
    return out;
  }
  std::vector<const ClipVertex*> triangle() {
    mark(GL_TRIANGLES);
    ClipVertex* ring = nullptr;
    const ULONG marks[3] = {0, 0, 0};
    warpfClipTriangle(pipe.get(), &ring, marks, 0, 1, 2);
    if (ring != nullptr) warpfInterpolateVertsTriClip(pipe.get(), ring, 0, 1, 2, 2);
    return records(ring);
  }
  std::vector<const ClipVertex*> line() {
    mark(GL_LINE_STRIP);
    ClipVertex* ring = nullptr;
    warpfClipLine(pipe.get(), &ring, 0, 1);
    if (ring != nullptr) warpfInterpolateVertsLineClip(pipe.get(), ring, 0, 1);
    return records(ring);
  }
};

void expectRecord(const Scene& s, const ClipVertex* got, const Ref& want, const std::string& shows) {
  const Window w = project(s, want);
  EXPECT_NEAR(got->x, w.x, 2e-3) << shows;
  EXPECT_NEAR(got->y, w.y, 2e-3) << shows;
  EXPECT_NEAR(got->z, w.z, 1e-5) << shows;
  EXPECT_NEAR(got->red, want.r, 2e-2) << shows;
  EXPECT_NEAR(got->green, want.g, 2e-2) << shows;
  EXPECT_NEAR(got->blue, want.b, 2e-2) << shows;
  EXPECT_NEAR(got->alpha, want.a, 2e-2) << shows;
  EXPECT_NEAR(got->fog, want.fog, 1e-4) << shows;
  EXPECT_NEAR(got->u, want.u, 1e-4) << shows;
  EXPECT_NEAR(got->v, want.v, 1e-4) << shows;
}

struct TriangleCase {
  const char* shows;
  Scene scene;
  In v[3];
};

// Colours, fog and texture coordinates differ at every vertex, so that every
// attribute's interpolation shows.
In at(double x, double y, double z, int corner) {
  static const double attr[3][8] = {{256, 0, 0, 256, 0.0, 0.0, 0.0, 0.5},
                                    {0, 256, 0, 128, 1.0, 1.0, 0.0, 0.25},
                                    {0, 0, 256, 0, 0.5, 0.0, 1.0, 0.125}};
  const double* a = attr[corner];
  return {x, y, z, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]};
}

const Scene kOrtho{false, {}};
const Scene kPersp{true, {}};

const TriangleCase kTriangles[] = {
    {"crosses minimum x", kOrtho, {at(-20, 10, .5, 0), at(50, 10, .5, 1), at(40, 60, .5, 2)}},
    {"crosses maximum x", kOrtho, {at(60, 10, .5, 0), at(140, 20, .5, 1), at(70, 60, .5, 2)}},
    {"crosses minimum y", kOrtho, {at(10, -30, .5, 0), at(60, 20, .5, 1), at(20, 50, .5, 2)}},
    {"crosses maximum y", kOrtho, {at(10, 40, .5, 0), at(60, 40, .5, 1), at(30, 120, .5, 2)}},
    {"crosses the near depth", kOrtho, {at(10, 10, -0.5, 0), at(60, 20, .5, 1), at(30, 60, .75, 2)}},
    {"crosses the far depth", kOrtho, {at(10, 10, 0.25, 0), at(60, 20, 1.5, 1), at(30, 60, .75, 2)}},
    {"cuts the corner of maximum x and y", kOrtho, {at(60, 50, .5, 0), at(150, 60, .5, 1), at(70, 130, .5, 2)}},
    {"two vertices beyond one plane", kOrtho, {at(-20, 10, .5, 0), at(-10, 60, .5, 1), at(50, 30, .5, 2)}},
    {"every vertex outside another plane, covering the view",
     kOrtho,
     {at(-100, -100, .5, 0), at(300, -100, .5, 1), at(-100, 300, .5, 2)}},
    {"one user plane", Scene{false, {{1, 1, 0, -60}}}, {at(10, 10, .5, 0), at(80, 10, .5, 1), at(10, 70, .5, 2)}},
    {"a user plane and maximum x",
     Scene{false, {{0, 1, 0, -20}}},
     {at(60, 10, .5, 0), at(140, 34, .5, 1), at(70, 60, .5, 2)}},
    // The record made on edge P0-P1 has a weight of P2 that is 0 up to the
    // rounding of 1 - a - b; far from the view that rounding is multiplied by
    // P2's coordinates, and only 53 bits keep it below a pixel.
    {"a vertex far beyond maximum x", kOrtho, {at(-20, 10, .5, 0), at(50, 10, .5, 1), at(1000000, 40, .5, 2)}},
    {"perspective: one vertex behind the eye", kPersp, {at(50, 40, 2, 0), at(100, 40, 2, 1), at(60, 40, -1, 2)}},
    {"perspective: crosses maximum x", kPersp, {at(50, 40, 1, 0), at(300, 40, 2, 1), at(60, 100, 2, 2)}},
    {"perspective: crosses the far plane", kPersp, {at(50, 40, 10, 0), at(100, 40, 60, 1), at(60, 60, 20, 2)}},
};

TEST(ClippingStage, TrianglesMatchAnExactClipperWithEveryAttribute) {
  for (const TriangleCase& c : kTriangles) {
    SCOPED_TRACE(c.shows);
    Clipper t(c.scene);
    for (const In& v : c.v) t.add(v);
    // The stages run in single precision, as the supervisor sets it.
    const uint16_t caller = fpuControlWord();
    fpuLoadControlWord(static_cast<uint16_t>(caller & ~FPU_PRECISION_CONTROL));
    const auto got = t.triangle();
    fpuLoadControlWord(caller);
    const auto want = clipPolygon(c.scene, {c.scene.clipOf(c.v[0]), c.scene.clipOf(c.v[1]), c.scene.clipOf(c.v[2])});
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GE(got.size(), 3u);
    // The same polygon in the same winding, from whichever record is the head.
    const Window head{got[0]->x, got[0]->y, 0};
    size_t offset = want.size();
    for (size_t k = 0; k < want.size(); ++k) {
      const Window w = project(c.scene, want[k]);
      if (std::fabs(w.x - head.x) < 2e-3 && std::fabs(w.y - head.y) < 2e-3) offset = k;
    }
    ASSERT_LT(offset, want.size()) << "the head is no point of the clipped polygon";
    for (size_t k = 0; k < got.size(); ++k) {
      expectRecord(c.scene, got[k], want[(offset + k) % want.size()], "record " + std::to_string(k));
      EXPECT_FLOAT_EQ(got[k]->k, float(c.v[2].k)) << "K is the last vertex's, record " << k;
      const ULONG window = k == 0 ? kW0 : (k == 1 || (k & 1)) ? kW1 : kW2;
      EXPECT_EQ(got[k]->windowAddress, window) << k;
      EXPECT_EQ(got[k]->trigger, k < 2 ? 0u : kTriangle) << k;
    }
  }
}

TEST(ClippingStage, TriangleWithTwoVerticesBeyondOnePlaneComesOutAsATriangle) {
  Clipper t(kOrtho);
  t.add(at(-20, 10, .5, 0)), t.add(at(-10, 60, .5, 1)), t.add(at(50, 30, .5, 2));
  const auto got = t.triangle();
  ASSERT_EQ(got.size(), 3u);
  int own = 0;
  for (const ClipVertex* r : got) own += r->origin != CLIP_VERTEX_MADE;
  EXPECT_EQ(own, 1) << "one own record, two made where the edges cross x = 0";
}

TEST(ClippingStage, CulledFacetProducesNothing) {
  Clipper t(kOrtho);
  t.add(at(-20, 10, .5, 0)), t.add(at(50, 10, .5, 1)), t.add(at(40, 60, .5, 2));
  t.mark(GL_TRIANGLES);
  t.buffer->flagWords[2] |= VERTEX_FACET_CULLED;
  ClipVertex* ring = &t.pipe->clipPool[0];
  const ULONG marks[3] = {0, 0, 0};
  warpfClipTriangle(t.pipe.get(), &ring, marks, 0, 1, 2);
  EXPECT_EQ(ring, nullptr);
}

TEST(ClippingStage, FlatShadedTriangleTakesTheProvokingColourEverywhere) {
  Clipper t(kOrtho);
  t.pipe->pipeFlags[0] |= PIPE0_FLAT_SHADING;
  t.add(at(-20, 10, .5, 0)), t.add(at(50, 10, .5, 1)), t.add(at(40, 60, .5, 2));
  const auto got = t.triangle();
  ASSERT_EQ(got.size(), 4u);
  for (const ClipVertex* r : got) {
    EXPECT_EQ(r->red, 0.0f);
    EXPECT_EQ(r->green, 0.0f);
    EXPECT_EQ(r->blue, 256.0f);
    EXPECT_EQ(r->alpha, 0.0f);
  }
}

struct LineCase {
  const char* shows;
  Scene scene;
  In v[2];
};

const LineCase kLines[] = {
    {"crosses minimum x", kOrtho, {at(-20, 10, .5, 0), at(50, 30, .5, 1)}},
    {"crosses maximum y from the far end", kOrtho, {at(20, 10, .5, 0), at(50, 130, .5, 1)}},
    {"both ends outside, through the view", kOrtho, {at(-50, -20, .5, 0), at(150, 100, .5, 1)}},
    {"past the corner: nothing left", kOrtho, {at(-50, 60, .5, 0), at(20, 130, .5, 1)}},
    {"crosses the near depth", kOrtho, {at(10, 10, -1, 0), at(60, 20, 0.5, 1)}},
    {"lies in one user plane while another cuts it",
     Scene{false, {{1, 0, 0, -50}, {0, 1, 0, -20}}},
     {at(50, 10, .5, 0), at(50, 60, .5, 1)}},
    {"perspective: one end behind the eye", kPersp, {at(50, 40, 2, 0), at(60, 30, -1, 1)}},
};

TEST(ClippingStage, LinesMatchAnExactClipperWithEveryAttribute) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.shows);
    Clipper t(c.scene);
    t.add(c.v[0]), t.add(c.v[1]);
    const auto got = t.line();
    // The reference: the parameter range of the segment inside every plane.
    const Ref p0 = c.scene.clipOf(c.v[0]), p1 = c.scene.clipOf(c.v[1]);
    double lo = 0, hi = 1;  // from p0 (0) to p1 (1)
    auto keep = [&](double v0, double v1) {
      if (v0 < 0 && v1 < 0) {
        lo = 1, hi = 0;
        return;
      }
      if (v0 >= 0 && v1 >= 0) return;
      const double t = v0 / (v0 - v1);
      if (v0 < 0)
        lo = std::max(lo, t);
      else
        hi = std::min(hi, t);
    };
    const auto planes = c.scene.planes();
    for (size_t k = 0; k < planes.size(); ++k)
      keep(c.scene.value(planes[k], p0, int(k)), c.scene.value(planes[k], p1, int(k)));
    for (const HalfSpace& u : c.scene.userPlanes)
      keep(userValue(u, p0, c.scene.perspective), userValue(u, p1, c.scene.perspective));
    if (lo > hi) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 2u);
    expectRecord(c.scene, got[0], lerp(p0, p1, lo), "first end");
    expectRecord(c.scene, got[1], lerp(p0, p1, hi), "second end");
    EXPECT_EQ(got[0]->windowAddress, kW0);
    EXPECT_EQ(got[0]->trigger, 0u);
    EXPECT_EQ(got[1]->windowAddress, kW1);
    EXPECT_EQ(got[1]->trigger, kLine);
  }
}

// In line polygon mode an outline edge is left out when the record it ends at
// carries an end mark: the edge along a vertex's edge flag off stays out
// after clipping, and the edges the clip made are drawn.
TEST(ClippingStage, LineModeOutlineKeepsEdgeFlagsAndDrawsTheClipEdges) {
  Clipper t(kOrtho);
  t.add(at(-20, 10, .5, 0)), t.add(at(50, 10, .5, 1)), t.add(at(40, 60, .5, 2));
  t.mark(GL_TRIANGLES);
  // P0's edge (P0 to P1) has its edge flag off.
  ULONG marks[3] = {CLIP_EDGE_START_OFF, CLIP_EDGE_END_OFF, 0};
  ClipVertex* ring = nullptr;
  warpfClipTriangle(t.pipe.get(), &ring, marks, 0, 1, 2);
  ASSERT_NE(ring, nullptr);
  warpfInterpolateVertsTriClip(t.pipe.get(), ring, 0, 1, 2, 2);
  warpfSetNewVertClipFlags(t.pipe.get(), ring, GL_LINE, marks);
  const auto got = Clipper::records(ring);
  ASSERT_EQ(got.size(), 4u);
  for (const ClipVertex* r : got) {
    const ClipVertex* n = r->next;
    const bool drawn = !(n->flags & (CLIP_EDGE_END_INTERNAL | CLIP_EDGE_END_OFF));
    // The edge from the record on P0-P1 (at x = 0, y = 10) to P1 lies on the
    // edge whose flag is off.
    const bool onOffEdge = std::fabs(r->y - 10.0f) < 1e-3f && std::fabs(n->y - 10.0f) < 1e-3f;
    EXPECT_EQ(drawn, !onOffEdge) << "edge from (" << r->x << ", " << r->y << ") to (" << n->x << ", " << n->y << ")";
  }
}

// A clipped triangle in point or line polygon mode: a point at every record,
// or every edge of the outline as a line from window 0 to window 1.
TEST(ClippingStage, PolygonModesSendPointsOrTheOutlineOfTheClippedPolygon) {
  constexpr size_t kDmaWords = 1024;
  constexpr ULONG kPacketWords = 10, kPoint = 1;
  for (GLenum mode : {GL_POINT, GL_LINE}) {
    SCOPED_TRACE(mode == GL_POINT ? "points" : "lines");
    Clipper t(kOrtho);
    std::vector<ULONG> dma(kDmaWords, 0);
    t.pipe->dma.W = dma.data() + 2;
    t.pipe->dma.L = t.pipe->dma.lastPacket = dma.data();
    t.pipe->dma.hardLimit = reinterpret_cast<ULONG_PTR>(dma.data() + kDmaWords) - 832;
    t.pipe->polygonModeFront = t.pipe->polygonModeBack = mode;
    t.pipe->pipeFlags[0] |= PIPE0_POLYGON_MODE_NOT_FILL;
    t.add(at(-20, 10, .5, 0)), t.add(at(50, 10, .5, 1)), t.add(at(40, 60, .5, 2));
    t.mark(GL_TRIANGLES);
    const ULONG marks[3] = {0, 0, 0};
    ClipVertex* ring = nullptr;
    warpfClipTriangle(t.pipe.get(), &ring, marks, 0, 1, 2);
    ASSERT_NE(ring, nullptr);
    warpfInterpolateVertsTriClip(t.pipe.get(), ring, 0, 1, 2, 2);
    const auto records = Clipper::records(ring);
    ASSERT_EQ(records.size(), 4u);
    warpfOutputVertsClip(t.pipe.get(), ring);
    const size_t packets = static_cast<size_t>(t.pipe->dma.W - dma.data() - 2) / kPacketWords;
    ASSERT_EQ(packets, mode == GL_POINT ? 4u : 8u);
    for (size_t k = 0; k < packets; ++k) {
      const ULONG* p = dma.data() + 1 + k * kPacketWords;  // address word first
      const ULONG trigger = p[kPacketWords - 1];
      const ClipVertex* r = records[mode == GL_POINT ? k : (k / 2 + k % 2) % records.size()];
      EXPECT_EQ(p[0], (mode == GL_POINT || k % 2 == 0 ? kW0 : kW1) + firstRegisterOffset(FORMAT_WORDS_PLAIN)) << k;
      EXPECT_EQ(trigger, mode == GL_POINT ? kPoint : (k % 2 ? kLine : 0u)) << k;
      constexpr size_t kXWord = 6;  // address, header, A, R, G, B, then X
      float x;
      std::memcpy(&x, &p[kXWord], sizeof x);
      EXPECT_EQ(x, r->x) << k;
    }
  }
}

TEST(ClippingStage, UserPlaneMarksOutsideVerticesAndNeverDiscardsTheBuffer) {
  Clipper t(Scene{false, {{1, 0, 0, -50}}});
  t.add(at(10, 10, .5, 0)), t.add(at(20, 10, .5, 1)), t.add(at(30, 60, .5, 2));
  t.mark(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) EXPECT_NE(t.flags(i) & VERTEX_USER_PLANE_0, 0u) << i;
  EXPECT_EQ(t.pipe->andOutcode, 0u);
  EXPECT_NE(t.pipe->statusWord & STATUS_CLIP_NEEDED, 0u);
  // Outside the same plane: never clipped, skipped whole.
  EXPECT_NE(t.flags(2) & VERTEX_MARK_SKIP, 0u);
  EXPECT_EQ(t.flags(2) & VERTEX_MARK_CLIP_LAST, 0u);
}

}  // namespace
