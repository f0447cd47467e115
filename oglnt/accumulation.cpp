// The accumulation buffer's operations on the host.
#include "oglnt/accumulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "oglnt/board_pixel_writes.h"
#include "oglnt/context_flags.h"
#include "oglnt/device_procs.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/memory.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

// Carries out glAccum and the accumulation clear on 16-bit components in host memory.
// __glim_AccumTS checks the call, sends waiting vertices on and runs one operation. Each operation
// starts with prepare, which fits the buffer to the window and finds the region to cover, then
// walks that region through row. Load and accumulate bring colour spans in, multiply and add work
// in place, and return builds packed pixels for the display driver. The scales set by
// __glInitAccum64 convert between colour and stored units, so it has to run before them.
constexpr int ACCUM_COMPONENTS = 4;
constexpr LONG COMPONENT_MIN = std::numeric_limits<int16_t>::min();
constexpr LONG COMPONENT_MAX = std::numeric_limits<int16_t>::max();
// Blue has shift 0, so a pixel word holds alpha, red, green and blue from the top byte down.
constexpr int PIXEL_ALPHA_SHIFT = 24, PIXEL_RED_SHIFT = 16, PIXEL_GREEN_SHIFT = 8;
constexpr float COLOR_BYTE_SCALE = 255.0f;  // colour components of a span read are in [0, 1]

// The rectangle an operation covers, in window coordinates (rows from the
// bottom).
struct Region {
  LONG left, bottom, width, height;
};

// A stored component: the value limited to the 16-bit range, so that a sum
// past 1.0 or -1.0 stays at the end of the range instead of wrapping round.
int16_t saturated(double v) {
  // The test is negated so that NaN, which fails every comparison, enters this branch and becomes
  // 0. Both range tests come before the cast because converting an out-of-range floating value to
  // an integer is undefined; 40000.0 gives 32767.
  if (!(v > COMPONENT_MIN)) return std::isnan(v) ? 0 : static_cast<int16_t>(COMPONENT_MIN);
  if (v >= COMPONENT_MAX) return static_cast<int16_t>(COMPONENT_MAX);
  return static_cast<int16_t>(v);
}

// Resizes the buffer to the window and answers the region; false when there
// is nothing to cover or the memory could not be had.
bool prepare(BufferRecord* accum, Region* region) {
  GLContext* gc = accum->context;
  // Without a getWindowInfo procedure the rectangle stays empty, and the size test at the end
  // answers false.
  WindowRect rect{0, 0, 0, 0};
  if (gc->procs.getWindowInfo != nullptr) gc->procs.getWindowInfo(gc, &rect);
  accumResize(gc, accum, rect.width, rect.height);
  // accumResize returns nothing, so a failed resize is recognised by a size that differs from the
  // window or by missing memory.
  if (accum->width != rect.width || accum->height != rect.height || accum->base == nullptr) return false;
  Region r{0, 0, rect.width, rect.height};
  if (testFlag(gc, CF_SCISSOR_TEST)) {
    const GLScissorState& s = gc->scissor;
    // The far edges come from the unclipped origin: a box at x = -10 of width 30 covers columns 0
    // to 19, not 0 to 29.
    const LONG left = std::max<LONG>(s.x, 0), bottom = std::max<LONG>(s.y, 0);
    const LONG right = std::min<LONG>(s.x + s.width, rect.width), top = std::min<LONG>(s.y + s.height, rect.height);
    // A box wholly outside the window would give a negative extent; it is limited to 0, which the
    // callers see as nothing to cover.
    r = Region{left, bottom, std::max<LONG>(right - left, 0), std::max<LONG>(top - bottom, 0)};
  }
  *region = r;
  return r.width > 0 && r.height > 0;
}

// Counts in pixels first and in components last. With a row length of 640, pixel (2, 1) starts at
// element (640 + 2) * 4 = 2568.
int16_t* row(BufferRecord* accum, LONG x, LONG y) {
  auto* base = reinterpret_cast<int16_t*>(accum->base);
  return base +
         (static_cast<size_t>(y) * static_cast<size_t>(accum->rowLength) + static_cast<size_t>(x)) * ACCUM_COMPONENTS;
}

float scaleOf(const BufferRecord* accum, int k) {
  const float s[ACCUM_COMPONENTS] = {accum->redScale, accum->greenScale, accum->blueScale, accum->alphaScale};
  return s[k];
}
float inverseScaleOf(const BufferRecord* accum, int k) {
  const float s[ACCUM_COMPONENTS] = {accum->oneOverRedScale, accum->oneOverGreenScale, accum->oneOverBlueScale,
                                     accum->oneOverAlphaScale};
  return s[k];
}

// Load and accumulate: the colour buffer's spans, each component scaled by
// value and rounded down, stored or added.
void readInto(BufferRecord* accum, GLfloat value, bool add) {
  GLContext* gc = accum->context;
  Region r;
  if (!prepare(accum, &r)) return;
  // One row of floats, reused for every row of the region.
  auto* span = static_cast<float*>(
      __glMalloc(gc, static_cast<SIZE_T>(r.width) * ACCUM_COMPONENTS * sizeof(float), __FILE__, __LINE__));
  if (span == nullptr) return;
  float factor[ACCUM_COMPONENTS];
  // With a colour scale of 255 the stored scale is about 128.5. A span component of 0.5 read with
  // value 1 then gives 0.5 * 128.5 * 255, which is stored as 16383.
  for (int k = 0; k < ACCUM_COMPONENTS; ++k) factor[k] = scaleOf(accum, k) * value;
  for (LONG y = r.bottom; y < r.bottom + r.height; ++y) {
    _cw_readSpan(gc, gc->readBuffer != nullptr ? gc->readBuffer : gc->frontBuffer, r.left, y, r.width, span);
    int16_t* a = row(accum, r.left, y);
    for (LONG i = 0; i < r.width * ACCUM_COMPONENTS; ++i) {
      const float converted = std::floor(span[i] * factor[i % ACCUM_COMPONENTS] * COLOR_BYTE_SCALE);
      // The sum is formed in double and limited before it is stored, so 30000 + 10000 ends at
      // 32767.
      a[i] = saturated(add ? static_cast<double>(a[i]) + converted : converted);
    }
  }
  __glFree(gc, span);
}

// Restores the enables glAccum(GL_RETURN) turned off for its write.
void restoreEnables(GLContext* gc, bool blend, bool depth) {
  FrameBufferObject* fb = gc->frameBuffer;
  if (blend) {
    // The enable lives both in the context and in the frame buffer object, and the two have to
    // agree.
    gc->enable.blend = 1;
    if (fb != nullptr) KelSetBlendEnable(fb, 1);
  }
  if (depth) {
    gc->enable.depthTest = 1;
    if (fb != nullptr) KelSetDepthTestEnable(fb, 1);
  }
  if (blend || depth) gc->changeFlags |= CHANGE_BOARD_STATE;
}

}  // namespace

void __glInitAccum64(GLContext* gc, BufferRecord* accum) {
  accum->kind = BUFFER_KIND_ACCUM;
  accum->context = gc;
  accum->elementSize = ACCUM_ELEMENT_BYTES;
  accum->resize = accumResize;
  // A colour-index context gets no scales; __glim_AccumTS rejects glAccum there.
  if (!gc->visual.rgba) return;
  const BufferRecord& color = gc->frontBufferRecord;
  const float scales[ACCUM_COMPONENTS] = {color.redScale, color.greenScale, color.blueScale, color.alphaScale};
  float* toAccum[ACCUM_COMPONENTS] = {&accum->redScale, &accum->greenScale, &accum->blueScale, &accum->alphaScale};
  float* toColor[ACCUM_COMPONENTS] = {&accum->oneOverRedScale, &accum->oneOverGreenScale, &accum->oneOverBlueScale,
                                      &accum->oneOverAlphaScale};
  // A colour component with scale 0 gets 0 in both directions, which avoids a division by zero and
  // makes it contribute nothing.
  for (int k = 0; k < ACCUM_COMPONENTS; ++k) {
    *toAccum[k] = scales[k] != 0.0f ? ACCUM_ONE / scales[k] : 0.0f;
    *toColor[k] = scales[k] / ACCUM_ONE;
  }
}

void accumResize(GLContext* gc, BufferRecord* accum, LONG width, LONG height) {
  // The row length follows only a successful resize, so that row keeps matching the memory that is
  // really there.
  if (__glResizeBuffer(gc, accum, width, height)) accum->rowLength = width;
}

void accumClear(BufferRecord* accum) {
  Region r;
  if (!prepare(accum, &r)) return;
  const GLfloat* c = accum->context->accum.clear;
  int16_t pixel[ACCUM_COMPONENTS];
  // Rounds toward zero: a clear value of -0.5 is stored as -16383. The pixel is built once and
  // copied over the region.
  for (int k = 0; k < ACCUM_COMPONENTS; ++k) pixel[k] = saturated(std::trunc(ACCUM_ONE * c[k]));
  for (LONG y = r.bottom; y < r.bottom + r.height; ++y) {
    int16_t* a = row(accum, r.left, y);
    for (LONG x = 0; x < r.width; ++x) std::memcpy(a + x * ACCUM_COMPONENTS, pixel, sizeof pixel);
  }
}

void accumLoad(BufferRecord* accum, GLfloat value) { readInto(accum, value, false); }
void accumAccumulate(BufferRecord* accum, GLfloat value) { readInto(accum, value, true); }

void accumMult(BufferRecord* accum, GLfloat value) {
  Region r;
  if (!prepare(accum, &r)) return;
  for (LONG y = r.bottom; y < r.bottom + r.height; ++y) {
    int16_t* a = row(accum, r.left, y);
    // The product is rounded down, also below zero: 0.5 times -3 is stored as -2.
    for (LONG i = 0; i < r.width * ACCUM_COMPONENTS; ++i)
      a[i] = value == 0.0f ? 0 : saturated(std::floor(value * static_cast<float>(a[i])));
  }
}

void accumAdd(BufferRecord* accum, GLfloat value) {
  Region r;
  if (!prepare(accum, &r)) return;
  const BufferRecord& color = accum->context->frontBufferRecord;
  const float colorScales[ACCUM_COMPONENTS] = {color.redScale, color.greenScale, color.blueScale, color.alphaScale};
  // The amount stays a whole number in double precision, so that one beyond
  // any integer still takes a sum to the end of the range.
  double k[ACCUM_COMPONENTS];
  // The colour scale times the stored scale is about 32767, so value 0.25 gives 8191.75 + 0.5, cut
  // to 8192. A component without a colour scale gets 0.
  for (int c = 0; c < ACCUM_COMPONENTS; ++c) k[c] = std::trunc(colorScales[c] * scaleOf(accum, c) * value + 0.5f);
  for (LONG y = r.bottom; y < r.bottom + r.height; ++y) {
    int16_t* a = row(accum, r.left, y);
    for (LONG i = 0; i < r.width * ACCUM_COMPONENTS; ++i)
      a[i] = saturated(static_cast<double>(a[i]) + k[i % ACCUM_COMPONENTS]);
  }
}

void accumReturn(BufferRecord* accum, GLfloat value) {
  GLContext* gc = accum->context;
  Region r;
  if (!prepare(accum, &r)) return;
  FrameBufferObject* fb = gc->frameBuffer;
  // The rectangle replaces the pixels: no blending and no depth test.
  const bool blend = gc->enable.blend != 0, depth = gc->enable.depthTest != 0;
  if (blend) {
    gc->enable.blend = 0;
    if (fb != nullptr) KelSetBlendEnable(fb, 0);
  }
  if (depth) {
    gc->enable.depthTest = 0;
    if (fb != nullptr) KelSetDepthTestEnable(fb, 0);
  }
  const SIZE_T count = static_cast<SIZE_T>(r.width) * static_cast<SIZE_T>(r.height);
  auto* block = static_cast<BoardColorWord*>(__glMalloc(gc, count * sizeof(BoardColorWord), __FILE__, __LINE__));
  if (block == nullptr) {
    // The enables are already off here, so this early exit has to put them back too.
    restoreEnables(gc, blend, depth);
    return;
  }
  const BufferRecord& color = gc->frontBufferRecord;
  const float colorScales[ACCUM_COMPONENTS] = {color.redScale, color.greenScale, color.blueScale, color.alphaScale};
  float factor[ACCUM_COMPONENTS];
  // From stored to colour units: at a colour scale of 255, a stored 16384 with value 1 becomes
  // 127.5 and is written as 127. Results below 0 or above the colour scale are clamped before
  // packing.
  for (int k = 0; k < ACCUM_COMPONENTS; ++k) factor[k] = inverseScaleOf(accum, k) * value;
  constexpr int kShifts[ACCUM_COMPONENTS] = {PIXEL_RED_SHIFT, PIXEL_GREEN_SHIFT, 0, PIXEL_ALPHA_SHIFT};
  for (LONG y = 0; y < r.height; ++y) {
    const int16_t* a = row(accum, r.left, r.bottom + y);
    for (LONG x = 0; x < r.width; ++x) {
      BoardColorWord word = 0;
      for (int k = 0; k < ACCUM_COMPONENTS; ++k) {
        const float c = std::clamp(static_cast<float>(a[x * ACCUM_COMPONENTS + k]) * factor[k], 0.0f, colorScales[k]);
        word |= static_cast<BoardColorWord>(std::floor(c)) << kShifts[k];
      }
      block[static_cast<size_t>(y) * r.width + x] = word;
    }
  }
  // The rectangle's bottom-left pixel in device coordinates (rows grow down).
  LONG x = r.left, y = r.bottom;
  // Turns the bottom-up row into a top-down one: with a window bottom of 500 and region row 0, y
  // is 499. Later rows of the block then lie at smaller y.
  if (fb != nullptr) x += fb->windowCopy.left, y = fb->windowCopy.bottom - r.bottom - 1;
  // Only what lies at non-negative device coordinates is written.
  const LONG skipColumns = std::max<LONG>(-x, 0);
  // Row k of the block lands at y - k, so y = 99 leaves room for 100 rows. The rows cut off are
  // the last of the block, the top of the image.
  const LONG rows = std::min<LONG>(r.height, y + 1);
  const LONG columns = r.width - skipColumns;
  if (rows > 0 && columns > 0) {
    if (skipColumns == 0 && rows == r.height) {
      _cw_StoreRGBNoZ(gc, x, y, r.width, r.height, block);
    } else {
      // The write call takes a size but no row length, so a clipped rectangle has to be repacked
      // without gaps. If this memory cannot be had, nothing is drawn, but the enables are still
      // restored.
      auto* visible = static_cast<BoardColorWord*>(__glMalloc(
          gc, static_cast<SIZE_T>(columns) * static_cast<SIZE_T>(rows) * sizeof(BoardColorWord), __FILE__, __LINE__));
      if (visible != nullptr) {
        for (LONG k = 0; k < rows; ++k)
          std::memcpy(visible + static_cast<size_t>(k) * columns,
                      block + static_cast<size_t>(k) * r.width + skipColumns,
                      static_cast<size_t>(columns) * sizeof(BoardColorWord));
        _cw_StoreRGBNoZ(gc, x + skipColumns, y, columns, rows, visible);
        __glFree(gc, visible);
      }
    }
  }
  restoreEnables(gc, blend, depth);
  __glFree(gc, block);
}

void __glim_AccumTS(GLContext* gc, GLenum op, GLfloat value) {
  // Accumulation needs an RGBA context whose format has an accumulation buffer, and no glBegin may
  // be open.
  if (testFlag(gc, CF_IN_BEGIN) || !gc->visual.accumPresent || !gc->visual.rgba) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  void (*operation)(BufferRecord*, GLfloat) = nullptr;
  switch (op) {
    case GL_ACCUM: operation = accumAccumulate; break;
    case GL_LOAD: operation = accumLoad; break;
    case GL_RETURN: operation = accumReturn; break;
    case GL_MULT: operation = accumMult; break;
    case GL_ADD: operation = accumAdd; break;
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  // The flag covers both the flush and the operation. An invalid op has returned by now, so no
  // exit leaves it set.
  setFlag(gc, CF_ACCUM_IN_PROGRESS);
  gc->changeFlags |= CHANGE_SUBMIT;
  // Everything drawn so far reaches the frame buffer first.
  warpfProcessVertDataImmediate(gc, gc->validatedMode);
  operation(&gc->accumBuffer, value);
  clearFlag(gc, CF_ACCUM_IN_PROGRESS);
}
