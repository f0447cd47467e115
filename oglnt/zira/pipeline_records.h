// The pipeline's records that the thread storage holds: the vertex input
// buffers and pipe states (in their own headers), the work-list entries with
// their DMA segment records, the geometry threads' status words, and the
// command and status values the application thread and the slave geometry
// thread speak through.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/entry_carried_state.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/vertex_input_buffer.h"
#include "win32/win32_types.h"

struct GLContext;
struct ThreadGlobalStorage;

// ---------------------------------------------------------------------------
// Work list.

enum WorkListEntryState : LONG {
  WLE_FREE = 0,  // segment chained
  WLE_QUEUED = 1,
  WLE_RUNNING = 2,
  WLE_DONE = 3,
  WLE_SKIP = 4,  // carries only a segment of state packets: done without running when taken
};

struct WorkListEntry {
  InputPointerSet inputPointers;
  ULONG vertexCount;
  float currentColor[4];
  float currentST[2];
  float currentRQ[2];
  float currentNormal[3];
  ULONG bufferFlags;        // the buffer flag word
  std::atomic<LONG> state;  // WorkListEntryState
  // After the entry's own fields: the further per-buffer words its stages read.
  EntryCarriedState carried;
};
#if defined(__i386__)
static_assert(offsetof(WorkListEntry, carried) == 72 + 4 * 14);
#endif

// One segment of packets, read by the display driver through the segment list.
constexpr ULONG SEGMENT_COUNT_MASK = 0x003FFFFF;  // words of the segment minus 1
constexpr ULONG SEGMENT_PRESENT = 0x80000000;     // set for every segment
constexpr ULONG SEGMENT_LAST = 0x40000000;        // the last segment of a submission
constexpr ULONG SEGMENT_ENTRY_DONE = 0x20000000;  // a finished entry; clear for a partial segment
constexpr ULONG SEGMENT_FINISHED = SEGMENT_PRESENT | SEGMENT_ENTRY_DONE;

// A segment spans its DMA words from its first packet's header up to and
// including the address-word slot after its last packet; the word before it
// (the first packet's address word) travels in the record. Word 1 is a DMA
// address: 32 bits in both builds.
struct DmaSegmentRecord {
  ULONG control;        // count and the bits above
  ULONG driverAddress;  // display-driver address of the segment's first word
  ULONG previousWord;   // copy of the DMA buffer word just before the segment
};
#if defined(__i386__)
static_assert(sizeof(DmaSegmentRecord) == 12);
#endif

// ---------------------------------------------------------------------------
// Slave commands and status.

// SlaveCommand values.
constexpr LONG MT_CMD_IDLE = 1;     // report idle, wait for the command to change
constexpr LONG MT_CMD_WORK = 2;     // take and run queued entries
constexpr LONG MT_CMD_SUSPEND = 4;  // report suspended and suspend itself
constexpr LONG MT_CMD_EXIT = 5;     // tear down and end the thread
constexpr LONG MT_CMD_NEW_DC = 6;   // take a device context for the hand-over device context's window
constexpr LONG MT_CMD_REPORT = 7;   // report

// SlaveStatus values.
constexpr LONG MT_STATUS_NOT_STARTED = 0;  // the slave has not reported yet
constexpr LONG MT_STATUS_IDLE = 1;
constexpr LONG MT_STATUS_WORKING = 2;
constexpr LONG MT_STATUS_SUSPENDED = 4;
constexpr LONG MT_STATUS_EXITED = 5;
constexpr LONG MT_STATUS_NEW_DC = 6;
constexpr LONG MT_STATUS_REPORTED = 7;
// Set by the owner in place of "not started" when it has to leave without
// waiting: the slave then frees the storage when it ends.
constexpr LONG MT_STATUS_STORAGE_LEFT = 8;

// ThreadMode values.
constexpr LONG MT_MODE_NONE = 0;        // set-up has not chosen
constexpr LONG MT_MODE_SINGLE = 1;      // slaves suspended, stages run on the application thread
constexpr LONG MT_MODE_WORKLIST = 2;    // buffers go through the work list
constexpr LONG MT_MODE_ONE_THREAD = 3;  // the storage has one geometry thread

struct SlaveStatus {
  std::atomic<LONG> status;
  LONG entryIndex;                // the entry it runs (the application thread: its put count)
  std::atomic<LONG> commandEcho;  // the spare word: the number of the command the last report answers
};
#if defined(__i386__)
static_assert(sizeof(SlaveStatus) == 12);
#endif

// The spin lock word of the work list.
constexpr LONG WORK_LIST_LOCK_FREE = 0xFF;
constexpr LONG WORK_LIST_LOCK_HELD = 0;
