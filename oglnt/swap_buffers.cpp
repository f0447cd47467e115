// The exported swap. When the window is the one the thread's current context
// draws into, what that context has queued (waiting vertices, the work list,
// the DMA buffer) goes to the board first, so that the swap shows the
// finished frame; the swap itself is one escape on the caller's device
// context and needs no thread record. Between glBegin and glEnd nothing is
// drained: the open group has no length yet and no cut to carry it on, so
// its vertices wait for glEnd and the swap shows what the board has drawn.
#include "oglnt/swap_buffers.h"

#include "oglnt/context_flags.h"
#include "oglnt/context_hooks.h"
#include "oglnt/escape.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "user32/user32.h"

BOOL APIENTRY DrvSwapLayerBuffers(HDC dc, UINT planeMask) {
  const ThreadRecord* record = CurrentThreadRecord();
  GLContext* gc = record != nullptr ? record->currentContext : nullptr;
  if (gc != nullptr && gc->window != nullptr && gc->window == WindowFromDC(dc) && !testFlag(gc, CF_IN_BEGIN) &&
      gPipelineHooks.drain != nullptr)
    gPipelineHooks.drain(gc);
  SwapLayerBuffersEscape in{};
  in.planeMask = planeMask;
  const int r = oglSendSubFunction(OGLESC_SWAP_LAYER_BUFFERS, dc, in);
  return oglEscapeSucceeded(OGLESC_SWAP_LAYER_BUFFERS, r) ? TRUE : FALSE;
}
