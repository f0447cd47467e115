#include "oglnt/zira/transform_engine.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "oglnt/zira/eight_lanes.h"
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
    const ULONG code = Persp ? perspectiveOutcode(c, b) : orthoOutcode(c, b, Homogeneous);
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

#if defined(__SSE2__)
// The trivial-accept pass four vertices at a time (vertices whose w is 1):
// each lane makes the scalar transform's single-precision operations in the
// same order and takes the same integer tests of the results' bits. The
// vertices up to the first one that fails are stored; that one and what
// follows are left to the vertex loop, which stores it and hands it to the
// reject engine exactly as it would have.
namespace four {

struct Clip {
  __m128 X, Y, Z, W;
};

// The composite matrix in every lane, once per pass.
struct MatrixLanes {
  __m128 m[16];
};
inline MatrixLanes matrixLanes(const float* m) {
  MatrixLanes l;
  for (int k = 0; k < 16; ++k) l.m[k] = _mm_set1_ps(m[k]);
  return l;
}

inline __m128 row(const MatrixLanes& l, int r, __m128 x, __m128 y, __m128 z, __m128 w) {
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(l.m[r], x), _mm_mul_ps(l.m[4 + r], y)), _mm_mul_ps(l.m[8 + r], z)),
                    _mm_mul_ps(l.m[12 + r], w));
}

inline Clip transform(const PipeState* pipe, const MatrixLanes& m, LONG i) {
  const float* p = pipe->inputPointers.positionPlanes + i;
  const __m128 x = _mm_loadu_ps(p), y = _mm_loadu_ps(p + VERTEX_BUFFER_CAPACITY);
  const __m128 z = _mm_loadu_ps(p + 2 * VERTEX_BUFFER_CAPACITY), w = _mm_set1_ps(1.0f);
  return Clip{row(m, 0, x, y, z, w), row(m, 1, x, y, z, w), row(m, 2, x, y, z, w), row(m, 3, x, y, z, w)};
}

inline __m128i bits(__m128 v) { return _mm_castps_si128(v); }

// The accept bounds' bit patterns in every lane: x and y, then z
// (orthographic) or w (perspective).
struct AcceptBounds {
  __m128i minX, maxX, minY, maxY, min3, max3;
};
inline AcceptBounds acceptBounds(const float* b, int min3, int max3) {
  return AcceptBounds{_mm_set1_epi32(::bits(b[CLIP_MIN_X])), _mm_set1_epi32(::bits(b[CLIP_MAX_X])),
                      _mm_set1_epi32(::bits(b[CLIP_MIN_Y])), _mm_set1_epi32(::bits(b[CLIP_MAX_Y])),
                      _mm_set1_epi32(::bits(b[min3])),       _mm_set1_epi32(::bits(b[max3]))};
}
// Lane mask of a > b, on signed integers.
inline __m128i greater(__m128i a, __m128i b) { return _mm_cmpgt_epi32(a, b); }
// The lanes where both tests that must hold do and none of the four that
// must not: a test that must fail is an a > b that must not hold.
inline __m128i passing(__m128i must0, __m128i must1, __m128i mustNot0, __m128i mustNot1, __m128i mustNot2,
                       __m128i mustNot3) {
  const __m128i bad = _mm_or_si128(_mm_or_si128(mustNot0, mustNot1), _mm_or_si128(mustNot2, mustNot3));
  return _mm_andnot_si128(bad, _mm_and_si128(must0, must1));
}

// Stores the window coordinates of the lanes before the first that failed
// (pass: the lane mask of those that passed) and returns how many they are.
constexpr int ALL_LANES = 0xF;  // the movemask of four lanes set
inline int storeAccepted(PipeState* pipe, LONG i, __m128i pass, __m128 wx, __m128 wy, __m128 wz) {
  const int failed = ~_mm_movemask_ps(_mm_castsi128_ps(pass)) & ALL_LANES;
  if (failed == 0) {
    _mm_storeu_ps(pipe->windowPlanes[0] + i, wx);
    _mm_storeu_ps(pipe->windowPlanes[1] + i, wy);
    _mm_storeu_ps(pipe->windowPlanes[2] + i, wz);
    return 4;
  }
  const int accepted = std::countr_zero(static_cast<unsigned>(failed));
  alignas(16) float lanes[3][4];
  _mm_store_ps(lanes[0], wx);
  _mm_store_ps(lanes[1], wy);
  _mm_store_ps(lanes[2], wz);
  for (int k = 0; k < accepted; ++k)
    for (int plane = 0; plane < 3; ++plane) pipe->windowPlanes[plane][i + k] = lanes[plane][k];
  return accepted;
}

// The lanes that pass minimum x <= X < maximum x, minimum y < Y <= maximum y,
// minimum z <= Z <= maximum z: those before the first that fails are stored
// and counted.
inline int orthoAccepted(PipeState* pipe, LONG i, const MatrixLanes& m, const AcceptBounds& b) {
  const Clip c = transform(pipe, m, i);
  const __m128i x = bits(c.X), y = bits(c.Y), z = bits(c.Z);
  const __m128i pass = passing(greater(b.maxX, x), greater(y, b.minY), greater(b.minX, x), greater(y, b.maxY),
                               greater(b.min3, z), greater(z, b.max3));
  return storeAccepted(pipe, i, pass, c.X, c.Y, c.Z);
}

// The lanes that pass minimum w <= W < maximum w, minimum y < window y <=
// maximum y, minimum x <= window x <= maximum x: those before the first that
// fails are stored and counted.
inline int perspectiveAccepted(PipeState* pipe, LONG i, const MatrixLanes& m, const AcceptBounds& b) {
  const Clip c = transform(pipe, m, i);
  const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), c.W);
  const __m128 wx = _mm_mul_ps(c.X, r), wy = _mm_mul_ps(c.Y, r);
  const __m128 wz = _mm_add_ps(_mm_mul_ps(c.W, _mm_set1_ps(pipe->depthScale)), _mm_set1_ps(pipe->depthOffset));
  const __m128i w = bits(c.W), x = bits(wx), y = bits(wy);
  const __m128i pass = passing(greater(b.max3, w), greater(y, b.minY), greater(b.min3, w), greater(y, b.maxY),
                               greater(b.minX, x), greater(x, b.maxX));
  return storeAccepted(pipe, i, pass, wx, wy, wz);
}

// What a pass holds in every lane: the matrix and the accept bounds, made
// the first time a buffer has a group of four to take.
struct PassLanes {
  MatrixLanes matrix;
  AcceptBounds bounds;
};
template <bool Perspective>
PassLanes passLanes(const PipeState* pipe) {
  return PassLanes{matrixLanes(pipe->composite), acceptBounds(pipe->clipBounds, Perspective ? CLIP_MIN_W : CLIP_MIN_Z,
                                                              Perspective ? CLIP_MAX_W : CLIP_MAX_Z)};
}

// From vertex i on, whole groups of four while all of a group pass; returns
// the first vertex left to the vertex loop.
template <bool Perspective>
LONG acceptGroups(PipeState* pipe, LONG i, LONG count, const PassLanes& l) {
  while (i + 4 <= count) {
    const int accepted =
        Perspective ? perspectiveAccepted(pipe, i, l.matrix, l.bounds) : orthoAccepted(pipe, i, l.matrix, l.bounds);
    i += accepted;
    if (accepted < 4) break;
  }
  return i;
}

}  // namespace four
#endif

#if defined(__x86_64__)
// The same eight vertices at a time: each lane makes the four-lane pass's
// operations and tests.
namespace eight {

struct Clip {
  __m256 X, Y, Z, W;
};

struct MatrixLanes {
  __m256 m[16];
};
ZELVA_EIGHT_LANES inline MatrixLanes matrixLanes(const float* m) {
  MatrixLanes l;
  for (int k = 0; k < 16; ++k) l.m[k] = _mm256_set1_ps(m[k]);
  return l;
}

ZELVA_EIGHT_LANES inline __m256 row(const MatrixLanes& l, int r, __m256 x, __m256 y, __m256 z, __m256 w) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(l.m[r], x), _mm256_mul_ps(l.m[4 + r], y)),
                                     _mm256_mul_ps(l.m[8 + r], z)),
                       _mm256_mul_ps(l.m[12 + r], w));
}

ZELVA_EIGHT_LANES inline Clip transform(const PipeState* pipe, const MatrixLanes& m, LONG i) {
  const float* p = pipe->inputPointers.positionPlanes + i;
  const __m256 x = _mm256_loadu_ps(p), y = _mm256_loadu_ps(p + VERTEX_BUFFER_CAPACITY);
  const __m256 z = _mm256_loadu_ps(p + 2 * VERTEX_BUFFER_CAPACITY), w = _mm256_set1_ps(1.0f);
  return Clip{row(m, 0, x, y, z, w), row(m, 1, x, y, z, w), row(m, 2, x, y, z, w), row(m, 3, x, y, z, w)};
}

ZELVA_EIGHT_LANES inline __m256i bits(__m256 v) { return _mm256_castps_si256(v); }

struct AcceptBounds {
  __m256i minX, maxX, minY, maxY, min3, max3;
};
ZELVA_EIGHT_LANES inline AcceptBounds acceptBounds(const float* b, int min3, int max3) {
  return AcceptBounds{_mm256_set1_epi32(::bits(b[CLIP_MIN_X])), _mm256_set1_epi32(::bits(b[CLIP_MAX_X])),
                      _mm256_set1_epi32(::bits(b[CLIP_MIN_Y])), _mm256_set1_epi32(::bits(b[CLIP_MAX_Y])),
                      _mm256_set1_epi32(::bits(b[min3])),       _mm256_set1_epi32(::bits(b[max3]))};
}
ZELVA_EIGHT_LANES inline __m256i greater(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
ZELVA_EIGHT_LANES inline __m256i passing(__m256i must0, __m256i must1, __m256i mustNot0, __m256i mustNot1,
                                         __m256i mustNot2, __m256i mustNot3) {
  const __m256i bad = _mm256_or_si256(_mm256_or_si256(mustNot0, mustNot1), _mm256_or_si256(mustNot2, mustNot3));
  return _mm256_andnot_si256(bad, _mm256_and_si256(must0, must1));
}

constexpr int ALL_LANES = 0xFF;  // the movemask of eight lanes set
ZELVA_EIGHT_LANES inline int storeAccepted(PipeState* pipe, LONG i, __m256i pass, __m256 wx, __m256 wy, __m256 wz) {
  const int failed = ~_mm256_movemask_ps(_mm256_castsi256_ps(pass)) & ALL_LANES;
  if (failed == 0) {
    _mm256_storeu_ps(pipe->windowPlanes[0] + i, wx);
    _mm256_storeu_ps(pipe->windowPlanes[1] + i, wy);
    _mm256_storeu_ps(pipe->windowPlanes[2] + i, wz);
    return 8;
  }
  const int accepted = std::countr_zero(static_cast<unsigned>(failed));
  alignas(32) float lanes[3][8];
  _mm256_store_ps(lanes[0], wx);
  _mm256_store_ps(lanes[1], wy);
  _mm256_store_ps(lanes[2], wz);
  for (int k = 0; k < accepted; ++k)
    for (int plane = 0; plane < 3; ++plane) pipe->windowPlanes[plane][i + k] = lanes[plane][k];
  return accepted;
}

ZELVA_EIGHT_LANES inline int orthoAccepted(PipeState* pipe, LONG i, const MatrixLanes& m, const AcceptBounds& b) {
  const Clip c = transform(pipe, m, i);
  const __m256i x = bits(c.X), y = bits(c.Y), z = bits(c.Z);
  const __m256i pass = passing(greater(b.maxX, x), greater(y, b.minY), greater(b.minX, x), greater(y, b.maxY),
                               greater(b.min3, z), greater(z, b.max3));
  return storeAccepted(pipe, i, pass, c.X, c.Y, c.Z);
}

ZELVA_EIGHT_LANES inline int perspectiveAccepted(PipeState* pipe, LONG i, const MatrixLanes& m, const AcceptBounds& b) {
  const Clip c = transform(pipe, m, i);
  const __m256 r = _mm256_div_ps(_mm256_set1_ps(1.0f), c.W);
  const __m256 wx = _mm256_mul_ps(c.X, r), wy = _mm256_mul_ps(c.Y, r);
  const __m256 wz =
      _mm256_add_ps(_mm256_mul_ps(c.W, _mm256_set1_ps(pipe->depthScale)), _mm256_set1_ps(pipe->depthOffset));
  const __m256i w = bits(c.W), x = bits(wx), y = bits(wy);
  const __m256i pass = passing(greater(b.max3, w), greater(y, b.minY), greater(b.min3, w), greater(y, b.maxY),
                               greater(b.minX, x), greater(x, b.maxX));
  return storeAccepted(pipe, i, pass, wx, wy, wz);
}

struct PassLanes {
  MatrixLanes matrix;
  AcceptBounds bounds;
};
template <bool Perspective>
ZELVA_EIGHT_LANES PassLanes passLanes(const PipeState* pipe) {
  return PassLanes{matrixLanes(pipe->composite), acceptBounds(pipe->clipBounds, Perspective ? CLIP_MIN_W : CLIP_MIN_Z,
                                                              Perspective ? CLIP_MAX_W : CLIP_MAX_Z)};
}

// From vertex i on, whole groups of eight while all of a group pass; returns
// the first vertex left to the four-lane groups.
template <bool Perspective>
ZELVA_EIGHT_LANES LONG acceptGroups(PipeState* pipe, LONG i, LONG count, const PassLanes& l) {
  while (i + 8 <= count) {
    const int accepted =
        Perspective ? perspectiveAccepted(pipe, i, l.matrix, l.bounds) : orthoAccepted(pipe, i, l.matrix, l.bounds);
    i += accepted;
    if (accepted < 8) break;
  }
  return i;
}

}  // namespace eight
#endif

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
    if (W > 1e20f) W = 1e20f;
    if (W < -1e20f) W = -1e20f;
    rec.x = c.X;
    rec.y = c.Y;
    rec.z = c.Z;
    rec.w = W;
    pipe->windowPlanes[0][index] = c.X / W;
    pipe->windowPlanes[1][index] = c.Y / W;
    pipe->windowPlanes[2][index] = W * pipe->depthScale + pipe->depthOffset;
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
