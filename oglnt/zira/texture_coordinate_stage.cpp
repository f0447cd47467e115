/*
 * Fills the U, V and K planes of a PipeState for the vertices its run list asks for. Each run goes
 * through processRun, which generates coordinates where enabled, applies the texture matrix or
 * takes the input as it is, folds the result, and then works out K. That order matters because the
 * K routines measure texture distances from the U and V already stored. Folding takes primitive
 * boundaries from the group lengths in the input flag words. When vertex nodes are in use, K is
 * computed only at vertices whose node carries NODE_FLAG_B, from that vertex and the ones before
 * it.
 */
#include "oglnt/zira/texture_coordinate_stage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "GL/gl.h"
#include "kernel32/kernel32.h"
#include "oglnt/enable_state.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/prim_count.h"
#include "oglnt/zira/sqrt_tables.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

constexpr ULONG MODE_POINTS = 0, MODE_LINES = 1, MODE_TRIANGLES = 4, MODE_TRIANGLE_FAN = 6, MODE_QUADS = 7,
                MODE_POLYGON = 9;
constexpr int N = VERTEX_BUFFER_CAPACITY;

// The copy through memcpy gives access to the float's bit pattern without breaking the language's
// aliasing rules.
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
float floatOf(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Float fields.
constexpr int FLOAT_EXPONENT_SHIFT = 23;
constexpr uint32_t FLOAT_EXPONENT_MASK = 0xFF;
constexpr int FLOAT_EXPONENT_BIAS = 127;
constexpr uint32_t FLOAT_MANTISSA_ONES = 0x7FFFFF;  // 2^23 - 1
constexpr int SQRT_INDEX_SHIFT = 16;                // the top seven mantissa bits
constexpr uint32_t SQRT_INDEX_MASK = 0x7F;
constexpr int SQRT_ENTRY_SHIFT = 16;
constexpr uint32_t K_LOW_BITS = 0xF;  // cleared in every K

// Scales of the perspective factor: 2^-48, and the depth weight of triangles.
constexpr float K_SCALE = 0x1p-48f;
constexpr float K_FILL_WEIGHT = 1000.0f;
constexpr float K_FILL_DEPTH = 1000.0f;  // h of a triangle's vertices
constexpr float K_LINE_DEPTH = 1.0f;     // h of a line's vertices
// A facet or segment so nearly edge-on that the cosine between it and the
// view ray falls below this is taken at this cosine: the dot product the
// perspective factor divides by is never 0.
constexpr float K_EDGE_ON_COSINE = 1.0f / 1048576.0f;  // 2^-20

// The two corrected Newton steps of the fast inverse square root.
constexpr float NEWTON_A = 1.47f, NEWTON_B = 0.47f;
// Both steps leave an exact root unchanged, since with x * y * y = 1 the factor is 1.47 - 0.47 =
// 1. Zero, negative and NaN input all fail the test and give 0, so a vector of no length
// normalises to zeros instead of infinities.
float fastInvSqrt(float x) {
  if (!(x > 0.0f)) return 0.0f;
  float y = warpfInvSqrtSeed(x);
  y = y * (NEWTON_A - NEWTON_B * x * y * y);
  y = y * (NEWTON_A - NEWTON_B * x * y * y);
  return y;
}

// Planes lie back to back, each N floats long whatever the number of vertices in use, so plane k
// starts at k * N.
float* plane(float* planes, int k) { return planes + static_cast<ptrdiff_t>(k) * N; }
float* uPlane(PipeState* p) { return p->texturePlanes[TEXTURE_U]; }
float* vPlane(PipeState* p) { return p->texturePlanes[TEXTURE_V]; }
float* kPlane(PipeState* p) { return p->texturePlanes[TEXTURE_K]; }

// ---------------------------------------------------------------------------
// Folding.

bool inRange(float c) {
  // One signed comparison of bit patterns does the whole test: floats that are not negative sort
  // like their bits, and a set sign bit makes the integer negative. A NaN also fails, its bits
  // being either negative or above those of the span. Both ends, -128 and 128, count as in range.
  const int32_t b = static_cast<int32_t>(bitsOf(c + TEXTURE_RANGE_OFFSET));
  return b >= 0 && b <= static_cast<int32_t>(bitsOf(TEXTURE_RANGE_SPAN));
}
// Truncation is toward zero, so the result keeps the sign of c and stays inside one period: 300
// becomes 300 - 256 = 44, and -300 becomes -44.
float foldOne(float c) { return c - TEXTURE_FOLD_PERIOD * std::trunc(c / TEXTURE_FOLD_PERIOD); }
bool fits(float lo, float hi, float shift) { return inRange(lo - shift) && inRange(hi - shift); }

// One primitive's vertices lo to hi - 1 of one coordinate plane: when any is
// out of range, all are moved by the same multiple of the period, so that the
// board interpolates the coordinate between them as given. A primitive
// wider than the range is folded vertex by vertex.
void foldUnit(float* c, LONG lo, LONG hi) {
  bool out = false;
  float mn = c[lo], mx = c[lo];
  for (LONG i = lo; i < hi; ++i) {
    out = out || !inRange(c[i]);
    mn = std::fmin(mn, c[i]);
    mx = std::fmax(mx, c[i]);
  }
  // A unit that already fits is left untouched, so its coordinates keep their exact values.
  if (!out) return;
  // Halving before adding keeps two very large coordinates from overflowing in the sum.
  const float centre = 0.5f * mn + 0.5f * mx;
  const float base = TEXTURE_FOLD_PERIOD * std::trunc(centre / TEXTURE_FOLD_PERIOD);
  // The multiple nearest zero from the centre is tried first, then its neighbours. For 250 and 300
  // the centre 275 gives base 256, and the results -6 and 44 fit. For 120 and 130 the base is 0,
  // which leaves 130 outside, so the next shift of 128 is used and gives -8 and 2. The third shift
  // does the same for negative units such as -130 and -120.
  for (float shift : {base, base + TEXTURE_FOLD_PERIOD, base - TEXTURE_FOLD_PERIOD}) {
    if (!fits(mn, mx, shift)) continue;
    for (LONG i = lo; i < hi; ++i) c[i] -= shift;
    return;
  }
  // Reached when none of the three shifts brings both extremes into range. Vertices that were in
  // range stay put, so differences between the unit's vertices are not preserved here.
  for (LONG i = lo; i < hi; ++i)
    if (!inRange(c[i])) c[i] = foldOne(c[i]);
}

// The vertices that share one fold: a point, a separate line, triangle or
// quad, or the whole group of a connected mode (its vertices are shared by
// neighbouring primitives).
LONG foldUnitSize(ULONG mode) {
  switch (mode) {
    case MODE_POINTS: return 1;
    case MODE_LINES: return 2;
    case MODE_TRIANGLES: return 3;
    case MODE_QUADS: return 4;
    default: return 0;  // the group
  }
}

void foldPlane(PipeState* pipe, float* c, LONG first, LONG count) {
  const LONG end = first + count;
  // A size of 0 stands for the whole group, whose length is known only once its flag word is read
  // below.
  const LONG size = foldUnitSize(pipe->primitiveMode);
  ULONG start = 0, remaining = 0;
  // The run may begin in the middle of a group, so the walk starts at the group's own first
  // vertex. Otherwise units of two, three or four vertices would be counted from the wrong place.
  warpfGetPrimCountRemaining(pipe, static_cast<ULONG>(first), &start, &remaining);
  LONG g = static_cast<LONG>(start);
  const ULONG* flags = pipe->inputPointers.flagWords;
  const LONG vertices = static_cast<LONG>(pipe->vertexCount);
  while (g < end) {
    const LONG length = static_cast<LONG>(flags[g] & VERTEX_FLAG_GROUP_COUNT);
    // Without a usable group length the primitive boundaries are unknown, so the remaining
    // vertices are folded singly. This also guarantees progress, because a length of 0 would never
    // advance g.
    if (length == 0 || g >= vertices) {
      for (LONG i = g > first ? g : first; i < end; ++i) foldUnit(c, i, i + 1);
      return;
    }
    const LONG groupEnd = g + length < vertices ? g + length : vertices;
    const LONG step = size != 0 ? size : length;
    for (LONG u = g; u < groupEnd; u += step) {
      // Units are laid out from the group start but cut to the run, so vertices outside it are not
      // changed. With triangles in a group starting at 0 and a run of vertices 4 to 8, unit 0 to 2
      // is skipped, unit 3 to 5 folds only 4 and 5, and unit 6 to 8 folds whole.
      const LONG lo = u > first ? u : first;
      const LONG uEnd = u + step < groupEnd ? u + step : groupEnd;
      const LONG hi = uEnd < end ? uEnd : end;
      if (lo < hi) foldUnit(c, lo, hi);
    }
    g = groupEnd;
  }
}

void foldUV(PipeState* pipe, LONG first, LONG count, bool v) {
  foldPlane(pipe, uPlane(pipe), first, count);
  // With one dimension V has been set to 0 by the caller, which is in range, so folding it would
  // change nothing.
  if (v) foldPlane(pipe, vPlane(pipe), first, count);
}

// ---------------------------------------------------------------------------
// Level of detail.

bool marked(const PipeState* pipe, LONG i) {
  // A vertex without a node counts as unmarked and gets no K of its own.
  const VertexNode* node = pipe->vertexNodes[i];
  return node != nullptr && (node->flags & NODE_FLAG_B) != 0;
}

void storeK(PipeState* pipe, LONG i, float k) { kPlane(pipe)[i] = floatOf(bitsOf(k) & ~K_LOW_BITS); }

struct Vec3 {
  float x, y, z;
};
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// P of a vertex: its window position about the viewport centre and its
// depth weight h, all scaled by its window depth.
Vec3 perspectivePoint(const PipeState* pipe, LONG i, float h) {
  // Multiplying by the window depth makes all three components proportional to it, so differences
  // between two such points include the change in depth as well as the change in screen position.
  const float z = pipe->windowPlanes[2][i];
  return {(pipe->windowPlanes[0][i] - pipe->viewportOffset[0]) * z,
          (pipe->windowPlanes[1][i] - pipe->viewportOffset[1]) * z, h * z};
}

// The divisor of the perspective factor, kept away from 0: false when the
// facet or segment has no extent at all (the factor is then 0).
bool clampedDivisor(float d, float lengths, float* out) {
  // The value d is a dot product and lengths is the product of the two vectors' lengths, so d /
  // lengths is the cosine. With lengths of 1048576 the limit is 1, and a d of -0.25 becomes -1:
  // the magnitude is raised and the sign kept.
  const float limit = lengths * K_EDGE_ON_COSINE;
  if (std::fabs(d) >= limit && limit > 0.0f) {
    *out = d;
    return true;
  }
  // Written as a negated comparison so that a NaN limit is refused together with 0.
  if (!(limit > 0.0f)) return false;
  *out = d < 0.0f ? -limit : limit;
  return true;
}

// The three vertices of the triangle vertex i completes.
struct Triangle {
  LONG a, b, c;
};
Triangle triangleAt(const PipeState* pipe, LONG i) {
  const ULONG mode = pipe->primitiveMode;
  // In a fan or polygon every triangle shares the group's first vertex. The second corner is the
  // nearest earlier vertex without VERTEX_MARK_SKIP, and the search stops at the first vertex, so
  // it cannot run into the group before. The other fill modes take the last three vertices in the
  // buffer.
  if (mode == MODE_TRIANGLE_FAN || mode == MODE_POLYGON) {
    const LONG zero = warpfFindVertexZero(pipe, i);
    const ULONG* flags = pipe->inputPointers.flagWords;
    LONG b = i - 1;
    while (b > zero && (flags[b] & VERTEX_MARK_SKIP)) --b;
    return {zero, b, i};
  }
  return {i - 2, i - 1, i};
}

// The fill routines' store: K at vertex i, and in a non-fill polygon mode at
// the two vertices before it as well.
void storeFillK(PipeState* pipe, LONG i, float k) {
  // Vertices are visited in ascending order, so in the non-fill case a later marked vertex
  // overwrites the K an earlier one left on vertices they share.
  storeK(pipe, i, k);
  if (pipe->pipeFlags[0] & PIPE0_POLYGON_MODE_NOT_FILL) {
    if (i >= 1) storeK(pipe, i - 1, k);
    if (i >= 2) storeK(pipe, i - 2, k);
  }
}

float perspectiveFillK(PipeState* pipe, const Triangle& t, bool twoD) {
  const float* u = uPlane(pipe);
  const float* v = vPlane(pipe);
  float area = 0.0f;
  // The cross product of two edges in texture space, which is twice the triangle's area there. Its
  // absolute value is taken because winding must not affect the square root below.
  if (twoD) area = std::fabs((u[t.a] - u[t.b]) * (v[t.a] - v[t.c]) - (u[t.a] - u[t.c]) * (v[t.a] - v[t.b]));
  const Vec3 pa = perspectivePoint(pipe, t.a, K_FILL_DEPTH);
  const Vec3 pb = perspectivePoint(pipe, t.b, K_FILL_DEPTH);
  const Vec3 pc = perspectivePoint(pipe, t.c, K_FILL_DEPTH);
  const Vec3 n = cross(sub(pa, pb), sub(pa, pc));
  float d;
  // The cross product n is normal to the facet and its length is twice the facet's area. Taking
  // two separate roots keeps the product from overflowing as early as the product of the two
  // squares would.
  if (!clampedDivisor(dot(n, pa), std::sqrt(dot(n, n)) * std::sqrt(dot(pa, pa)), &d)) return 0.0f;
  // The table root of 0 is not 0: its exponent comes out as -64, so a one-dimensional texture gets
  // a very small positive root rather than none.
  const float root = twoD ? warpfTableSqrt(area * warpfTableSqrt(dot(n, n))) : warpfTableSqrt(0.0f);
  return globalReadOnlyState.lodFactor * K_SCALE * root * K_FILL_WEIGHT / d;
}

float perspectiveLineK(PipeState* pipe, LONG a, LONG b, bool twoD) {
  const float* u = uPlane(pipe);
  const float* v = vPlane(pipe);
  const float du = u[a] - u[b];
  const float dv = twoD ? v[a] - v[b] : 0.0f;
  const Vec3 pa = perspectivePoint(pipe, a, K_LINE_DEPTH);
  const Vec3 pb = perspectivePoint(pipe, b, K_LINE_DEPTH);
  const Vec3 e = sub(pa, pb);
  float d;
  if (!clampedDivisor(dot(e, pa), std::sqrt(dot(e, e)) * std::sqrt(dot(pa, pa)), &d)) return 0.0f;
  // Texture length over the divisor. Unlike the fill factor, this one uses neither lodFactor nor
  // K_FILL_WEIGHT.
  return warpfTableSqrt(du * du + dv * dv) * K_SCALE / d;
}

// The orthographic mip-level word of rho texels per pixel for a texture of
// largest log2 size L. A rho no float holds (beyond the range, from a
// screen length of next to nothing, or no number, from positions or
// coordinates of no number) is taken as the largest float: the coarsest
// level, whose fraction still fits its bits.
float mipLevelWord(float rho, LONG L) {
  if (!(rho <= std::numeric_limits<float>::max())) rho = std::numeric_limits<float>::max();
  const uint32_t e = (bitsOf(rho) >> FLOAT_EXPONENT_SHIFT) & FLOAT_EXPONENT_MASK;
  // An exponent below the bias means rho is under 1, so the texture is magnified. All such values
  // share the word 2^-L, the finest level.
  if (e < static_cast<uint32_t>(FLOAT_EXPONENT_BIAS))
    return floatOf(static_cast<uint32_t>(FLOAT_EXPONENT_BIAS - L) << FLOAT_EXPONENT_SHIFT);
  // The exponent field of the word carries the whole level and the mantissa field carries the
  // fraction of log2 rho. For rho = 6 and L = 8, e is 129 and log2 is about 2.585, so the exponent
  // field is 129 + 1 - 8 = 122 and the mantissa about 0.585 of its range.
  const double l = std::log(static_cast<double>(rho)) / std::log(2.0);
  const double n = std::trunc(l);
  const uint32_t fraction = static_cast<uint32_t>((l - n) * FLOAT_MANTISSA_ONES);
  return floatOf((static_cast<uint32_t>(static_cast<LONG>(e) + 1 - L) << FLOAT_EXPONENT_SHIFT) |
                 (fraction & FLOAT_MANTISSA_ONES));
}

struct OrthoSizes {
  float uScale, vScale;  // 2^log2 width, 2^log2 height (0 for one dimension)
  LONG L;
};
OrthoSizes orthoSizes(const PipeState* pipe, bool twoD) {
  // A vScale of 0 cancels any V difference in edgeRho, so the same edge code serves
  // one-dimensional textures.
  const LONG w = pipe->textureLog2Width, h = pipe->textureLog2Height;
  return {std::ldexp(1.0f, static_cast<int>(w)), twoD ? std::ldexp(1.0f, static_cast<int>(h)) : 0.0f,
          twoD && h > w ? h : w};
}

// One edge: false when it has no screen extent; else its texels per pixel.
bool edgeRho(PipeState* pipe, LONG a, LONG b, const OrthoSizes& s, float* rho) {
  const float dx = std::fabs(pipe->windowPlanes[0][a] - pipe->windowPlanes[0][b]);
  const float dy = std::fabs(pipe->windowPlanes[1][a] - pipe->windowPlanes[1][b]);
  const float screen = std::fmax(dx, dy);
  // Tested before the division below. Both callers answer a false result with a K of 1.
  if (screen == 0.0f) return false;
  // Extent is the larger of the two axis distances, not the diagonal. An edge of 10 by 4 pixels
  // spanning 0.5 in U of a texture 256 wide covers 128 texels, so rho is 12.8 if V spans less.
  const float du = std::fabs(uPlane(pipe)[a] - uPlane(pipe)[b]) * s.uScale;
  const float dv = std::fabs(vPlane(pipe)[a] - vPlane(pipe)[b]) * s.vScale;
  *rho = std::fmax(du, dv) / screen;
  return true;
}

float orthoFillK(PipeState* pipe, const Triangle& t, bool twoD) {
  const OrthoSizes s = orthoSizes(pipe, twoD);
  float ab, ac, bc;
  // One edge without screen extent is enough to give up on the whole triangle. Otherwise the most
  // strongly minified edge decides the level.
  if (!edgeRho(pipe, t.a, t.b, s, &ab) || !edgeRho(pipe, t.a, t.c, s, &ac) || !edgeRho(pipe, t.b, t.c, s, &bc))
    return 1.0f;
  return mipLevelWord(std::fmax(ab, std::fmax(ac, bc)), s.L);
}

float orthoLineK(PipeState* pipe, LONG a, LONG b, bool twoD) {
  const OrthoSizes s = orthoSizes(pipe, twoD);
  float rho;
  if (!edgeRho(pipe, a, b, s, &rho)) return 1.0f;
  return mipLevelWord(rho, s.L);
}

template <typename F>
void forMarked(PipeState* pipe, LONG first, LONG count, LONG least, F f) {
  // The parameter least is the number of earlier vertices f reads: 2 for a triangle, 1 for a
  // segment. Those vertices may lie before first, so the test is on the index in the whole buffer,
  // not on the position in the run.
  for (LONG i = first; i < first + count; ++i)
    if (i >= least && marked(pipe, i)) f(i);
}

void perspFill(PipeState* pipe, LONG first, LONG count, bool twoD) {
  forMarked(pipe, first, count, 2,
            [&](LONG i) { storeFillK(pipe, i, perspectiveFillK(pipe, triangleAt(pipe, i), twoD)); });
}
void perspLines(PipeState* pipe, LONG first, LONG count, bool twoD) {
  forMarked(pipe, first, count, 1, [&](LONG i) { storeK(pipe, i, perspectiveLineK(pipe, i - 1, i, twoD)); });
}
void orthoFill(PipeState* pipe, LONG first, LONG count, bool twoD) {
  forMarked(pipe, first, count, 2, [&](LONG i) { storeFillK(pipe, i, orthoFillK(pipe, triangleAt(pipe, i), twoD)); });
}
void orthoLines(PipeState* pipe, LONG first, LONG count, bool twoD) {
  forMarked(pipe, first, count, 1, [&](LONG i) { storeK(pipe, i, orthoLineK(pipe, i - 1, i, twoD)); });
}

// ---------------------------------------------------------------------------
// Coordinates.

constexpr ULONG kTexGenBit[4] = {TEXGEN_ENABLE_S, TEXGEN_ENABLE_T, TEXGEN_ENABLE_R, TEXGEN_ENABLE_Q};

// Where a generated coordinate goes: straight to U (s) or V (t) when only s
// and t are generated with an identity matrix, else its generated plane.
float* generatedDestination(PipeState* pipe, int coordinate) {
  // Any coordinate but 0 maps to V here, so r and q must not be generated in direct mode;
  // processRun stops its loop at t for that reason.
  if (pipe->pipeFlags[1] & PIPE1_TEXGEN_ST_DIRECT) return coordinate == 0 ? uPlane(pipe) : vPlane(pipe);
  return pipe->texGenPlanes[coordinate];
}

void linearGeneration(PipeState* pipe, const float* p, int coordinate, LONG first, LONG count) {
  const float* x = plane(pipe->inputPointers.positionPlanes, PLANE_X);
  const float* y = plane(pipe->inputPointers.positionPlanes, PLANE_Y);
  const float* z = plane(pipe->inputPointers.positionPlanes, PLANE_Z);
  float* out = generatedDestination(pipe, coordinate);
  // Object positions are used with w taken as 1, which is why p[3] is added unscaled.
  for (LONG i = first; i < first + count; ++i) out[i] = p[0] * x[i] + p[1] * y[i] + p[2] * z[i] + p[3];
}

bool twoDimensional(const PipeState* pipe) { return (pipe->pipeFlags[2] & PIPE2_TEXTURE_2D) != 0; }

void processRun(PipeState* pipe, LONG first, LONG count) {
  const ULONG* f = pipe->pipeFlags;
  if (f[2] & PIPE2_TEXGEN) {
    const ULONG enables = pipe->texGenEnables;
    const int last = (f[1] & PIPE1_TEXGEN_ST_DIRECT) ? 1 : 3;
    // Coordinates run in the order s, t, r, q. The sphere-map routine relies on it: the call for s
    // may write t as well, and the slot for t can then be one that does nothing.
    for (int c = 0; c <= last; ++c)
      if ((enables & kTexGenBit[c]) && pipe->stages.textureGeneration[c] != nullptr)
        pipe->stages.textureGeneration[c](pipe, &pipe->texGen[c], c, first, count);
    if (f[2] & PIPE2_TEXGEN_GENERAL) {
      // Coordinates that are not generated must be copied beside the generated ones first, because
      // the matrix routine then reads all four from the generation planes.
      warpfCopyUVToWorkingSpace(pipe, first, count);
      warpfProcessUVWithMatrix(pipe, first, count);
    } else {
      // In direct mode the generators have already written U and V, so only folding remains.
      warpfClampUV2d(pipe, first, count);
    }
  } else if ((f[2] & PIPE2_TEXTURE_MATRIX_IDENTITY) && (pipe->bufferFlags & BUFFER_RQ_NONE)) {
    // This shortcut is barred when r or q was supplied, since even an identity matrix divides s
    // and t by q.
    if (twoDimensional(pipe))
      warpfProcessUVIdentity2d(pipe, first, count);
    else
      warpfProcessUVIdentity1d(pipe, first, count);
  } else {
    warpfProcessUVWithMatrix(pipe, first, count);
  }

  // Without vertex nodes there are no marks to say which vertex completes a primitive, so K is
  // cleared for the run instead of keeping values from earlier use of the buffer.
  if (!(f[1] & PIPE1_VERTEX_NODES)) {
    float* k = kPlane(pipe);
    for (LONG i = first; i < first + count; ++i) k[i] = 0.0f;
    return;
  }
  const ULONG mode = pipe->primitiveMode;
  // Points have no edge or facet to measure, so their K is left as it stands.
  if (mode == MODE_POINTS) return;
  const bool fill = mode >= MODE_TRIANGLES;
  const bool twoD = twoDimensional(pipe);
  using Routine = void (*)(PipeState*, LONG, LONG);
  static constexpr Routine kRoutines[2][2][2] = {
      // orthographic: lines, fill; one dimension, two
      {{&warpfOrthoLinesKt1D, &warpfOrthoLinesKt2D}, {&warpfOrthoFillKt1D, &warpfOrthoFillKt2D}},
      // perspective
      {{&warpfPerspLinesKt1D, &warpfPerspLinesKt2D}, {&warpfPerspFillKt1D, &warpfPerspFillKt2D}},
  };
  kRoutines[(f[0] & PIPE0_PERSPECTIVE) ? 1 : 0][fill ? 1 : 0][twoD ? 1 : 0](pipe, first, count);
}

}  // namespace

// Splits x into m * 2^e and halves the exponent, taking the root's mantissa from the table. An odd
// e selects the second half of the table, which accounts for the leftover factor of 2. For x = 8,
// e is 3, so the result has exponent 1 and its mantissa comes from entry SQRT_TABLE_HALF + 0. The
// sign bit is ignored.
float warpfTableSqrt(float x) {
  const uint32_t b = bitsOf(x);
  const int e = static_cast<int>((b >> FLOAT_EXPONENT_SHIFT) & FLOAT_EXPONENT_MASK) - FLOAT_EXPONENT_BIAS;
  // The shift rounds down for negative exponents too, which keeps it paired with e & 1: -3 splits
  // into 2 * -2 + 1.
  const uint32_t exponent = static_cast<uint32_t>((e >> 1) + FLOAT_EXPONENT_BIAS);
  const uint32_t index = static_cast<uint32_t>(e & 1) * SQRT_TABLE_HALF + ((b >> SQRT_INDEX_SHIFT) & SQRT_INDEX_MASK);
  return floatOf(exponent << FLOAT_EXPONENT_SHIFT | globalReadOnlyState.sqrtTable[index] << SQRT_ENTRY_SHIFT);
}

float warpfLodFactorFromEnvironment() {
  char value[200];
  const DWORD n = GetEnvironmentVariableA("CW_KT_FACTOR", value, sizeof(value));
  // The call returns 0 for an unset variable and the needed size for a value too long for the
  // buffer, and both give the base factor. Text that does not start with a number makes atof
  // return 0, and so a factor of 0.
  if (n == 0 || n >= sizeof(value)) return LOD_FACTOR_BASE;
  return LOD_FACTOR_BASE * static_cast<float>(std::atof(value));
}

void warpfTextureEngine(PipeState* pipe) {
  const LONG n = static_cast<LONG>(pipe->vertexCount);
  LONG i = 0;
  while (i < n) {
    const ULONG run = pipe->runList[i];
    const LONG process = static_cast<LONG>(run & RUN_PROCESS_MASK);
    const LONG skip = static_cast<LONG>(runSkipCount(run));
    // A word with neither count would leave i where it is, so it ends the walk.
    if (process == 0 && skip == 0) break;
    if (process > 0) {
      // The count is cut to the vertices present. The skip count is looked at only in a word
      // without a process count; after a processed run the next word is read directly behind it.
      processRun(pipe, i, process < n - i ? process : n - i);
      i += process;
    } else {
      i += skip;
    }
  }
}

void warpfProcessUVIdentity2d(PipeState* pipe, LONG first, LONG count) {
  const float* s = plane(pipe->inputPointers.stPlanes, PLANE_S);
  const float* t = plane(pipe->inputPointers.stPlanes, PLANE_T);
  for (LONG i = first; i < first + count; ++i) uPlane(pipe)[i] = s[i], vPlane(pipe)[i] = t[i];
  foldUV(pipe, first, count, true);
}

void warpfProcessUVIdentity1d(PipeState* pipe, LONG first, LONG count) {
  const float* s = plane(pipe->inputPointers.stPlanes, PLANE_S);
  // V is written even though it is unused, so that no earlier value remains in the plane.
  for (LONG i = first; i < first + count; ++i) uPlane(pipe)[i] = s[i], vPlane(pipe)[i] = 0.0f;
  foldUV(pipe, first, count, false);
}

void warpfProcessUVWithMatrix(PipeState* pipe, LONG first, LONG count) {
  const bool generated = (pipe->pipeFlags[2] & PIPE2_TEXGEN_GENERAL) != 0;
  const float *s, *t, *r = nullptr, *q = nullptr;
  bool readRQ = (pipe->bufferFlags & BUFFER_RQ_ALL) != 0;
  if (generated) {
    s = pipe->texGenPlanes[0], t = pipe->texGenPlanes[1];
    // The r and q planes are worth reading if the application gave them or if either is generated.
    // In the second case warpfCopyUVToWorkingSpace has filled in whichever one was missing.
    readRQ = readRQ || (pipe->texGenEnables & (kTexGenBit[2] | kTexGenBit[3])) != 0;
    r = pipe->texGenPlanes[2], q = pipe->texGenPlanes[3];
  } else {
    s = plane(pipe->inputPointers.stPlanes, PLANE_S), t = plane(pipe->inputPointers.stPlanes, PLANE_T);
    r = plane(pipe->inputPointers.rqPlanes, PLANE_R), q = plane(pipe->inputPointers.rqPlanes, PLANE_Q);
  }
  const float* m = pipe->textureMatrix;
  const bool twoD = twoDimensional(pipe);
  for (LONG i = first; i < first + count; ++i) {
    // The defaults 0 and 1 are those OpenGL gives to r and q when only s and t are specified.
    const float ri = readRQ ? r[i] : 0.0f, qi = readRQ ? q[i] : 1.0f;
    // The matrix is stored by columns, so elements 3, 7, 11 and 15 form the row that yields q, and
    // its reciprocal is the projective division.
    const float w = 1.0f / (m[3] * s[i] + m[7] * t[i] + m[11] * ri + m[15] * qi);
    uPlane(pipe)[i] = w * (m[0] * s[i] + m[4] * t[i] + m[8] * ri + m[12] * qi);
    vPlane(pipe)[i] = twoD ? w * (m[1] * s[i] + m[5] * t[i] + m[9] * ri + m[13] * qi) : 0.0f;
  }
  foldUV(pipe, first, count, twoD);
}

void warpfCopyUVToWorkingSpace(PipeState* pipe, LONG first, LONG count) {
  const ULONG enables = pipe->texGenEnables;
  const bool rqGiven = (pipe->bufferFlags & BUFFER_RQ_ALL) != 0;
  for (int c = 0; c < 4; ++c) {
    // Generated planes are skipped, because they were filled just before and copying would destroy
    // them.
    if (enables & kTexGenBit[c]) continue;
    float* out = pipe->texGenPlanes[c];
    const float* in = c < 2 ? plane(pipe->inputPointers.stPlanes, c) : plane(pipe->inputPointers.rqPlanes, c - 2);
    if (c < 2 || rqGiven)
      std::memcpy(out + first, in + first, static_cast<size_t>(count) * sizeof(float));
    else
      for (LONG i = first; i < first + count; ++i) out[i] = c == 2 ? 0.0f : 1.0f;
  }
}

void warpfClampUV2d(PipeState* pipe, LONG first, LONG count) { foldUV(pipe, first, count, true); }

void warpfTexGenEye(PipeState* pipe, const PipeTexGenBlock* block, int coordinate, LONG first, LONG count) {
  // The eye plane has already been carried into object space, so object positions can be used
  // directly and no vertex needs transforming to eye space.
  linearGeneration(pipe, block->eyePlaneObject, coordinate, first, count);
}

void warpfTexGenObject(PipeState* pipe, const PipeTexGenBlock* block, int coordinate, LONG first, LONG count) {
  linearGeneration(pipe, block->objectPlane, coordinate, first, count);
}

void warpfTexGenSphereMapSAndOrT(PipeState* pipe, const PipeTexGenBlock*, int coordinate, LONG first, LONG count) {
  const ULONG f0 = pipe->pipeFlags[0], f2 = pipe->pipeFlags[2];
  const bool sphereS = (f2 & PIPE2_TEXGEN_SPHERE_S) != 0, sphereT = (f2 & PIPE2_TEXGEN_SPHERE_T) != 0;
  if (coordinate >= 2) {
    // r or q sphere-mapped: the map gives only s and t, so the coordinate
    // takes the value it has when nothing is given.
    float* out = pipe->texGenPlanes[coordinate];
    for (LONG i = first; i < first + count; ++i) out[i] = coordinate == 2 ? 0.0f : 1.0f;
    return;
  }
  // With both coordinates sphere-mapped and normalisation off, the normals are used at the length
  // the modelview matrix gives them, which saves an inverse root per vertex.
  const bool fast = !(f0 & PIPE0_NORMALIZE) && sphereS && sphereT;
  const bool writeS = fast || sphereS, writeT = fast || sphereT;
  float* sOut = generatedDestination(pipe, 0);
  float* tOut = generatedDestination(pipe, 1);
  const float* m = pipe->modelView;
  const float* px = plane(pipe->inputPointers.positionPlanes, PLANE_X);
  const float* py = plane(pipe->inputPointers.positionPlanes, PLANE_Y);
  const float* pz = plane(pipe->inputPointers.positionPlanes, PLANE_Z);
  // When the buffer carries no normals, the current normal stands in for every vertex.
  const bool normalsGiven = !(pipe->bufferFlags & BUFFER_NORMAL_NONE);
  const float* nx = plane(pipe->inputPointers.normalPlanes, NORMAL_X);
  const float* ny = plane(pipe->inputPointers.normalPlanes, NORMAL_Y);
  const float* nz = plane(pipe->inputPointers.normalPlanes, NORMAL_Z);
  for (LONG i = first; i < first + count; ++i) {
    Vec3 e{m[0] * px[i] + m[4] * py[i] + m[8] * pz[i] + m[12], m[1] * px[i] + m[5] * py[i] + m[9] * pz[i] + m[13],
           m[2] * px[i] + m[6] * py[i] + m[10] * pz[i] + m[14]};
    const float ix = normalsGiven ? nx[i] : pipe->currentNormal[0];
    const float iy = normalsGiven ? ny[i] : pipe->currentNormal[1];
    const float iz = normalsGiven ? nz[i] : pipe->currentNormal[2];
    Vec3 n{m[0] * ix + m[4] * iy + m[8] * iz, m[1] * ix + m[5] * iy + m[9] * iz, m[2] * ix + m[6] * iy + m[10] * iz};
    const float ie = fastInvSqrt(dot(e, e));
    e = {e.x * ie, e.y * ie, e.z * ie};
    if (!fast) {
      const float in = fastInvSqrt(dot(n, n));
      n = {n.x * in, n.y * in, n.z * in};
    }
    // Reflects the unit eye vector about the normal. With n = (0, 0, 1) and e = (0, 0, -1), ne2 is
    // -2 and r is (0, 0, 1); h is then about 0.25, and s and t are both 0.5, the centre of the
    // map.
    const float ne2 = 2.0f * dot(n, e);
    const Vec3 r{e.x - ne2 * n.x, e.y - ne2 * n.y, e.z - ne2 * n.z};
    // For r = (0, 0, -1) the sum is 0 and fastInvSqrt returns 0, so s and t fall back to 0.5
    // without a division by zero.
    const float h = 0.5f * fastInvSqrt(r.x * r.x + r.y * r.y + (r.z + 1.0f) * (r.z + 1.0f));
    if (writeS) sOut[i] = r.x * h + 0.5f;
    if (writeT) tOut[i] = r.y * h + 0.5f;
  }
}

// Fills the slot of t when the call for s has already written both, so the generation loop needs
// no special case.
void warpfTexGenSphereMapTAlreadyDone(PipeState*, const PipeTexGenBlock*, int, LONG, LONG) {}

// These wrappers fix the dimension argument, giving the eight variants the one signature that the
// table in processRun holds.
void warpfPerspFillKt2D(PipeState* pipe, LONG first, LONG count) { perspFill(pipe, first, count, true); }
void warpfPerspFillKt1D(PipeState* pipe, LONG first, LONG count) { perspFill(pipe, first, count, false); }
void warpfPerspLinesKt2D(PipeState* pipe, LONG first, LONG count) { perspLines(pipe, first, count, true); }
void warpfPerspLinesKt1D(PipeState* pipe, LONG first, LONG count) { perspLines(pipe, first, count, false); }
void warpfOrthoFillKt2D(PipeState* pipe, LONG first, LONG count) { orthoFill(pipe, first, count, true); }
void warpfOrthoFillKt1D(PipeState* pipe, LONG first, LONG count) { orthoFill(pipe, first, count, false); }
void warpfOrthoLinesKt2D(PipeState* pipe, LONG first, LONG count) { orthoLines(pipe, first, count, true); }
void warpfOrthoLinesKt1D(PipeState* pipe, LONG first, LONG count) { orthoLines(pipe, first, count, false); }
