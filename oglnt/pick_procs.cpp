// The context's pick procedures.
#include "oglnt/pick_procs.h"

#include "oglnt/gl_context.h"

// Fills the context's two procedure slots; the full pick runs the records' own pick procedures,
// selects the draw and read records, then caches the draw record's store procedure.
void __glInitPickProcs(GLContext* gc) {
  gc->pickBufferProcs = __glGenericPickBufferProcs;
  gc->pickAllProcs = __glGenericPickAllProcs;
}

void __glGenericPickBufferProcs(GLContext* gc) {
  auto pick = [gc](GLenum buffer, bool frontAndBack) -> BufferRecord* {
    if (buffer == GL_FRONT) return gc->frontBuffer;
    if (buffer == GL_BACK) return gc->backBuffer;
    if (frontAndBack && buffer == GL_FRONT_AND_BACK)
      return gc->visual.doubleBuffered ? gc->backBuffer : gc->frontBuffer;
    return nullptr;
  };
  if (BufferRecord* draw = pick(gc->colorBuffer.drawBufferResolved, true)) gc->drawBuffer = draw;
  // GL_FRONT_AND_BACK gives null here, so the read record stays as it was.
  if (BufferRecord* read = pick(gc->pixelMode.readBufferResolved, false)) gc->readBuffer = read;
}

void __glGenericPickAllProcs(GLContext* gc) {
  if (gc->frontBuffer != nullptr && gc->frontBuffer->pick != nullptr) gc->frontBuffer->pick(gc, gc->frontBuffer);
  if (gc->visual.doubleBuffered && gc->backBuffer != nullptr && gc->backBuffer->pick != nullptr)
    gc->backBuffer->pick(gc, gc->backBuffer);
  if (gc->visual.depthPresent && gc->depthBuffer.pick != nullptr) gc->depthBuffer.pick(gc, &gc->depthBuffer);
  __glGenericPickBufferProcs(gc);
  // Must follow the choice above, since the procedure comes from the record just chosen; the
  // buffer pick alone leaves this cached value unchanged.
  gc->drawStore = gc->drawBuffer != nullptr ? gc->drawBuffer->store : nullptr;
}
