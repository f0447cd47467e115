// The two drawing paths of glBitmap and the bitmap packets.
#include "oglnt/zira/bitmaps.h"

#include <cmath>
#include <cstdint>

#include "oglnt/buffer_records.h"
#include "oglnt/context_flags.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/image_layout.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/work_list.h"

namespace {

constexpr std::array<UCHAR, 256> makeReverseBits() {
  std::array<UCHAR, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < BITMAP_TILE_SIZE; ++b)
      if (i & (1 << b)) r |= 1 << (BITMAP_TILE_SIZE - 1 - b);
    t[static_cast<size_t>(i)] = static_cast<UCHAR>(r);
  }
  return t;
}

constexpr ULONG BYTE_BITS = 8;

inline ULONG_PTR addr(const ULONG* p) { return reinterpret_cast<ULONG_PTR>(p); }

// The calling thread's geometry thread: its pipe state, DMA window and link.
GeometryThreadView callerThread() {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->storage == nullptr) return GeometryThreadView{};
  return mtfGeometryThread(record->storage, record->threadIndex);
}

bool workListMode() {
  const ThreadRecord* record = CurrentThreadRecord();
  return record != nullptr && record->storage != nullptr && record->storage->ThreadMode == MT_MODE_WORKLIST;
}

int submissionKind() { return workListMode() ? FLUSH_NO_CHAIN : FLUSH_ORDINARY; }

void flush(const GeometryThreadView& t, int kind) {
  if (t.window != nullptr && t.link != nullptr && t.window->W != nullptr)
    warpfFlushPingPongBuffers(*t.window, *t.link, kind);
}

// Packets at the window's write pointer: the address word one word before
// W, the header at W, the data after it.
class PacketStream {
 public:
  PacketStream(const GeometryThreadView& t, ULONG registerBase) : t_(t), base_(registerBase) {}
  // Room for a packet of n data words before the hard limit, after a
  // submission when the buffer has none left; false when there is nowhere
  // to write.
  bool room(ULONG n) {
    DmaWindow* w = t_.window;
    if (w == nullptr || w->W == nullptr) return false;
    if (addr(w->W) + (n + 2) * sizeof(ULONG) < w->hardLimit) return true;
    if (t_.link == nullptr) return false;
    warpfFlushPingPongBuffers(*w, *t_.link, submissionKind());
    return w->W != nullptr && addr(w->W) + (n + 2) * sizeof(ULONG) < w->hardLimit;
  }
  void write(ULONG offset, const ULONG* data, ULONG n) {
    DmaWindow& w = *t_.window;
    ULONG* W = w.W;
    W[-1] = base_ + offset;
    W[0] = dmaPacketHeader(DMA_PACKET_STATE_FIRST, n);
    for (ULONG k = 0; k < n; ++k) W[1 + k] = data[k];
    w.lastPacket = W - 2;
    w.W = W + n + 2;
    w.L = w.W - 2;
  }
  // Where the current buffer's packets start: it changes when a submission
  // moves the window to the other buffer.
  const ULONG* bufferMark() const { return t_.window != nullptr ? t_.window->segmentStart : nullptr; }

 private:
  GeometryThreadView t_;
  ULONG base_;
};

float clampByte(float v) { return v < 0.0f ? 0.0f : (v > BITMAP_COLOR_MAX ? BITMAP_COLOR_MAX : v); }
LONG colorByte(float c) { return static_cast<LONG>(clampByte(c * BITMAP_COLOR_SCALE) + 0.5f); }

// The bit layout of the image: bits per row in memory, the first pixel's bit.
struct BitLayout {
  LONG rowBits;
  LONG firstBit;
};

// A client image's bits under the unpack modes: its rows a whole number of
// alignment units apart, the first pixel after the skipped rows and pixels.
BitLayout bitLayout(const GLContext* gc, GLsizei width, GLint tight) {
  const LONG wholeBytes = (static_cast<LONG>(width) + 7) / 8;
  if (tight) return BitLayout{wholeBytes * static_cast<LONG>(BYTE_BITS), 0};
  const ClientImageLayout l = __glClientImageLayout(gc->pixelMode.store.unpack, width, GL_COLOR_INDEX, GL_BITMAP);
  return BitLayout{static_cast<LONG>(l.rowBytes * BYTE_BITS), static_cast<LONG>(l.startByte * BYTE_BITS) + l.startBit};
}

}  // namespace

extern const std::array<UCHAR, 256> reverseBitsTable = makeReverseBits();

ULONG warpfBitmapColor(GLContext* gc) {
  const float* c = gc->rasterPos.color;
  if (gc->frameBuffer == nullptr) return 0;
  return KelPackColorAGRB(gc->frameBuffer, 0, colorByte(c[1]), colorByte(c[0]), colorByte(c[2]));
}

void warpfEmbedBitmap(GLContext* gc, LONG x, LONG y, GLsizei width, GLsizei height, LONG, LONG, GLboolean lsbFirst,
                      LONG skipRows, LONG bytesPerRow, LONG, LONG, ULONG color, const GLubyte* bitmap) {
  PacketStream out(callerThread(), gc->registerBase);
  if (!out.room(1 + BITMAP_TILE_WORDS)) return;
  out.write(BITMAP_COLOR_REGISTER, &color, 1);
  const GLubyte* image = bitmap + static_cast<ptrdiff_t>(bytesPerRow) * skipRows;
  const LONG columns = (static_cast<LONG>(width) + 7) / 8;
  LONG rowsSoFar = 0;
  for (LONG row = 0; row < height; row += BITMAP_TILE_SIZE) {
    const LONG n = height - row < BITMAP_TILE_SIZE ? height - row : BITMAP_TILE_SIZE;
    rowsSoFar += n;
    const LONG tileTop = y + 1 - rowsSoFar;
    for (LONG c = 0; c < columns; ++c) {
      uint64_t bytes = 0;
      for (LONG k = 0; k < n; ++k) {
        UCHAR b = image[static_cast<ptrdiff_t>(row + k) * bytesPerRow + c];
        if (lsbFirst) b = reverseBitsTable[b];
        bytes |= uint64_t{b} << (BYTE_BITS * static_cast<ULONG>(BITMAP_TILE_SIZE - n + k));
      }
      if (bytes == 0) continue;
      const LONG pixels = c == columns - 1 ? static_cast<LONG>(width) - BITMAP_TILE_SIZE * c : BITMAP_TILE_SIZE;
      ULONG tile[BITMAP_TILE_WORDS];
      tile[TILE_ROWS_0_3] = static_cast<ULONG>(bytes);
      tile[TILE_ROWS_4_7] = static_cast<ULONG>(bytes >> 32);
      tile[TILE_POSITION] = static_cast<ULONG>(tileTop) << BITMAP_TILE_HIGH_SHIFT | static_cast<ULONG>(x + 8 * c);
      tile[TILE_EXTENT] = static_cast<ULONG>(n - 1) << BITMAP_TILE_HIGH_SHIFT | static_cast<ULONG>(pixels - 1);
      tile[TILE_CONTROL] = BITMAP_TILE_CONTROL;
      // A tile that does not fit goes into the next buffer, after the colour again.
      const ULONG* before = out.bufferMark();
      if (!out.room(BITMAP_TILE_WORDS)) return;
      if (out.bufferMark() != before) {
        if (!out.room(1 + BITMAP_TILE_WORDS)) return;
        out.write(BITMAP_COLOR_REGISTER, &color, 1);
      }
      out.write(BITMAP_TILE_REGISTER, tile, BITMAP_TILE_WORDS);
    }
  }
}

void warpfDrawBitmapFaster(GLContext* gc, GLboolean lsbFirst, GLsizei width, GLsizei height, GLfloat x, GLfloat y, LONG,
                           LONG, const GLubyte* bitmap, GLint tight) {
  FrameBufferObject* fb = gc->frameBuffer;
  const GeometryThreadView t = callerThread();
  if (fb == nullptr || t.window == nullptr || t.link == nullptr || t.window->W == nullptr) return;
  const ULONG color = warpfBitmapColor(gc);
  float depth = gc->rasterPos.window[2];
  depth = depth > 0.0f ? (depth < 1.0f ? depth : 1.0f) : 0.0f;
  KelOglSetZConst(fb, 1, static_cast<ULONG>(depth * BITMAP_DEPTH_SCALE));
  gc->changeFlags |= CHANGE_BOARD_STATE;
  warpfProcessPingPongBuffers(*t.window, *t.link, FLUSH_ORDINARY);
  // The packet path never sees a row length or skipped pixels: rows are the
  // alignment's multiple of whole bytes apart, after the skipped rows.
  const LONG wholeBytes = (static_cast<LONG>(width) + 7) / 8;
  LONG bytesPerRow = wholeBytes;
  LONG skipRows = 0;
  if (!tight) {
    bytesPerRow = bitLayout(gc, width, 0).rowBits / static_cast<LONG>(BYTE_BITS);
    skipRows = gc->pixelMode.store.unpack.skipRows;
  }
  warpfEmbedBitmap(gc, static_cast<LONG>(x), static_cast<LONG>(y), width, height, 0, 0, lsbFirst, skipRows, bytesPerRow,
                   0, 0, color, bitmap);
  if (workListMode()) flush(t, FLUSH_NO_CHAIN);
  KelOglSetZConst(fb, 0, 0);
  gc->changeFlags |= CHANGE_BOARD_STATE;
}

void warpfDrawBitmap(GLContext* gc, GLboolean lsbFirst, GLsizei width, GLsizei height, GLfloat x, GLfloat y, LONG, LONG,
                     const GLubyte* bitmap, GLint tight) {
  FrameBufferObject* fb = gc->frameBuffer;
  const GeometryThreadView t = callerThread();
  if (fb == nullptr || t.window == nullptr || t.window->W == nullptr) return;
  const WindowBox& box = gc->prepared.drawableBox;
  const float inverseScale = 1.0f / gc->drawable.windowScale;
  const auto ymin = static_cast<float>(static_cast<LONG>(box.bottom * inverseScale));
  const auto ymax = static_cast<float>(static_cast<LONG>(box.top * inverseScale));

  const ULONG antialiasing = fb->antialiasingEnable;
  KelSetAntialiasingEnable(fb, 0, 0);
  KelSetPointSize(fb, 1.0f, 0);
  KelSetScissorEnable(fb, 0);
  flush(t, FLUSH_ORDINARY);

  ClipVertex v{};
  v.z = gc->rasterPos.window[2];
  const float* c = gc->rasterPos.color;
  v.red = c[0] * BITMAP_COLOR_SCALE;
  v.green = c[1] * BITMAP_COLOR_SCALE;
  v.blue = c[2] * BITMAP_COLOR_SCALE;
  v.alpha = c[3] * BITMAP_COLOR_SCALE;
  v.fog = COLOR_SCALE;
  v.trigger = kTriggerTemplateDefaults[TRIGGER_POINT];
  v.windowAddress = gc->registerBase + VERTEX_WINDOW_OFFSET[0];

  const BitLayout layout = bitLayout(gc, width, tight);
  // The image's left column: x rounded down, also left of the screen's
  // first column, where truncation would move the image one pixel right.
  const auto left = static_cast<LONG>(std::floor(x));
  for (LONG r = 0; r < height; ++r) {
    const float sy = y - static_cast<float>(r);
    if (sy > ymax || sy < ymin) continue;
    const LONG rowStart = layout.firstBit + r * layout.rowBits;
    for (LONG p = 0; p < width; ++p) {
      const LONG b = rowStart + p;
      const UCHAR byte = bitmap[b / 8];
      const int bit = lsbFirst ? static_cast<int>(b % 8) : 7 - static_cast<int>(b % 8);
      if (((byte >> bit) & 1) == 0) continue;
      v.x = static_cast<float>(left + p);
      v.y = static_cast<float>(static_cast<LONG>(sy));
      _cw_StoreRGBTS(gc, &v);
    }
  }
  if (workListMode()) flush(t, FLUSH_NO_CHAIN);
  KelSetScissorEnable(fb, 1);
  KelSetAntialiasingEnable(fb, antialiasing, 0);
  KelSetPointSize(fb, gc->point.size, 0);
  // The restored register state reaches the board before the next primitives.
  gc->changeFlags |= CHANGE_BOARD_STATE;
}
