#include "oglnt/zira/transform_engine.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "oglnt/zira/eight_lanes.h"
#include "oglnt/zira/fpu_precision.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

// The bit pattern of a float as a signed integer: for the non-negative bounds
// of the accept test the integer order is the float order, and a negative
// value (a set sign bit) fails every lower bound.
inline int32_t bits(float f) {
  int32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// One vertex's position as the transform reads it. A buffer with a vertex
// whose w could not be divided out at input carries that w in the w plane;
// every other vertex has w 1.
struct Position {
  float x, y, z, w;
};

template <bool Homogeneous>
inline Position position(const PipeState* pipe, LONG i) {
  const float* p = pipe->inputPointers.positionPlanes;
  Position v{p[i], p[VERTEX_BUFFER_CAPACITY + i], p[2 * VERTEX_BUFFER_CAPACITY + i], 1.0f};
  if (Homogeneous) v.w = p[3 * VERTEX_BUFFER_CAPACITY + i];
  return v;
}

inline bool homogeneous(const PipeState* pipe) { return (pipe->bufferFlags & BUFFER_W_NOT_POSITIVE) != 0; }
inline bool perspective(const PipeState* pipe) { return (pipe->pipeFlags[0] & PIPE0_PERSPECTIVE) != 0; }

// Clip coordinates of one vertex, each rounded to float.
struct Clip {
  float X, Y, Z, W;
};

// With SSE the four coordinates are made at once from the matrix's columns,
// each lane making its row's products and sums in the scalar order.
template <bool Homogeneous>
inline Clip transform(const PipeState* pipe, LONG i) {
  const float* m = pipe->composite;
  const Position v = position<Homogeneous>(pipe, i);
  Clip c;
#if defined(__SSE2__)
  const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(v.x)),
                                                      _mm_mul_ps(_mm_loadu_ps(m + 4), _mm_set1_ps(v.y))),
                                           _mm_mul_ps(_mm_loadu_ps(m + 8), _mm_set1_ps(v.z))),
                                _mm_mul_ps(_mm_loadu_ps(m + 12), _mm_set1_ps(v.w)));
  static_assert(sizeof(Clip) == sizeof(__m128));
  _mm_storeu_ps(&c.X, sum);
#else
  c.X = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w;
  c.Y = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w;
  c.Z = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w;
  c.W = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w;
#endif
  return c;
}

inline void storePerspective(PipeState* pipe, LONG i, const Clip& c) {
  const float r = 1.0f / c.W;
  pipe->windowPlanes[0][i] = c.X * r;
  pipe->windowPlanes[1][i] = c.Y * r;
  pipe->windowPlanes[2][i] = c.W * pipe->depthScale + pipe->depthOffset;
}

inline void storeOrtho(PipeState* pipe, LONG i, const Clip& c) {
  pipe->windowPlanes[0][i] = c.X;
  pipe->windowPlanes[1][i] = c.Y;
  pipe->windowPlanes[2][i] = c.Z;
}

// The plane tests of the exact outcode. Each is written as the negation of
// "inside", so that an unordered comparison (a NaN coordinate, or a W that
// makes the bound NaN) counts as outside: such a vertex is never taken as
// inside and never reaches the board unclipped.
struct Bounds {
  float minX, maxX, minY, maxY, minZ, maxZ;
};

inline Bounds bounds(const PipeState* pipe) {
  const float* b = pipe->clipBounds;
  return Bounds{b[CLIP_MIN_X], b[CLIP_MAX_X], b[CLIP_MIN_Y], b[CLIP_MAX_Y], b[CLIP_MIN_Z], b[CLIP_MAX_Z]};
}

// Perspective outcode of step 2 (all seven tests).
inline ULONG perspectiveOutcode(const Clip& c, const Bounds& b) {
  ULONG code = 0;
  if (!(c.X >= c.W * b.minX)) code |= OUTCODE_MIN_X;
  if (!(c.X < c.W * b.maxX)) code |= OUTCODE_MAX_X;
  if (!(c.Y > c.W * b.minY)) code |= OUTCODE_MIN_Y;
  if (!(c.Y <= c.W * b.maxY)) code |= OUTCODE_MAX_Y;
  if (!(c.Z >= c.W * b.minZ)) code |= OUTCODE_MIN_Z;
  if (!(c.Z <= c.W * b.maxZ)) code |= OUTCODE_MAX_Z;
  if (!(c.W >= W_ACCEPT_FLOOR)) code |= OUTCODE_W_SMALL;
  return code;
}

// Orthographic outcode of step 2. With a homogeneous vertex the window
// position is X / W, and a W that is not positive lies behind the eye.
inline ULONG orthoOutcode(const Clip& c, const Bounds& b, bool withW) {
  ULONG code = 0;
  if (!(c.X >= b.minX)) code |= OUTCODE_MIN_X;
  if (!(c.X < b.maxX)) code |= OUTCODE_MAX_X;
  if (!(c.Y > b.minY)) code |= OUTCODE_MIN_Y;
  if (!(c.Y <= b.maxY)) code |= OUTCODE_MAX_Y;
  if (!(c.Z >= b.minZ)) code |= OUTCODE_MIN_Z;
  if (!(c.Z <= b.maxZ)) code |= OUTCODE_MAX_Z;
  if (withW && !(c.W >= W_ACCEPT_FLOOR)) code |= OUTCODE_W_SMALL;
  return code;
}

// Whether a vertex continues a run outside `plane` (the run's tests: maximum
// x and minimum y are strict here).
inline bool outsidePerspective(const Clip& c, const Bounds& b, ULONG plane) {
  if (!(c.W > W_ACCEPT_FLOOR)) return false;
  switch (plane) {
    case OUTCODE_MIN_X: return !(c.X >= c.W * b.minX);
    case OUTCODE_MAX_X: return !(c.X <= c.W * b.maxX);
    case OUTCODE_MIN_Y: return !(c.Y >= c.W * b.minY);
    case OUTCODE_MAX_Y: return !(c.Y <= c.W * b.maxY);
    case OUTCODE_MIN_Z: return !(c.Z >= c.W * b.minZ);
    default: return !(c.Z <= c.W * b.maxZ);
  }
}

inline bool outsideOrtho(const Clip& c, const Bounds& b, ULONG plane) {
  switch (plane) {
    case OUTCODE_MIN_X: return !(c.X >= b.minX);
    case OUTCODE_MAX_X: return !(c.X <= b.maxX);
    case OUTCODE_MIN_Y: return !(c.Y >= b.minY);
    case OUTCODE_MAX_Y: return !(c.Y <= b.maxY);
    case OUTCODE_MIN_Z: return !(c.Z >= b.minZ);
    default: return !(c.Z <= b.maxZ);
  }
}

inline ULONG firstPlane(ULONG code) { return code & (0u - (code & OUTCODE_PLANES)) & OUTCODE_PLANES; }

template <bool Persp, bool Homogeneous>
LONG rejectEngine(PipeState* pipe, LONG index) {
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  ULONG* flags = pipe->inputPointers.flagWords;
  const Bounds b = bounds(pipe);
  if (index != 0) pipe->andOutcode = 0;
  LONG i = index;
  while (i < count) {
    const Clip c = transform<Homogeneous>(pipe, i);
    ULONG code = Persp ? perspectiveOutcode(c, b) : orthoOutcode(c, b, Homogeneous);
    // A depth scale of a projection of almost no depth extent can put the
    // depth of a vertex inside the other planes beyond the floats: it is
    // taken as beyond the far plane and clipped there.
    if (Persp && code == 0 && !finiteFloat(c.W * pipe->depthScale + pipe->depthOffset)) code = OUTCODE_MAX_Z;
    if (code == 0) {
      if (Persp) {
        pipe->windowPlanes[0][i] = c.X / c.W;
        pipe->windowPlanes[1][i] = c.Y / c.W;
        pipe->windowPlanes[2][i] = c.W * pipe->depthScale + pipe->depthOffset;
      } else if (Homogeneous) {
        pipe->windowPlanes[0][i] = c.X / c.W;
        pipe->windowPlanes[1][i] = c.Y / c.W;
        pipe->windowPlanes[2][i] = c.Z / c.W;
      } else {
        storeOrtho(pipe, i, c);
      }
      pipe->andOutcode = 0;
      return i + 1;
    }
    if (pipe->andOutcode != AND_OUTCODE_START && pipe->andOutcode != code) pipe->andOutcode = 0;
    pipe->andOutcode &= code;
    flags[i] |= code | VERTEX_MARKS_RUN_START;
    pipe->statusWord |= STATUS_CLIP_NEEDED;
    ++i;
    if (code & OUTCODE_W_SMALL) {
      pipe->andOutcode &= OUTCODE_W_SMALL;
      while (i < count) {
        const Clip r = transform<Homogeneous>(pipe, i);
        if (!(r.W < W_ACCEPT_FLOOR)) break;
        flags[i] |= OUTCODE_W_SMALL | VERTEX_MARKS_RUN_MORE;
        ++i;
      }
    } else {
      const ULONG plane = firstPlane(code);
      while (i < count) {
        const Clip r = transform<Homogeneous>(pipe, i);
        const bool outside = Persp ? outsidePerspective(r, b, plane) : outsideOrtho(r, b, plane);
        if (!outside) break;
        flags[i] |= plane | VERTEX_MARKS_RUN_MORE;
        ++i;
      }
    }
  }
  return count;
}

// The accept pass four vertices at a time, and eight at a time on
// processors with the 256-bit operations.
#define ZELVA_LANE_LOOP "oglnt/zira/trivial_accept_lanes.inc"
#include "oglnt/zira/lane_loop_widths.inc"

template <bool Homogeneous>
void perspTrivIn(PipeState* pipe) {
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  for (LONG i = 0; i < count; ++i) storePerspective(pipe, i, transform<Homogeneous>(pipe, i));
}

template <bool Homogeneous>
void orthoTrivIn(PipeState* pipe) {
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  for (LONG i = 0; i < count; ++i) storeOrtho(pipe, i, transform<Homogeneous>(pipe, i));
}

// The accept bounds' bit patterns: x and y, then w (perspective) or z
// (orthographic).
struct AcceptBits {
  int32_t minX, maxX, minY, maxY, min3, max3;
};
inline AcceptBits acceptBits(const PipeState* pipe, int min3, int max3) {
  const float* b = pipe->clipBounds;
  return AcceptBits{bits(b[CLIP_MIN_X]), bits(b[CLIP_MAX_X]), bits(b[CLIP_MIN_Y]),
                    bits(b[CLIP_MAX_Y]), bits(b[min3]),       bits(b[max3])};
}

// One vertex of the accept pass: stored and tested; an accepted one moves
// the loop on by one, another goes to the reject engine, which says where
// the loop goes on.
template <bool Homogeneous>
inline LONG perspectiveStep(PipeState* pipe, LONG i, const AcceptBits& a) {
  const Clip c = transform<Homogeneous>(pipe, i);
  storePerspective(pipe, i, c);
  const int32_t w = bits(c.W);
  const int32_t x = bits(pipe->windowPlanes[0][i]);
  const int32_t y = bits(pipe->windowPlanes[1][i]);
  if (a.min3 <= w && w < a.max3 && a.minY < y && y <= a.maxY && a.minX <= x && x <= a.maxX) return i + 1;
  return rejectEngine<true, Homogeneous>(pipe, i);
}

template <bool Homogeneous>
inline LONG orthoStep(PipeState* pipe, LONG i, const AcceptBits& a) {
  const Clip c = transform<Homogeneous>(pipe, i);
  storeOrtho(pipe, i, c);
  const int32_t x = bits(c.X), y = bits(c.Y), z = bits(c.Z);
  // A homogeneous vertex (its w could not be divided out) always takes the
  // exact test, which divides by its W or finds it behind the eye.
  if (!Homogeneous && a.minX <= x && x < a.maxX && a.minY < y && y <= a.maxY && a.min3 <= z && z <= a.max3)
    return i + 1;
  return rejectEngine<false, Homogeneous>(pipe, i);
}

template <bool Perspective, bool Homogeneous>
inline LONG acceptStep(PipeState* pipe, LONG i, const AcceptBits& a) {
  return Perspective ? perspectiveStep<Homogeneous>(pipe, i, a) : orthoStep<Homogeneous>(pipe, i, a);
}

#if defined(__SSE2__)
// A buffer of four vertices or more whose w is 1: groups of four while they
// pass, the vertex loop's step for the first that fails.
template <bool Perspective>
void acceptInFours(PipeState* pipe, LONG count, const AcceptBits& a) {
  const four::PassLanes lanes = four::passLanes<Perspective>(pipe);
  LONG i = 0;
  while (i < count) {
    if (i + 4 <= count) {
      i = four::acceptGroups<Perspective>(pipe, i, count, lanes);
      if (i == count) break;
    }
    i = acceptStep<Perspective, false>(pipe, i, a);
  }
}
#endif

#if defined(__x86_64__)
// The same with groups of eight first: a group in which a vertex fails
// stores those before it, and the four-lane groups and the vertex loop go
// on from that vertex as they would have.
template <bool Perspective>
ZELVA_EIGHT_LANES void acceptInEights(PipeState* pipe, LONG count, const AcceptBits& a) {
  const eight::PassLanes wide = eight::passLanes<Perspective>(pipe);
  const four::PassLanes lanes = four::passLanes<Perspective>(pipe);
  LONG i = 0;
  while (i < count) {
    if (i + 4 <= count) {
      i = eight::acceptGroups<Perspective>(pipe, i, count, wide);
      i = four::acceptGroups<Perspective>(pipe, i, count, lanes);
      if (i == count) break;
    }
    i = acceptStep<Perspective, false>(pipe, i, a);
  }
}
#endif

// The pass with loops of the given width, which the build and processor
// have. Buffers whose w is not 1 everywhere take the vertex loop at any
// width.
template <bool Perspective, bool Homogeneous>
void trivialAccept(PipeState* pipe, LaneWidth width) {
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  const AcceptBits a = acceptBits(pipe, Perspective ? CLIP_MIN_W : CLIP_MIN_Z, Perspective ? CLIP_MAX_W : CLIP_MAX_Z);
#if defined(__SSE2__)
  if constexpr (!Homogeneous) {
    if (count >= 4 && width != LaneWidth::One) {
#if defined(__x86_64__)
      if (width == LaneWidth::Eight) {
        acceptInEights<Perspective>(pipe, count, a);
        return;
      }
#endif
      acceptInFours<Perspective>(pipe, count, a);
      return;
    }
  }
#endif
  LONG i = 0;
  while (i < count) i = acceptStep<Perspective, Homogeneous>(pipe, i, a);
}

}  // namespace

void warpfPerspTrivIn(PipeState* pipe) { homogeneous(pipe) ? perspTrivIn<true>(pipe) : perspTrivIn<false>(pipe); }
void warpfOrthoTrivIn(PipeState* pipe) { homogeneous(pipe) ? orthoTrivIn<true>(pipe) : orthoTrivIn<false>(pipe); }
void warpfPerspTrivAcc(PipeState* pipe) { warpfPerspTrivAccWith(widestLanes(), pipe); }
void warpfOrthoTrivAcc(PipeState* pipe) { warpfOrthoTrivAccWith(widestLanes(), pipe); }

bool warpfPerspTrivAccWith(LaneWidth width, PipeState* pipe) {
  if (!laneWidthAvailable(width)) return false;
  homogeneous(pipe) ? trivialAccept<true, true>(pipe, width) : trivialAccept<true, false>(pipe, width);
  return true;
}
bool warpfOrthoTrivAccWith(LaneWidth width, PipeState* pipe) {
  if (!laneWidthAvailable(width)) return false;
  homogeneous(pipe) ? trivialAccept<false, true>(pipe, width) : trivialAccept<false, false>(pipe, width);
  return true;
}

void warpfXformEngine(PipeState* pipe) {
  // A buffer that may hold a vertex whose w was kept always takes the tests:
  // the box test that marks a buffer as inside knows nothing of such a w.
  if ((pipe->bufferFlags & BUFFER_KNOWN_INSIDE) && !homogeneous(pipe))
    pipe->stages.transformNoTests(pipe);
  else
    pipe->stages.transformTrivialAccept(pipe);
}

LONG warpfTrivialRejectEngine(PipeState* pipe, LONG index) {
  const bool h = homogeneous(pipe);
  if (perspective(pipe)) return h ? rejectEngine<true, true>(pipe, index) : rejectEngine<true, false>(pipe, index);
  return h ? rejectEngine<false, true>(pipe, index) : rejectEngine<false, false>(pipe, index);
}

void warpfTransformForClip(PipeState* pipe, LONG index) {
  const Clip c = homogeneous(pipe) ? transform<true>(pipe, index) : transform<false>(pipe, index);
  const Bounds b = bounds(pipe);
  ClipCoordinate& rec = pipe->clipCoordinates[index];
  ULONG code = 0;
  if (perspective(pipe)) {
    float W = c.W;
    if (W == 0.0f) W = (c.X != 0.0f && c.Y != 0.0f) ? 1.0f / (c.X * c.Y * 1000000.0f) : 1e-20f;
    if (W > CLIP_W_LIMIT) W = CLIP_W_LIMIT;
    if (W < -CLIP_W_LIMIT) W = -CLIP_W_LIMIT;
    // The clipper takes W within the limit, but the window position and depth of
    // a vertex with a W of its own come from that W: a vertex that far out
    // may lie inside, and the strip or fan it belongs to goes on unclipped
    // from the window it is sent again to.
    const float windowW = c.W != 0.0f ? c.W : W;
    rec.x = c.X;
    rec.y = c.Y;
    rec.z = c.Z;
    rec.w = W;
    pipe->windowPlanes[0][index] = c.X / windowW;
    pipe->windowPlanes[1][index] = c.Y / windowW;
    pipe->windowPlanes[2][index] = windowW * pipe->depthScale + pipe->depthOffset;
    // The allowance of maximum x and minimum y: a float and a double constant.
    const double maxX = static_cast<double>(W * b.maxX - (-0.002f)) - (-0.0001);
    const double minY = static_cast<double>(W * b.minY - 0.002f) - 0.0001;
    if (c.X < W * b.minX)
      code |= OUTCODE_MIN_X;
    else if (c.X > maxX)
      code |= OUTCODE_MAX_X;
    if (c.Y < minY)
      code |= OUTCODE_MIN_Y;
    else if (c.Y > W * b.maxY)
      code |= OUTCODE_MAX_Y;
    if (c.Z < W * b.minZ)
      code |= OUTCODE_MIN_Z;
    else if (c.Z > W * b.maxZ)
      code |= OUTCODE_MAX_Z;
  } else {
    rec.x = c.X;
    rec.y = c.Y;
    rec.z = c.Z;
    pipe->windowPlanes[0][index] = c.X;
    pipe->windowPlanes[1][index] = c.Y;
    pipe->windowPlanes[2][index] = c.Z;
    const double maxX = static_cast<double>(b.maxX - (-0.002f)) - (-0.0001);
    const double minY = static_cast<double>(b.minY - 0.002f) - 0.0001;
    if (c.X < b.minX)
      code |= OUTCODE_MIN_X;
    else if (c.X > maxX)
      code |= OUTCODE_MAX_X;
    if (c.Y < minY)
      code |= OUTCODE_MIN_Y;
    else if (c.Y > b.maxY)
      code |= OUTCODE_MAX_Y;
    if (c.Z < b.minZ)
      code |= OUTCODE_MIN_Z;
    else if (c.Z > b.maxZ)
      code |= OUTCODE_MAX_Z;
  }
  // A window coordinate that overflows belongs to a vertex far outside, which
  // is only ever sent with trigger 0 to fill a window: it goes as 0.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(pipe->windowPlanes[k][index])) pipe->windowPlanes[k][index] = 0.0f;
  pipe->inputPointers.flagWords[index] |= code;
}
