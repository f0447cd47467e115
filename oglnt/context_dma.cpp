// The context side of the DMA buffer pairs: the geometry threads' windows set
// up for a context, its flag words and the submission of its buffer.
#include "oglnt/context_dma.h"

#include "oglnt/buffer_records.h"
#include "oglnt/context_hooks.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/drawable_setters.h"
#include "oglnt/zira/matrix_preparation.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/spin_lock.h"
#include "oglnt/zira/validation_slots.h"
#include "oglnt/zira/work_list.h"

namespace {

constexpr LONG MAX_GEOMETRY_THREADS = 2;

// The links through which the calling thread's geometry threads submit: one
// per thread index, rebuilt whenever the work list asks for a thread's view.
thread_local DmaContextLink tGeometryLinks[MAX_GEOMETRY_THREADS];

bool contextSubmits(const GLContext* gc) {
  return gc != nullptr && gc->frameBuffer != nullptr && gc->privateSharedState != nullptr &&
         gc->driverSharedState != nullptr;
}

// The storage whose work list the calling application thread owns and uses
// for the context's window; null in the other modes.
ThreadGlobalStorage* ownWorkList(const GLContext* gc) {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->threadIndex != 0 || gc->pipeState == nullptr) return nullptr;
  ThreadGlobalStorage* storage = gc->pipeState->dma.storage;
  if (storage == nullptr || storage != record->storage || storage->ThreadMode != MT_MODE_WORKLIST) return nullptr;
  return storage;
}

// Entries or segments of the work list not yet submitted.
bool workListHoldsUnsent(ThreadGlobalStorage* storage) {
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  const bool unsent = storage->sendIndex != storage->putIndex;
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
  return unsent;
}

// Geometry thread i of the storage, submitting for the storage's current
// context. A thread whose window is unarmed, or a slave that holds no device
// context to submit on, gets no view: it runs no entries and the drain on
// the application thread runs them instead.
GeometryThreadView contextGeometryThread(ThreadGlobalStorage* storage, LONG i) {
  if (i < 0 || i >= storage->count || i >= MAX_GEOMETRY_THREADS || storage->pipeStates == nullptr)
    return GeometryThreadView{};
  PipeState* pipe = storage->pipeStates[i];
  GLContext* gc = storage->workListContext;
  if (pipe == nullptr || pipe->dma.W == nullptr || !contextSubmits(gc)) return GeometryThreadView{};
  const ThreadRecord* record = CurrentThreadRecord();
  if (i > 0 && (record == nullptr || record->threadIndex != i || record->currentDc == nullptr))
    return GeometryThreadView{};
  tGeometryLinks[i] = contextDmaLink(gc);
  return GeometryThreadView{pipe, &pipe->dma, &tGeometryLinks[i]};
}

[[maybe_unused]] const bool sGeometryThreadSlotFilled = (gWorkListSlots.geometryThread = &contextGeometryThread, true);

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
  gc->changeFlags2 |= CHANGE2_WINDOW;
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
  // In work-list mode the entries and segments the list still holds go too:
  // the windows they were written through start anew.
  GLContext* current = record->currentContext;
  const DmaWindow& own = storage->pipeStates[0]->dma;
  const bool workList = storage->ThreadMode == MT_MODE_WORKLIST;
  if (current != nullptr && current != gc && own.W != nullptr &&
      (own.W != own.segmentStart || (workList && workListHoldsUnsent(storage))))
    contextFlushDma(current, FLUSH_ORDINARY);
  DmaWindow windows[MAX_GEOMETRY_THREADS];
  for (LONG i = 0; i < count; ++i) windows[i] = storage->pipeStates[i]->dma;
  __CW_InitPPBuffersTS(windows, storage->dmaDescriptors, count);
  for (LONG i = 0; i < count; ++i) storage->pipeStates[i]->dma = windows[i];
  // The windows chain their segments through the list while it is in use
  // (mode switches carry them along).
  for (LONG i = 0; i < storage->count; ++i)
    if (storage->pipeStates[i] != nullptr) storage->pipeStates[i]->dma.storage = workList ? storage : nullptr;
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
  if (!contextSubmits(gc) || gc->pipeState == nullptr) return false;
  DmaWindow& w = gc->pipeState->dma;
  if (w.W == nullptr) return false;  // no buffers on this thread
  // Work list: the queued entries run (here or on the slave) and their
  // segments are chained into this submission, in the order they were given.
  ThreadGlobalStorage* storage = kind != FLUSH_MID_BUFFER ? ownWorkList(gc) : nullptr;
  if (storage != nullptr) mtFlushWorkList(storage);
  DmaContextLink link = contextDmaLink(gc);
  const bool sent = warpfFlushPingPongBuffers(w, link, kind);
  // A window change the display driver answered (to this submission or to a
  // slave's) is handed over through the storage; with the list drained the
  // slaves are between entries, so the context takes it now, as it would
  // without the list, and not a context bound after it.
  if (storage != nullptr && storage->resizePending && storage->workListContext == gc) {
    mtfAcquireSpinLock(&storage->WorkListSpinLock);
    if (storage->resizePending) mtResizeWindow(gc, storage, storage);
    mtfReleaseSpinLock(&storage->WorkListSpinLock);
  }
  return sent;
}

// Validation submits through the context's submission.
[[maybe_unused]] const bool sValidationSubmitFilled = (gValidationSlots.submit = &contextFlushDma, true);

// The waiting vertices are processed first, then the DMA buffer goes out:
// the validation after the drain sees the submission asked for and makes it.
void contextDrain(GLContext* gc) {
  gc->changeFlags |= CHANGE_SUBMIT;
  if (gc->inputPointers.flagWords != nullptr)
    warpfProcessVertDataImmediate(gc, gc->validatedMode);
  else
    contextFlushDma(gc, FLUSH_ORDINARY);
}

// Between glBegin and glEnd the open group is kept aside, not processed;
// what the board was given already goes out.
void contextPark(GLContext* gc) {
  if (gc->inputPointers.flagWords != nullptr) warpfParkOpenGroup(gc);
  contextFlushDma(gc, FLUSH_ORDINARY);
}

// Every pipe state of the calling thread's storage, for the context.
void initPipeStates(GLContext* gc) {
  ThreadRecord* record = CurrentThreadRecord();
  ThreadGlobalStorage* storage = record != nullptr ? record->storage : nullptr;
  if (storage == nullptr || storage->pipeStates == nullptr) return;
  for (LONG i = 0; i < storage->count; ++i)
    if (storage->pipeStates[i] != nullptr) __CW_InitPipeStateTS(gc, storage->pipeStates[i]);
}

PipelineHooks BoardPipelineHooks() {
  PipelineHooks h{};
  h.initFbClass = &__CW_InitFbClassTS;
  h.setupVertexNext = &__CW_setupVertexNext;
  h.newDrawable = &__CW_NewDrawableTS;
  h.drawable = &__CW_DrawableTS;
  h.screenSize = &__CW_ScreenSizeTS;
  h.initPipeState = &initPipeStates;
  h.initPipelineDefaults = &__CW_InitTS;
  h.drain = &contextDrain;
  h.park = &contextPark;
  h.resume = &warpfResumeParkedGroup;
  h.beginChangedMatrix = &warpfBeginChangedMatrix;
  return h;
}
