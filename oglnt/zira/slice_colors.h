// Where the colours of a slice of buffered vertices come from, for the
// drawers that send vertices one by one (polygon modes, stippled lines): the
// lit colours, the one current colour of a buffer without colours, or the
// colours given with the vertices.
#pragma once
#include <cstddef>

#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/vertex_input_buffer.h"

// Floats of one colour in the buffers' colour planes and the lit colours.
inline constexpr int COLOR_COMPONENTS = 4;

struct SliceColors {
  const float* base;
  int stride;  // 4 per vertex, 0 for the one current colour
  bool flat;   // flat shading with colours per vertex
  const float* at(LONG i) const { return base + static_cast<ptrdiff_t>(stride) * i; }
};

inline SliceColors sliceColorsOf(const PipeState* pipe) {
  SliceColors c{};
  if (pipe->pipeFlags[0] & PIPE0_LIGHTING) {
    c.base = pipe->litColors;
    c.stride = COLOR_COMPONENTS;
  } else if (pipe->bufferFlags & BUFFER_COLOR_NONE) {
    c.base = pipe->currentColor;
    c.stride = 0;
  } else {
    c.base = pipe->inputPointers.colors;
    c.stride = COLOR_COMPONENTS;
  }
  c.flat = (pipe->pipeFlags[0] & PIPE0_FLAT_SHADING) && c.stride != 0;
  return c;
}
