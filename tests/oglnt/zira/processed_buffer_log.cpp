/*
 * Buffer processing and validation append to two function-local static logs instead of running the
 * pipeline, and tests read these after a flush. The logs outlive each test, so the fixture's SetUp
 * clears them. A buffer is copied between attribute completion and the reset, while its vertices
 * are complete and still in place.
 */
#include "processed_buffer_log.h"

#include "oglnt/zira/pipeline_routines.h"

namespace oglt {

std::vector<ProcessedBuffer>& processedBuffers() {
  static std::vector<ProcessedBuffer> log;
  return log;
}

std::vector<ProcessedBuffer> drawnBuffers() {
  std::vector<ProcessedBuffer> drawn;
  for (const ProcessedBuffer& b : processedBuffers())
    if (!b.positions.empty()) drawn.push_back(b);
  return drawn;
}

std::vector<ULONG>& validations() {
  static std::vector<ULONG> log;
  return log;
}

}  // namespace oglt

// The test executable's processing of a buffer: completion, the record, the
// current values, the reset.
void warpfInputBufferProcessing(GLContext* gc) {
  warpfCompleteAttributes(gc);
  const InputPointerSet& in = gc->inputPointers;
  const LONG n = gc->vertexCount;
  oglt::ProcessedBuffer b;
  b.mode = gc->bufferMode;
  b.flags = gc->bufferFlags;
  b.continued = (gc->bufferState & BUFFER_CONTINUED) != 0;
  // Planar arrays keep each component C floats apart, so vertex i has x at p[i] and y at p[C + i];
  // colours are interleaved, four floats per vertex.
  constexpr int C = VERTEX_BUFFER_CAPACITY;
  for (LONG i = 0; i < n; ++i) {
    const float* p = in.positionPlanes;
    b.positions.push_back({p[i], p[C + i], p[2 * C + i], p[3 * C + i]});
    const float* c = in.colors + 4 * i;
    b.colors.push_back({c[0], c[1], c[2], c[3]});
    b.normals.push_back({in.normalPlanes[i], in.normalPlanes[C + i], in.normalPlanes[2 * C + i]});
    b.st.push_back({in.stPlanes[i], in.stPlanes[C + i]});
    b.rq.push_back({in.rqPlanes[i], in.rqPlanes[C + i]});
    b.edgeFlags.push_back(givenBit(in.edgeFlagValues, static_cast<int>(i)));
  }
  // The flag word at a group's first vertex holds its length: two quads in eight vertices step at
  // through 0, 4 and 8.
  for (LONG at = 0; at < n;) {
    const ULONG length = in.flagWords[at] & VERTEX_FLAG_GROUP_COUNT;
    // A zero length would never advance the loop.
    if (length == 0) break;
    b.groups.push_back(length);
    at += static_cast<LONG>(length);
  }
  oglt::processedBuffers().push_back(b);
  warpfUpdateCurrentValues(gc);
  warpfResetBufferForNextUse(gc);
}

// The test executable's propagation: the pipe states count as validated.
void warpfBeginChanged(GLContext* gc, ULONG mode) {
  oglt::validations().push_back(mode);
  gc->validatedMode = mode;
  gc->changeFlags = 0;
  gc->pendingEnableChangeBits = 0;
}
