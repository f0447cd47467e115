// glGetPolygonStipple: the 32 x 32 stipple written bit by bit into the
// client's mask, rows of 32 bits one after the other, leftmost pixel in the
// most significant bit of a row's first byte. The pack state does not apply.
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/state_queries_pixel_writers.h"

namespace {
constexpr GLint STIPPLE_SIZE = 32;  // pixels per row and rows
}

void __glim_GetPolygonStippleTS(GLContext* gc, GLubyte* mask) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  const GLubyte* pattern = gc->polygonStipple.pattern;
  PixelRecord record{};
  record.format = GL_COLOR_INDEX;
  for (GLint y = 0; y < STIPPLE_SIZE; ++y) {
    for (GLint x = 0; x < STIPPLE_SIZE; ++x) {
      const GLubyte byte = pattern[y * (STIPPLE_SIZE / 8) + x / 8];
      record.index = (byte >> (7 - x % 8)) & 1;
      __glInsertPixel(gc, &record, x, y, GL_BITMAP, GL_COLOR_INDEX, STIPPLE_SIZE, STIPPLE_SIZE, mask, WriteElement);
    }
  }
}
