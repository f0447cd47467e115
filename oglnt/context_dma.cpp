#include "oglnt/context_dma.h"

#include "oglnt/buffer_records.h"
#include "oglnt/context_hooks.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"

namespace {

constexpr LONG MAX_GEOMETRY_THREADS = 2;

bool descriptorHasBuffers(const DmaBufferDescriptor& d) {
  return d.bufferAClient != 0 && d.bufferBClient != 0 && d.size != 0;
}

// The display driver's new drawable, taken into the context after the
// frame-buffer object has its geometry: screen size, drawable, matrices and
// the software buffers.
void windowChanged(void* owner, LONG left, LONG top, LONG width, LONG height) {
  auto* gc = static_cast<GLContext*>(owner);
  const SharedStateRecord* drv = gc->driverSharedState;
  if (gPipelineHooks.screenSize != nullptr && drv != nullptr)
    gPipelineHooks.screenSize(gc, drv->screenWidth, drv->screenHeight);
  gc->windowLeft = left;
  gc->windowTop = top;
  gc->windowWidth = width;
  gc->windowHeight = height;
  if (gPipelineHooks.drawable != nullptr) gPipelineHooks.drawable(gc, left, top, width, height);
  if (gPipelineHooks.beginChangedMatrix != nullptr) gPipelineHooks.beginChangedMatrix(gc, gc->changeFlags);
  kelGCresizebuffersTS(gc, width, height);
  kelGCresizeAccumTS(gc, width, height);
}

}  // namespace

void __CW_InitPPBuffersTS(GLContext* gc) {
  ThreadRecord* record = CurrentThreadRecord();
  if (gc == nullptr || record == nullptr) return;
  ThreadGlobalStorage* storage = record->storage;
  if (storage == nullptr || storage->dmaDescriptors == nullptr || storage->pipeStates == nullptr) return;
  // The windows lie in separate pipe states: set them up side by side and put
  // them back. Only the leading threads whose buffers exist take part (a slave
  // geometry thread asks for its pair when it starts).
  LONG count = 0;
  while (count < storage->count && count < MAX_GEOMETRY_THREADS && storage->pipeStates[count] != nullptr &&
         descriptorHasBuffers(storage->dmaDescriptors[count]))
    ++count;
  if (count == 0) return;
  // Packets another context left in this thread's buffer go out for it before
  // the window starts anew (a creation while that context is current).
  GLContext* current = record->currentContext;
  const DmaWindow& own = storage->pipeStates[0]->dma;
  if (current != nullptr && current != gc && own.W != nullptr && own.W != own.segmentStart)
    contextFlushDma(current, FLUSH_ORDINARY);
  DmaWindow windows[MAX_GEOMETRY_THREADS];
  for (LONG i = 0; i < count; ++i) windows[i] = storage->pipeStates[i]->dma;
  __CW_InitPPBuffersTS(windows, storage->dmaDescriptors, count);
  for (LONG i = 0; i < count; ++i) storage->pipeStates[i]->dma = windows[i];
}

void __CW_InitwarpFlags(GLContext* gc) {
  gc->contextFlags[CONTEXT_FLAG_WORD_0] = gc->contextFlags[CONTEXT_FLAG_WORD_1] =
      gc->contextFlags[CONTEXT_FLAG_WORD_2] = 0;
  const ThreadRecord* record = CurrentThreadRecord();
  if (record != nullptr && record->storage != nullptr && record->storage->dmaDescriptors != nullptr &&
      record->storage->dmaDescriptors[0].texels32 != 0)
    setFlag(gc, CF_TEXELS_32);
}

DmaContextLink contextDmaLink(GLContext* gc) {
  const ThreadRecord* record = CurrentThreadRecord();
  DmaContextLink link{};
  link.fbo = gc->frameBuffer;
  link.privateCopy = gc->privateSharedState;
  link.driverRecord = gc->driverSharedState;
  link.changeFlags = &gc->changeFlags;
  link.changeFlags2 = &gc->changeFlags2;
  link.flagWord3 = &gc->contextFlags[CONTEXT_FLAG_WORD_2];
  link.loadedStateMasks = gc->loadedStateMasks;
  link.registerBase = &gc->registerBase;
  link.dc = record != nullptr ? record->currentDc : nullptr;
  link.owner = gc;
  link.windowChanged = &windowChanged;
  link.registerBaseChanged = nullptr;  // the state record carries the base to every packet
  return link;
}

bool contextFlushDma(GLContext* gc, int kind) {
  if (gc == nullptr || gc->pipeState == nullptr || gc->frameBuffer == nullptr || gc->privateSharedState == nullptr ||
      gc->driverSharedState == nullptr)
    return false;
  DmaWindow& w = gc->pipeState->dma;
  if (w.W == nullptr) return false;  // no buffers on this thread
  DmaContextLink link = contextDmaLink(gc);
  return warpfFlushPingPongBuffers(w, link, kind);
}

void contextDrain(GLContext* gc) { contextFlushDma(gc, FLUSH_ORDINARY); }

PipelineHooks BoardPipelineHooks() {
  PipelineHooks h{};
  h.drain = &contextDrain;
  return h;
}
