// A pipe state and a vertex input buffer of their own, for driving one stage
// without a context: positions, colours and group lengths are set by the
// test, the matrix and bounds given directly.
#pragma once
#include <cstring>
#include <memory>

#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace stagetest {

inline uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

struct StageFixture {
  std::unique_ptr<PipeState> pipe{new PipeState{}};
  std::unique_ptr<VertexInputBuffer> buffer{new VertexInputBuffer{}};
  int count = 0;

  StageFixture() {
    InputPointerSet& p = pipe->inputPointers;
    p.flagWords = buffer->flagWords;
    p.positionPlanes = &buffer->position[0][0];
    p.colors = &buffer->colors[0].red;
    p.stPlanes = &buffer->st[0][0];
    p.rqPlanes = &buffer->rq[0][0];
    p.normalPlanes = &buffer->normal[0][0];
    p.capacity = VERTEX_BUFFER_CAPACITY;
    pipe->litColors = &pipe->litColorsFront[0][0];
  }

  // Appends a vertex (w 1 unless given) and returns its index.
  int vertex(float x, float y, float z, float w = 1.0f) {
    const int i = count++;
    buffer->position[PLANE_X][i] = x;
    buffer->position[PLANE_Y][i] = y;
    buffer->position[PLANE_Z][i] = z;
    buffer->position[PLANE_W][i] = w;
    if (w != 1.0f) pipe->bufferFlags |= BUFFER_W_NOT_POSITIVE;
    pipe->vertexCount = static_cast<ULONG>(count);
    return i;
  }
  // Marks vertex `first` as the start of a group of `length` vertices.
  void group(int first, int length) { buffer->flagWords[first] |= static_cast<ULONG>(length); }
  ULONG flags(int i) const { return buffer->flagWords[i]; }
  float window(int plane, int i) const { return pipe->windowPlanes[plane][i]; }

  void composite(const float (&m)[16]) { std::memcpy(pipe->composite, m, sizeof m); }
  void bounds(float minX, float maxX, float minY, float maxY, float minZ, float maxZ, float minW = 1e-6f,
              float maxW = 1e6f) {
    float* b = pipe->clipBounds;
    b[CLIP_MIN_X] = minX, b[CLIP_MAX_X] = maxX, b[CLIP_MIN_Y] = minY, b[CLIP_MAX_Y] = maxY;
    b[CLIP_MIN_Z] = minZ, b[CLIP_MAX_Z] = maxZ, b[CLIP_MIN_W] = minW, b[CLIP_MAX_W] = maxW;
  }
};

}  // namespace stagetest
