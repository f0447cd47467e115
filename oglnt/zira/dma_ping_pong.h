// A geometry thread's window on its DMA buffer pair: arming, the state-load
// decision, submission of a buffer and the switch to the other one, and the
// display driver's answer taken over (window moved or resized, register base).
#pragma once
#include "oglnt/escape_records.h"
#include "win32/win32_types.h"

struct FrameBufferObject;
struct ThreadGlobalStorage;

// Third flag word bits of the pipe state / context that the submission reads.
constexpr ULONG CF2_MID_BUFFER_FLUSH = 0x20;    // the writers filled the buffer while writing
constexpr ULONG CF2_STATE_LOADED = 0x80;        // state packets were loaded since the last submission
constexpr ULONG CHANGE_PENDING_FLUSH = 0x1000;  // changeFlags: a flush was forced
constexpr ULONG CHANGE2_WINDOW = 0x5;           // second change word: drawable and matrices

// Flush kinds.
constexpr int FLUSH_MID_BUFFER = 1;
constexpr int FLUSH_ORDINARY = 2;
constexpr int FLUSH_NO_CHAIN = 3;

constexpr ULONG DMA_START_OFFSET = 56;  // bytes after the 32-byte-rounded buffer start
constexpr ULONG DMA_ALIGN = 32;
constexpr ULONG DMA_MARK_TAIL = 320;  // the submit mark lies this far before 7/8 of the buffer
constexpr ULONG DMA_HARD_TAIL = 832;  // the hard limit lies this far before the end

// The window fields of a pipe state.
struct DmaWindow {
  ULONG_PTR bufferClient[2];
  ULONG_PTR bufferDriver[2];
  ULONG size;
  ULONG submissionWord;
  LONG_PTR translation[2];
  LONG current;  // 0 = A, 1 = B
  LONG_PTR currentTranslation;
  ULONG* W;           // header slot of the next packet
  ULONG* L;           // last word written
  ULONG* lastPacket;  // L before the final packet
  ULONG* segmentStart;
  ULONG* H;  // the first packet's address word is at H + 4
  ULONG_PTR submitMark;
  ULONG_PTR hardLimit;
  ULONG formatCount[2];  // the two vertex-format word counts (10 and 8 at first)
  ULONG flags3;          // the pipe's copy of the third flag word
  LONG threadIndex;
  // Work list: the storage whose list chains this window's segments (null:
  // none; the list is in use while its mode is MT_MODE_WORKLIST), and where
  // the segment of the entry this thread runs began.
  ThreadGlobalStorage* storage;
  ULONG* entryStart;
};

// What the submission reads and writes of the context. The context passes its
// own fields; windowChanged carries a new drawable to the context's drawable,
// matrices and software buffers.
struct DmaContextLink {
  FrameBufferObject* fbo;
  SharedStateRecord* privateCopy;
  SharedStateRecord* driverRecord;
  ULONG* changeFlags;
  ULONG* changeFlags2;
  ULONG* flagWord3;         // the context's third flag word
  ULONG* loadedStateMasks;  // three words
  ULONG* registerBase;      // the context's register base
  ULONG screenWidth;        // taken from the answer on a window change
  ULONG screenHeight;
  HDC dc;  // the calling thread's current device context
  void* owner;
  void (*windowChanged)(void* owner, LONG left, LONG top, LONG width, LONG height);
  void (*registerBaseChanged)(void* owner, ULONG newBase);  // rebuild what holds the old base
};

// Window set-up from each geometry thread's descriptor (submission word of
// thread 0 for all), and the read-only words from the last descriptor.
void __CW_InitPPBuffersTS(DmaWindow* windows, const DmaBufferDescriptor* descriptors, LONG count);
void __CW_InitZiraOutBufPointersTS(DmaWindow& w);

// Load pending state now or submit first.
void warpfProcessPingPongBuffers(DmaWindow& w, DmaContextLink& link, int kind);
// Takes over the register base the display driver answered with a window
// change (when its register-base mobility word lets the base move) into the private copy and the
// context, and has what was built from the old base rebuilt.
void warpfTakeRegisterBase(DmaContextLink& link);
// Submits the current buffer and switches; false when nothing was sent.
bool warpfFlushPingPongBuffers(DmaWindow& w, DmaContextLink& link, int kind);

// The private-copy words the OpenGL driver computes and hands to the display
// driver at a submission; every other word belongs to the display driver.
bool ssrWordComputedByDriver(int word);
