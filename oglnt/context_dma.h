// The context side of the DMA buffer pairs: the windows of the calling
// thread's geometry threads set up for a context, the context's flag words,
// the submission of the context's current buffer, and the display driver's
// answer of a moved or resized window taken into the context. It also fills
// the work list's view of each geometry thread (its pipe state, window and a
// link for the storage's current context).
#pragma once
#include "oglnt/zira/dma_ping_pong.h"
#include "win32/win32_types.h"

struct GLContext;

// Sets up the window of every geometry thread of the calling thread's storage
// from its descriptor (the submission word of thread 0 for all) and fills the
// read-only words from the last descriptor. A geometry thread whose buffers
// have not been handed out yet keeps its window unarmed. In work-list mode
// every window chains its segments through the storage's list.
void __CW_InitPPBuffersTS(GLContext* gc);

// Clears the context's three flag words; raises the 32-bit-texel bit when
// descriptor 0 of the calling thread's storage says so.
void __CW_InitwarpFlags(GLContext* gc);

// What the submission reads and writes of the context, for the calling
// thread's current device context.
DmaContextLink contextDmaLink(GLContext* gc);

// Submits the context's current buffer (the window of its current pipe state)
// with the flush kind; false when nothing was sent or the window is unarmed.
// In work-list mode (on the application thread, any kind but a mid-buffer
// flush) the list is drained first and its segments go in this submission's
// chain; a window change handed over meanwhile reaches the context after it.
bool contextFlushDma(GLContext* gc, int kind);

// The drain: the work list in work-list mode, then an ordinary submission.
void contextDrain(GLContext* gc);
