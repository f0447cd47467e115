// The square-root and inverse-square-root tables of globalReadOnlyState and
// the fast inverse square root they seed.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "oglnt/zira/global_read_only_state.h"
#include "win32/win32_types.h"

struct GLContext;

void warpfMakeInverseSqrtLookupTable(GLContext* gc);
void warpfBuildFastSqrtTable(GLContext* gc);

// The table seed of 1/sqrt(x) for a positive float x (bit pattern arithmetic).
float warpfInvSqrtSeed(float x);
// The seed refined by one Newton step; 0 for x of 0 or less.
float warpfFastInvSqrt(float x);
// The inverse square root of the lighting routines and the normalisation of
// normals: the seed refined by two damped Newton steps, y := y x (1.47 -
// 0.47 x x x y^2); 0 for x of 0 or less.
float warpfLightingInvSqrt(float x);

// The bodies of the seed and of the lighting code's inverse square root, for
// the per-vertex loops of the lighting routines to expand.
namespace invsqrt {

// Float fields and the bit arithmetic of the seed.
constexpr int FLOAT_EXPONENT_SHIFT = 23;
constexpr uint32_t FLOAT_EXPONENT_MASK = 0xFF;
constexpr uint32_t INDEX_SHIFT = 15;  // bits 15-23: lowest exponent bit and top 8 mantissa bits
constexpr uint32_t INDEX_MASK = 0x1FF;
constexpr uint32_t MAGIC = 0x5F000000;               // minus the exponent shifted by 22: half the negated exponent
constexpr uint32_t SEED_SIGN_EXPONENT = 0xFF800000;  // sign and exponent bits of the seed
constexpr uint32_t SEED_MANTISSA = 0x7FFF8000;       // the entry shifted into the mantissa's top bits

// The damped Newton step of the lighting code: y x (LIGHTING_NEWTON_BASE -
// LIGHTING_NEWTON_FACTOR x x x y^2).
constexpr float LIGHTING_NEWTON_BASE = 1.47f;
constexpr float LIGHTING_NEWTON_FACTOR = 0.47f;

inline float seed(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  const uint32_t e = (b >> FLOAT_EXPONENT_SHIFT) & FLOAT_EXPONENT_MASK;
  const uint32_t exponent = (MAGIC - (e << (FLOAT_EXPONENT_SHIFT - 1))) & SEED_SIGN_EXPONENT;
  const uint32_t index = (b >> INDEX_SHIFT) & INDEX_MASK;
  const uint32_t mantissa = (globalReadOnlyState.invSqrtTable[index] >> 1) & SEED_MANTISSA;
  const uint32_t y = exponent | mantissa;
  float f;
  std::memcpy(&f, &y, sizeof f);
  return f;
}

inline float lighting(float x) {
  if (!(x > 0.0f)) return 0.0f;
  float y = seed(x);
  y = y * (LIGHTING_NEWTON_BASE - LIGHTING_NEWTON_FACTOR * x * y * y);
  return y * (LIGHTING_NEWTON_BASE - LIGHTING_NEWTON_FACTOR * x * y * y);
}

#if defined(__SSE2__)
// The same for four values at once: each lane makes lighting()'s integer and
// single-precision operations in its order; the table is read lane by lane.
inline __m128 lighting(__m128 x) {
  const __m128i b = _mm_castps_si128(x);
  const __m128i e = _mm_and_si128(_mm_srli_epi32(b, FLOAT_EXPONENT_SHIFT), _mm_set1_epi32(FLOAT_EXPONENT_MASK));
  const __m128i exponent =
      _mm_and_si128(_mm_sub_epi32(_mm_set1_epi32(static_cast<int>(MAGIC)), _mm_slli_epi32(e, FLOAT_EXPONENT_SHIFT - 1)),
                    _mm_set1_epi32(static_cast<int>(SEED_SIGN_EXPONENT)));
  alignas(16) uint32_t index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index),
                  _mm_and_si128(_mm_srli_epi32(b, INDEX_SHIFT), _mm_set1_epi32(INDEX_MASK)));
  const ULONG* table = globalReadOnlyState.invSqrtTable;
  const __m128i entries = _mm_setr_epi32(static_cast<int>(table[index[0]]), static_cast<int>(table[index[1]]),
                                         static_cast<int>(table[index[2]]), static_cast<int>(table[index[3]]));
  const __m128i mantissa = _mm_and_si128(_mm_srli_epi32(entries, 1), _mm_set1_epi32(SEED_MANTISSA));
  __m128 y = _mm_castsi128_ps(_mm_or_si128(exponent, mantissa));
  const __m128 base = _mm_set1_ps(LIGHTING_NEWTON_BASE), factor = _mm_set1_ps(LIGHTING_NEWTON_FACTOR);
  y = _mm_mul_ps(y, _mm_sub_ps(base, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(factor, x), y), y)));
  y = _mm_mul_ps(y, _mm_sub_ps(base, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(factor, x), y), y)));
  // 0 where x is not above 0.
  return _mm_and_ps(y, _mm_cmpgt_ps(x, _mm_setzero_ps()));
}
#endif

#if defined(__x86_64__)
// The same for eight values, on processors with the 256-bit operations (see
// eight_lanes.h); the table is read by one gather.
[[gnu::target("avx2")]] inline __m256 lighting(__m256 x) {
  const __m256i b = _mm256_castps_si256(x);
  const __m256i e =
      _mm256_and_si256(_mm256_srli_epi32(b, FLOAT_EXPONENT_SHIFT), _mm256_set1_epi32(FLOAT_EXPONENT_MASK));
  const __m256i exponent = _mm256_and_si256(
      _mm256_sub_epi32(_mm256_set1_epi32(static_cast<int>(MAGIC)), _mm256_slli_epi32(e, FLOAT_EXPONENT_SHIFT - 1)),
      _mm256_set1_epi32(static_cast<int>(SEED_SIGN_EXPONENT)));
  const __m256i index = _mm256_and_si256(_mm256_srli_epi32(b, INDEX_SHIFT), _mm256_set1_epi32(INDEX_MASK));
  const __m256i entries =
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(globalReadOnlyState.invSqrtTable), index, sizeof(ULONG));
  const __m256i mantissa = _mm256_and_si256(_mm256_srli_epi32(entries, 1), _mm256_set1_epi32(SEED_MANTISSA));
  __m256 y = _mm256_castsi256_ps(_mm256_or_si256(exponent, mantissa));
  const __m256 base = _mm256_set1_ps(LIGHTING_NEWTON_BASE), factor = _mm256_set1_ps(LIGHTING_NEWTON_FACTOR);
  y = _mm256_mul_ps(y, _mm256_sub_ps(base, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(factor, x), y), y)));
  y = _mm256_mul_ps(y, _mm256_sub_ps(base, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(factor, x), y), y)));
  // 0 where x is not above 0.
  return _mm256_and_ps(y, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OS));
}
#endif

}  // namespace invsqrt
