// The host-side buffer records of a context (front and back colour buffers,
// depth, stencil, accumulation) and their resizing.
#pragma once
#include <cstdint>

#include "win32/win32_types.h"

struct GLContext;
struct BufferRecord;

using BufferPickProc = void (*)(GLContext* gc, BufferRecord* record);
using BufferResizeProc = void (*)(GLContext* gc, BufferRecord* record, LONG width, LONG height);
struct ClipVertex;
// Draws one pixel, held in a ClipVertex as a point, through the pipeline's output.
using BufferStoreProc = void (*)(GLContext* gc, ClipVertex* fragment);
using BufferSpanProc = void (*)(GLContext* gc, BufferRecord* record, LONG x, LONG y, LONG count, void* out);
using BufferEmptyProc = void (*)(GLContext* gc, BufferRecord* record);

constexpr ULONG BUFFER_KIND_COLOR_INDEX = 0;
constexpr ULONG BUFFER_KIND_RGBA = 1;
constexpr ULONG BUFFER_KIND_ACCUM = 4;

struct BufferRecord {
  ULONG kind;  // BUFFER_KIND_*
  GLContext* context;
  LONG width;
  LONG height;
  BYTE* base;   // element 0: the block rounded up to the element size
  BYTE* block;  // null until the first resize
  ULONG allocatedBytes;
  ULONG elementSize;  // 1 colour-index, 4 RGBA
  LONG rowLength;     // elements per row
  ULONG redMax;
  ULONG greenMax;
  ULONG blueMax;
  float redScale, greenScale, blueScale, alphaScale;
  float oneOverRedScale, oneOverGreenScale, oneOverBlueScale, oneOverAlphaScale;
  ULONG writeMask;
  BufferPickProc pick;
  BufferResizeProc resize;
  BufferStoreProc store;
  BufferSpanProc readSpan;
  BufferEmptyProc empty[3];
};
#if defined(__i386__)
static_assert(sizeof(BufferRecord) == 28 * 4);
#endif

void __glInitGenericCB(GLContext* gc, BufferRecord* record);
void __glInitFBPtrs(BufferRecord* record);
void __glFBPickProcs(GLContext* gc, BufferRecord* record);
void __glFBResize(GLContext* gc, BufferRecord* record, LONG width, LONG height);
// Fills a colour-buffer record for the context's visual.
void __glInitCI(GLContext* gc, BufferRecord* record);
void __glInitRGB(GLContext* gc, BufferRecord* record);

// Grows the record's block to hold width x height elements. On failure (no
// memory, or a size that does not fit 32 bits) the record keeps its old block
// and size and the result is false.
bool __glResizeBuffer(GLContext* gc, BufferRecord* record, LONG width, LONG height);
void __glFreeBuffers(GLContext* gc);
// Resizes the software-path buffers; false when a resize failed.
bool kelGCresizebuffersTS(GLContext* gc, LONG width, LONG height);
void kelGCresizeAccumTS(GLContext* gc, LONG width, LONG height);

// The colour-buffer stores and span reader the pick procedure chooses
// (board_pixel_writes.cpp).
void _cw_StoreRGBTS(GLContext* gc, ClipVertex* fragment);
void _cw_Store8(GLContext* gc, ClipVertex* fragment);
void _cw_readSpan(GLContext* gc, BufferRecord* record, LONG x, LONG y, LONG count, void* out);
