// glDrawPixels: the argument test, the placement of the image at the raster
// position with its cuts at the clip rectangle, the whole-image BGRA path,
// the unsigned-byte path (with its host alpha test into run rectangles), and
// the general path: unpack, pixel transfer, fixed-point zoom, and output as a
// colour or stencil rectangle or as point fragments.
#include "oglnt/kel/draw_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "oglnt/board_pixel_writes.h"
#include "oglnt/buffer_records.h"
#include "oglnt/context_dma.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/image_layout.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/kel/pixel_output.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_conversion.h"
#include "oglnt/transform_state.h"
#include "oglnt/pixel_maps.h"
#include "oglnt/zira/feedback_output.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

// The rows of the footprint and the columns of the source that stay after
// the image has been placed and cut at the bounds.
struct Placement {
  float X, Y;                // the raster pixel; after the cuts the bottom-left output pixel
  LONG xmin, xmax, ymin, ymax;  // the bounds, the maxima exclusive
  LONG r0, r1, c0, c1;       // the kept source rows and columns, the ends exclusive
  LONG w, h;                 // the output in pixels
  bool inside;               // the image lies wholly inside the bounds
};

// The farthest from the screen's origin an image is placed: far beyond any
// screen, near enough that the position and the image's footprint add up
// within the 32-bit integers. An image from a raster position farther than
// this (moved there by a bitmap) is not drawn.
constexpr float IMAGE_POSITION_MOST = 1 << 24;
// The longest footprint of a zoomed image that is placed whole: from a
// position within the limit above it reaches far beyond the screen, so that
// the pixels past it are never seen and their columns or rows are dropped.
constexpr double IMAGE_FOOTPRINT_MOST = 1 << 30;
// The largest zoom factor the fixed-point zoom steps by: a pixel of the image
// then covers more than any screen, so that from a raster position on or
// near the screen a larger factor covers the same pixels.
constexpr GLfloat ZOOM_MOST = 32768.0f;
static_assert(ZOOM_MOST * PIXEL_ZOOM_UNIT * 2 <= 0x7FFFFFFF, "the zoom's step sums stay 32-bit integers");

// The columns (or rows) of an image of n whose zoomed footprint is placed:
// all, or as many as reach the longest footprint.
GLsizei placedLength(GLsizei n, GLfloat zoom) {
  const double a = std::fabs(static_cast<double>(zoom));
  if (a * n <= IMAGE_FOOTPRINT_MOST) return n;
  return static_cast<GLsizei>(std::ceil(IMAGE_FOOTPRINT_MOST / a));
}

LONG truncToLong(double v) { return static_cast<LONG>(std::trunc(v)); }
// A pixel position: the column or row a position lies in, also left of or
// above the screen's first pixel, where truncation would move it by one.
LONG pixelOf(double v) { return static_cast<LONG>(std::floor(v)); }

// Places the image: false when nothing of it is visible.
bool place(GLContext* gc, GLsizei width, GLsizei height, GLfloat zx, GLfloat zy, Placement& p) {
  const RasterPosition& r = gc->rasterPos;
  const DrawableState& d = gc->drawable;
  const float s = d.windowScale;
  p.X = r.window[0] - VIEWPORT_X_BIAS + d.left * s + PIXEL_POSITION_NUDGE;
  // The raster row as a whole float: no 32-bit integer need hold it.
  const float row = std::trunc(r.window[1] - VIEWPORT_Y_BIAS + PIXEL_POSITION_NUDGE);
  p.Y = d.top * s - row - 1.0f + PIXEL_POSITION_NUDGE;
  // A position of no number, at infinity or beyond the farthest places the
  // image nowhere.
  if (!(std::fabs(p.X) <= IMAGE_POSITION_MOST) || !(std::fabs(p.Y) <= IMAGE_POSITION_MOST)) return false;
  PixelBounds b = pixelBounds(gc, true);
  p.xmin = b.xmin, p.xmax = b.xmax, p.ymin = b.ymin, p.ymax = b.ymax;
  if (p.xmin >= p.xmax || p.ymin >= p.ymax) return false;

  const LONG zw = std::abs(truncToLong(static_cast<double>(zx) * width));
  const LONG zh = std::abs(truncToLong(static_cast<double>(zy) * height));
  const float X = p.X, Y = p.Y;
  if (zx > 0 ? (X + zw <= p.xmin || p.xmax <= X) : (X < p.xmin || p.xmax - 1 <= X - zw)) return false;
  if (zy > 0 ? (Y < p.ymin || p.ymax - 1 <= Y - zh) : (p.ymax <= Y || Y + zh <= p.ymin)) return false;

  p.inside = !((zy >= 0 && (Y - (zh - 1) < p.ymin || Y >= p.ymax)) || (zy < 0 && (Y + zh >= p.ymax || Y < p.ymin)) ||
               (zx >= 0 && (X + zw >= p.xmax || X < p.xmin)) || (zx < 0 && (X - zw < p.xmin || X >= p.xmax)));
  p.r0 = 0, p.c0 = 0, p.r1 = height, p.c1 = width, p.w = zw, p.h = zh;
  if (!p.inside) {
    const double ay = std::fabs(zy), ax = std::fabs(zx);
    // The rows: the far side first, then the raster side.
    if (zy > 0) {
      if (p.Y - (zh - 1) < p.ymin) {
        // At least the first row, which reaches the bounds when a zoomed
        // row is taller than the bounds are from the raster position.
        p.r1 = std::clamp<LONG>(pixelOf(height - (p.ymin - (p.Y - zh + 1)) / zy), 1, height);
        p.h = zy == 1.0f ? p.r1 : pixelOf(p.Y) - p.ymin + 1;
      }
      if (p.ymax <= p.Y) {
        p.r0 = std::max<LONG>(0, pixelOf((p.Y - p.ymax + 1) / zy));
        p.h = zy == 1.0f ? p.r1 - p.r0 : p.h - (pixelOf(p.Y) - p.ymax + 1);
        p.Y = static_cast<float>(p.ymax - 1) + PIXEL_POSITION_NUDGE;
      }
    } else {
      if (p.Y + zh > p.ymax) {
        const LONG cut = truncToLong(p.Y + zh - p.ymax);
        p.r1 = std::min<LONG>(height, static_cast<LONG>(std::ceil(height - cut / ay)));
        p.h = zy == -1.0f ? p.r1 : p.h - cut;
      }
      if (p.Y < p.ymin) {
        p.r0 = std::max<LONG>(0, pixelOf((p.ymin - p.Y) / ay));
        p.h = zy == -1.0f ? p.r1 - p.r0 : p.h - (p.ymin - pixelOf(p.Y));
        p.Y = static_cast<float>(p.ymin) + PIXEL_POSITION_NUDGE;
      }
    }
    // The columns: the far side first, except for a negative zoom, where the
    // raster side (right) comes first.
    if (zx > 0) {
      if (p.xmax <= p.X + zw - 1) {
        p.c1 = std::min<LONG>(width, static_cast<LONG>(std::ceil((p.xmax - p.X) / zx)));
        p.w = zx == 1.0f ? p.c1 : p.xmax - pixelOf(p.X);
      }
      if (p.X < p.xmin) {
        p.c0 = std::max<LONG>(0, pixelOf((p.xmin - pixelOf(p.X)) / zx));
        p.w = zx == 1.0f ? p.c1 - p.c0 : p.w - (p.xmin - pixelOf(p.X));
        p.X = static_cast<float>(p.xmin) + PIXEL_POSITION_NUDGE;
      }
    } else {
      if (p.xmax <= p.X) {
        p.c0 = std::max<LONG>(0, pixelOf((p.X - p.xmax + 1) / ax));
        p.w = p.w - (pixelOf(p.X) - p.xmax + 1);
        p.X = static_cast<float>(p.xmax - 1) + PIXEL_POSITION_NUDGE;
      }
      if (pixelOf(p.X) - p.w + 1 < p.xmin) {
        const LONG cut = p.xmin - (pixelOf(p.X) - p.w + 1);
        p.c1 = std::min<LONG>(width, static_cast<LONG>(std::ceil(width - cut / ax)));
        p.w = zx == -1.0f ? p.c1 - p.c0 : p.w - cut;
      }
    }
  }
  if (p.w <= 0 || p.h <= 0 || p.r1 <= p.r0 || p.c1 <= p.c0) return false;
  if (zy < 0) p.Y += static_cast<float>(p.h - 1);
  if (zx < 0) p.X -= static_cast<float>(p.w - 1);
  return true;
}

// Where the kept source pixels lie in client memory, read in output order.
struct ClientReader {
  const UCHAR* base;
  ClientImageLayout layout;
  SIZE_T groupBytes;
  SIZE_T elementBytes;
  bool swapBytes, lsbFirst;
  LONG r0, r1, c0, c1;
  bool rowsDown, columnsLeft;  // negative zoom y, negative zoom x

  LONG sourceRow(LONG j) const { return rowsDown ? r1 - 1 - j : r0 + j; }
  LONG sourceColumn(LONG i) const { return columnsLeft ? c1 - 1 - i : c0 + i; }
  const UCHAR* group(LONG j, LONG i) const {
    return base + layout.startByte + static_cast<SIZE_T>(sourceRow(j)) * layout.rowBytes +
           static_cast<SIZE_T>(sourceColumn(i)) * groupBytes;
  }
  // The bit of a GL_BITMAP image's pixel, set or clear.
  bool bit(LONG j, LONG i) const {
    const SIZE_T b = static_cast<SIZE_T>(layout.startBit) + static_cast<SIZE_T>(sourceColumn(i));
    const UCHAR byte = base[layout.startByte + static_cast<SIZE_T>(sourceRow(j)) * layout.rowBytes + b / 8];
    const unsigned shift = lsbFirst ? static_cast<unsigned>(b % 8) : 7u - static_cast<unsigned>(b % 8);
    return ((byte >> shift) & 1u) != 0;
  }
};

// Element k of a group as the integer or float the type holds.
double elementValue(const UCHAR* at, GLenum type, bool swap) {
  UCHAR bytes[4] = {};
  const SIZE_T n = type == GL_BYTE || type == GL_UNSIGNED_BYTE ? 1 : (type == GL_SHORT || type == GL_UNSIGNED_SHORT ? 2 : 4);
  for (SIZE_T i = 0; i < n; ++i) bytes[i] = at[swap ? n - 1 - i : i];
  switch (type) {
    case GL_BYTE: return static_cast<signed char>(bytes[0]);
    case GL_UNSIGNED_BYTE: return bytes[0];
    case GL_SHORT: { int16_t v; std::memcpy(&v, bytes, 2); return v; }
    case GL_UNSIGNED_SHORT: { uint16_t v; std::memcpy(&v, bytes, 2); return v; }
    case GL_INT: { int32_t v; std::memcpy(&v, bytes, 4); return v; }
    case GL_UNSIGNED_INT: { uint32_t v; std::memcpy(&v, bytes, 4); return v; }
    case GL_FLOAT: { float v; std::memcpy(&v, bytes, 4); return v; }
  }
  return 0.0;
}

// An element of a colour format as a float, by type.
GLfloat colourElement(double e, GLenum type) {
  switch (type) {
    case GL_BYTE: return static_cast<GLfloat>(e / 127.5);
    case GL_UNSIGNED_BYTE: return static_cast<GLfloat>(e / 255.0);
    case GL_SHORT: return static_cast<GLfloat>(e / 32767.5);
    case GL_UNSIGNED_SHORT: return static_cast<GLfloat>(e / 65535.0);
    case GL_INT: return static_cast<GLfloat>(e / 2147483648.0);
    case GL_UNSIGNED_INT: return static_cast<GLfloat>(e / 4294967296.0);
    default: return static_cast<GLfloat>(e);
  }
}

// The 24.8 fixed-point index of an element of an index format.
ULONG indexElement(double e, GLenum type) {
  if (type == GL_FLOAT) {
    const double f = std::trunc(e * INDEX_FIXED_ONE);
    // Beyond the 32-bit range the index keeps the range's end.
    if (!(f > -2147483648.0)) return 0x80000000u;
    if (f > 2147483647.0) return 0x7FFFFFFFu;
    return static_cast<ULONG>(static_cast<LONG>(f));
  }
  const auto i = static_cast<int64_t>(e);
  return static_cast<ULONG>(static_cast<uint64_t>(i) * INDEX_FIXED_ONE);
}

// The components of a colour format, in element order: the slot each element
// fills (red 0, green 1, blue 2, alpha 3, luminance LUMINANCE_SLOT).
constexpr int LUMINANCE_SLOT = 4;
struct FormatSlots {
  GLenum format;
  int count;
  int slot[4];
};
constexpr FormatSlots kFormatSlots[] = {
    {GL_RED, 1, {0}},
    {GL_GREEN, 1, {1}},
    {GL_BLUE, 1, {2}},
    {GL_ALPHA, 1, {3}},
    {GL_RGB, 3, {0, 1, 2}},
    {GL_RGBA, 4, {0, 1, 2, 3}},
    {GL_BGR_EXT, 3, {2, 1, 0}},
    {GL_BGRA_EXT, 4, {2, 1, 0, 3}},
    {GL_LUMINANCE, 1, {LUMINANCE_SLOT}},
    {GL_LUMINANCE_ALPHA, 2, {LUMINANCE_SLOT, 3}},
};
const FormatSlots* slotsOf(GLenum format) {
  for (const FormatSlots& f : kFormatSlots)
    if (f.format == format) return &f;
  return nullptr;
}

// One unpacked pixel: four colour components, a depth in the first, or a
// fixed-point index (stencil: the finished stencil word).
union UnpackedPixel {
  GLfloat c[4];
  ULONG word;
};
static_assert(sizeof(UnpackedPixel) == 4 * sizeof(GLfloat));

// A colour component through scale, bias, the colour map when map colour is
// on, and the clamp to [0, 1].
GLfloat transferComponent(GLContext* gc, int k, GLfloat c) {
  const PixelTransferState& t = gc->pixelMode.transfer;
  const GLfloat scales[] = {t.redScale, t.greenScale, t.blueScale, t.alphaScale};
  const GLfloat biases[] = {t.redBias, t.greenBias, t.blueBias, t.alphaBias};
  constexpr GLenum maps[] = {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A};
  GLfloat v = c * scales[k] + biases[k];
  if (t.mapColor) v = __glMapComponentTS(gc, maps[k], v);
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The index after shift and offset, from its 24.8 fixed-point form.
ULONG shiftedIndex(const GLContext* gc, ULONG fixed) {
  const PixelTransferState& t = gc->pixelMode.transfer;
  constexpr LONG MAX_SHIFT = 31;  // a larger shift would leave nothing defined
  ULONG i;
  if (t.indexShift <= INDEX_FIXED_BITS)
    i = fixed >> std::min<LONG>(INDEX_FIXED_BITS - t.indexShift, MAX_SHIFT);
  else
    i = fixed << std::min<LONG>(t.indexShift - INDEX_FIXED_BITS, MAX_SHIFT);
  return i + static_cast<ULONG>(t.indexOffset);
}

// Entry i AND (size - 1) of a pixel map; 0 for a map that holds no array.
GLfloat floatMapEntry(const GLContext* gc, GLenum map, ULONG i) {
  const GLPixelMap& m = gc->pixelMode.maps.map[map - PIXEL_MAP_FIRST];
  if (m.size <= 0 || m.values == nullptr) return 0.0f;
  return static_cast<const GLfloat*>(m.values)[i & static_cast<ULONG>(m.size - 1)];
}
ULONG indexMapEntry(const GLContext* gc, GLenum map, ULONG i) {
  const GLPixelMap& m = gc->pixelMode.maps.map[map - PIXEL_MAP_FIRST];
  if (m.size <= 0 || m.values == nullptr) return 0;
  return static_cast<ULONG>(static_cast<const GLint*>(m.values)[i & static_cast<ULONG>(m.size - 1)]);
}

GLfloat clamp01(GLfloat v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Unpacks and transfers the kept pixels, rows x columns in output order.
void unpackTransferred(GLContext* gc, const ClientReader& in, GLenum format, GLenum type, LONG rows, LONG cols,
                       UnpackedPixel* out) {
  const PixelTransferState& t = gc->pixelMode.transfer;
  const bool index = format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX;
  const FormatSlots* slots = slotsOf(format);
  for (LONG j = 0; j < rows; ++j) {
    for (LONG i = 0; i < cols; ++i) {
      UnpackedPixel& px = out[j * cols + i];
      if (index) {
        const ULONG fixed = type == GL_BITMAP ? (in.bit(j, i) ? INDEX_FIXED_ONE : 0u)
                                              : indexElement(elementValue(in.group(j, i), type, in.swapBytes), type);
        ULONG n = shiftedIndex(gc, fixed);
        if (format == GL_STENCIL_INDEX) {
          if (t.mapStencil) n = indexMapEntry(gc, GL_PIXEL_MAP_S_TO_S, n);
          px.word = n << BOARD_STENCIL_SHIFT;
        } else {
          px.c[0] = clamp01(floatMapEntry(gc, GL_PIXEL_MAP_I_TO_R, n));
          px.c[1] = clamp01(floatMapEntry(gc, GL_PIXEL_MAP_I_TO_G, n));
          px.c[2] = clamp01(floatMapEntry(gc, GL_PIXEL_MAP_I_TO_B, n));
          px.c[3] = clamp01(floatMapEntry(gc, GL_PIXEL_MAP_I_TO_A, n));
        }
        continue;
      }
      const UCHAR* g = in.group(j, i);
      if (format == GL_DEPTH_COMPONENT) {
        GLfloat dv = colourElement(elementValue(g, type, in.swapBytes), type);
        const bool transfer = t.depthScale != 1.0f || t.depthBias != 0.0f || type == GL_FLOAT || type == GL_BYTE ||
                              type == GL_SHORT || type == GL_INT;
        if (transfer) dv = clamp01(dv * t.depthScale + t.depthBias);
        px.c[0] = dv;
        continue;
      }
      // A component the format lacks is 0 for red, green and blue and 1 for
      // alpha; every component then goes through the transfer, which leaves
      // a value of [0, 1] unchanged when it is the identity.
      GLfloat c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      for (int k = 0; k < slots->count; ++k) {
        const GLfloat v = colourElement(elementValue(g + k * in.elementBytes, type, in.swapBytes), type);
        if (slots->slot[k] == LUMINANCE_SLOT)
          c[0] = c[1] = c[2] = v;
        else
          c[slots->slot[k]] = v;
      }
      for (int k = 0; k < 4; ++k) px.c[k] = transferComponent(gc, k, c[k]);
    }
  }
}

// A transferred colour as a board colour word, each component truncated.
ULONG packTruncated(const UnpackedPixel& px) {
  auto byte = [](GLfloat c) { return static_cast<ULONG>(c * COLOR_BYTE_SCALE) & BOARD_COLOR_BYTE; };
  return byte(px.c[3]) << BOARD_COLOR_ALPHA_SHIFT | byte(px.c[0]) << BOARD_COLOR_RED_SHIFT |
         byte(px.c[1]) << BOARD_COLOR_GREEN_SHIFT | byte(px.c[2]);
}

// The zoom: an output of w x h words from rows x cols source words, with
// steps of PIXEL_ZOOM_UNIT per output pixel.
template <typename Source>
void zoomImage(const Source& source, LONG rows, LONG cols, LONG stepX, LONG stepY, LONG w, LONG h, ULONG* out) {
  LONG outRows = 0;
  auto buildRow = [&](LONG j, ULONG* row) {
    LONG acc = stepX, written = 0;
    for (LONG s = 0; s < cols;) {
      const ULONG v = source(j, s);
      while (acc > 0 && written < w) {
        row[written++] = v;
        acc -= PIXEL_ZOOM_UNIT;
      }
      acc += stepX;
      ++s;
      while (acc <= 0 && s < cols) {
        ++s;
        acc += stepX;
      }
    }
    // A row that ran out of source pixels repeats its last one.
    for (; written < w; ++written) row[written] = written > 0 ? row[written - 1] : source(j, cols - 1);
  };
  LONG acc = stepY;
  for (LONG s = 0; s < rows && outRows < h;) {
    ULONG* row = out + static_cast<SIZE_T>(outRows) * static_cast<SIZE_T>(w);
    buildRow(s, row);
    ++outRows;
    acc -= PIXEL_ZOOM_UNIT;
    while (acc > 0 && outRows < h) {
      std::memcpy(out + static_cast<SIZE_T>(outRows) * w, row, static_cast<SIZE_T>(w) * sizeof(ULONG));
      ++outRows;
      acc -= PIXEL_ZOOM_UNIT;
    }
    acc += stepY;
    ++s;
    while (acc <= 0 && s < rows) {
      ++s;
      acc += stepY;
    }
  }
  // Source rows used up before h rows exist: the last row repeats.
  for (; outRows < h && outRows > 0; ++outRows)
    std::memcpy(out + static_cast<SIZE_T>(outRows) * w, out + static_cast<SIZE_T>(outRows - 1) * w,
                static_cast<SIZE_T>(w) * sizeof(ULONG));
}

bool identityColourTransfer(const PixelTransferState& t) {
  return t.redScale == 1.0f && t.greenScale == 1.0f && t.blueScale == 1.0f && t.alphaScale == 1.0f &&
         t.redBias == 0.0f && t.greenBias == 0.0f && t.blueBias == 0.0f && t.alphaBias == 0.0f && !t.mapColor;
}

// Makes sure the scratch buffer holds `bytes`; false (scratch empty) when the
// allocation fails.
bool growScratch(GLContext* gc, SIZE_T bytes) {
  if (bytes <= gc->pixelScratchBytes && gc->pixelScratch != nullptr) return true;
  __glFree(gc, gc->pixelScratch);
  gc->pixelScratch = nullptr;
  gc->pixelScratchBytes = 0;
  if (bytes > static_cast<SIZE_T>(static_cast<ULONG>(-1))) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  gc->pixelScratch = __glMalloc(gc, bytes, __FILE__, __LINE__);
  if (gc->pixelScratch == nullptr) return false;
  gc->pixelScratchBytes = static_cast<ULONG>(bytes);
  return true;
}

// A run rectangle of the host alpha test: rows and columns of the output.
struct RunRectangle {
  LONG firstRow, lastRow, firstColumn, lastColumn;
  const ULONG* words;
};

bool alphaPasses(GLenum func, ULONG alpha, ULONG ref) {
  switch (func) {
    case GL_LESS: return alpha < ref;
    case GL_EQUAL: return alpha == ref;
    case GL_LEQUAL: return alpha <= ref;
    case GL_GREATER: return alpha > ref;
    case GL_NOTEQUAL: return alpha != ref;
    case GL_GEQUAL: return alpha >= ref;
    case GL_ALWAYS: return true;
  }
  return false;
}

// The byte path's words under the host alpha test, written as run
// rectangles; false when more than ALPHA_RUN_RECTANGLES would be needed.
bool writeAlphaRuns(GLContext* gc, const Placement& p, const ULONG* words, LONG rows, LONG cols, ULONG* spare) {
  const GLenum func = gc->colorBuffer.alphaFunc;
  RunRectangle rects[ALPHA_RUN_RECTANGLES];
  int count = 0;
  if (func == GL_ALWAYS) {
    rects[count++] = RunRectangle{0, rows - 1, 0, cols - 1, words};
  } else if (func != GL_NEVER) {
    const ULONG ref = static_cast<ULONG>(truncToLong(gc->colorBuffer.alphaRef * COLOR_BYTE_SCALE))
                      << BOARD_COLOR_ALPHA_SHIFT;
    for (LONG j = 0; j < rows; ++j) {
      const ULONG* row = words + static_cast<SIZE_T>(j) * cols;
      for (LONG i = 0; i < cols;) {
        if (!alphaPasses(func, row[i] & BOARD_COLOR_ALPHA_MASK, ref)) {
          ++i;
          continue;
        }
        LONG last = i;
        while (last + 1 < cols && alphaPasses(func, row[last + 1] & BOARD_COLOR_ALPHA_MASK, ref)) ++last;
        RunRectangle* grown = nullptr;
        for (int k = 0; k < count && grown == nullptr; ++k)
          if (rects[k].firstColumn == i && rects[k].lastColumn == last && rects[k].lastRow == j - 1) grown = &rects[k];
        if (grown != nullptr) {
          grown->lastRow = j;
        } else {
          if (count == ALPHA_RUN_RECTANGLES) return false;
          rects[count++] = RunRectangle{j, j, i, last, row + i};
        }
        i = last + 1;
      }
    }
  }
  const ULONG zconst = constantDepth(gc);
  FrameBufferObject* fb = gc->frameBuffer;
  KelOglSetZConst(fb, 1, zconst);
  submitCallerBuffer(gc, FLUSH_ORDINARY);
  const LONG x = pixelOf(p.X + PIXEL_POSITION_NUDGE), y = pixelOf(p.Y + PIXEL_POSITION_NUDGE);
  for (int k = 0; k < count; ++k) {
    const RunRectangle& r = rects[k];
    const LONG width = r.lastColumn - r.firstColumn + 1, height = r.lastRow - r.firstRow + 1;
    const ULONG* at = r.words;
    if (height != 1 && width != cols) {
      for (LONG j = 0; j < height; ++j)
        std::memcpy(spare + static_cast<SIZE_T>(j) * width, r.words + static_cast<SIZE_T>(j) * cols,
                    static_cast<SIZE_T>(width) * sizeof(ULONG));
      at = spare;
      spare += static_cast<SIZE_T>(width) * height;
    }
    _cw_StoreRGBNoZ(gc, x + r.firstColumn, y - r.firstRow, width, height, at);
  }
  KelOglSetZConst(fb, 0, 0);
  gc->changeFlags |= CHANGE_BOARD_STATE;
  return true;
}

}  // namespace

GLboolean __glCheckDrawPixelArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type) {
  if (width < 0 || height < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return GL_FALSE;
  }
  if (width == 0 || height == 0) return GL_FALSE;
  bool bitmapAllowed = false;
  switch (format) {
    case GL_COLOR_INDEX: bitmapAllowed = true; break;
    case GL_STENCIL_INDEX:
      if (!gc->visual.stencilPresent) {
        __glSetError(gc, GL_INVALID_OPERATION);
        return GL_FALSE;
      }
      bitmapAllowed = true;
      break;
    case GL_DEPTH_COMPONENT: break;
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_BGR_EXT:
    case GL_BGRA_EXT:
      if (!gc->visual.rgba) {
        __glSetError(gc, GL_INVALID_OPERATION);
        return GL_FALSE;
      }
      break;
    default: __glSetError(gc, GL_INVALID_ENUM); return GL_FALSE;
  }
  if (type >= GL_BYTE && type <= GL_FLOAT) return GL_TRUE;
  if (type == GL_BITMAP && bitmapAllowed) return GL_TRUE;
  __glSetError(gc, GL_INVALID_ENUM);
  return GL_FALSE;
}

void __glimcw_DrawPixelsTS(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                           const GLvoid* pixels) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  gc->changeFlags |= CHANGE_SUBMIT;
  warpfProcessVertDataImmediate(gc, gc->validatedMode);
  if (!__glCheckDrawPixelArgs(gc, width, height, format, type)) return;
  if (gc->rasterPos.invalid != 0) return;
  if (gc->renderMode.renderMode == GL_FEEDBACK) {
    feedbackRasterPosition(gc, FEEDBACK_DRAW_PIXEL_TOKEN);
    return;
  }
  if (gc->renderMode.renderMode != GL_RENDER) return;
  const PixelTransferState& t = gc->pixelMode.transfer;
  if (t.zoomX == 0.0f || t.zoomY == 0.0f) return;
  // A zoom of no number leaves nothing to draw either.
  if (std::isnan(t.zoomX) || std::isnan(t.zoomY)) return;
  const GLfloat zx = std::clamp(t.zoomX, -ZOOM_MOST, ZOOM_MOST), zy = std::clamp(t.zoomY, -ZOOM_MOST, ZOOM_MOST);
  // A null image has nothing to read.
  if (pixels == nullptr) return;
  FrameBufferObject* fb = gc->frameBuffer;
  if (fb == nullptr) return;

  Placement p{};
  if (!place(gc, placedLength(width, zx), placedLength(height, zy), zx, zy, p)) return;
  const PixelStoreSet& unpack = gc->pixelMode.store.unpack;
  const bool identity = identityColourTransfer(t);
  const bool plainBlend = !gc->enable.blend || (gc->colorBuffer.blendSrc == GL_ONE && gc->colorBuffer.blendDst == GL_ZERO);
  const auto* client = static_cast<const UCHAR*>(pixels);

  // The whole BGRA image is already a rectangle of board colour words.
  if (format == GL_BGRA_EXT && type == GL_UNSIGNED_BYTE && p.inside && (unpack.rowLength == 0 || unpack.rowLength == width) &&
      zx == 1.0f && zy == 1.0f && unpack.alignment != 8 && unpack.skipPixels == 0 && identity && !gc->enable.alphaTest &&
      plainBlend) {
    KelOglSetZConst(fb, 1, constantDepth(gc));
    submitCallerBuffer(gc, FLUSH_ORDINARY);
    const SIZE_T skip = static_cast<SIZE_T>(std::max(unpack.skipRows, 0)) * static_cast<SIZE_T>(width) * sizeof(ULONG);
    _cw_StoreRGBNoZ(gc, pixelOf(p.X + PIXEL_POSITION_NUDGE), pixelOf(p.Y + PIXEL_POSITION_NUDGE), width, height,
                    reinterpret_cast<const BoardColorWord*>(client + skip));
    KelOglSetZConst(fb, 0, 0);
    gc->changeFlags |= CHANGE_BOARD_STATE;
    if (callerInWorkListMode()) submitCallerBuffer(gc, FLUSH_NO_CHAIN);
    return;
  }

  const LONG rows = p.r1 - p.r0, cols = p.c1 - p.c0;
  const SIZE_T floatBytes = __glImageSize(cols + 8, rows + 8, GL_RGBA, GL_FLOAT);
  const SIZE_T wordBytes = __glImageSize(p.w + 8, p.h + 8, GL_RGBA, GL_UNSIGNED_BYTE);
  const SIZE_T need = floatBytes > ~SIZE_T{0} - wordBytes ? ~SIZE_T{0} : floatBytes + wordBytes;
  if (!growScratch(gc, need)) return;
  auto* floatArea = static_cast<UCHAR*>(gc->pixelScratch);
  auto* wordArea = reinterpret_cast<ULONG*>(floatArea + floatBytes);

  ClientReader in{};
  in.base = client;
  in.layout = __glClientImageLayout(unpack, width, format, type);
  in.elementBytes = type == GL_BITMAP ? 0 : static_cast<SIZE_T>(__glBytesPerElement(type));
  in.groupBytes = in.elementBytes * static_cast<SIZE_T>(__glElementsPerGroup(format));
  in.swapBytes = unpack.swapBytes != 0, in.lsbFirst = unpack.lsbFirst != 0;
  in.r0 = p.r0, in.r1 = p.r1, in.c0 = p.c0, in.c1 = p.c1;
  in.rowsDown = zy < 0, in.columnsLeft = zx < 0;

  // Unsigned bytes at unit zoom: the bytes become board words as they are.
  const FormatSlots* slots = slotsOf(format);
  if (type == GL_UNSIGNED_BYTE && slots != nullptr && format != GL_BGR_EXT && format != GL_BGRA_EXT && zx == 1.0f &&
      (zy == 1.0f || zy == -1.0f) && unpack.alignment != 8 && unpack.skipPixels == 0 && identity && plainBlend) {
    auto* words = reinterpret_cast<ULONG*>(floatArea);
    for (LONG j = 0; j < rows; ++j)
      for (LONG i = 0; i < cols; ++i) {
        const UCHAR* g = in.group(j, i);
        ULONG c[4] = {0, 0, 0, BOARD_COLOR_BYTE};
        for (int k = 0; k < slots->count; ++k) {
          if (slots->slot[k] == LUMINANCE_SLOT)
            c[0] = c[1] = c[2] = g[k];
          else
            c[slots->slot[k]] = g[k];
        }
        words[j * cols + i] = c[3] << BOARD_COLOR_ALPHA_SHIFT | c[0] << BOARD_COLOR_RED_SHIFT |
                              c[1] << BOARD_COLOR_GREEN_SHIFT | c[2];
      }
    if (!gc->enable.alphaTest) {
      KelOglSetZConst(fb, 1, constantDepth(gc));
      submitCallerBuffer(gc, FLUSH_ORDINARY);
      _cw_StoreRGBNoZ(gc, pixelOf(p.X + PIXEL_POSITION_NUDGE), pixelOf(p.Y + PIXEL_POSITION_NUDGE), cols, rows, words);
      KelOglSetZConst(fb, 0, 0);
      gc->changeFlags |= CHANGE_BOARD_STATE;
      return;
    }
    if (writeAlphaRuns(gc, p, words, rows, cols, wordArea)) return;
    // Too many rectangles: the board's alpha test takes the image as points.
  }

  // The general path.
  auto* unpacked = reinterpret_cast<UnpackedPixel*>(floatArea);
  unpackTransferred(gc, in, format, type, rows, cols, unpacked);
  const bool zoomed = std::fabs(zx) != 1.0f || std::fabs(zy) != 1.0f;
  const bool points = format == GL_DEPTH_COMPONENT || (format != GL_STENCIL_INDEX && (gc->enable.alphaTest || !plainBlend));
  const LONG w = zoomed ? p.w : cols, h = zoomed ? p.h : rows;
  const bool packColour = format != GL_STENCIL_INDEX && format != GL_DEPTH_COMPONENT;
  auto sourceWord = [&](LONG j, LONG i) -> ULONG {
    const UnpackedPixel& px = unpacked[j * cols + i];
    if (packColour) return packTruncated(px);
    if (format == GL_STENCIL_INDEX) return px.word;
    ULONG bits;
    std::memcpy(&bits, &px.c[0], sizeof bits);
    return bits;
  };
  if (zoomed) {
    const auto stepX = static_cast<LONG>(std::fabs(zx) * PIXEL_ZOOM_UNIT);
    const auto stepY = static_cast<LONG>(std::fabs(zy) * PIXEL_ZOOM_UNIT);
    zoomImage(sourceWord, rows, cols, stepX, stepY, w, h, wordArea);
  } else if (!points) {
    for (LONG j = 0; j < rows; ++j)
      for (LONG i = 0; i < cols; ++i) wordArea[j * cols + i] = sourceWord(j, i);
  }
  const LONG x = pixelOf(p.X + PIXEL_POSITION_NUDGE), y = pixelOf(p.Y + PIXEL_POSITION_NUDGE);

  if (format == GL_STENCIL_INDEX) {
    _cw_StoreStencil(gc, x, y, w, h, wordArea);
  } else if (points) {
    PointOutput out(gc);
    ClipVertex v = out.fragment();
    const RasterPosition& r = gc->rasterPos;
    for (LONG j = 0; j < h; ++j) {
      v.y = static_cast<float>(y - j);
      for (LONG i = 0; i < w; ++i) {
        v.x = static_cast<float>(x + i);
        if (format == GL_DEPTH_COMPONENT) {
          if (zoomed)
            std::memcpy(&v.z, &wordArea[j * w + i], sizeof v.z);
          else
            v.z = unpacked[j * cols + i].c[0];
          v.red = r.color[0] * RASTER_TO_FRAGMENT_COLOR, v.green = r.color[1] * RASTER_TO_FRAGMENT_COLOR;
          v.blue = r.color[2] * RASTER_TO_FRAGMENT_COLOR, v.alpha = r.color[3] * RASTER_TO_FRAGMENT_COLOR;
        } else {
          v.z = r.window[2];
          if (zoomed) {
            const ULONG word = wordArea[j * w + i];
            v.red = static_cast<float>((word >> BOARD_COLOR_RED_SHIFT) & BOARD_COLOR_BYTE);
            v.green = static_cast<float>((word >> BOARD_COLOR_GREEN_SHIFT) & BOARD_COLOR_BYTE);
            v.blue = static_cast<float>(word & BOARD_COLOR_BYTE);
            v.alpha = static_cast<float>((word >> BOARD_COLOR_ALPHA_SHIFT) & BOARD_COLOR_BYTE);
          } else {
            const UnpackedPixel& px = unpacked[j * cols + i];
            v.red = px.c[0] * COLOR_BYTE_SCALE, v.green = px.c[1] * COLOR_BYTE_SCALE;
            v.blue = px.c[2] * COLOR_BYTE_SCALE, v.alpha = px.c[3] * COLOR_BYTE_SCALE;
          }
        }
        _cw_StoreRGBTS(gc, &v);
      }
    }
    out.finish(!zoomed);
    if (!zoomed) return;
  } else {
    KelOglSetZConst(fb, 1, constantDepth(gc));
    submitCallerBuffer(gc, FLUSH_NO_CHAIN);
    _cw_StoreRGBNoZ(gc, x, y, w, h, wordArea);
    KelOglSetZConst(fb, 0, 0);
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }
  if (callerInWorkListMode()) submitCallerBuffer(gc, FLUSH_NO_CHAIN);
}
