// A primitive mode's ring of vertex nodes laid out flat: what the packet
// loops read a vertex's window, header and trigger words from.
#pragma once
#include "win32/win32_types.h"

// Entry k holds the address and header words and the trigger word of the
// node k steps from the head. The entries from `repeatFrom` on repeat the
// ring's cycle, as many times as make at least RUN entries, and RUN - 1
// entries more continue it, so that RUN consecutive entries can be read from
// any index below `wrapAt`. An index that reaches `wrapAt` goes back by
// `period`.
struct FlatRing {
  static constexpr int MOST_NODES = 16;  // distinct nodes of a ring laid out
  static constexpr int RUN = 4;          // the entries a loop reads in one step
  // The cycle repeated to RUN entries or more and RUN - 1 entries after it.
  static constexpr int MOST_ENTRIES = MOST_NODES + 2 * RUN;
  ULONG addressHeader[MOST_ENTRIES][2];
  ULONG trigger[MOST_ENTRIES];
  LONG repeatFrom;
  LONG period;
  LONG wrapAt;

  // The entry `steps` nodes from the head.
  LONG index(LONG steps) const {
    if (steps <= 0) return 0;
    if (steps < wrapAt) return steps;
    return repeatFrom + (steps - repeatFrom) % period;
  }
};
