// Processing a vertex input buffer: completion of the attributes, the
// per-buffer values handed to the calling thread's pipe state, and the stages
// run at once (single-thread mode) or the buffer queued on the work list.
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/fpu_precision.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/work_list.h"

namespace {

// The stages of one buffer at single precision; the thread's own control word
// is kept on its own stack and loaded back after the run.
void runStagesSinglePrecision(PipeState* pipe, DmaContextLink* link) {
  pipe->dmaLink = link;
  const uint16_t saved = fpuControlWord();
  fpuLoadControlWord(static_cast<uint16_t>(saved & ~FPU_PRECISION_CONTROL));
  warpfCoreSupervisor(pipe);
  fpuLoadControlWord(saved);
  pipe->dmaLink = nullptr;
}

// A geometry thread running a work-list entry.
void supervisorForWorkList(const GeometryThreadView& thread) {
  if (thread.pipe == nullptr) return;
  runStagesSinglePrecision(thread.pipe, thread.link);
}

[[maybe_unused]] const bool sSupervisorSlotFilled = (gWorkListSlots.coreSupervisor = &supervisorForWorkList, true);

}  // namespace

void warpfInputBufferProcessing(GLContext* gc) {
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->storage == nullptr || gc->pipeStates == nullptr) return;
  ThreadGlobalStorage* storage = record->storage;
  PipeState* pipe = gc->pipeStates[record->threadIndex];
  if (pipe == nullptr) return;
  const LONG count = gc->vertexCount;
  const bool workList = storage->ThreadMode == MT_MODE_WORKLIST;

  if (count > 0) {
    warpfCompleteAttributes(gc);
    // The vertices of a group wholly outside the view volume are not run
    // through the stages: the current values follow them all the same.
    if (gc->bufferFlags & BUFFER_KNOWN_OUTSIDE) {
      warpfUpdateCurrentValues(gc);
      if (gc->bufferFlags & BUFFER_MATERIALS) {
        warpfRefreshPipeMaterials(gc, pipe);
        gc->bufferFlags &= ~BUFFER_MATERIALS;
      }
      warpfResetBufferForNextUse(gc);
      return;
    }
    // A buffer that goes on with a group cut from the one before says so,
    // so that what runs on across the cut (the line stipple) is not restarted.
    if (gc->bufferState & BUFFER_CONTINUED) gc->bufferFlags |= BUFFER_CONTINUES_GROUP;
    pipe->inputPointers = gc->inputPointers;
    pipe->bufferFlags = gc->bufferFlags;
    for (int k = 0; k < 4; ++k) pipe->currentColor[k] = gc->currentColor[k];
    pipe->currentST[0] = gc->currentTexCoord[0];
    pipe->currentST[1] = gc->currentTexCoord[1];
    pipe->currentRQ[0] = gc->currentTexCoord[2];
    pipe->currentRQ[1] = gc->currentTexCoord[3];
    for (int k = 0; k < 3; ++k) pipe->currentNormal[k] = gc->currentNormal[k];
    pipe->vertexCount = static_cast<ULONG>(count);
    // The buffer's edge-flag words, beside the material runs completion wrote.
    pipe->currentEdgeFlag = gc->currentEdgeFlag;
    pipe->lastEdgeFlagIndex = static_cast<ULONG>(gc->lastEdgeFlagIndex);
    pipe->firstEdgeFlagIndex = static_cast<ULONG>(gc->firstEdgeFlagIndex);
    if (workList) {
      pipe->capacity = VERTEX_BUFFER_CAPACITY;
      // The current values follow this buffer before the list aims the
      // context at the next entry's buffer (or, when it is full, at the
      // first): they are read from the buffer the context still points at.
      warpfUpdateCurrentValues(gc);
      mtPutEntryOnWorkList(gc, &gc->inputPointers);
    } else {
      const GeometryThreadView self = mtfGeometryThread(storage, record->threadIndex);
      runStagesSinglePrecision(pipe, self.pipe == pipe ? self.link : nullptr);
    }
  }
  if (!workList || count <= 0) warpfUpdateCurrentValues(gc);
  // The material the buffer ended with is the context's.
  if (gc->bufferFlags & BUFFER_MATERIALS) {
    warpfRefreshPipeMaterials(gc, pipe);
    gc->bufferFlags &= ~BUFFER_MATERIALS;
  }
  if (workList) {
    mtfPrepareWorkListEntryForNewData(gc, storage, storage->putIndex);
    gc->lastEdgeFlagIndex = 0;
  } else {
    warpfResetBufferForNextUse(gc);
  }
}
