// Frame-buffer reads through the display driver: the device procedure that
// reads words of a window rectangle, and the rectangle read that submits the
// pending DMA buffer first and then reads what lies inside the drawable.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "oglnt/context_dma.h"
#include "oglnt/device_procs.h"
#include "oglnt/escape.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/memory.h"

namespace {

struct ReadFormatRow {
  GLenum buffer;
  ULONG code;
};
constexpr ReadFormatRow kReadFormats[] = {
    {GL_FRONT, KEL_READ_FRONT},
    {GL_BACK, KEL_READ_BACK},
    {GL_DEPTH_COMPONENT, KEL_READ_DEPTH},
    {GL_STENCIL_INDEX, KEL_READ_STENCIL},
    {GL_DEPTH, KEL_READ_DEPTH},  // the buffer names glReadPixels reads by
    {GL_STENCIL, KEL_READ_STENCIL},
};

void zeroWords(ULONG* dest, LONG width, LONG height) {
  if (dest != nullptr && width > 0 && height > 0)
    std::memset(dest, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(ULONG));
}

// One escape for a rectangle that lies inside the drawable; false when the
// display driver did not answer it.
bool readInside(GLContext* gc, LONG x, LONG y, LONG width, LONG height, ULONG buffer, ULONG* out) {
  ReadRectEscape in{};
  in.x = x;
  in.y = y;
  in.width = width;
  in.height = height;
  in.sharedState = gc->driverSharedState;
  in.format = buffer;
  const int bytes = static_cast<int>(int64_t{width} * height * static_cast<int64_t>(sizeof(ULONG)));
  const int r = oglSendSubFunction(OGLESC_READ_RECT, nullptr, in, out, bytes);
  return oglEscapeSucceeded(OGLESC_READ_RECT, r);
}

}  // namespace

ULONG kelfReadFormat(GLenum buffer) {
  for (const ReadFormatRow& row : kReadFormats)
    if (row.buffer == buffer) return row.code;
  return buffer;
}

void kelfget_fb_words(GLContext* gc, GLenum buffer, LONG x, LONG y, LONG width, LONG height, ULONG* out) {
  if (gc->frameBuffer == nullptr) {
    zeroWords(out, width, height);
    return;
  }
  const FbRect& window = gc->frameBuffer->window;
  // A first pixel whose screen position no 32-bit integer holds lies far
  // outside every drawable: nothing of it can be read.
  const int64_t screenX = int64_t{window.left} + x, screenY = int64_t{window.bottom} - y - 1;
  if (screenX != static_cast<LONG>(screenX) || screenY != static_cast<LONG>(screenY)) {
    zeroWords(out, width, height);
    return;
  }
  kelfOglReadRect(gc, static_cast<LONG>(screenX), static_cast<LONG>(screenY), width, height, kelfReadFormat(buffer),
                  out);
}

void kelfOglReadRect(GLContext* gc, LONG x, LONG y, LONG width, LONG height, ULONG buffer, ULONG* dest) {
  // The board draws everything written so far before anything is read.
  contextFlushDma(gc, FLUSH_ORDINARY);
  if (width <= 0 || height <= 0 || dest == nullptr) return;
  // The drawable on the screen; the rectangle is in screen coordinates.
  const int64_t left = gc->windowLeft, top = gc->windowTop;
  const int64_t right = left + std::max<LONG>(gc->windowWidth, 0);
  const int64_t bottom = top + std::max<LONG>(gc->windowHeight, 0);
  const int64_t x0 = x, x1 = int64_t{x} + width;              // columns x0 .. x1 - 1
  const int64_t yFirst = y, yLast = int64_t{y} - height + 1;  // rows yFirst down to yLast
  const int64_t bytes = int64_t{width} * height * static_cast<int64_t>(sizeof(ULONG));
  if (x0 >= left && x1 <= right && yFirst < bottom && yLast >= top && bytes <= INT_MAX) {
    if (!readInside(gc, x, y, width, height, buffer, dest)) zeroWords(dest, width, height);
    return;
  }
  zeroWords(dest, width, height);
  // The part inside the drawable, read into a block and put in its place.
  const int64_t cx0 = std::max(x0, left), cx1 = std::min(x1, right);
  const int64_t cyFirst = std::min(yFirst, bottom - 1), cyLast = std::max(yLast, top);
  if (cx0 >= cx1 || cyFirst < cyLast) return;
  const LONG cw = static_cast<LONG>(cx1 - cx0), ch = static_cast<LONG>(cyFirst - cyLast + 1);
  auto* block = static_cast<ULONG*>(
      __glMalloc(gc, static_cast<SIZE_T>(cw) * static_cast<SIZE_T>(ch) * sizeof(ULONG), __FILE__, __LINE__));
  if (block == nullptr) return;
  if (readInside(gc, static_cast<LONG>(cx0), static_cast<LONG>(cyFirst), cw, ch, buffer, block)) {
    for (LONG k = 0; k < ch; ++k) {
      const int64_t row = yFirst - (cyFirst - k);  // the row of dest that holds screen row cyFirst - k
      std::memcpy(dest + row * width + (cx0 - x0), block + static_cast<size_t>(k) * cw, static_cast<size_t>(cw) * 4);
    }
  }
  __glFree(gc, block);
}
