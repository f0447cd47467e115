// The lane widths of the stages' vertex loops: the transform's accept pass,
// the lighting of directional lights and the general lighting routine take
// one vertex at a time, four at a time (every x86-64 processor), or eight at
// a time (an x86-64 processor with the 256-bit integer and floating-point
// operations). Each lane makes the same single-precision operations in the
// same order as the one-vertex loop (no fused multiply-add), so every result
// keeps its bits whichever width runs it; the wider loops leave the vertices
// that do not fill a group to the narrower ones.
//
// The stages run the widest loops the processor has; their ...With entries
// take a width, so that each width can be run over whole runs and compared.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

// Marks a function that runs the eight-lane operations; it is called only
// when eightLanesAvailable() says so.
#define ZELVA_EIGHT_LANES [[gnu::target("avx2")]]

inline bool eightLanesAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

// The colours of eight vertices, red, green, blue and alpha each in one
// register, stored vertex by vertex at `out`: the four-by-four transpose
// works within each half, the low halves giving the first four vertices.
ZELVA_EIGHT_LANES inline void storeEightColors(float* out, __m256 red, __m256 green, __m256 blue, __m256 alpha) {
  constexpr int LOW_HALVES = 0x20, HIGH_HALVES = 0x31;  // of the two sources of a lane move
  const __m256 rg0 = _mm256_unpacklo_ps(red, green), rg1 = _mm256_unpackhi_ps(red, green);
  const __m256 ba0 = _mm256_unpacklo_ps(blue, alpha), ba1 = _mm256_unpackhi_ps(blue, alpha);
  const __m256 c0 = _mm256_shuffle_ps(rg0, ba0, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 c1 = _mm256_shuffle_ps(rg0, ba0, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 c2 = _mm256_shuffle_ps(rg1, ba1, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 c3 = _mm256_shuffle_ps(rg1, ba1, _MM_SHUFFLE(3, 2, 3, 2));
  _mm256_storeu_ps(out, _mm256_permute2f128_ps(c0, c1, LOW_HALVES));
  _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(c2, c3, LOW_HALVES));
  _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(c0, c1, HIGH_HALVES));
  _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(c2, c3, HIGH_HALVES));
}
#endif

// How many vertices a stage's vertex loop takes at a time.
enum class LaneWidth { One, Four, Eight };

// Whether this build and processor have the loops of the width.
inline bool laneWidthAvailable(LaneWidth width) {
  switch (width) {
    case LaneWidth::One: return true;
#if defined(__SSE2__)
    case LaneWidth::Four: return true;
#endif
#if defined(__x86_64__)
    case LaneWidth::Eight: return eightLanesAvailable();
#endif
    default: return false;
  }
}

// The widest loops this build and processor have: what the stages run.
inline LaneWidth widestLanes() {
  if (laneWidthAvailable(LaneWidth::Eight)) return LaneWidth::Eight;
  return laneWidthAvailable(LaneWidth::Four) ? LaneWidth::Four : LaneWidth::One;
}
