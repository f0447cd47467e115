// Per-thread records of the driver: the ThreadRecord in the thread environment
// block's OpenGL slot, the ThreadGlobalStorage of every application thread
// (work list, vertex input buffers, pipe states, DMA buffer descriptors, the
// slave geometry thread's command and status words), the process-wide words
// that go with them, thread set-up and tear-down.
#pragma once
#include <atomic>

#include "kernel32/teb.h"
#include "oglnt/escape_records.h"
#include "oglnt/zira/pipeline_records.h"
#include "win32/win32_types.h"

struct ThreadRecord {
  GLContext* currentContext;     // bound by DrvSetContext; null when none
  HDC currentDc;                 // the device context of the current binding
  HDC ownDc;                     // CreateDCA("display"): made at set-up, deleted at tear-down
  ThreadGlobalStorage* storage;  // own storage, or the creating application thread's for a slave
  LONG threadIndex;              // 0 the application thread, 1 the slave
};
#if defined(__i386__)
static_assert(sizeof(ThreadRecord) == 20);
#endif

struct ThreadGlobalStorage {
  WorkListEntry* entries;  // capacity entries
  std::atomic<LONG> SlaveCommand;
  std::atomic<LONG> ThreadMode;
  LONG takeIndex;
  LONG putIndex;
  LONG capacity;  // 8 or 32
  LONG sendIndex;
  std::atomic<LONG> WorkListSpinLock;  // WORK_LIST_LOCK_FREE or WORK_LIST_LOCK_HELD
  GLContext* workListContext;
  VertexInputBuffer* vertexInputBuffers;  // the first, aligned to 16
  void* vertexInputBlock;                 // what the buffers lie in (freed)
  HDC handoverDc;                         // passed to the slaves with MT_CMD_NEW_DC
  std::atomic<LONG> resizePending;
  LONG newWindowLeft;
  LONG newWindowTop;
  LONG newWindowRight;
  LONG newWindowBottom;
  std::atomic<ULONG> doneBits;       // bit k: entry k done
  DmaSegmentRecord* segmentRecords;  // capacity records
  ULONG_PTR currentHalfClient;       // the DmaSegmentList half being filled, client address
  ULONG_PTR halfAClient;
  ULONG_PTR halfBClient;
  ULONG_PTR currentHalfDriver;  // the same half as the display driver sees it
  ULONG_PTR halfADriver;
  ULONG_PTR halfBDriver;
  LONG_PTR currentTranslation;  // display-driver address minus client address
  LONG_PTR halfATranslation;
  LONG_PTR halfBTranslation;
  SlaveStatus* statusRecords;           // count records, by thread index
  LONG count;                           // geometry threads: 1 or 2
  HANDLE* threadHandles;                // count handles, by thread index
  volatile LONG threadIndexCounter;     // starts at -1
  DmaBufferDescriptor* dmaDescriptors;  // count descriptors, by thread index
  PipeState** pipeStates;               // count pipe states, each 16-byte aligned
  void** pipeStateBlocks;               // the blocks they were carved from (freed)
  // After the record's own fields: the number of the last command written
  // to SlaveCommand by the application thread (each write takes the next),
  // which a slave echoes in its status record with every report, so that a
  // wait is answered only by a report made after its command; and the event
  // an idle slave blocks on until the command changes (null: it polls).
  std::atomic<LONG> commandSequence;
  HANDLE commandEvent;
};
#if defined(__i386__)
static_assert(sizeof(ThreadGlobalStorage) == 37 * 4);
#endif

// Geometry-thread sizing.
constexpr LONG WORK_LIST_CAPACITY_ONE_THREAD = 8;
constexpr LONG WORK_LIST_CAPACITY_TWO_THREADS = 32;
constexpr DWORD_PTR PROCESSOR_MASK_TWO = 0x3;  // the masks that get a slave geometry thread
constexpr DWORD_PTR PROCESSOR_MASK_FOUR = 0xF;

// The smallest DMA buffer the driver runs on (after the segment-list half is
// carved off): below it the submit mark would lie past the hard limit.
constexpr ULONG DMA_BUFFER_MIN_BYTES = 4096;

// Set-up modes of mtfMasterThreadInit.
constexpr int MT_INIT_PROCESS_ATTACH = 1;
constexpr int MT_INIT_THREAD_ATTACH = 2;  // also the lazy set-up

// Process-wide words.
extern volatile LONG CWdThreadAttachCount;
extern volatile LONG CWdPipeStateHandle;
extern HANDLE CreateContextMutex;
extern ULONG bForceSingleThread;
extern ULONG bForceWorkList;

inline ThreadRecord* CurrentThreadRecord() { return static_cast<ThreadRecord*>(TebGetGlSlot()); }

int GLInitializeThread(int mode);
int mtfMasterThreadInit(int mode);
int mtfInitializeThreadGlobalStorage(ThreadGlobalStorage* storage, int mode);
int mtfInitializeThread(ThreadGlobalStorage* storage);
void mtfThreadFinish();
void mtfMasterThreadFinish(DWORD reason);
[[noreturn]] void mtfDestroySlaveThread(ThreadGlobalStorage* storage);
// What mtfDestroySlaveThread does before the thread ends: tear-down, status 5.
void mtfSlaveThreadTearDown(ThreadGlobalStorage* storage);
int mtfCreateSlaveThreads(ThreadGlobalStorage* storage);
void mtfWaitForSlaveThreadStatus(ThreadGlobalStorage* storage, LONG status);
int mtfAllocateDmaBuffersForThread(ThreadGlobalStorage* storage);
void mtfSetCurrentHdc(void* ignored, HDC dc);
void mtfSetContext(void* ignored, GLContext* context);
// Writes a command for the slaves (work-list lock held): the command word,
// the next command number, and the slaves' event set.
void mtfIssueSlaveCommand(ThreadGlobalStorage* storage, LONG command);

// Sends MT_CMD_EXIT to the storage's slave and waits until it has exited;
// true when every slave has. A slave that has not started yet cannot be
// waited for (the detaching thread holds the loader lock its start needs):
// the result is false, and the caller finishes its own use of the storage
// and then leaves the storage to the slave (mtfLeaveStorageToSlaves).
bool mtfSlaveExitHandshake(ThreadGlobalStorage* storage);

// Hands the storage to every slave that has still not reported; one that
// has reported meanwhile is waited for until it has exited. True when the
// storage was left: the slave frees it when it ends, at any moment from the
// hand-over on, so the caller must not touch the storage again. False when
// every slave has exited: the caller frees the storage.
bool mtfLeaveStorageToSlaves(ThreadGlobalStorage* storage);

// Reports the calling slave exited; frees the storage when its owner left it.
void mtfReportSlaveExited(ThreadGlobalStorage* storage, LONG index);

// Puts the process-wide words of the thread records, the settings and the
// read-only state back to the values a fresh load of the library starts with
// (the loader may map the library again in the same process).
void mtfResetProcessWords();
// Closes the creation mutex's handle when the library is unloaded.
void mtfCloseProcessWords();

// Frees what a storage holds and the storage itself (null: nothing).
void mtfFreeThreadGlobalStorage(ThreadGlobalStorage* storage);
