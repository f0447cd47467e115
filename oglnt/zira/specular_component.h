// The specular power of the lighting routines: (N.H) to the power of the
// current material's shininess, from its lazily filled specular table.
#pragma once
#include <array>
#include <cmath>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "oglnt/zira/lighting_records.h"

struct PipeState;

// x = N.H. Above 1.0 the power is computed directly; otherwise it is
// interpolated linearly between the two table entries around x, each entry
// computed the first time it is needed.
float warpfCalculateSpecularComponent(PipeState* pipe, float x);

namespace specular {

constexpr int LAST_ENTRY = SPECULAR_TABLE_ENTRIES - 1;  // the entry of N.H = 1.0
constexpr float STEP = static_cast<float>(LAST_ENTRY);

// i / 255 for every entry i, each the float quotient the division gives:
// the interpolation reads it in place of dividing per call.
inline constexpr std::array<float, SPECULAR_TABLE_ENTRIES> kEntryCosines = [] {
  std::array<float, SPECULAR_TABLE_ENTRIES> q{};
  for (int i = 0; i < SPECULAR_TABLE_ENTRIES; ++i) q[i] = static_cast<float>(i) / STEP;
  return q;
}();

// The nearest integer to x, ties to even (the current rounding mode), as
// std::lrint gives it; on x86-64 the one conversion instruction that the
// library call would run.
inline long nearestInteger(float x) {
#if defined(__x86_64__)
  return _mm_cvtss_si32(_mm_set_ss(x));
#else
  return std::lrint(x);
#endif
}

// The power for x above 1.0, and entry i of a table filled the first time it
// is read; out of line, as both are rare.
float powerAboveOne(float x, float k);
float fillEntry(float* table, int i, float k);

inline float entry(float* table, int i, float k) {
  const float t = table[i];
  return t == SPECULAR_NOT_COMPUTED ? fillEntry(table, i, k) : t;
}

// The power with the material record's shininess and table: the body of
// warpfCalculateSpecularComponent, for the lighting routines to expand in
// their vertex loops.
inline float component(PipeMaterialRecord* m, float x) {
  const float k = m->shininess;
  if (x > 1.0f) return powerAboveOne(x, k);
  // The entry at or below x, rounded to the nearest with ties to even. The
  // callers pass only N.H above the specular epsilon, never below 0; a lower
  // value still reads entry 0 and not outside the table.
  long i = nearestInteger(x * STEP - 0.5f);
  if (i < 0) i = 0;
  float* table = m->specularTablePointer;
  const float low = entry(table, static_cast<int>(i), k);
  if (i == LAST_ENTRY) return low;
  const float high = entry(table, static_cast<int>(i) + 1, k);
  return low + (x - kEntryCosines[i]) * (high - low) * STEP;
}

}  // namespace specular
