// glFlush and glFinish: both ask for a submission and drain what waits for
// the board; neither waits for the board to finish.
#include "oglnt/context_hooks.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"

namespace {

void flushToBoard(GLContext* gc) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  gc->changeFlags |= CHANGE_SUBMIT;
  if (gPipelineHooks.drain != nullptr) gPipelineHooks.drain(gc);
}

}  // namespace

void __glim_FlushTS(GLContext* gc) { flushToBoard(gc); }
void __glim_FinishTS(GLContext* gc) { flushToBoard(gc); }
