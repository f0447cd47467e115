// The group walk that finds the glBegin/glEnd group of a buffer vertex.
#include "oglnt/zira/prim_count.h"

#include "oglnt/zira/pipeline_records.h"

void GroupWalk::find(const PipeState* pipe, ULONG index, ULONG* groupStart, ULONG* remaining) {
  if (index < start_) *this = GroupWalk{};
  const ULONG* flags = pipe->inputPointers.flagWords;
  // The buffer's vertices; never past its capacity, whatever the count says.
  ULONG end = pipe->vertexCount;
  if (end > VERTEX_BUFFER_CAPACITY) end = VERTEX_BUFFER_CAPACITY;
  while (position_ <= index && position_ < end) {
    const ULONG length = flags[position_] & VERTEX_FLAG_GROUP_COUNT;
    if (length == 0) {  // the walk stays here: a later question ends here too
      *groupStart = position_;
      *remaining = 0;
      return;
    }
    start_ = position_;
    position_ += length;
  }
  const ULONG reached = position_ > end ? end : position_;
  *groupStart = start_;
  *remaining = reached > index ? reached - index : 0;
}

void warpfGetPrimCountRemaining(const PipeState* pipe, ULONG index, ULONG* groupStart, ULONG* remaining) {
  GroupWalk walk;
  walk.find(pipe, index, groupStart, remaining);
}
