// Recording a GL error in the context's error word.
#include "oglnt/gl_error.h"

#include "oglnt/gl_context.h"
#include "oglnt/zira/debug_error.h"

void __glSetError(GLContext* gc, GLenum e) {
  if (gc == nullptr || gc->glErrorCode != GL_NO_ERROR) return;
  gc->glErrorCode = e;
  warpfDebugError(e);
}
