// glClear: the board buffers are cleared by the display driver on a request
// that travels with the next DMA submission; the body records the request and
// makes that submission follow at once, after the vertices given before it.
// The accumulation buffer lives in host memory and is cleared on the spot.
#include "GL/gl.h"
#include "oglnt/buffer_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/settings.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/work_list.h"

// The accumulation buffer's clear procedure (with the accumulation buffer).
void accumClear(BufferRecord* accum) __attribute__((weak));

namespace {

constexpr GLbitfield CLEAR_MASK_KNOWN =
    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT;

// The board bits of a GL clear mask.
ULONG boardClearBits(const GLContext* gc, GLbitfield mask) {
  ULONG bits = 0;
  if (mask & GL_COLOR_BUFFER_BIT) bits |= KEL_CLEAR_COLOR;
  if (mask & GL_DEPTH_BUFFER_BIT) bits |= KEL_CLEAR_DEPTH;
  if ((mask & GL_STENCIL_BUFFER_BIT) && gc->visual.stencilPresent) bits |= KEL_CLEAR_STENCIL;
  return bits;
}

// Submits the DMA buffer of the context's master pipe state.
void submitMaster(GLContext* gc) {
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->storage == nullptr) return;
  const GeometryThreadView master = mtfGeometryThread(record->storage, 0);
  if (master.window != nullptr && master.link != nullptr)
    warpfFlushPingPongBuffers(*master.window, *master.link, FLUSH_ORDINARY);
}

}  // namespace

void __CW_ClearTS(GLContext* gc, GLbitfield mask) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (gc->renderMode.renderMode != GL_RENDER) return;
  if (b3DStudioMaxSupport != 0 && mask == GL_COLOR_BUFFER_BIT) mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  if (mask & ~CLEAR_MASK_KNOWN) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  ++gc->frameCounter;
  gc->depthRangeFlips = 0;
  const ULONG bits = boardClearBits(gc, mask);
  if ((mask & GL_ACCUM_BUFFER_BIT) && gc->visual.accumPresent && accumClear != nullptr) accumClear(&gc->accumBuffer);
  if (bits != 0 && gc->frameBuffer != nullptr) KelOglClear(gc->frameBuffer, 0, 0, bits);
  if (mask & GL_COLOR_BUFFER_BIT) setFlag(gc, CF_FRAME_SHADOW_STALE);

  if (!testFlag(gc, CF_LIST_COMPILING)) {
    gc->changeFlags |= CHANGE_SUBMIT;
    warpfProcessVertDataImmediate(gc, gc->validatedMode);
  } else if (gc->changeFlags != 0) {
    gc->changeFlags |= CHANGE_SUBMIT;
    warpfBeginChanged(gc, gc->validatedMode);
  } else {
    gc->changeFlags = CHANGE_SUBMIT;
    ThreadRecord* record = CurrentThreadRecord();
    if (record != nullptr && record->storage != nullptr && record->storage->ThreadMode == MT_MODE_WORKLIST)
      mtFlushWorkList(record->storage);
    submitMaster(gc);
  }

  ThreadRecord* record = CurrentThreadRecord();
  if (record != nullptr && record->storage != nullptr && CWdThreadAttachCount > record->storage->count) {
    gc->changeFlags |= CHANGE_SUBMIT;
    submitMaster(gc);
  }
}
