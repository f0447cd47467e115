// The pipeline's records that the thread storage holds: the vertex input
// buffers, the work-list entries with their DMA segment records, the geometry
// threads' status words and pipe states, and the command and status values the
// application thread and the slave geometry thread speak through.
//
// The groups that later stages of the pipeline fill are added to these records
// by them; what is here is what thread set-up and the slave protocol need.
#pragma once
#include <atomic>
#include <cstdint>

#include "oglnt/zira/dma_ping_pong.h"
#include "win32/win32_types.h"

struct GLContext;
struct ThreadGlobalStorage;

// ---------------------------------------------------------------------------
// Vertex input.

constexpr int VERTEX_BUFFER_CAPACITY = 120;  // vertices a buffer holds; the stride of one attribute's planes
constexpr int VERTEX_BUFFER_ROOM = 114;      // inside glBegin/glEnd a vertex at this index asks for a cut
constexpr int BEGIN_FLUSH_LIMIT = 106;       // glBegin processes waiting vertices above this count
constexpr float COLOR_SCALE = 256.0f;        // GL colour 1.0 as stored in the pipeline

constexpr ULONG VERTEX_FLAG_GROUP_COUNT = 0xFF;  // bits 0-7 of a group's first vertex: its vertex count

constexpr size_t VERTEX_INPUT_BUFFER_STRIDE = 28036;  // bytes from one buffer to the next
constexpr size_t VERTEX_INPUT_BLOCK_PER_ENTRY = 28052;  // block bytes per entry: leaves room to align the first
constexpr size_t VERTEX_INPUT_ALIGNMENT = 16;           // the first buffer's alignment

// One vertex input buffer. The planes after the flag words are laid out by the
// vertex input code; here the buffer is its flag words and its extent.
struct VertexInputBuffer {
  ULONG flagWords[VERTEX_BUFFER_CAPACITY];  // the vertex flag words
  BYTE planes[VERTEX_INPUT_BUFFER_STRIDE - sizeof(ULONG) * VERTEX_BUFFER_CAPACITY];
};
static_assert(sizeof(VertexInputBuffer) == VERTEX_INPUT_BUFFER_STRIDE);

// The context's pointers into the current vertex input buffer, copied whole
// into every work-list entry and pipe state.
struct InputPointerSet {
  ULONG* flagWords;
  float* positionPlanes;
  float* colors;
  float* stPlanes;
  float* rqPlanes;
  float* normalPlanes;
  ULONG* edgeFlagValues;
  ULONG* colorGivenBits;
  ULONG* stGivenBits;
  ULONG* rqGivenBits;
  ULONG* normalGivenBits;
  ULONG* edgeFlagGivenBits;
  ULONG* materialChangedBits;
  void* frontMaterialWrite;
  void* backMaterialWrite;
  void* frontMaterialArea;
  void* backMaterialArea;
  ULONG capacity;  // always VERTEX_BUFFER_CAPACITY
};
#if defined(__i386__)
static_assert(sizeof(InputPointerSet) == 72);
#endif

// ---------------------------------------------------------------------------
// Work list.

enum WorkListEntryState : LONG {
  WLE_FREE = 0,     // segment chained
  WLE_QUEUED = 1,
  WLE_RUNNING = 2,
  WLE_DONE = 3,
  WLE_SKIP = 4,     // carries only a segment of state packets: done without running when taken
};

struct WorkListEntry {
  InputPointerSet inputPointers;
  ULONG vertexCount;
  float currentColor[4];
  float currentST[2];
  float currentRQ[2];
  float currentNormal[3];
  ULONG bufferFlags;  // the buffer flag word
  std::atomic<LONG> state;  // WorkListEntryState
};
#if defined(__i386__)
static_assert(sizeof(WorkListEntry) == 72 + 4 * 14);
#endif

// One segment of packets, read by the display driver through the segment list.
constexpr ULONG SEGMENT_COUNT_MASK = 0x003FFFFF;   // words of the segment minus 1
constexpr ULONG SEGMENT_PRESENT = 0x80000000;      // set for every segment
constexpr ULONG SEGMENT_LAST = 0x40000000;         // the last segment of a submission
constexpr ULONG SEGMENT_ENTRY_DONE = 0x20000000;   // a finished entry; clear for a partial segment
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
  LONG entryIndex;  // the entry it runs (the application thread: its put count)
  LONG spare;
};
#if defined(__i386__)
static_assert(sizeof(SlaveStatus) == 12);
#endif

// The spin lock word of the work list.
constexpr LONG WORK_LIST_LOCK_FREE = 0xFF;
constexpr LONG WORK_LIST_LOCK_HELD = 0;

// ---------------------------------------------------------------------------
// Pipe state: one per geometry thread, 16-byte aligned.

constexpr size_t PIPE_STATE_ALIGNMENT = 16;

struct PipeState {
  // identity
  GLContext* context;            // owning context
  ThreadGlobalStorage* storage;  // owning storage
  LONG threadIndex;
  LONG pipeNumber;  // interlocked increment of CWdPipeStateHandle
  // per-buffer values
  InputPointerSet inputPointers;
  ULONG vertexCount;
  float currentColor[4];
  float currentST[2];
  float currentRQ[2];
  float currentNormal[3];
  ULONG bufferFlags;  // the buffer flag word
  // the window on the geometry thread's DMA buffer pair; unarmed (W null)
  // until a context sets it up on this thread
  DmaWindow dma;
};
