// The work list: queueing full vertex input buffers as entries, running them
// on a geometry thread, draining the list, chaining the finished entries' DMA
// segments into the segment list at a submission, and applying a window
// rectangle handed over while the list is in use.
#pragma once
#include <array>

#include "oglnt/escape_records.h"
#include "oglnt/zira/pipeline_records.h"
#include "win32/win32_types.h"

struct GLContext;
struct ThreadGlobalStorage;
struct DmaWindow;
struct DmaContextLink;

// Entry k: bits 0 to k set (the done bits of entries 0..k).
constexpr std::array<ULONG, 32> mtReadyToDmaMask = [] {
  std::array<ULONG, 32> t{};
  for (int k = 0; k < 32; ++k) t[k] = k == 31 ? 0xFFFFFFFFu : (1u << (k + 1)) - 1;
  return t;
}();

// Entry i: 0xFFFFFFFF shifted left by i (entry 32 is 0).
constexpr std::array<ULONG, 33> andMaskToClearRestOfWord = [] {
  std::array<ULONG, 33> t{};
  for (int i = 0; i < 33; ++i) t[i] = i == 32 ? 0u : 0xFFFFFFFFu << i;
  return t;
}();

// What a geometry thread runs the work list with: its pipe state, its DMA
// window and the link through which it submits.
struct GeometryThreadView {
  PipeState* pipe;
  DmaWindow* window;
  DmaContextLink* link;
};

// The work list's slots, filled by the pipeline.
struct WorkListSlots {
  // warpfCoreSupervisor: runs the stages on the buffer the pipe state points
  // at, writing packets into the thread's DMA window (and saving and restoring
  // the thread's own floating-point control word around them).
  void (*coreSupervisor)(const GeometryThreadView& thread);
  // mtfPrepareWorkListEntryForNewData: aims the context at entry k's buffer.
  void (*prepareEntryForNewData)(GLContext* gc, ThreadGlobalStorage* storage, LONG k);
  // The pipe state, window and link of geometry thread `threadIndex` of a storage.
  GeometryThreadView (*geometryThread)(ThreadGlobalStorage* storage, LONG threadIndex);
  // The context's input pointer set (the buffer it is filling).
  const InputPointerSet* (*contextInputPointers)(GLContext* gc);
};
extern WorkListSlots gWorkListSlots;

// The view of geometry thread `threadIndex` (all null while the slot is empty).
GeometryThreadView mtfGeometryThread(ThreadGlobalStorage* storage, LONG threadIndex);

// Command idle; take, put and send index 0; done bits 0.
void mtResetWorkListPtrs(ThreadGlobalStorage* storage);
// The same on the calling thread's storage, then the context aimed at entry
// 0's buffer and the caller's put count 0.
void mtfResetWorkListToTop(GLContext* gc);

// Queues the current buffer (application thread).
void mtPutEntryOnWorkList(GLContext* gc, const InputPointerSet* inputPointerSet);
// Runs entry k on the calling geometry thread; called and returns with the
// work list's lock held.
void mtExecuteWorkListEntry(GLContext* gc, const GeometryThreadView& caller, ThreadGlobalStorage* storage, LONG k);
// Drain: runs every entry not yet taken on the calling thread, sets the
// command idle and waits until every queued entry is done.
void mtFlushWorkList(ThreadGlobalStorage* storage);
// Chains the finished segments of the window's storage into the current
// segment-list half and fills the chaining words of the submission; 1 when
// it appended a partial segment of the entry the caller is running.
int mtfFlushPingPongBuffers(DmaWindow& w, DmaSubmitRecord& record, int kind);
// Applies a handed-over window rectangle (application thread, lock held).
void mtResizeWindow(GLContext* gc, ThreadGlobalStorage* waitStorage, ThreadGlobalStorage* storage);
// Switches the calling thread's storage between MT_MODE_SINGLE (slaves
// suspended) and MT_MODE_WORKLIST; a storage of one geometry thread stays as it is.
void mtfManageSlaveThreads(GLContext* gc, LONG mode);

// The segment-count field of a segment from `start` to the write pointer:
// its words minus 1, 0 for a segment of 0 or 1 words.
ULONG mtfSegmentCount(const ULONG* start, const ULONG* writePointer);
