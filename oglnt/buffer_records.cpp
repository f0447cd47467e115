// Colour-buffer records and the resizing of the host-side buffers.
#include "oglnt/buffer_records.h"

#include <cstdint>

#include "oglnt/gl_context.h"
#include "oglnt/memory.h"

namespace {
// Fills the empty slots of a record, so that they hold a callable procedure that does nothing
// instead of null.
void bufferEmptyProc(GLContext*, BufferRecord*) {}

// Rounds up by division, not with a bit mask, so the element size need not be a power of two; a
// size of 0 counts as 1 and leaves the address as it is. With size 4, address 0x1003 becomes
// 0x1006 / 4 * 4 = 0x1004. The result lies at most size - 1 bytes past the block.
BYTE* alignUp(BYTE* block, ULONG elementSize) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(block);
  const uintptr_t e = elementSize == 0 ? 1 : elementSize;
  return reinterpret_cast<BYTE*>((a + e - 1) / e * e);
}
}  // namespace

void __glInitGenericCB(GLContext* gc, BufferRecord* record) {
  record->context = gc;
  record->readSpan = _cw_readSpan;
}

// Installs the pick procedure without running it: store stays unset until pick is called, because
// the choice depends on the visual.
void __glInitFBPtrs(BufferRecord* record) {
  record->pick = __glFBPickProcs;
  record->resize = __glFBResize;
  for (BufferEmptyProc& p : record->empty) p = bufferEmptyProc;
}

void __glFBPickProcs(GLContext* gc, BufferRecord* record) {
  // The index mask is cut to the bits the record can hold: with redMax 255, a mask of 0x1FF
  // becomes 0xFF.
  record->writeMask = gc->colorBuffer.indexWriteMask & record->redMax;
  record->store = gc->visual.rgba ? _cw_StoreRGBTS : _cw_Store8;
}

// Only notes the new size and allocates nothing; memory is the business of __glResizeBuffer, which
// in turn leaves rowLength alone.
void __glFBResize(GLContext*, BufferRecord* record, LONG width, LONG height) {
  record->width = width;
  record->height = height;
  record->rowLength = width;
}

void __glInitCI(GLContext* gc, BufferRecord* record) {
  __glInitGenericCB(gc, record);
  // The highest index of the visual, 255 for 8 colour bits. The shift needs colorBits to be below
  // 32.
  const ULONG max = (1u << gc->visual.colorBits) - 1;
  record->kind = BUFFER_KIND_COLOR_INDEX;
  record->elementSize = 1;
  record->redMax = max;
  record->writeMask = max;
  record->redScale = 255.0f;
  record->greenScale = 1.0f;
  record->blueScale = 1.0f;
  record->alphaScale = 1.0f;
  __glInitFBPtrs(record);
}

void __glInitRGB(GLContext* gc, BufferRecord* record) {
  __glInitGenericCB(gc, record);
  record->kind = BUFFER_KIND_RGBA;
  record->elementSize = 4;
  record->redMax = record->greenMax = record->blueMax = 255;
  record->writeMask = 255;
  record->redScale = record->greenScale = record->blueScale = record->alphaScale = 255.0f;
  __glInitFBPtrs(record);
}

bool __glResizeBuffer(GLContext* gc, BufferRecord* record, LONG width, LONG height) {
  bool ok = true;
  if (width < 0 || height < 0) return false;
  // (width x height + 1) x element size - 1: the elements and the rounding of
  // the base. The element count is checked before the multiplication, so that
  // no product wraps round to a small block.
  const uint64_t elements = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) + 1;
  const uint64_t elementSize = record->elementSize;
  // Element size 0 is refused before it can divide. For size 4 the limit is 2^30 elements, whose
  // byte count of 2^32 - 1 still fits a ULONG.
  const bool fits = elementSize != 0 && elements <= (uint64_t{UINT32_MAX} + 1) / elementSize;
  // For 640 x 480 at size 4 this is 307201 * 4 - 1 = 1228803 bytes: 1228800 for the elements and 3
  // that the rounding of the base may use up.
  const uint64_t needed64 = fits ? elements * elementSize - 1 : 0;
  if (!fits) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    ok = false;
  } else if (needed64 > record->allocatedBytes) {
    // Only growth gets here; a smaller or equal size keeps the block and changes just the width
    // and height below.
    const ULONG needed = static_cast<ULONG>(needed64);
    void* block = record->block != nullptr ? __glRealloc(gc, record->block, record->allocatedBytes, needed)
                                           : __glMalloc(gc, needed, __FILE__, __LINE__);
    if (block == nullptr) {
      ok = false;  // the old block and its size stay
    } else {
      record->block = static_cast<BYTE*>(block);
      // A reallocation may move the block, so the base has to be worked out again from the new
      // address.
      record->base = alignUp(record->block, record->elementSize);
      record->allocatedBytes = needed;
    }
  }
  if (ok) {
    record->width = width;
    record->height = height;
  }
  return ok;
}

void __glFreeBuffers(GLContext* gc) {
  auto release = [gc](BufferRecord& r) {
    __glFree(gc, r.block);
    // With a null block and a byte count of 0, a later resize allocates afresh instead of
    // reallocating freed memory.
    r.block = nullptr;
    r.base = nullptr;
    r.allocatedBytes = 0;
  };
  release(gc->frontBufferRecord);
  if (gc->visual.doubleBuffered) release(gc->backBufferRecord);
  if (gc->visual.accumPresent) release(gc->accumBuffer);
  if (gc->visual.depthPresent) release(gc->depthBuffer);
  if (gc->visual.stencilPresent) release(gc->stencilBuffer);
}

bool kelGCresizebuffersTS(GLContext* gc, LONG width, LONG height) {
  if (!testFlag(gc, CF_SOFTWARE_BUFFERS_ON)) return true;
  bool ok = true;
  if (gc->visual.stencilPresent && gc->layerPlane != 0)
    ok = __glResizeBuffer(gc, &gc->stencilBuffer, width, height) && ok;
  // The call stands to the left of ok, so the draw buffer is resized even when the stencil resize
  // failed, and the earlier failure is still reported.
  if (gc->drawBuffer != nullptr) ok = __glResizeBuffer(gc, gc->drawBuffer, width, height) && ok;
  setFlag(gc, CF_FRAME_SHADOW_STALE);
  return ok;
}

void kelGCresizeAccumTS(GLContext* gc, LONG width, LONG height) {
  if (gc->visual.accumPresent && gc->accumBuffer.resize != nullptr)
    gc->accumBuffer.resize(gc, &gc->accumBuffer, width, height);
}
