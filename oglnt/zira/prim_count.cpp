// The group walk that finds the glBegin/glEnd group of a buffer vertex.
#include "oglnt/zira/prim_count.h"

#include "oglnt/zira/pipeline_records.h"

void warpfGetPrimCountRemaining(const PipeState* pipe, ULONG index, ULONG* groupStart, ULONG* remaining) {
  const ULONG* flags = pipe->inputPointers.flagWords;
  // The buffer's vertices; never past its capacity, whatever the count says.
  ULONG end = pipe->vertexCount;
  if (end > VERTEX_BUFFER_CAPACITY) end = VERTEX_BUFFER_CAPACITY;
  ULONG position = 0;
  ULONG start = 0;
  while (position <= index && position < end) {
    const ULONG length = flags[position] & VERTEX_FLAG_GROUP_COUNT;
    if (length == 0) {
      *groupStart = position;
      *remaining = 0;
      return;
    }
    start = position;
    position += length;
  }
  if (position > end) position = end;
  *groupStart = start;
  *remaining = position > index ? position - index : 0;
}
