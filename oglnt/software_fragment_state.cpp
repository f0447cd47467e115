// The software fragment state's setters.
#include "oglnt/software_fragment_state.h"

#include "oglnt/gl_context.h"

void ffSetWidthAndHeight(GLContext* gc, LONG width, LONG height) {
  gc->sfb.width = width;
  gc->sfb.height = height;
}

void ffSetViewport(GLContext* gc, LONG x, LONG y) {
  gc->sfb.viewportX = x;
  gc->sfb.viewportY = y;
}

void ffSetScissorBounds(GLContext* gc, LONG x, LONG y, LONG width, LONG height) {
  gc->sfb.scissorLeft = x;
  gc->sfb.scissorBottom = y;
  gc->sfb.scissorRight = x + width;
  gc->sfb.scissorTop = y + height;
}
