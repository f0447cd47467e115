// The group walk that finds the glBegin/glEnd group a buffer vertex belongs to.
#pragma once
#include "win32/win32_types.h"

struct PipeState;

// Walks the group lengths (bits 0-7 of each group's first vertex flag word)
// from vertex 0: groupStart gets the first vertex of the group that holds
// index, remaining the number of its vertices from index to its end. A group
// length of 0 ends the walk there with nothing remaining.
void warpfGetPrimCountRemaining(const PipeState* pipe, ULONG index, ULONG* groupStart, ULONG* remaining);
