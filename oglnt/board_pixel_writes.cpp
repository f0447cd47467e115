// The board pixel writes: rectangles of board colour words through the
// display driver, single pixels as points through the pipeline's output, and
// the colour buffers' span reader through the frame-buffer read.
#include "oglnt/board_pixel_writes.h"

#include <cmath>

#include "oglnt/buffer_records.h"
#include "oglnt/context_dma.h"
#include "oglnt/device_procs.h"
#include "oglnt/escape.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/memory.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipeline_records.h"

// The fog of a single fragment belongs to the fog stage; until it is linked
// in, a pixel drawn while fog is enabled keeps the fog factor its caller gave.
void warpfFogEngineFragment(PipeState* pipe, ClipVertex* fragment) __attribute__((weak));

namespace {

constexpr float COLOR_BYTE_MAX = 255.0f;
constexpr int BOARD_ALPHA_SHIFT = 24, BOARD_RED_SHIFT = 16, BOARD_GREEN_SHIFT = 8;
constexpr ULONG BOARD_BYTE = 0xFF;

// The pipe state of the calling geometry thread, null when the thread has none.
PipeState* callerPipe(GLContext* gc) {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || gc->pipeStates == nullptr) return gc->pipeState;
  PipeState* pipe = gc->pipeStates[record->threadIndex];
  return pipe != nullptr ? pipe : gc->pipeState;
}

bool workListMode() {
  const ThreadRecord* record = CurrentThreadRecord();
  return record != nullptr && record->storage != nullptr && record->storage->ThreadMode == MT_MODE_WORKLIST;
}

// Submits the calling thread's DMA buffer with the flush kind.
void submit(GLContext* gc, PipeState* pipe, int kind) {
  if (pipe == nullptr || pipe->dma.W == nullptr) return;
  DmaContextLink link = contextDmaLink(gc);
  warpfFlushPingPongBuffers(pipe->dma, link, kind);
}

}  // namespace

void _cw_StoreRGBTS(GLContext* gc, ClipVertex* fragment) {
  // The drawable box is inclusive; a position that is not a number fails every comparison.
  const WindowBox& box = gc->prepared.drawableBox;
  const bool inside =
      fragment->x >= box.left && fragment->x <= box.right && fragment->y >= box.bottom && fragment->y <= box.top;
  if (!inside) return;
  PipeState* pipe = callerPipe(gc);
  if (pipe == nullptr || pipe->dma.W == nullptr) return;
  if (reinterpret_cast<ULONG_PTR>(pipe->dma.W) > pipe->dma.submitMark)
    submit(gc, pipe, workListMode() ? FLUSH_NO_CHAIN : FLUSH_ORDINARY);
  if (testFlag(gc, CF_FOG) && &warpfFogEngineFragment != nullptr) warpfFogEngineFragment(pipe, fragment);
  warpfOutputClip(pipe, fragment);
}

void _cw_Store8(GLContext*, ClipVertex*) {}  // colour-index pixels are not drawn

void _cw_readSpan(GLContext* gc, BufferRecord* record, LONG x, LONG y, LONG count, void* out) {
  if (count <= 0 || out == nullptr) return;
  const SIZE_T bytes = static_cast<SIZE_T>(count) * sizeof(ULONG);
  auto* words = static_cast<ULONG*>(__glMalloc(gc, bytes, __FILE__, __LINE__));
  auto* rgba = static_cast<float*>(out);
  if (words == nullptr) {
    for (LONG i = 0; i < 4 * count; ++i) rgba[i] = 0.0f;
    return;
  }
  // The record's buffer: the back record reads the back buffer, any other the front.
  const GLenum buffer = record != nullptr && record == gc->backBuffer ? GL_BACK : GL_FRONT;
  kelfget_fb_words(gc, buffer, x, y, count, 1, words);
  for (LONG i = 0; i < count; ++i) {
    const ULONG w = words[i];
    rgba[4 * i + 0] = static_cast<float>((w >> BOARD_RED_SHIFT) & BOARD_BYTE) / COLOR_BYTE_MAX;
    rgba[4 * i + 1] = static_cast<float>((w >> BOARD_GREEN_SHIFT) & BOARD_BYTE) / COLOR_BYTE_MAX;
    rgba[4 * i + 2] = static_cast<float>(w & BOARD_BYTE) / COLOR_BYTE_MAX;
    rgba[4 * i + 3] = static_cast<float>((w >> BOARD_ALPHA_SHIFT) & BOARD_BYTE) / COLOR_BYTE_MAX;
  }
  __glFree(gc, words);
}

void _cw_StoreRGBNoZ(GLContext* gc, LONG x, LONG y, LONG width, LONG height, const BoardColorWord* pixels) {
  FrameBufferObject* fb = gc->frameBuffer;
  if (fb != nullptr) KelOglEnableConstSrc(fb, 0);
  gc->changeFlags |= CHANGE_SUBMIT;
  submit(gc, callerPipe(gc), FLUSH_ORDINARY);
  const ULONG bufferWord = gc->driverSharedState != nullptr ? gc->driverSharedState->mainUpdateLocation : 0;
  if (height >= 0) {
    PixelRectEscape in{};
    in.x = x, in.y = y, in.width = width, in.height = height;
    in.bufferWord = bufferWord;
    in.sharedState = gc->driverSharedState;
    in.pixels = pixels;
    if (kelfAllocSharedPixelBuffer(&in) != 0) {
      oglSendSubFunction(OGLESC_WRITE_COLOR_RECT, nullptr, in);
      kelfFreeSharedBuffer();
    }
  } else {
    PixelRectPitchedEscape in{};
    in.x = x, in.y = y, in.width = width, in.height = -height;
    in.pitch = width * static_cast<LONG>(sizeof(BoardColorWord));
    in.bufferWord = bufferWord;
    in.pixels = pixels;
    in.sharedState = gc->driverSharedState;
    if (kelfAllocSharedPixelBuffer(&in) != 0) {
      oglSendSubFunction(OGLESC_WRITE_COLOR_RECT_PITCHED, nullptr, in);
      kelfFreeSharedBuffer();
    }
  }
  if (fb != nullptr) KelOglEnableConstSrc(fb, 1);
}

int _cw_StoreStencil(GLContext* gc, LONG x, LONG y, LONG width, LONG height, const BoardDepthStencilWord* words) {
  gc->changeFlags |= CHANGE_SUBMIT;
  submit(gc, callerPipe(gc), FLUSH_ORDINARY);
  if (height < 0) return 0;
  StencilRectEscape in{};
  in.x = x, in.y = y, in.width = width, in.height = height;
  in.sharedState = gc->driverSharedState;
  in.words = words;
  if (kelfAllocSharedPixelBuffer(&in) == 0) return 0;
  const int result = oglSendSubFunction(OGLESC_WRITE_STENCIL_RECT, nullptr, in);
  kelfFreeSharedBuffer();
  return result;
}
