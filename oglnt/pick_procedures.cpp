// The pick procedures of a context.
#include "oglnt/pick_procedures.h"

#include "oglnt/gl_context.h"

// Points the context's draw buffer at its front or back record according to the colour state,
// after the full pick has run the records' own pick procedures.
void __glGenericPickBufferProcs(GLContext* gc) {
  switch (gc->colorBuffer.drawBuffer) {
    case GL_FRONT:
      gc->drawBuffer = gc->frontBuffer;
      break;
    case GL_BACK:
      // Without a back record the earlier choice stays, whereas GL_FRONT_AND_BACK below falls back
      // to the front record.
      if (gc->backBuffer != nullptr) gc->drawBuffer = gc->backBuffer;
      break;
    case GL_FRONT_AND_BACK:
      gc->drawBuffer = gc->backBuffer != nullptr ? gc->backBuffer : gc->frontBuffer;
      break;
    default:
      break;  // any other value leaves the record as it is
  }
}

void __glGenericPickAllProcs(GLContext* gc) {
  if (gc->frontBuffer != nullptr && gc->frontBuffer->pick != nullptr) gc->frontBuffer->pick(gc, gc->frontBuffer);
  if (gc->visual.doubleBuffered && gc->backBuffer != nullptr && gc->backBuffer->pick != nullptr)
    gc->backBuffer->pick(gc, gc->backBuffer);
  if (gc->visual.depthPresent && gc->depthBuffer.pick != nullptr) gc->depthBuffer.pick(gc, &gc->depthBuffer);
  __glGenericPickBufferProcs(gc);
}
