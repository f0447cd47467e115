// The group walk that finds the glBegin/glEnd group a buffer vertex belongs to.
#pragma once
#include "win32/win32_types.h"

struct PipeState;

// Walks the group lengths (bits 0-7 of each group's first vertex flag word)
// from vertex 0: groupStart gets the first vertex of the group that holds
// index, remaining the number of its vertices from index to its end. A group
// length of 0 ends the walk there with nothing remaining.
void warpfGetPrimCountRemaining(const PipeState* pipe, ULONG index, ULONG* groupStart, ULONG* remaining);

// The same walk carried from one question to the next within one buffer:
// where the walk for an index stopped is where the walk for any later index
// passes, so a question about an index at or after the group found last goes
// on from there, and one about an earlier index walks again from vertex 0.
// The answers are those of warpfGetPrimCountRemaining as long as the buffer's
// group lengths and vertex count stay as they were.
class GroupWalk {
 public:
  void find(const PipeState* pipe, ULONG index, ULONG* groupStart, ULONG* remaining);

 private:
  ULONG start_ = 0;     // the last group start the walk reached
  ULONG position_ = 0;  // the next vertex the walk looks at
};
