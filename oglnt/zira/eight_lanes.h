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

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>

// Marks a function that runs the eight-lane operations; it is called only
// when eightLanesAvailable() says so.
#define ZELVA_EIGHT_LANES [[gnu::target("avx2")]]

inline bool eightLanesAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
#endif

// The lane types the wide vertex loops are written over: a loop written once
// with a lane type's operations runs four or eight vertices at a time, and
// each operation is the one single-precision or integer operation its name
// says in every lane, so that the lanes make the vertex loop's operations in
// its order whatever the width. A mask has all bits set in the lanes where
// its test holds; a lane set is a bit per lane, the first lane's lowest.
//
// A loop over a lane type is written once in a file of its own, which
// lane_loop_widths.inc includes once per width with `Lanes` naming the type
// and ZELVA_LANES marking each of its functions: a function's instruction set
// is fixed where it is defined, so the eight-lane copy is defined apart to
// have the 256-bit operations, and the four-lane copy keeps running on every
// x86-64 processor.
#define ZELVA_LANE_OPERATION [[gnu::always_inline]] static inline

#if defined(__SSE2__)
struct FourLanes {
  using Floats = __m128;
  using Bits = __m128i;  // the lanes' bit patterns as signed integers
  static constexpr int COUNT = 4;
  static constexpr int ALL_LANES = (1 << COUNT) - 1;

  ZELVA_LANE_OPERATION Floats zero() { return _mm_setzero_ps(); }
  ZELVA_LANE_OPERATION Floats splat(float x) { return _mm_set1_ps(x); }
  ZELVA_LANE_OPERATION Floats load(const float* p) { return _mm_loadu_ps(p); }
  ZELVA_LANE_OPERATION void store(float* p, Floats a) { _mm_storeu_ps(p, a); }
  ZELVA_LANE_OPERATION Floats add(Floats a, Floats b) { return _mm_add_ps(a, b); }
  ZELVA_LANE_OPERATION Floats sub(Floats a, Floats b) { return _mm_sub_ps(a, b); }
  ZELVA_LANE_OPERATION Floats mul(Floats a, Floats b) { return _mm_mul_ps(a, b); }
  ZELVA_LANE_OPERATION Floats div(Floats a, Floats b) { return _mm_div_ps(a, b); }
  ZELVA_LANE_OPERATION Floats bitAnd(Floats a, Floats b) { return _mm_and_ps(a, b); }
  ZELVA_LANE_OPERATION Floats bitXor(Floats a, Floats b) { return _mm_xor_ps(a, b); }
  // a where mask is set, b elsewhere.
  ZELVA_LANE_OPERATION Floats select(Floats mask, Floats a, Floats b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  }
  ZELVA_LANE_OPERATION Floats allSet() { return _mm_castsi128_ps(_mm_set1_epi32(-1)); }
  // a > b, false where either is NaN.
  ZELVA_LANE_OPERATION Floats greater(Floats a, Floats b) { return _mm_cmpgt_ps(a, b); }
  // Not a <= b: true where either is NaN.
  ZELVA_LANE_OPERATION Floats notLessEqual(Floats a, Floats b) { return _mm_cmpnle_ps(a, b); }
  ZELVA_LANE_OPERATION int laneSet(Floats mask) { return _mm_movemask_ps(mask); }

  ZELVA_LANE_OPERATION Bits splatBits(int32_t b) { return _mm_set1_epi32(b); }
  ZELVA_LANE_OPERATION Bits bits(Floats a) { return _mm_castps_si128(a); }
  ZELVA_LANE_OPERATION Floats floats(Bits a) { return _mm_castsi128_ps(a); }
  // a > b on signed integers.
  ZELVA_LANE_OPERATION Bits greater(Bits a, Bits b) { return _mm_cmpgt_epi32(a, b); }
  ZELVA_LANE_OPERATION Bits bitAnd(Bits a, Bits b) { return _mm_and_si128(a, b); }
  ZELVA_LANE_OPERATION Bits bitOr(Bits a, Bits b) { return _mm_or_si128(a, b); }
  // b with the bits of a cleared.
  ZELVA_LANE_OPERATION Bits bitAndNot(Bits a, Bits b) { return _mm_andnot_si128(a, b); }
  ZELVA_LANE_OPERATION int laneSet(Bits mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)); }

  // The lanes to the array at `out`, which is aligned as a lane register.
  ZELVA_LANE_OPERATION void storeAligned(float* out, Floats a) { _mm_store_ps(out, a); }
  ZELVA_LANE_OPERATION Floats loadAligned(const float* p) { return _mm_load_ps(p); }
  // f of each lane of `values` in `lanes` (a lane set), 0 in the others.
  template <typename F>
  static inline Floats perLane(Floats values, int lanes, F f) {
    alignas(16) float in[COUNT], out[COUNT] = {};
    _mm_store_ps(in, values);
    for (int k = 0; k < COUNT; ++k)
      if (lanes & (1 << k)) out[k] = f(in[k]);
    return _mm_load_ps(out);
  }
  // The colours of the lanes, red, green, blue and alpha each in one
  // register, stored vertex by vertex at `out`.
  ZELVA_LANE_OPERATION void storeColors(float* out, Floats red, Floats green, Floats blue, Floats alpha) {
    _MM_TRANSPOSE4_PS(red, green, blue, alpha);
    _mm_storeu_ps(out, red);
    _mm_storeu_ps(out + 4, green);
    _mm_storeu_ps(out + 8, blue);
    _mm_storeu_ps(out + 12, alpha);
  }
};
#endif

#if defined(__x86_64__)
#define ZELVA_EIGHT_LANE_OPERATION ZELVA_EIGHT_LANES ZELVA_LANE_OPERATION
struct EightLanes {
  using Floats = __m256;
  using Bits = __m256i;
  static constexpr int COUNT = 8;
  static constexpr int ALL_LANES = (1 << COUNT) - 1;

  ZELVA_EIGHT_LANE_OPERATION Floats zero() { return _mm256_setzero_ps(); }
  ZELVA_EIGHT_LANE_OPERATION Floats splat(float x) { return _mm256_set1_ps(x); }
  ZELVA_EIGHT_LANE_OPERATION Floats load(const float* p) { return _mm256_loadu_ps(p); }
  ZELVA_EIGHT_LANE_OPERATION void store(float* p, Floats a) { _mm256_storeu_ps(p, a); }
  ZELVA_EIGHT_LANE_OPERATION Floats add(Floats a, Floats b) { return _mm256_add_ps(a, b); }
  ZELVA_EIGHT_LANE_OPERATION Floats sub(Floats a, Floats b) { return _mm256_sub_ps(a, b); }
  ZELVA_EIGHT_LANE_OPERATION Floats mul(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
  ZELVA_EIGHT_LANE_OPERATION Floats div(Floats a, Floats b) { return _mm256_div_ps(a, b); }
  ZELVA_EIGHT_LANE_OPERATION Floats bitAnd(Floats a, Floats b) { return _mm256_and_ps(a, b); }
  ZELVA_EIGHT_LANE_OPERATION Floats bitXor(Floats a, Floats b) { return _mm256_xor_ps(a, b); }
  ZELVA_EIGHT_LANE_OPERATION Floats select(Floats mask, Floats a, Floats b) {
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
  }
  ZELVA_EIGHT_LANE_OPERATION Floats allSet() { return _mm256_castsi256_ps(_mm256_set1_epi32(-1)); }
  ZELVA_EIGHT_LANE_OPERATION Floats greater(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
  ZELVA_EIGHT_LANE_OPERATION Floats notLessEqual(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_NLE_US); }
  ZELVA_EIGHT_LANE_OPERATION int laneSet(Floats mask) { return _mm256_movemask_ps(mask); }

  ZELVA_EIGHT_LANE_OPERATION Bits splatBits(int32_t b) { return _mm256_set1_epi32(b); }
  ZELVA_EIGHT_LANE_OPERATION Bits bits(Floats a) { return _mm256_castps_si256(a); }
  ZELVA_EIGHT_LANE_OPERATION Floats floats(Bits a) { return _mm256_castsi256_ps(a); }
  ZELVA_EIGHT_LANE_OPERATION Bits greater(Bits a, Bits b) { return _mm256_cmpgt_epi32(a, b); }
  ZELVA_EIGHT_LANE_OPERATION Bits bitAnd(Bits a, Bits b) { return _mm256_and_si256(a, b); }
  ZELVA_EIGHT_LANE_OPERATION Bits bitOr(Bits a, Bits b) { return _mm256_or_si256(a, b); }
  ZELVA_EIGHT_LANE_OPERATION Bits bitAndNot(Bits a, Bits b) { return _mm256_andnot_si256(a, b); }
  ZELVA_EIGHT_LANE_OPERATION int laneSet(Bits mask) { return _mm256_movemask_ps(_mm256_castsi256_ps(mask)); }

  ZELVA_EIGHT_LANE_OPERATION void storeAligned(float* out, Floats a) { _mm256_store_ps(out, a); }
  ZELVA_EIGHT_LANE_OPERATION Floats loadAligned(const float* p) { return _mm256_load_ps(p); }
  template <typename F>
  ZELVA_EIGHT_LANES static inline Floats perLane(Floats values, int lanes, F f) {
    alignas(32) float in[COUNT], out[COUNT] = {};
    _mm256_store_ps(in, values);
    for (int k = 0; k < COUNT; ++k)
      if (lanes & (1 << k)) out[k] = f(in[k]);
    return _mm256_load_ps(out);
  }
  // The four-by-four transpose works within each half, the low halves giving
  // the first four vertices.
  ZELVA_EIGHT_LANE_OPERATION void storeColors(float* out, Floats red, Floats green, Floats blue, Floats alpha) {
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
};
#undef ZELVA_EIGHT_LANE_OPERATION
#endif
#undef ZELVA_LANE_OPERATION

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
