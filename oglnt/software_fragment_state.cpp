// The software fragment state's setters.
#include "oglnt/software_fragment_state.h"

#include <algorithm>

#include "oglnt/gl_context.h"

void ffSetWidthAndHeight(GLContext* gc, LONG width, LONG height) {
  gc->sfb.width = width;
  gc->sfb.height = height;
}

void ffSetViewport(GLContext* gc, LONG x, LONG y) {
  gc->sfb.viewportX = x;
  gc->sfb.viewportY = y;
}

// The arguments are an origin and a size, but edges are what is kept: x 10 with width 100 stores
// left 10 and right 110.
void ffSetScissorBounds(GLContext* gc, LONG x, LONG y, LONG width, LONG height) {
  gc->sfb.scissorLeft = x;
  gc->sfb.scissorBottom = y;
  gc->sfb.scissorRight = x + width;
  gc->sfb.scissorTop = y + height;
}

// The reference is kept as given, with no limiting to [0, 1] here.
void ffSetAlphaFunc(GLContext* gc, ULONG func, float ref) {
  gc->sfb.alphaFunc = func;
  gc->sfb.alphaRef = ref;
}

void ffSetBlendFunc(GLContext* gc, ULONG source, ULONG destination) {
  gc->sfb.blendSrc = source;
  gc->sfb.blendDst = destination;
}

void ffSetDepthFunc(GLContext* gc, ULONG func) { gc->sfb.depthFunc = func; }
void ffSetLogicOp(GLContext* gc, ULONG op) { gc->sfb.logicOp = op; }

// The reference keeps its sign and is stored without the mask applied.
void ffSetStencilFunc(GLContext* gc, ULONG func, LONG ref, ULONG mask) {
  gc->sfb.stencilFunc = func;
  gc->sfb.stencilRef = ref;
  gc->sfb.stencilValueMask = mask;
}

void ffSetStencilOp(GLContext* gc, ULONG fail, ULONG depthFail, ULONG depthPass) {
  gc->sfb.stencilFail = fail;
  gc->sfb.stencilDepthFail = depthFail;
  gc->sfb.stencilDepthPass = depthPass;
}

void ffSetStencilMask(GLContext* gc, ULONG mask) { gc->sfb.stencilWriteMask = mask; }
// The pointer must give 32 readable words. They are copied, so the caller may reuse its array
// afterwards.
void ffSetStippleBuffer(GLContext* gc, const ULONG* rows) { std::copy_n(rows, 32, gc->sfb.stipple); }
// Four floats are copied in the caller's component order, unlimited.
void ffClearColor(GLContext* gc, const float* color) { std::copy_n(color, 4, gc->sfb.clearColor); }
void ffClearStencil(GLContext* gc, ULONG s) { gc->sfb.stencilClear = s; }
