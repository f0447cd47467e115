// The work list: entries queued, run on a geometry thread, drained, and their
// DMA segments chained at a submission.
#include "oglnt/zira/work_list.h"

#include "kernel32/kernel32.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/line_stipple.h"
#include "oglnt/zira/schedule_hook.h"
#include "oglnt/zira/spin_lock.h"

WorkListSlots gWorkListSlots{};

namespace {

ULONG_PTR addr(const ULONG* p) { return reinterpret_cast<ULONG_PTR>(p); }

// The display driver's 32-bit address of a word of the current buffer.
ULONG driverAddress(const DmaWindow& w, const ULONG* p) {
  return static_cast<ULONG>(addr(p) + static_cast<ULONG_PTR>(w.currentTranslation));
}

LONG callerIndex() {
  const ThreadRecord* record = CurrentThreadRecord();
  return record != nullptr ? record->threadIndex : 0;
}

void lock(ThreadGlobalStorage* s) { mtfAcquireSpinLock(&s->WorkListSpinLock); }
void unlock(ThreadGlobalStorage* s) { mtfReleaseSpinLock(&s->WorkListSpinLock); }

void prepareEntry(GLContext* gc, ThreadGlobalStorage* storage, LONG k) {
  if (gWorkListSlots.prepareEntryForNewData != nullptr) gWorkListSlots.prepareEntryForNewData(gc, storage, k);
}

// The per-buffer values travel between the queueing thread's pipe state and
// the entry, and from the entry to the pipe state of the thread that runs it.
void copyToEntry(WorkListEntry& e, const PipeState& p, const InputPointerSet& set) {
  e.inputPointers = set;
  e.vertexCount = p.vertexCount;
  for (int i = 0; i < 4; ++i) e.currentColor[i] = p.currentColor[i];
  for (int i = 0; i < 2; ++i) e.currentST[i] = p.currentST[i], e.currentRQ[i] = p.currentRQ[i];
  for (int i = 0; i < 3; ++i) e.currentNormal[i] = p.currentNormal[i];
  e.bufferFlags = p.bufferFlags;
  mtfCarryFromPipe(e.carried, p);
}

void copyToPipe(PipeState& p, const WorkListEntry& e) {
  p.inputPointers = e.inputPointers;
  p.vertexCount = e.vertexCount;
  for (int i = 0; i < 4; ++i) p.currentColor[i] = e.currentColor[i];
  for (int i = 0; i < 2; ++i) p.currentST[i] = e.currentST[i], p.currentRQ[i] = e.currentRQ[i];
  for (int i = 0; i < 3; ++i) p.currentNormal[i] = e.currentNormal[i];
  p.bufferFlags = e.bufferFlags;
  mtfCarryToPipe(p, e.carried);
}

// A buffer that goes on with a stippled line group starts in the pattern
// where the buffer before it ended, whichever thread ran that one: the entry
// waits until the entries before it are done and takes the position the
// latest of them that ran its stages left. With none (the list started again
// at its top since), the thread's own pipe state holds the position the list
// left at its top.
void takeStippleFromEntryBefore(ThreadGlobalStorage* storage, LONG k, PipeState& pipe) {
  if (k == 0) return;
  const ULONG before = mtReadyToDmaMask[k - 1];
  while ((storage->doneBits.load() & before) != before) {
    mtfSchedulePoint(SchedulePoint::Wait);
    Sleep(0);
  }
  for (LONG j = k - 1; j >= 0; --j) {
    const StipplePosition& left = storage->entries[j].carried.stippleAfter;
    if (left.valid) {
      warpfSetStipplePosition(&pipe, left);
      return;
    }
  }
}

// The list starts again at its top (lock held, every entry done): every
// geometry thread's pipe state takes the stipple position the last entry
// that ran its stages left, for a group the top entry goes on with.
void handStippleToTop(ThreadGlobalStorage* storage) {
  if (storage->entries == nullptr || storage->pipeStates == nullptr) return;
  for (LONG j = storage->putIndex - 1; j >= 0; --j) {
    const StipplePosition& left = storage->entries[j].carried.stippleAfter;
    if (!left.valid) continue;
    for (LONG i = 0; i < storage->count; ++i)
      if (storage->pipeStates[i] != nullptr) warpfSetStipplePosition(storage->pipeStates[i], left);
    return;
  }
}

// The windows of the storage's geometry threads chain their segments through
// the list exactly while it is in use.
void windowsFollowMode(ThreadGlobalStorage* storage) {
  if (storage->pipeStates == nullptr) return;
  ThreadGlobalStorage* list = storage->ThreadMode == MT_MODE_WORKLIST ? storage : nullptr;
  for (LONG i = 0; i < storage->count; ++i)
    if (storage->pipeStates[i] != nullptr) storage->pipeStates[i]->dma.storage = list;
}

}  // namespace

GeometryThreadView mtfGeometryThread(ThreadGlobalStorage* storage, LONG threadIndex) {
  if (gWorkListSlots.geometryThread == nullptr || storage == nullptr) return GeometryThreadView{};
  return gWorkListSlots.geometryThread(storage, threadIndex);
}

ULONG mtfSegmentCount(const ULONG* start, const ULONG* writePointer) {
  const ULONG words = static_cast<ULONG>(writePointer - start);
  return (words > 0 ? words - 1 : 0) & SEGMENT_COUNT_MASK;
}

void mtResetWorkListPtrs(ThreadGlobalStorage* storage) {
  lock(storage);
  handStippleToTop(storage);
  mtfIssueSlaveCommand(storage, MT_CMD_IDLE);
  storage->takeIndex = 0;
  storage->putIndex = 0;
  storage->sendIndex = 0;
  storage->doneBits = 0;
  unlock(storage);
}

void mtfResetWorkListToTop(GLContext* gc) {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->storage == nullptr) return;
  ThreadGlobalStorage* storage = record->storage;
  mtResetWorkListPtrs(storage);
  prepareEntry(gc, storage, 0);
  storage->statusRecords[record->threadIndex].entryIndex = 0;
}

void mtResizeWindow(GLContext* gc, ThreadGlobalStorage* waitStorage, ThreadGlobalStorage* storage) {
  (void)gc;
  // The slaves must be between entries: none may write packets for the old window.
  const LONG command = storage->SlaveCommand;
  mtfIssueSlaveCommand(storage, MT_CMD_IDLE);
  unlock(storage);
  mtfWaitForSlaveThreadStatus(waitStorage, MT_STATUS_IDLE);
  lock(storage);
  const GeometryThreadView app = mtfGeometryThread(storage, 0);
  LONG rect[4] = {storage->newWindowLeft, storage->newWindowTop, storage->newWindowRight, storage->newWindowBottom};
  if (app.link != nullptr) {
    DmaContextLink& link = *app.link;
    // A base that moved with the window is taken now that no slave writes packets.
    if (link.driverRecord != nullptr && link.privateCopy != nullptr && link.registerBase != nullptr)
      warpfTakeRegisterBase(link);
    if (link.fbo != nullptr) KelSetGeometry(link.fbo, rect);
    // The drawable, the matrices and the software buffers follow the new size.
    if (link.windowChanged != nullptr)
      link.windowChanged(link.owner, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
  }
  mtfIssueSlaveCommand(storage, command);
  storage->resizePending = 0;
}

void mtPutEntryOnWorkList(GLContext* gc, const InputPointerSet* inputPointerSet) {
  const LONG caller = callerIndex();
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->storage == nullptr) return;
  ThreadGlobalStorage* storage = record->storage;
  const GeometryThreadView self = mtfGeometryThread(storage, caller);

  lock(storage);
  if (storage->resizePending) mtResizeWindow(gc, storage, storage);
  const LONG k = storage->putIndex;
  storage->putIndex = k + 1;
  WorkListEntry& e = storage->entries[k];
  if (self.pipe != nullptr)
    copyToEntry(e, *self.pipe, *inputPointerSet);
  else
    e.inputPointers = *inputPointerSet;
  e.state = WLE_QUEUED;
  mtfIssueSlaveCommand(storage, MT_CMD_WORK);
  unlock(storage);

  if (k + 1 >= storage->capacity) {
    // The list is full: run what is left, submit, and start again at the top.
    mtFlushWorkList(storage);
    if (self.window != nullptr && self.link != nullptr)
      warpfFlushPingPongBuffers(*self.window, *self.link, FLUSH_ORDINARY);
    mtfResetWorkListToTop(gc);
    return;
  }
  storage->statusRecords[caller].entryIndex = k + 1;
  prepareEntry(gc, storage, k + 1);
}

void mtExecuteWorkListEntry(GLContext* gc, const GeometryThreadView& caller, ThreadGlobalStorage* storage, LONG k) {
  const LONG index = caller.window != nullptr ? caller.window->threadIndex : callerIndex();
  if (storage->resizePending && index == 0) mtResizeWindow(gc, storage, storage);
  storage->takeIndex = k + 1;
  WorkListEntry& e = storage->entries[k];
  if (e.state != WLE_SKIP) {
    e.state = WLE_RUNNING;
    unlock(storage);
    DmaSegmentRecord& seg = storage->segmentRecords[k];
    if (caller.pipe != nullptr) {
      copyToPipe(*caller.pipe, e);
      if (warpfStippleContinuesFromBufferBefore(caller.pipe)) takeStippleFromEntryBefore(storage, k, *caller.pipe);
    }
    storage->statusRecords[index].entryIndex = k;
    if (caller.window != nullptr) {
      DmaWindow& w = *caller.window;
      w.entryStart = w.W;
      seg.driverAddress = driverAddress(w, w.W);
      if (gWorkListSlots.coreSupervisor != nullptr) gWorkListSlots.coreSupervisor(caller);
      // A submission inside the entry moved the start to the other buffer.
      seg.control = mtfSegmentCount(w.entryStart, w.W) | SEGMENT_FINISHED;
      seg.previousWord = w.entryStart[-1];
    } else {
      seg = DmaSegmentRecord{SEGMENT_FINISHED, 0, 0};
    }
    if (caller.pipe != nullptr) e.carried.stippleAfter = warpfStipplePosition(caller.pipe);
    lock(storage);
  } else {
    // A segment of state packets leaves the line stipple where it was.
    e.carried.stippleAfter = StipplePosition{};
  }
  e.state = WLE_DONE;
  storage->doneBits.fetch_or(1u << k);
}

void mtFlushWorkList(ThreadGlobalStorage* storage) {
  const GeometryThreadView self = mtfGeometryThread(storage, callerIndex());
  // The caller's material copies are what the next buffer it queues starts
  // with: the entries it runs here, each lit with its own materials, leave
  // them as they were.
  MaterialChangeRecord kept[2];
  if (self.pipe != nullptr) warpfTakePipeMaterials(*self.pipe, kept);
  bool ran = false;
  lock(storage);
  while (storage->takeIndex < storage->putIndex) {
    mtExecuteWorkListEntry(storage->workListContext, self, storage, storage->takeIndex);
    ran = true;
  }
  if (ran && self.pipe != nullptr) warpfLoadPipeMaterials(self.pipe, kept);
  mtfIssueSlaveCommand(storage, MT_CMD_IDLE);
  const LONG put = storage->putIndex;
  unlock(storage);
  if (put == 0) return;
  const ULONG ready = mtReadyToDmaMask[put - 1];
  while ((storage->doneBits.load() & ready) != ready) {
    mtfSchedulePoint(SchedulePoint::Wait);
    Sleep(0);
  }
}

int mtfFlushPingPongBuffers(DmaWindow& w, DmaSubmitRecord& record, int kind) {
  ThreadGlobalStorage* storage = w.storage;
  if (storage == nullptr) return 0;
  for (;;) {
    lock(storage);
    const LONG cap = storage->capacity;
    // A buffer that fills inside an entry chains up to that entry; a buffer
    // that fills outside one (the entry index is then the put count) chains
    // as an ordinary submission does.
    const LONG own = storage->statusRecords[w.threadIndex].entryIndex;
    const bool ownEntry =
        kind == FLUSH_MID_BUFFER && own >= 0 && own < cap && storage->entries[own].state == WLE_RUNNING;
    LONG last = ownEntry ? own : (storage->takeIndex > 0 ? storage->takeIndex - 1 : 0);
    if (last >= cap) last = cap - 1;
    const LONG send = storage->sendIndex;
    bool inUse = false;
    for (LONG e = send; e <= last; ++e) inUse |= storage->entries[e].state != WLE_FREE;
    if (!inUse) {
      unlock(storage);
      return 0;
    }
    LONG end = send;  // the run of finished entries is [send, end)
    while (end <= last && storage->entries[end].state == WLE_DONE) ++end;
    const bool reachesLast = end > last;
    // Only the caller's own running entry may end the chain with a partial
    // segment; an entry another thread runs is waited for.
    const bool callerRunsLast = ownEntry && end == last;
    if (!reachesLast && !callerRunsLast) {
      // An entry before the caller's runs on the other thread: try again.
      unlock(storage);
      mtfSchedulePoint(SchedulePoint::Wait);
      continue;
    }
    auto* half = reinterpret_cast<DmaSegmentRecord*>(storage->currentHalfClient);
    const ULONG_PTR halfClient = storage->currentHalfClient;
    const ULONG_PTR halfDriver = storage->currentHalfDriver;
    LONG next = send;
    for (LONG e = send; e < end; ++e) {
      if ((storage->segmentRecords[e].control & SEGMENT_COUNT_MASK) != 0) half[next++] = storage->segmentRecords[e];
      storage->entries[e].state = WLE_FREE;
    }
    int result = 0;
    if (callerRunsLast) {
      storage->sendIndex = last;
      const DmaSegmentRecord& running = storage->segmentRecords[last];
      DmaSegmentRecord partial{mtfSegmentCount(w.entryStart, w.W) | SEGMENT_PRESENT, running.driverAddress,
                               w.entryStart[-1]};
      if ((partial.control & SEGMENT_COUNT_MASK) != 0) half[next++] = partial;
      result = 1;
    } else {
      storage->sendIndex = last + 1;
    }
    // The other half takes the next chain while the display driver reads this one.
    const bool wasA = storage->currentHalfClient == storage->halfAClient;
    storage->currentHalfClient = wasA ? storage->halfBClient : storage->halfAClient;
    storage->currentHalfDriver = wasA ? storage->halfBDriver : storage->halfADriver;
    storage->currentTranslation = wasA ? storage->halfBTranslation : storage->halfATranslation;
    if (next > send) {
      DmaSegmentRecord& lastRecord = half[next - 1];
      lastRecord.control = (lastRecord.control & ~SEGMENT_ENTRY_DONE) | SEGMENT_LAST;
      record.segmentListDriver = halfDriver;
      record.segmentListClient = halfClient;
      record.firstSegment = static_cast<ULONG>(send);
      record.lastSegment = static_cast<ULONG>(next - 1);
    }
    unlock(storage);
    return result;
  }
}

void mtfManageSlaveThreads(GLContext* gc, LONG mode) {
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->storage == nullptr) return;
  ThreadGlobalStorage* storage = record->storage;
  const LONG now = storage->ThreadMode;
  if (now == mode || (now != MT_MODE_SINGLE && now != MT_MODE_WORKLIST)) return;
  const GeometryThreadView self = mtfGeometryThread(storage, record->threadIndex);
  if (self.window != nullptr && self.link != nullptr)
    warpfFlushPingPongBuffers(*self.window, *self.link, FLUSH_ORDINARY);
  if (mode == MT_MODE_SINGLE) {
    lock(storage);
    mtfIssueSlaveCommand(storage, MT_CMD_SUSPEND);
    unlock(storage);
    mtfWaitForSlaveThreadStatus(storage, MT_STATUS_SUSPENDED);
    storage->ThreadMode = MT_MODE_SINGLE;
    windowsFollowMode(storage);
    // The stages now run on this thread, on the buffer the context is filling.
    const InputPointerSet* set =
        gWorkListSlots.contextInputPointers != nullptr ? gWorkListSlots.contextInputPointers(gc) : nullptr;
    if (self.pipe != nullptr && set != nullptr) self.pipe->inputPointers = *set;
    return;
  }
  if (mode != MT_MODE_WORKLIST) return;
  lock(storage);
  mtfIssueSlaveCommand(storage, MT_CMD_IDLE);
  unlock(storage);
  // A slave reports "suspended" just before it suspends itself: a resume that
  // comes in between is lost, so resume again while it still says so.
  for (LONG i = 1; i < storage->count; ++i) {
    if (storage->threadHandles == nullptr || storage->threadHandles[i] == nullptr) continue;
    for (;;) {
      ResumeThread(storage->threadHandles[i]);
      mtfSchedulePoint(SchedulePoint::Resumed);
      const LONG status = storage->statusRecords[i].status;
      if (status != MT_STATUS_SUSPENDED) break;
      mtfSchedulePoint(SchedulePoint::Wait);
      Sleep(0);
    }
  }
  storage->ThreadMode = MT_MODE_WORKLIST;
  windowsFollowMode(storage);
  mtfSetCurrentHdc(nullptr, record->currentDc);
}
