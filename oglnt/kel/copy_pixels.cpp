// glCopyPixels: the argument test, the board copy of colour at unit zoom
// with the identity transfer, and the host copy: chunked read-back, pixel
// transfer into records, and the write-back as one rectangle or zoomed.
#include "oglnt/kel/copy_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "oglnt/board_pixel_writes.h"
#include "oglnt/buffer_records.h"
#include "oglnt/context_flags.h"
#include "oglnt/device_procs.h"
#include "oglnt/escape.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/kel/pixel_output.h"
#include "oglnt/kel/read_pixels.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_conversion.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/feedback_output.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

// The top of a pixel's row: a bound this close below a whole row still
// counts as that row.
constexpr double ROW_TOP_ROUNDING = 0.99999994;

// A position truncated towards zero after the nudge away from zero: a whole
// number, kept as a float (no 32-bit integer need hold it), zero without a
// sign.
float nudgedPixel(float v) {
  const float p = std::trunc(v < 0.0f ? v - PIXEL_POSITION_NUDGE : v + PIXEL_POSITION_NUDGE);
  return p == 0.0f ? 0.0f : p;
}

// The farthest a destination pixel of the board's copies lies from the
// screen's origin: much farther than any screen, near enough that a position
// and a width of the image add up within the 32-bit integers. A copy from
// farther goes through the zoomed output, which places it in double
// precision.
constexpr float BOARD_POSITION_MOST = 1 << 30;

bool isFrontRead(GLenum b) { return b == GL_FRONT_LEFT || b == GL_FRONT; }

bool unitTransfer(const GLContext* gc) {
  const PixelTransferState& t = gc->pixelMode.transfer;
  return gc->visual.rgba && !t.mapColor && t.redScale == 1.0f && t.greenScale == 1.0f && t.blueScale == 1.0f &&
         t.alphaScale == 1.0f && t.redBias == 0.0f && t.greenBias == 0.0f && t.blueBias == 0.0f && t.alphaBias == 0.0f;
}

// A record's colour as a board word, each component to the nearest step of
// the colour buffer's scale.
ULONG packRounded(const GLContext* gc, const PixelRecord& r) {
  const BufferRecord& b = gc->frontBufferRecord;
  auto byte = [](GLfloat c, GLfloat scale) {
    const double v = std::nearbyint(static_cast<double>(c) * scale);
    return static_cast<ULONG>(v > 0.0 ? (v < BOARD_COLOR_BYTE ? v : BOARD_COLOR_BYTE) : 0.0);
  };
  return byte(r.alpha, b.alphaScale) << BOARD_COLOR_ALPHA_SHIFT | byte(r.red, b.redScale) << BOARD_COLOR_RED_SHIFT |
         byte(r.green, b.greenScale) << BOARD_COLOR_GREEN_SHIFT | byte(r.blue, b.blueScale);
}

// The board copy of a colour rectangle. The rectangle is placed and cut in
// 64 bits: a width or height near the 32-bit limit added to a position would
// overflow, and what is left after the cuts lies inside the clip rectangle.
// A source that starts beyond the 32-bit positions lies outside every
// surface: nothing of it can be copied.
void boardCopy(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, LONG dx, LONG dy, GLenum source,
               const PixelBounds& b) {
  int64_t w = int64_t{dx} + width > b.xmax ? int64_t{b.xmax} - dx : width;
  int64_t h = int64_t{dy} - height + 1 < b.ymin ? int64_t{dy} - b.ymin + 1 : height;
  FrameBufferObject* fb = gc->frameBuffer;
  KelOglEnableConstSrc(fb, 0);
  gc->changeFlags |= CHANGE_SUBMIT;
  submitCallerBuffer(gc, FLUSH_ORDINARY);
  int64_t sourceX = int64_t{fb->window.left} + x;
  int64_t sourceY = static_cast<int64_t>(std::trunc(gc->drawable.top)) - h - y;
  int64_t destX = dx;
  int64_t destY = int64_t{dy} - h + 1;
  // The destination's bottom rows below the clip rectangle are not copied
  // either: the display driver limits the copy to the window only.
  if (dy >= b.ymax) h -= int64_t{dy} - b.ymax + 1;
  if (destX < b.xmin) {
    const int64_t cut = b.xmin - destX;
    destX += cut, sourceX += cut, w -= cut;
  }
  if (destY < b.ymin) {
    const int64_t cut = b.ymin - destY;
    destY += cut, sourceY += cut, h -= cut;
  }
  if (sourceX < 0) destX -= sourceX, w += sourceX, sourceX = 0;
  if (sourceY < 0) destY -= sourceY, h += sourceY, sourceY = 0;
  const bool sourceHeld = sourceX <= std::numeric_limits<LONG>::max() && sourceY <= std::numeric_limits<LONG>::max();
  if (w > 0 && h > 0 && sourceHeld) {
    CopyRectEscape in{};
    in.sourceX = static_cast<LONG>(sourceX);
    in.sourceY = static_cast<LONG>(sourceY);
    in.destX = static_cast<LONG>(destX);
    in.destY = static_cast<LONG>(destY);
    in.width = static_cast<LONG>(w);
    in.height = static_cast<LONG>(h);
    in.sharedState = gc->driverSharedState;
    in.sourceBuffer = boardBufferCode(source);
    in.destBuffer = boardBufferCode(gc->colorBuffer.drawBufferResolved);
    oglSendSubFunction(OGLESC_COPY_RECT, nullptr, in);
  }
  KelOglEnableConstSrc(fb, 1);
}

// Reads the source rectangle into one record per pixel, with the transfer.
void readRecords(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type, GLenum source,
                 bool unit, PixelRecord* records) {
  ULONG words[COPY_CHUNK_WORDS];
  const BufferRecord& b = gc->frontBufferRecord;
  const GLfloat rasterDepth = gc->rasterPos.window[2];
  auto convert = [&](ULONG word, PixelRecord& r) {
    r = PixelRecord{};
    if (type == GL_STENCIL) {
      r.format = GL_STENCIL_INDEX;
      r.index = static_cast<GLint>(word >> BOARD_STENCIL_SHIFT);
      __glModifyPixel(gc, &r);
      return;
    }
    if (type == GL_DEPTH) {
      r.format = GL_DEPTH_COMPONENT;
      r.depth = boardDepthValue(gc, word);
      __glModifyPixel(gc, &r);
      return;
    }
    r.format = gc->visual.rgba ? GL_RGBA : GL_COLOR_INDEX;
    r.red = static_cast<GLfloat>((word >> BOARD_COLOR_RED_SHIFT) & BOARD_COLOR_BYTE) * b.oneOverRedScale;
    r.green = static_cast<GLfloat>((word >> BOARD_COLOR_GREEN_SHIFT) & BOARD_COLOR_BYTE) * b.oneOverGreenScale;
    r.blue = static_cast<GLfloat>(word & BOARD_COLOR_BYTE) * b.oneOverBlueScale;
    r.alpha = static_cast<GLfloat>((word >> BOARD_COLOR_ALPHA_SHIFT) & BOARD_COLOR_BYTE) * b.oneOverAlphaScale;
    if (!unit) {
      r.index = static_cast<GLint>(r.blue);
      __glModifyPixel(gc, &r);
    }
    r.depth = rasterDepth;
  };
  auto read = [&](LONG left, LONG bottom, LONG w, LONG rows, SIZE_T first) {
    if (gc->procs.getFrameBufferWords != nullptr)
      gc->procs.getFrameBufferWords(gc, source, left, bottom, w, rows, words);
    else
      std::memset(words, 0, static_cast<size_t>(w) * static_cast<size_t>(rows) * sizeof(ULONG));
    for (LONG j = 0; j < rows; ++j)
      for (LONG i = 0; i < w; ++i)
        convert(words[j * w + i], records[first + static_cast<SIZE_T>(j) * static_cast<SIZE_T>(width) + i]);
  };
  if (width <= COPY_CHUNK_WORDS) {
    const LONG rowsPerChunk = std::min<LONG>(COPY_CHUNK_WORDS / width, height);
    for (LONG k = 0; k < height; k += rowsPerChunk) {
      const LONG rows = std::min<LONG>(rowsPerChunk, height - k);
      read(x, y + k, width, rows, static_cast<SIZE_T>(k) * static_cast<SIZE_T>(width));
    }
    return;
  }
  // A row wider than the chunk buffer is read in pieces that fit it.
  for (LONG row = 0; row < height; ++row)
    for (LONG done = 0; done < width;) {
      const LONG n = std::min<LONG>(COPY_CHUNK_WORDS, width - done);
      read(x + done, y + row, n, 1, static_cast<SIZE_T>(row) * static_cast<SIZE_T>(width) + done);
      done += n;
    }
}

// One axis of the zoomed output after the cut at the inclusive bounds:
// false when nothing of it is left. `low` is the smaller coordinate.
bool cutAxis(double& low, double& high, double boundLow, double boundHigh, double lowRounding) {
  const auto lowPixel = [&] { return std::trunc(low + lowRounding); };
  if (lowPixel() < boundLow) {
    if (std::trunc(high) > boundHigh) {
      low = boundLow, high = boundHigh;
    } else if (std::trunc(high) < boundLow) {
      return false;
    } else {
      low = boundLow;
    }
  } else if (std::trunc(high) > boundHigh) {
    if (lowPixel() > boundHigh) return false;
    high = boundHigh;
  }
  return true;
}

}  // namespace

ULONG boardBufferCode(GLenum buffer) {
  switch (buffer) {
    case GL_FRONT_LEFT: return BOARD_BUFFER_FRONT_LEFT;
    case GL_FRONT_RIGHT: return BOARD_BUFFER_FRONT_RIGHT;
    case GL_BACK_LEFT: return BOARD_BUFFER_BACK_LEFT;
    case GL_BACK_RIGHT: return BOARD_BUFFER_BACK_RIGHT;
    case GL_FRONT: return BOARD_BUFFER_FRONT;
    case GL_BACK: return BOARD_BUFFER_BACK;
    case GL_LEFT: return BOARD_BUFFER_LEFT;
    case GL_RIGHT: return BOARD_BUFFER_RIGHT;
    case GL_FRONT_AND_BACK: return BOARD_BUFFER_FRONT_AND_BACK;
  }
  return BOARD_BUFFER_NONE;
}

void DoZoomedPixels(GLContext* gc, GLfloat x0, GLfloat y0, GLfloat zx, GLfloat zy, GLsizei width, GLsizei height,
                    const PixelRecord* records, GLfloat xmin, GLfloat xmax, GLfloat ymin, GLfloat ymax) {
  double left, right, top, bottom;
  const int dirX = zx > 0 ? 1 : -1, dirY = zy > 0 ? 1 : -1;
  if (zx > 0)
    left = x0, right = x0 + static_cast<double>(zx) * width - 1;
  else
    right = x0, left = x0 + static_cast<double>(zx) * width + 1;
  if (zy > 0)
    bottom = y0, top = y0 - static_cast<double>(zy) * height + 1;
  else
    top = y0, bottom = y0 - static_cast<double>(zy) * height - 1;
  if (!cutAxis(left, right, xmin, xmax, 0.0)) return;
  if (!cutAxis(top, bottom, ymin, ymax, ROW_TOP_ROUNDING)) return;
  const auto ix0 = static_cast<LONG>(std::trunc(left)), ix1 = static_cast<LONG>(std::trunc(right));
  const auto iy0 = static_cast<LONG>(std::trunc(top + ROW_TOP_ROUNDING)), iy1 = static_cast<LONG>(std::trunc(bottom));
  const LONG W = ix1 - ix0 + 1, H = iy1 - iy0 + 1;
  if (W <= 0 || H <= 0) return;
  const double ax = std::fabs(zx), ay = std::fabs(zy);
  const auto cols = std::min<LONG>(width, static_cast<LONG>(std::ceil((right - left + 1) / ax)));
  const auto rows = std::min<LONG>(height, static_cast<LONG>(std::ceil((bottom - top + 1) / ay)));
  const double nudge = PIXEL_POSITION_NUDGE;
  const double firstColumn =
      std::trunc((zx > 0 ? (left - x0) / zx : std::ceil((right - x0) / zx + cols - 1)) + nudge);
  const double firstRow = std::trunc((zy > 0 ? (y0 - bottom) / zy : std::ceil((y0 - top) / zy + rows - 1)) + nudge);
  const double stepX = static_cast<double>(cols) * dirX / W, stepY = static_cast<double>(rows) * dirY / H;
  // The source record of output pixel (i, j), bottom row first; kept inside
  // the image whatever the rounding of the steps.
  auto source = [&](LONG i, LONG j) -> const PixelRecord& {
    auto col = static_cast<LONG>(std::trunc(firstColumn + stepX * i));
    auto row = static_cast<LONG>(std::trunc(firstRow + stepY * j));
    col = std::clamp<LONG>(col, 0, width - 1);
    row = std::clamp<LONG>(row, 0, height - 1);
    return records[static_cast<SIZE_T>(row) * static_cast<SIZE_T>(width) + static_cast<SIZE_T>(col)];
  };
  const GLenum format = records[0].format;
  if (format == GL_DEPTH_COMPONENT) {
    PointOutput out(gc);
    ClipVertex v = out.fragment();
    const RasterPosition& r = gc->rasterPos;
    v.red = r.color[0] * RASTER_TO_FRAGMENT_COLOR, v.green = r.color[1] * RASTER_TO_FRAGMENT_COLOR;
    v.blue = r.color[2] * RASTER_TO_FRAGMENT_COLOR, v.alpha = r.color[3] * RASTER_TO_FRAGMENT_COLOR;
    for (LONG j = 0; j < H; ++j) {
      v.y = static_cast<float>(iy1 - j);
      for (LONG i = 0; i < W; ++i) {
        v.x = static_cast<float>(ix0 + i);
        v.z = source(i, j).depth;
        _cw_StoreRGBTS(gc, &v);
      }
    }
    out.finish(false);
    return;
  }
  const SIZE_T count = static_cast<SIZE_T>(W) * static_cast<SIZE_T>(H);
  auto* words = static_cast<ULONG*>(__glMalloc(gc, count * sizeof(ULONG), __FILE__, __LINE__));
  if (words == nullptr) return;  // __glMalloc has recorded GL_OUT_OF_MEMORY
  for (LONG j = 0; j < H; ++j)
    for (LONG i = 0; i < W; ++i) {
      const PixelRecord& r = source(i, j);
      words[static_cast<SIZE_T>(j) * W + i] = format == GL_STENCIL_INDEX
                                                  ? static_cast<ULONG>(r.index) << BOARD_STENCIL_SHIFT
                                                  : packRounded(gc, r);
    }
  if (format == GL_STENCIL_INDEX) {
    _cw_StoreStencil(gc, ix0, iy1, W, H, words);
  } else {
    FrameBufferObject* fb = gc->frameBuffer;
    KelOglSetZConst(fb, 1, constantDepth(gc));
    _cw_StoreRGBNoZ(gc, ix0, iy1, W, H, words);
    KelOglSetZConst(fb, 0, 0);
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }
  __glFree(gc, words);
}

void __glDoCopyPixels(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  const RasterPosition& r = gc->rasterPos;
  if (r.invalid != 0) return;
  const PixelBounds b = pixelBounds(gc, false);
  if (gc->renderMode.renderMode == GL_FEEDBACK) {
    feedbackRasterPosition(gc, FEEDBACK_COPY_PIXEL_TOKEN);
    return;
  }
  if (gc->renderMode.renderMode != GL_RENDER) return;
  if (gc->frameBuffer == nullptr) return;
  GLenum source = GL_DEPTH;
  if (type == GL_STENCIL)
    source = GL_STENCIL;
  else if (type == GL_COLOR)
    source = isFrontRead(gc->pixelMode.readBufferResolved) ? GL_FRONT : GL_BACK;
  const bool unit = unitTransfer(gc);
  const PixelTransferState& t = gc->pixelMode.transfer;
  const GLfloat zx = t.zoomX, zy = t.zoomY;
  if (zx == 0.0f || zy == 0.0f) return;  // a zoom of 0 leaves nothing to draw
  if (std::isnan(zx) || std::isnan(zy)) return;  // nor does a zoom of no number

  const DrawableState& d = gc->drawable;
  const float s = d.windowScale;
  const float X = r.window[0] - VIEWPORT_X_BIAS + d.left * s;
  const float Yt = d.top * s - std::trunc(r.window[1] - VIEWPORT_Y_BIAS + PIXEL_POSITION_NUDGE) - 1.0f;
  // A raster position at infinity (moved there by a bitmap) or of no number
  // places the image nowhere.
  if (!std::isfinite(X) || !std::isfinite(Yt)) return;
  const float px = nudgedPixel(X), py = nudgedPixel(Yt);
  const bool unitZoom = zx == 1.0f && zy == 1.0f;
  const bool held = std::fabs(px) <= BOARD_POSITION_MOST && std::fabs(py) <= BOARD_POSITION_MOST;
  const LONG dx = held ? static_cast<LONG>(px) : 0, dy = held ? static_cast<LONG>(py) : 0;

  if (type == GL_COLOR && unitZoom && unit && held) {
    boardCopy(gc, x, y, width, height, dx, dy, source, b);
    return;
  }

  // At unit zoom a colour image is written as it was read, cut at the
  // bounds; every other copy goes through the zoomed output.
  const bool asRead = type == GL_COLOR && unitZoom && held;
  LONG zw = width, zh = height;
  if (static_cast<int64_t>(dy) - zh + 1 < b.ymin) zh = dy - b.ymin + 1;
  if (static_cast<int64_t>(dx) + zw > b.xmax) zw = b.xmax - dx;
  const SIZE_T count = static_cast<SIZE_T>(width) * static_cast<SIZE_T>(height);
  auto* records = static_cast<PixelRecord*>(__glMalloc(gc, count * sizeof(PixelRecord), __FILE__, __LINE__));
  const SIZE_T wordCount = asRead ? static_cast<SIZE_T>(std::labs(zw) + 1) * static_cast<SIZE_T>(std::labs(zh) + 1) : 0;
  auto* words = records != nullptr && asRead
                    ? static_cast<ULONG*>(__glMalloc(gc, wordCount * sizeof(ULONG), __FILE__, __LINE__))
                    : nullptr;
  if (records == nullptr || (asRead && words == nullptr)) {
    __glFree(gc, records);
    return;  // __glMalloc has recorded GL_OUT_OF_MEMORY
  }
  readRecords(gc, x, y, width, height, type, source, unit, records);
  if (asRead) {
    if (zw > 0 && zh > 0) {
      for (LONG j = 0; j < zh; ++j)
        for (LONG i = 0; i < zw; ++i)
          words[static_cast<SIZE_T>(j) * zw + i] = packRounded(gc, records[static_cast<SIZE_T>(j) * width + i]);
      FrameBufferObject* fb = gc->frameBuffer;
      KelOglSetZConst(fb, 1, constantDepth(gc));
      _cw_StoreRGBNoZ(gc, dx, dy, zw, zh, words);
      KelOglSetZConst(fb, 0, 0);
      gc->changeFlags |= CHANGE_BOARD_STATE;
    }
  } else {
    // The clip box of the zoomed output is inclusive.
    DoZoomedPixels(gc, px, py, zx, zy, width, height, records,
                   static_cast<GLfloat>(b.xmin), static_cast<GLfloat>(b.xmax - 1), static_cast<GLfloat>(b.ymin),
                   static_cast<GLfloat>(b.ymax - 1));
  }
  __glFree(gc, words);
  __glFree(gc, records);
}

void __glimcw_CopyPixelsTS(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  gc->changeFlags |= CHANGE_SUBMIT;
  warpfProcessVertDataImmediate(gc, gc->validatedMode);
  if (width < 0 || height < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (width == 0 || height == 0) return;
  if (type == GL_STENCIL) {
    if (!gc->visual.stencilPresent) {
      __glSetError(gc, GL_INVALID_OPERATION);
      return;
    }
  } else if (type != GL_COLOR && type != GL_DEPTH) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  __glDoCopyPixels(gc, x, y, width, height, type);
  if (callerInWorkListMode()) submitCallerBuffer(gc, FLUSH_NO_CHAIN);
}
