// The square-root and inverse-square-root tables and the fast inverse square
// root they seed.
#include "oglnt/zira/sqrt_tables.h"

#include <cmath>
#include <cstring>

#include "oglnt/zira/global_read_only_state.h"

namespace {

uint32_t floatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float bitsFloat(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

constexpr uint32_t MANTISSA_TOP7_SHIFT = 16;  // the top 7 of the 23 mantissa bits
constexpr uint32_t MANTISSA_TOP7_MASK = 0x7F;
constexpr uint32_t INV_SQRT_BASE = 0x3F000000;  // 0.5: the first argument of the table
constexpr uint32_t INV_SQRT_STEP = 1u << 15;    // one entry: one unit of the top 8 mantissa bits
constexpr uint32_t INV_SQRT_ROUND = 0x4000;     // a quarter of the entry's last unit
constexpr uint32_t INV_SQRT_FIELD = 0xFF0000;   // the entry's bits
constexpr int INV_SQRT_ONE = 256;               // the entry of x = 1.0

// The correctly rounded float value of an expression computed in double, so
// that both builds (x87 and SSE) produce the same tables.
float toFloat(double d) {
  volatile float f = static_cast<float>(d);
  return f;
}

}  // namespace

void warpfMakeInverseSqrtLookupTable(GLContext*) {
  for (int i = 0; i < INV_SQRT_TABLE_ENTRIES; ++i) {
    const float x = bitsFloat(INV_SQRT_BASE + static_cast<uint32_t>(i) * INV_SQRT_STEP);
    const uint32_t r = floatBits(toFloat(1.0 / std::sqrt(static_cast<double>(x))));
    globalReadOnlyState.invSqrtTable[i] = (2 * r + INV_SQRT_ROUND) & INV_SQRT_FIELD;
  }
  globalReadOnlyState.invSqrtTable[INV_SQRT_ONE] = INV_SQRT_FIELD;
}

void warpfBuildFastSqrtTable(GLContext*) {
  for (int i = 0; i < SQRT_TABLE_HALF; ++i) {
    const float even = toFloat(std::sqrt(1.0 + i / 128.0));
    const float odd = toFloat(std::sqrt(2.0 + i / 64.0));
    globalReadOnlyState.sqrtTable[i] = (floatBits(even) >> MANTISSA_TOP7_SHIFT) & MANTISSA_TOP7_MASK;
    globalReadOnlyState.sqrtTable[SQRT_TABLE_HALF + i] = (floatBits(odd) >> MANTISSA_TOP7_SHIFT) & MANTISSA_TOP7_MASK;
  }
}

float warpfInvSqrtSeed(float x) { return invsqrt::seed(x); }

float warpfFastInvSqrt(float x) {
  if (!(x > 0.0f)) return 0.0f;
  const float y = warpfInvSqrtSeed(x);
  return y * (3.0f - x * y * y) * 0.5f;
}

float warpfLightingInvSqrt(float x) { return invsqrt::lighting(x); }
