// The process-wide record that the pipeline reads without a lock: words taken
// from the last DMA buffer descriptor and from the settings at context
// creation, the level-of-detail factor and the square-root tables.
#pragma once
#include "win32/win32_types.h"

constexpr int SQRT_TABLE_HALF = 128;  // entries per exponent parity
constexpr int SQRT_TABLE_ENTRIES = 2 * SQRT_TABLE_HALF;
constexpr int INV_SQRT_TABLE_ENTRIES = 512;

struct GlobalReadOnlyState {
  ULONG word0;                // descriptor word 9 (read by the viewport and glOrtho bodies)
  ULONG word1;                // descriptor word 11
  ULONG lineStippleStepping;  // word 2: always 0
  ULONG opcSupport;           // word 3: the "OPCSupport" setting
  ULONG applicationWord;      // word 4: descriptor word 10, the chosen application preset
  float lodFactor;            // texture level-of-detail factor
  // Square-root mantissas: entries 0-127 for even exponents (top 7 mantissa
  // bits of sqrt(1 + i/128)), 128-255 for odd ones (of sqrt(2 + i/64)).
  ULONG sqrtTable[SQRT_TABLE_ENTRIES];
  // Inverse square root seeds, indexed by bits 15-23 of a float: the top 8
  // mantissa bits of 1/sqrt(x) in bits 16-23.
  ULONG invSqrtTable[INV_SQRT_TABLE_ENTRIES];
};

extern GlobalReadOnlyState globalReadOnlyState;
