// The eight-lane loops of the stages: on an x86-64 processor with the
// 256-bit integer and floating-point operations, the transform and the
// lighting of directional lights take eight vertices at a time. Each lane
// makes the same single-precision operations in the same order as the
// four-lane loops (no fused multiply-add), so every result keeps its bits;
// a processor without them takes the four-lane loops.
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
#endif
