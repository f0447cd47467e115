// The DeviceProcs of a context, window information, the context switch at
// binding, and the generic, software-rendering and other-hardware set-up.
#include "oglnt/device_procs.h"

#include "oglnt/context_hooks.h"
#include "oglnt/cw_dispatch_tables.h"
#include "oglnt/enable_state.h"
#include "oglnt/escape.h"
#include "oglnt/escape_reply_checks.h"
#include "oglnt/fragment_state.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/drawable_setters.h"
#include "oglnt/zira/pipeline_records.h"

// Only stores pointers and the level count; nothing is allocated and no stored procedure is
// called. It has to run before anything calls through gc->procs.
void _cw_init_context(GLContext* gc) {
  DeviceProcs& p = gc->procs;
  p.getWindowInfo = kelfget_win_info;
  p.getFrameBufferWords = kelfget_fb_words;
  p.spare = nullptr;
  p.releasePixelObject = kelfhw_release_pixel_object;
  p.releaseTextureLevel = nullptr;  // the texture level release comes with the texture code
  p.blendHook = kelfhw_set_blend;
  p.enableHook = kelfhw_enable;
  p.disableHook = kelfhw_disable;
  p.genericInit = kelfgeneric_init_context;
  p.softwareRenderingInit = kelfsoftrend_init_context;
  p.otherHardwareInit = kelfotherHW_init_context;
  p.genericDestroy = kelfgeneric_destroy_context;
  p.softwareRenderingDestroy = kelfsoftrend_destroy_context;
  p.otherHardwareDestroy = kelfotherHW_destroy_context;
  p.fillCommonImmediate = kelfinit_common_immed_table;
  p.fillHardwareImmediate = kelfinit_sw_immed_table;  // the paths hold the same bodies
  p.fillSoftwareImmediate = kelfinit_sw_immed_table;
  p.fillCommonList = kelfinit_common_dl_table;
  p.fillHardwareList = kelfinit_hw_dl_table;
  p.fillSoftwareList = kelfinit_sw_dl_table;
  gc->textureLevelCount = TEXTURE_LEVEL_COUNT;
}

void pff3dContextSwitch(GLContext* gc) {
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr) return;
  // Binding the context that the thread already holds skips this block, so its change flags are
  // not raised again. For a different context all state is marked changed, the pipe state is
  // pointed back at it and the frame buffer is realized.
  if (record->currentContext != gc) {
    gc->changeFlags = CHANGE_ALL;
    if (gc->pipeState != nullptr) gc->pipeState->context = gc;
    if (gc->frameBuffer != nullptr && gFrameBufferHooks.realizeAll != nullptr)
      gFrameBufferHooks.realizeAll(gc->frameBuffer);
  }
  // Both links are written on every call that finds a thread record, so the record and the context
  // name each other. gc must not be null.
  record->currentContext = gc;
  gc->boundThread = record;
}

void kelInitFBForOpenGL(GLContext* gc) {
  // Without a frame-buffer object or an installed hook there is nothing to point, and the call is
  // silently skipped.
  if (gc->frameBuffer == nullptr || gFrameBufferHooks.setUpdateLoc == nullptr) return;
  gFrameBufferHooks.setUpdateLoc(gc->frameBuffer,
                                 gc->visual.doubleBuffered ? KEL_UPDATE_LOCATION_BACK : KEL_UPDATE_LOCATION_FRONT);
}

void kelfget_win_info(GLContext*, WindowRect* out) {
  WindowInfoEscape in{};
  WindowInfoReply reply{};
  // The reply holds edges, while WindowRect holds a size: left 100 and right 740 give a width of
  // 640. out is written on failure too, as an all-zero rectangle, so callers can test for an empty
  // size and never read stale values.
  const int r = oglSendSubFunction(OGLESC_GET_WINDOW_INFO, nullptr, in, reply);
  // A rectangle no window has is no answer: its width and height are not
  // worked out from it.
  if (oglEscapeSucceeded(OGLESC_GET_WINDOW_INFO, r) &&
      drawableRectUsable(reply.left, reply.top, reply.right, reply.bottom))
    *out = WindowRect{reply.left, reply.top, reply.right - reply.left, reply.bottom - reply.top};
  else
    *out = WindowRect{0, 0, 0, 0};
}

bool kelfgeneric_init_context(GLContext* gc) {
  // The entries of the three stacks, then their words. A storage that cannot
  // be had fails the creation, which frees what was made.
  for (int i = 0; i < MATRIX_STACK_COUNT; ++i) {
    MatrixStackStorage& s = gc->matrixStacks[i];
    // The size is the depth times the entry size: 32 * 196 = 6272 bytes for the modelview stack
    // and 10 * 196 = 1960 for each of the other two.
    s.entries = static_cast<MatrixRecord*>(
        __glMalloc(gc, kMatrixStackDepths[i] * MATRIX_STACK_ENTRY_BYTES, __FILE__, __LINE__));
    s.depth = 0;
    // The early return leaves earlier stacks allocated; freeRenderPathBuffers is what releases
    // them.
    if (s.entries == nullptr) return false;
  }
  for (int i = 0; i < MATRIX_STACK_COUNT; ++i) {
    MatrixStackStorage& s = gc->matrixStacks[i];
    s.words = static_cast<ULONG*>(__glMalloc(gc, kMatrixStackDepths[i] * sizeof(ULONG), __FILE__, __LINE__));
    if (s.words == nullptr) return false;
  }
  // The state reset and the conditions come only after all six allocations have succeeded, so a
  // failed creation has done neither.
  __glInitTransformState(gc);
  cw_set_dc_info(gc, RENDER_COND_GENERIC_DC, CLASSES_ALL);
  cw_set_sp_info(gc, RENDER_COND_SOFTWARE, CLASSES_ALL);
  cw_set_sp_info(gc, RENDER_COND_TEXTURE, CLASSES_ALL);
  cw_set_sp_info(gc, RENDER_COND_RENDER_MODE, CLASSES_ALL);
  // The last argument limits a condition to certain primitive classes: point smoothing is
  // registered for points alone, so it does not touch the classes of lines or polygons, while
  // stencil and blend are registered for all.
  cw_set_sp_info(gc, RENDER_COND_POINT_SMOOTH, CLASSES_POINTS);
  cw_set_sp_info(gc, RENDER_COND_LINE_SMOOTH, CLASSES_LINES);
  cw_set_sp_info(gc, RENDER_COND_POLYGON_SMOOTH, CLASSES_POLYGONS);
  cw_set_sp_info(gc, RENDER_COND_STENCIL, CLASSES_ALL);
  cw_set_sp_info(gc, RENDER_COND_UNNAMED_11, CLASSES_ALL);
  cw_set_sp_info(gc, RENDER_COND_BLEND, CLASSES_ALL);
  cw_set_sp_info(gc, RENDER_COND_UNNAMED_1, CLASSES_ALL);
  // The records' procedures and write masks follow the state the reset set.
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
  return true;
}

// Has no failing path. The hook and the pipe state are optional and are skipped when null.
bool kelfsoftrend_init_context(GLContext* gc) {
  cw_set_render_info(gc, RENDER_COND_GENERIC_DC, CLASSES_ALL);
  cw_clear_render_info(gc, RENDER_COND_SOFTWARE, CLASSES_ALL);
  // The pipeline defaults: everything changed, no error.
  gc->changeFlags = CHANGE_ALL;
  gc->glErrorCode = GL_NO_ERROR;
  initDrawableDefaults(gc);
  if (gPipelineHooks.initPipelineDefaults != nullptr) gPipelineHooks.initPipelineDefaults(gc);
  // Gives the slot a procedure that can be called harmlessly in place of a null pointer.
  if (gc->pipeState != nullptr) gc->pipeState->stages.empty = _cw_dummyproc;
  return true;
}

void _cw_dummyproc(PipeState*) {}

bool kelfotherHW_init_context(GLContext* gc) {
  // A class of none is kept, so cwSelectRenderPath still makes its temporary switch to polygons;
  // any other class becomes polygons.
  if (gc->renderPath.currentPrimitiveClass != PRIMITIVE_CLASS_NONE)
    gc->renderPath.currentPrimitiveClass = PRIMITIVE_CLASS_POLYGONS;
  return true;
}

// Frees only the stencil and accumulation buffers, each only when the visual has it. The matrix
// stacks are left to freeRenderPathBuffers.
void kelfgeneric_destroy_context(GLContext* gc) {
  if (gc->visual.stencilPresent) {
    __glFree(gc, gc->stencilBuffer.block);
    // base is cleared along with block but not freed itself, since only block is handed to
    // __glFree. The zero byte count keeps the record consistent with having no storage.
    gc->stencilBuffer.block = gc->stencilBuffer.base = nullptr;
    gc->stencilBuffer.allocatedBytes = 0;
  }
  if (gc->visual.accumPresent) {
    __glFree(gc, gc->accumBuffer.block);
    gc->accumBuffer.block = gc->accumBuffer.base = nullptr;
    gc->accumBuffer.allocatedBytes = 0;
  }
}

void freeRenderPathBuffers(GLContext* gc) {
  for (MatrixStackStorage& s : gc->matrixStacks) {
    __glFree(gc, s.entries);
    __glFree(gc, s.words);
    // Resetting the whole record also clears depth and top, which could otherwise still point into
    // the freed entries.
    s = MatrixStackStorage{};
  }
}

void kelfsoftrend_destroy_context(GLContext*) {}
void kelfotherHW_destroy_context(GLContext*) {}

int kelfhw_release_pixel_object(GLContext* gc, void* object) {
  if (object == nullptr) return 0;
  auto* pixels = static_cast<CWDrawPixels*>(object);
  // The image goes first, because its pointer is read from the record that the next line frees.
  __glFree(gc, pixels->image);
  __glFree(gc, pixels);
  return 1;
}

// Answering 1 reports success with nothing allocated, which is why the matching free procedures
// have nothing to do.
int kelfAllocSharedStateBuffer(HDC, ULONG, void*) { return 1; }
int kelfAllocSharedTextureBuffer(void*) { return 1; }
int kelfAllocSharedPixelBuffer(void*) { return 1; }
void kelfFreeSharedBuffer() {}
int kelfAllocSharedDmaBuffers(void*, void*) { return 1; }
int kelfAllocSharedBitmapBuffer(void*) { return 1; }
void kelfFreeSharedThreadBuffers(void*) {}
