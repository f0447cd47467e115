// One-pass two-sided lighting: with equal front and back materials, every
// vertex of a back-facing polygon is given its negated normal, so that the
// single front pass of the lighting stage lights both sides with the front
// material. Where one normal per vertex cannot serve both sides (quads, a
// fan or polygon of mixed facing, a strip that really folds over) the buffer
// takes two-pass lighting instead.
#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/transform_engine.h"

namespace {

constexpr int PLANE = VERTEX_BUFFER_CAPACITY;
// A facing change in a strip is kept in one pass while the triangles beside
// it are seen edge-on: areas (in window units) within this bound.
constexpr float EDGE_ON_AREA = 1.0f;
// A float's sign bit: a normal is negated by flipping it.
constexpr uint32_t SIGN_BIT = 0x80000000u;

enum : ULONG { MODE_TRIANGLES = 4, MODE_TRIANGLE_STRIP, MODE_TRIANGLE_FAN, MODE_QUADS, MODE_QUAD_STRIP, MODE_POLYGON };

struct Converter {
  PipeState* pipe;
  float sign;  // +1 with GL_CW front faces, -1 with GL_CCW

  // The signed area of triangle (a, b, c) in window coordinates, positive
  // when it faces the front.
  float area(LONG a, LONG b, LONG c) const {
    const float* x = pipe->windowPlanes[0];
    const float* y = pipe->windowPlanes[1];
    return ((x[b] - x[a]) * (y[c] - y[a]) - (y[b] - y[a]) * (x[c] - x[a])) * sign;
  }
  // The signed areas of a strip's triangles (g + k, g + k + 1, g + k + 2)
  // for k from 0 to n - 3; with SSE four at a time, each lane making the
  // scalar area's operations in its order.
  void stripAreas(LONG g, LONG n, float* out) const {
    LONG k = 0;
#if defined(__SSE2__)
    const float* x = pipe->windowPlanes[0] + g;
    const float* y = pipe->windowPlanes[1] + g;
    const __m128 s = _mm_set1_ps(sign);
    for (; k + 6 <= n; k += 4) {
      const __m128 xa = _mm_loadu_ps(x + k), xb = _mm_loadu_ps(x + k + 1), xc = _mm_loadu_ps(x + k + 2);
      const __m128 ya = _mm_loadu_ps(y + k), yb = _mm_loadu_ps(y + k + 1), yc = _mm_loadu_ps(y + k + 2);
      const __m128 cross = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(xb, xa), _mm_sub_ps(yc, ya)),
                                      _mm_mul_ps(_mm_sub_ps(yb, ya), _mm_sub_ps(xc, xa)));
      _mm_storeu_ps(out + k, _mm_mul_ps(cross, s));
    }
#endif
    for (; k + 2 < n; ++k) out[k] = area(g + k, g + k + 1, g + k + 2);
  }
  static float flipped(float f, uint32_t flip) { return std::bit_cast<float>(std::bit_cast<uint32_t>(f) ^ flip); }
  static uint32_t flipOf(bool front) { return front ? 0u : SIGN_BIT; }
  // Vertex v's input normal into the work array, negated for a back face.
  void put(LONG v, bool front) const {
    const float* in = pipe->inputPointers.normalPlanes;
    float* out = &pipe->workNormals[0][0];
    for (int c = 0; c < NORMAL_PLANES; ++c) out[c * PLANE + v] = flipped(in[c * PLANE + v], flipOf(front));
  }
  // Vertices g + k for k below n into the work array, vertex g + k flipped
  // by flips[k]; with SSE2 four at a time.
  void putFlipped(LONG g, LONG n, const uint32_t* flips) const {
    for (int c = 0; c < NORMAL_PLANES; ++c) {
      const float* in = pipe->inputPointers.normalPlanes + c * PLANE + g;
      float* out = pipe->workNormals[c] + g;
      LONG k = 0;
#if defined(__SSE2__)
      for (; k + 4 <= n; k += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flips + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_xor_si128(v, f));
      }
#endif
      for (; k < n; ++k) out[k] = flipped(in[k], flips[k]);
    }
  }
  void putRange(LONG first, LONG end, bool front) const {
    for (LONG v = first; v < end; ++v) put(v, front);
  }

  void triangles(LONG g, LONG end) const {
    LONG v = g;
    for (; v + 2 < end; v += 3) putRange(v, v + 3, area(v, v + 1, v + 2) > 0.0f);
    putRange(v, end, true);  // vertices of no triangle
  }

  // False when the strip folds over where its neighbours are not edge-on.
  bool strip(LONG g, LONG end) const {
    const LONG n = end - g;
    if (n < 3) {
      putRange(g, end, true);
      return true;
    }
    const bool reversed = (pipe->inputPointers.flagWords[g] & VERTEX_STRIP_REVERSED) != 0;
    float areas[VERTEX_BUFFER_CAPACITY];
    stripAreas(g, n, areas);
    // Vertex g + k takes the facing of triangle k.
    uint32_t flips[VERTEX_BUFFER_CAPACITY];
    float before2 = 0.0f, before1 = 0.0f;  // the signed areas of triangles k - 2 and k - 1
    bool previousFront = true;
    for (LONG k = 0; k + 2 < n; ++k) {
      float a = areas[k];
      if ((k % 2 == 1) != reversed) a = -a;
      const bool front = a > 0.0f;
      if (k > 0 && front != previousFront) {
        const bool edgeOn = std::fabs(before1) <= EDGE_ON_AREA && std::fabs(before2 * 0.5f) <= EDGE_ON_AREA;
        if (!edgeOn) {
          putFlipped(g, k, flips);
          return false;
        }
      }
      flips[k] = flipOf(front);
      before2 = before1;
      before1 = a;
      previousFront = front;
    }
    // The last two vertices take the last triangle's facing.
    flips[n - 2] = flips[n - 1] = flipOf(previousFront);
    putFlipped(g, n, flips);
    return true;
  }

  // False when the fan's triangles face both ways.
  bool fan(LONG g, LONG end) const {
    const LONG n = end - g;
    if (n < 3) {
      putRange(g, end, true);
      return true;
    }
    const bool front = area(g, g + 1, g + 2) > 0.0f;
    for (LONG k = 1; k + 2 < n; ++k)
      if ((area(g, g + k + 1, g + k + 2) > 0.0f) != front) return false;
    putRange(g, end, front);
    return true;
  }
};

}  // namespace

void warpfConvertNormalsToFrontFace(PipeState* pipe) {
  const ULONG mode = pipe->primitiveMode;
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  const Converter c{pipe, (pipe->pipeFlags[2] & PIPE2_FRONT_FACE_CW) ? 1.0f : -1.0f};
  bool onePass = mode != MODE_QUADS && mode != MODE_QUAD_STRIP;
  const ULONG* flags = pipe->inputPointers.flagWords;
  for (LONG g = 0; onePass && g < count;) {
    const LONG length = static_cast<LONG>(flags[g] & VERTEX_FLAG_GROUP_COUNT);
    if (length == 0) break;
    const LONG end = g + length < count ? g + length : count;
    switch (mode) {
      case MODE_TRIANGLES: c.triangles(g, end); break;
      case MODE_TRIANGLE_STRIP: onePass = c.strip(g, end); break;
      case MODE_TRIANGLE_FAN:
      case MODE_POLYGON: onePass = c.fan(g, end); break;
      default: c.putRange(g, end, true); break;
    }
    g = end;
  }
  if (onePass) {
    pipe->statusWord |= STATUS_NORMALS_IN_WORK_ARRAY;
  } else {
    pipe->pipeFlags[0] = (pipe->pipeFlags[0] & ~PIPE0_TWO_SIDED_EQUAL) | PIPE0_TWO_SIDED_DIFFERENT;
  }
}
