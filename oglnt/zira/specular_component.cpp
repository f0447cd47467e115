#include "oglnt/zira/specular_component.h"

#include <cmath>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "oglnt/zira/pipe_state.h"

namespace {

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

constexpr int SPECULAR_LAST_ENTRY = SPECULAR_TABLE_ENTRIES - 1;  // the entry of N.H = 1.0
constexpr float SPECULAR_STEP = static_cast<float>(SPECULAR_LAST_ENTRY);

// Entry i of the table: (i / 255) to the power k, computed in double so
// that both builds fill the same values.
float entry(float* table, int i, float k) {
  if (table[i] == SPECULAR_NOT_COMPUTED)
    table[i] = static_cast<float>(std::pow(static_cast<double>(i) / SPECULAR_LAST_ENTRY, static_cast<double>(k)));
  return table[i];
}

}  // namespace

float warpfCalculateSpecularComponent(PipeState* pipe, float x) {
  PipeMaterialRecord* m = pipe->currentMaterial;
  const float k = m->shininess;
  if (x > 1.0f) return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(k)));
  // The entry at or below x, rounded to the nearest with ties to even. The
  // callers pass only N.H above the specular epsilon, never below 0; a lower
  // value still reads entry 0 and not outside the table.
  long i = nearestInteger(x * SPECULAR_STEP - 0.5f);
  if (i < 0) i = 0;
  float* table = m->specularTablePointer;
  const float low = entry(table, static_cast<int>(i), k);
  if (i == SPECULAR_LAST_ENTRY) return low;
  const float high = entry(table, static_cast<int>(i) + 1, k);
  return low + (x - static_cast<float>(i) / SPECULAR_STEP) * (high - low) * SPECULAR_STEP;
}
