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
