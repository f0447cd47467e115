// The integral power of the lighting code and the specular epsilon.
#include "oglnt/zira/fast_power.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t FAST_POWER_LIMIT = 256;  // exponents from here on go to pow

// b^n for n from 0 to 15 by squarings.
float powerBelow16(float b, uint32_t n) {
  float result = 1.0f;
  float square = b;
  for (; n != 0; n >>= 1) {
    if (n & 1) result *= square;
    square *= square;
  }
  return result;
}

}  // namespace

float warpfFastPower(float base, float exponent) {
  // A negative exponent never equals its rounding taken as an unsigned value.
  if (!(exponent >= 0.0f && exponent < static_cast<float>(FAST_POWER_LIMIT))) return std::pow(base, exponent);
  const uint32_t n = static_cast<uint32_t>(std::nearbyint(exponent));
  if (static_cast<float>(n) != exponent) return std::pow(base, exponent);
  if (n < 16) return powerBelow16(base, n);
  const float b2 = base * base;
  const float b4 = b2 * b2;
  const float b8 = b4 * b4;
  const float b16 = b8 * b8;
  return powerBelow16(base, n % 16) * powerBelow16(b16, n / 16);
}

float warpfCalculateSpecularEpsilon(GLContext*, float shininess) {
  if (shininess == 0.0f) return 0.0f;
  constexpr int32_t ONE_BITS = 0x3F800000;            // 1.0
  constexpr int32_t EIGHTH_OCTAVE_BITS = 0x3B800000;  // 2^-8
  // A shininess so small that the step passes the 32-bit range keeps the end
  // of the range, the step of the smallest shininess that reaches it.
  const double step = std::max(static_cast<double>(EIGHTH_OCTAVE_BITS - ONE_BITS) / shininess,
                               static_cast<double>(std::numeric_limits<int32_t>::min()));
  const int32_t bits = ONE_BITS + static_cast<int32_t>(std::trunc(step));
  float result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}
