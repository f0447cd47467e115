// Per-thread records of the driver: the ThreadRecord, the ThreadGlobalStorage
// of each application thread and their set-up and teardown.
#include "oglnt/thread_records.h"

#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "oglnt/escape.h"
#include "oglnt/settings.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/memory.h"
#include "oglnt/zira/slave_thread.h"
#include "oglnt/zira/spin_lock.h"
#include "user32/user32.h"

volatile LONG CWdThreadAttachCount = 0;
volatile LONG CWdPipeStateHandle = 0;
HANDLE CreateContextMutex = nullptr;
ULONG bForceWorkList = 0;

namespace {

constexpr const char* CREATE_CONTEXT_MUTEX_NAME = "KelCreateContextMutex";

template <class T>
T* allocZeroed(SIZE_T count) {
  return static_cast<T*>(LocalAlloc(LPTR, sizeof(T) * count));
}

void freeBlock(void* block) {
  if (block != nullptr) LocalFree(block);
}

// Asks the display driver for the calling thread's DMA buffer pair into its
// slot of the storage; true when the answer came and is usable.
bool getDmaBuffers(ThreadGlobalStorage* storage, LONG threadIndex) {
  DmaBuffersEscape request{};
  request.reserved = 0;
  request.process = GetCurrentProcess();
  DmaBufferDescriptor* descriptor = &storage->dmaDescriptors[threadIndex];
  const int result = oglSendSubFunction(OGLESC_GET_DMA_BUFFERS, nullptr, request, *descriptor);
  if (oglEscapeSucceeded(OGLESC_GET_DMA_BUFFERS, result)) return true;
  // Whatever a failed answer left in the slot is no buffer of this thread's.
  *descriptor = DmaBufferDescriptor{};
  return false;
}

// Gives a thread's DMA buffers back to the display driver.
void sendThreadEnd(const DmaBufferDescriptor* descriptor) {
  ThreadEndEscape request{};
  request.releaseHandle = descriptor != nullptr ? descriptor->releaseHandle : 0;
  oglSendSubFunction(OGLESC_THREAD_END, nullptr, request);
}

// Gives a thread's pair back and empties its descriptor with it: the display
// driver frees the pair, and a context made later counts only descriptors that
// still hold buffers.
void releaseDmaBuffers(DmaBufferDescriptor* descriptor) {
  sendThreadEnd(descriptor);
  if (descriptor != nullptr) *descriptor = DmaBufferDescriptor{};
}

// A buffer pair the driver can write into: both buffers present and each big
// enough for reserved bytes at its end plus a buffer of DMA_BUFFER_MIN_BYTES,
// so that the submit mark and the hard limit never wrap.
bool dmaBuffersUsable(const DmaBufferDescriptor& d, ULONG reserved) {
  if (d.bufferAClient == 0 || d.bufferBClient == 0) return false;
  if (d.size % alignof(DmaSegmentRecord) != 0) return false;
  return d.size >= reserved && d.size - reserved >= DMA_BUFFER_MIN_BYTES;
}

// Carves the DmaSegmentList halves from the ends of the two buffers.
void carveSegmentList(ThreadGlobalStorage* storage, DmaBufferDescriptor* d) {
  const ULONG half = static_cast<ULONG>(storage->capacity * sizeof(DmaSegmentRecord));
  const ULONG s = d->size;
  storage->halfAClient = d->bufferAClient + s - half;
  storage->halfADriver = d->bufferADriver + s - half;
  storage->halfBClient = d->bufferBClient + s - half;
  storage->halfBDriver = d->bufferBDriver + s - half;
  storage->halfATranslation = static_cast<LONG_PTR>(storage->halfADriver - storage->halfAClient);
  storage->halfBTranslation = static_cast<LONG_PTR>(storage->halfBDriver - storage->halfBClient);
  storage->currentHalfClient = storage->halfAClient;
  storage->currentHalfDriver = storage->halfADriver;
  storage->currentTranslation = storage->halfATranslation;
  d->size = s - half;
}

// Undoes a thread record that set-up had begun: deletes the own device
// context, frees the record and empties the slot.
void dropThreadRecord(ThreadRecord* record) {
  if (record == nullptr) return;
  if (record->ownDc != nullptr) DeleteDC(record->ownDc);
  LocalFree(record);
  TebSetGlSlot(nullptr);
}

// Starts the slave geometry threads and chooses the mode.
int startSlavesAndChooseMode(ThreadGlobalStorage* storage) {
  bool started = true;
  // The event idle slaves block on; without it they poll the command word.
  if (storage->count > 1) storage->commandEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  for (LONG i = 1; i < storage->count; ++i) {
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, mtfSlaveThreadMainLoop, storage, 0, &threadId);
    if (thread == nullptr) {
      started = false;
      break;
    }
    storage->threadHandles[i] = thread;
  }
  if (!started) return 0;
  storage->ThreadMode = MT_MODE_WORKLIST;
  if (storage->count == 1) storage->ThreadMode = MT_MODE_ONE_THREAD;
  if (bForceWorkList) storage->ThreadMode = MT_MODE_WORKLIST;
  return 1;
}

}  // namespace

void mtfCloseProcessWords() {
  HANDLE mutex = std::atomic_ref<HANDLE>(CreateContextMutex).exchange(nullptr);
  if (mutex != nullptr) CloseHandle(mutex);
}

void mtfResetProcessWords() {
  CWdThreadAttachCount = 0;
  CWdPipeStateHandle = 0;
  CreateContextMutex = nullptr;
  bForceWorkList = 0;
  ResetSettingsToStart();
  globalReadOnlyState = GlobalReadOnlyState{};
}

int GLInitializeThread(int mode) {
  InterlockedIncrement(&CWdThreadAttachCount);
  const int result = mtfMasterThreadInit(mode);
  // A thread whose set-up failed has no record, so no detach takes its count back.
  if (result == 0) InterlockedDecrement(&CWdThreadAttachCount);
  return result;
}

int mtfInitializeThreadGlobalStorage(ThreadGlobalStorage* storage, int mode) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  const DWORD_PTR mask = mode == MT_INIT_THREAD_ATTACH ? 1 : info.dwActiveProcessorMask;
  LONG count = 1;
  LONG capacity = WORK_LIST_CAPACITY_ONE_THREAD;
  if (mask == PROCESSOR_MASK_TWO || mask == PROCESSOR_MASK_FOUR) {
    count = 2;
    capacity = WORK_LIST_CAPACITY_TWO_THREADS;
  }
  ReadSettingGroup(SettingGroup::ThreadSetup);
  if (bForceSingleThread) {
    count = 1;
    capacity = WORK_LIST_CAPACITY_ONE_THREAD;
  }
  storage->count = count;
  storage->capacity = capacity;

  storage->entries = allocZeroed<WorkListEntry>(capacity);
  if (storage->entries == nullptr) return 0;
  storage->segmentRecords = allocZeroed<DmaSegmentRecord>(capacity);
  if (storage->segmentRecords == nullptr) return 0;
  storage->statusRecords = allocZeroed<SlaveStatus>(count);
  if (storage->statusRecords == nullptr) return 0;
  storage->threadHandles = allocZeroed<HANDLE>(count);
  if (storage->threadHandles == nullptr) return 0;
  storage->dmaDescriptors = allocZeroed<DmaBufferDescriptor>(count);
  if (storage->dmaDescriptors == nullptr) return 0;
  storage->pipeStates = allocZeroed<PipeState*>(count);
  if (storage->pipeStates == nullptr) return 0;
  storage->pipeStateBlocks = allocZeroed<void*>(count);
  if (storage->pipeStateBlocks == nullptr) return 0;
  for (LONG i = 0; i < count; ++i) {
    void* raw = nullptr;
    void* aligned = nullptr;
    warpfAlignedMalloc(sizeof(PipeState), PIPE_STATE_ALIGNMENT, &raw, &aligned);
    if (aligned == nullptr) return 0;
    storage->pipeStateBlocks[i] = raw;
    auto* pipe = static_cast<PipeState*>(aligned);
    storage->pipeStates[i] = pipe;
    pipe->storage = storage;
    pipe->threadIndex = i;
    pipe->pipeNumber = InterlockedIncrement(&CWdPipeStateHandle);
  }
  void* block = LocalAlloc(LMEM_FIXED, capacity * VERTEX_INPUT_BLOCK_PER_ENTRY);
  if (block == nullptr) return 0;
  storage->vertexInputBlock = block;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + VERTEX_INPUT_ALIGNMENT - 1) &
                          ~static_cast<uintptr_t>(VERTEX_INPUT_ALIGNMENT - 1);
  storage->vertexInputBuffers = reinterpret_cast<VertexInputBuffer*>(first);

  storage->WorkListSpinLock = WORK_LIST_LOCK_FREE;
  storage->SlaveCommand = MT_CMD_IDLE;
  storage->takeIndex = 0;
  storage->putIndex = 0;
  storage->sendIndex = 0;
  storage->doneBits = 0;
  storage->threadIndexCounter = -1;
  return 1;
}

void mtfFreeThreadGlobalStorage(ThreadGlobalStorage* storage) {
  if (storage == nullptr) return;
  freeBlock(storage->statusRecords);
  freeBlock(storage->segmentRecords);
  freeBlock(storage->entries);
  // The slaves' handles; slot 0 holds the application thread's pseudo-handle.
  if (storage->threadHandles != nullptr) {
    for (LONG i = 1; i < storage->count; ++i)
      if (storage->threadHandles[i] != nullptr) CloseHandle(storage->threadHandles[i]);
  }
  freeBlock(storage->threadHandles);
  freeBlock(storage->vertexInputBlock);
  freeBlock(storage->pipeStates);
  if (storage->pipeStateBlocks != nullptr) {
    for (LONG i = 0; i < storage->count; ++i) freeBlock(storage->pipeStateBlocks[i]);
  }
  freeBlock(storage->pipeStateBlocks);
  freeBlock(storage->dmaDescriptors);
  if (storage->commandEvent != nullptr) CloseHandle(storage->commandEvent);
  LocalFree(storage);
}

int mtfMasterThreadInit(int mode) {
  auto* storage = allocZeroed<ThreadGlobalStorage>(1);
  if (storage == nullptr) return 0;
  ThreadRecord* record = nullptr;
  bool haveBuffers = false;
  LONG index = 0;
  HANDLE mutex = nullptr;

  if (!mtfInitializeThreadGlobalStorage(storage, mode)) goto fail;

  record = allocZeroed<ThreadRecord>(1);
  if (record == nullptr) goto fail;
  TebSetGlSlot(record);
  record->storage = storage;
  record->currentContext = nullptr;
  record->currentDc = nullptr;

  record->ownDc = CreateDCA("display", nullptr, nullptr, nullptr);
  if (record->ownDc == nullptr) goto fail;

  index = InterlockedIncrement(&storage->threadIndexCounter);
  record->threadIndex = index;

  if (!getDmaBuffers(storage, index)) goto fail;
  haveBuffers = true;
  // The answer is trusted for addresses only: a size that cannot hold the
  // segment-list half and a working buffer fails the set-up.
  if (!dmaBuffersUsable(storage->dmaDescriptors[index],
                        static_cast<ULONG>(storage->capacity * sizeof(DmaSegmentRecord))))
    goto fail;
  carveSegmentList(storage, &storage->dmaDescriptors[index]);

  // Without the creation mutex no context could be made safely: fail here.
  // Every handle names the same mutex: the first one opened is kept for the
  // process, later ones are closed at once instead of piling up.
  mutex = CreateMutexA(nullptr, FALSE, CREATE_CONTEXT_MUTEX_NAME);
  if (mutex == nullptr) goto fail;
  {
    HANDLE none = nullptr;
    if (!std::atomic_ref<HANDLE>(CreateContextMutex).compare_exchange_strong(none, mutex)) CloseHandle(mutex);
  }
  storage->threadHandles[0] = GetCurrentThread();

  if (startSlavesAndChooseMode(storage)) return 1;

fail:
  if (haveBuffers) sendThreadEnd(&storage->dmaDescriptors[index]);
  dropThreadRecord(record);
  mtfFreeThreadGlobalStorage(storage);
  return 0;
}

int mtfCreateSlaveThreads(ThreadGlobalStorage* storage) { return startSlavesAndChooseMode(storage); }

int mtfInitializeThread(ThreadGlobalStorage* storage) {
  auto* record = allocZeroed<ThreadRecord>(1);
  if (record == nullptr) return 0;
  TebSetGlSlot(record);
  record->storage = storage;
  record->ownDc = CreateDCA("display", nullptr, nullptr, nullptr);
  if (record->ownDc == nullptr) {
    dropThreadRecord(record);
    return 0;
  }
  const LONG index = InterlockedIncrement(&storage->threadIndexCounter);
  record->threadIndex = index;
  if (index <= 0 || index >= storage->count || !getDmaBuffers(storage, index)) {
    dropThreadRecord(record);
    return 0;
  }
  if (!dmaBuffersUsable(storage->dmaDescriptors[index], 0)) {
    releaseDmaBuffers(&storage->dmaDescriptors[index]);
    dropThreadRecord(record);
    return 0;
  }
  return 1;
}

void mtfThreadFinish() {
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr) return;
  record->currentContext = nullptr;
  ThreadGlobalStorage* storage = record->storage;
  DmaBufferDescriptor* descriptor = nullptr;
  if (storage != nullptr && storage->dmaDescriptors != nullptr && record->threadIndex >= 0 &&
      record->threadIndex < storage->count)
    descriptor = &storage->dmaDescriptors[record->threadIndex];
  if (record->ownDc != nullptr) releaseDmaBuffers(descriptor);
  dropThreadRecord(record);
}

void mtfMasterThreadFinish(DWORD) {
  ThreadRecord* record = CurrentThreadRecord();
  ThreadGlobalStorage* storage = record != nullptr ? record->storage : nullptr;
  mtfThreadFinish();
  mtfFreeThreadGlobalStorage(storage);
}

void mtfSlaveThreadTearDown(ThreadGlobalStorage* storage) {
  ThreadRecord* record = CurrentThreadRecord();
  const LONG index = record != nullptr ? record->threadIndex : 1;
  // The device context a slave took for the window (MT_CMD_NEW_DC) is its own.
  if (record != nullptr && record->currentDc != nullptr) {
    ReleaseDC(WindowFromDC(record->currentDc), record->currentDc);
    record->currentDc = nullptr;
  }
  mtfThreadFinish();
  mtfReportSlaveExited(storage, index);
}

void mtfReportSlaveExited(ThreadGlobalStorage* storage, LONG index) {
  if (index <= 0 || index >= storage->count) return;
  if (storage->statusRecords[index].status.exchange(MT_STATUS_EXITED) == MT_STATUS_STORAGE_LEFT)
    mtfFreeThreadGlobalStorage(storage);
}

void mtfDestroySlaveThread(ThreadGlobalStorage* storage) {
  mtfSlaveThreadTearDown(storage);
  ExitThread(0);
}

void mtfIssueSlaveCommand(ThreadGlobalStorage* storage, LONG command) {
  storage->SlaveCommand.store(command);
  storage->commandSequence.fetch_add(1);
  if (storage->commandEvent != nullptr) SetEvent(storage->commandEvent);
}

void mtfWaitForSlaveThreadStatus(ThreadGlobalStorage* storage, LONG status) {
  if (storage->ThreadMode != MT_MODE_WORKLIST) return;
  const ThreadRecord* record = CurrentThreadRecord();
  const LONG caller = record != nullptr ? record->threadIndex : 0;
  // Only a report made after the last command answers: a status left from an
  // earlier command (a hand-over done before, an idle from before the work
  // was queued) does not.
  const LONG command = storage->commandSequence.load();
  for (LONG i = caller + 1; i < storage->count; ++i) {
    // A slave that has exited (also one that failed its own set-up) never
    // reports again: do not wait for it.
    for (;;) {
      const LONG now = storage->statusRecords[i].status.load();
      if (now == MT_STATUS_EXITED) break;
      if (now == status && storage->statusRecords[i].commandEcho.load() == command) break;
      mtfSchedulePoint(SchedulePoint::Wait);
      Sleep(0);
    }
  }
}

namespace {

// Waits until slave `i` reports it has exited. A slave that reported
// "suspended" may suspend itself only after the owner resumed it: resume it
// again while it says so.
void awaitSlaveExited(ThreadGlobalStorage* storage, LONG i) {
  for (;;) {
    const LONG status = storage->statusRecords[i].status;
    if (status == MT_STATUS_EXITED) return;
    if (status == MT_STATUS_SUSPENDED) {
      ResumeThread(storage->threadHandles[i]);
      mtfSchedulePoint(SchedulePoint::Resumed);
    }
    mtfSchedulePoint(SchedulePoint::Wait);
    Sleep(0);
  }
}

}  // namespace

bool mtfSlaveExitHandshake(ThreadGlobalStorage* storage) {
  if (storage == nullptr || storage->count < 2) return true;
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  mtfIssueSlaveCommand(storage, MT_CMD_EXIT);
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
  if (storage->ThreadMode == MT_MODE_SINGLE) {
    for (LONG i = 1; i < storage->count; ++i)
      if (storage->threadHandles[i] != nullptr) {
        ResumeThread(storage->threadHandles[i]);
        mtfSchedulePoint(SchedulePoint::Resumed);
      }
  }
  bool allExited = true;
  for (LONG i = 1; i < storage->count; ++i) {
    // A slave that never started has no handle and never reports.
    if (storage->threadHandles[i] == nullptr) continue;
    // One that has not reported yet may be held at its start behind the
    // loader lock the caller holds: it is not waited for here.
    if (storage->statusRecords[i].status == MT_STATUS_NOT_STARTED) {
      allExited = false;
      continue;
    }
    awaitSlaveExited(storage, i);
  }
  return allExited;
}

bool mtfLeaveStorageToSlaves(ThreadGlobalStorage* storage) {
  bool left = false;
  for (LONG i = 1; i < storage->count; ++i) {
    if (storage->threadHandles[i] == nullptr) continue;
    LONG notStarted = MT_STATUS_NOT_STARTED;
    if (storage->statusRecords[i].status.compare_exchange_strong(notStarted, MT_STATUS_STORAGE_LEFT)) {
      left = true;
      continue;
    }
    // It started after the hand-shake looked and has the exit command:
    // its report comes without the loader lock.
    awaitSlaveExited(storage, i);
  }
  return left;
}

int mtfAllocateDmaBuffersForThread(ThreadGlobalStorage* storage) {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr) return 0;
  return getDmaBuffers(storage, record->threadIndex) ? 1 : 0;
}

void mtfSetCurrentHdc(void*, HDC dc) {
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr) return;
  record->currentDc = dc;
  ThreadGlobalStorage* storage = record->storage;
  if (storage == nullptr || storage->ThreadMode != MT_MODE_WORKLIST) return;
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  storage->handoverDc = dc;
  mtfIssueSlaveCommand(storage, MT_CMD_NEW_DC);
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
  mtfWaitForSlaveThreadStatus(storage, MT_STATUS_NEW_DC);
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  mtfIssueSlaveCommand(storage, MT_CMD_IDLE);
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
  // Until the slaves say idle again, their status still answers this request:
  // a next request would find it and not wait.
  mtfWaitForSlaveThreadStatus(storage, MT_STATUS_IDLE);
}

void mtfSetContext(void*, GLContext* context) {
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr) return;
  ThreadGlobalStorage* storage = record->storage;
  if (storage == nullptr || storage->ThreadMode != MT_MODE_WORKLIST) return;
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  storage->workListContext = context;
  mtfIssueSlaveCommand(storage, MT_CMD_REPORT);
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
  mtfWaitForSlaveThreadStatus(storage, MT_STATUS_REPORTED);
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  mtfIssueSlaveCommand(storage, MT_CMD_IDLE);
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
  // Until the slaves say idle again, their status still answers this request:
  // a next request would find it and not wait.
  mtfWaitForSlaveThreadStatus(storage, MT_STATUS_IDLE);
}
