// Window information and frame-buffer reads, and the escapes whose work comes
// with the pixel, texture and buffer-region code: those are size-checked and
// answered 0 (not carried out) until then.
#include <algorithm>

#include "displaydrv/display_driver_impl.h"

namespace sim {

// Buffer codes of the rectangle read.
constexpr ULONG READ_FRONT = 2;
constexpr ULONG READ_BACK = 3;
constexpr ULONG READ_DEPTH = 4;
constexpr ULONG READ_STENCIL = 16;

constexpr LONG READ_RECT_MAX = 8192;  // wider or taller than any screen of the board

int DisplayDriver::Impl::getWindowInfo(EscapeCall& c) {
  RECT r = windowRect(c.window);
  c.answer(WindowInfoReply{r.left, r.top, r.right, r.bottom});
  return 1;
}

int DisplayDriver::Impl::readRect(EscapeCall& c) {
  auto in = c.input<ReadRectEscape>();
  if (in.width <= 0 || in.height <= 0 || in.width > READ_RECT_MAX || in.height > READ_RECT_MAX) {
    error(DisplayError::BadRectangle, NO_SUBMISSION, 0, "read rect");
    return 0;
  }
  int64_t bytes = int64_t{in.width} * in.height * 4;
  if (c.outSize != bytes) {
    error(DisplayError::BadOutputSize, NO_SUBMISSION, 0,
          "read rect: " + std::to_string(c.outSize) + " bytes, expected " + std::to_string(bytes));
    return 0;
  }
  DriverContext* ctx = contextByRecord(in.sharedState);
  if (ctx == nullptr) {
    error(DisplayError::UnknownContext, NO_SUBMISSION, 0, "read rect");
    return 0;
  }
  applyPendingState(*ctx, NO_SUBMISSION);
  if (c.window == nullptr) {
    error(DisplayError::MissingWindow, NO_SUBMISSION, 0, "read rect");
    return 0;
  }
  auto it = surfaces.find(c.window);
  if (it == surfaces.end()) return 0;
  const WindowSurface& s = it->second;
  const std::vector<uint32_t>* plane = nullptr;
  switch (in.format) {
    case READ_FRONT: plane = &s.front; break;
    case READ_BACK: plane = s.doubleBuffered ? &s.back : nullptr; break;
    case READ_DEPTH: plane = s.hasDepth ? &s.depth : nullptr; break;
    case READ_STENCIL: break;
    default: return 0;  // a buffer the board does not have
  }
  if (in.format != READ_STENCIL && plane == nullptr) return 0;
  if (in.format == READ_STENCIL && !s.hasStencil) return 0;
  // x, y are screen coordinates of the first row; further rows lie above it.
  RECT w = windowRect(c.window);
  std::memset(c.out, 0, static_cast<size_t>(bytes));
  for (LONG row = 0; row < in.height; ++row) {
    LONG sy = in.y - row - w.top;
    if (sy < 0 || sy >= s.height) continue;
    for (LONG col = 0; col < in.width; ++col) {
      LONG sx = in.x + col - w.left;
      if (sx < 0 || sx >= s.width) continue;
      size_t at = static_cast<size_t>(sy) * s.width + sx;
      uint32_t word = in.format == READ_STENCIL ? uint32_t{s.stencil[at]} : (*plane)[at];
      std::memcpy(c.out + (static_cast<size_t>(row) * in.width + col) * 4, &word, 4);
    }
  }
  return 1;
}

int DisplayDriver::Impl::notYetCarriedOut(EscapeCall&) {
  // Pixel rectangle writes and copies and texture downloads: the records are
  // checked for size and logged; the work is not carried out yet, so the answer
  // is 0.
  return 0;
}

int DisplayDriver::Impl::textureMemory(EscapeCall& c) {
  // No board texture memory is handed out yet: the answer is zeroed and 0.
  std::memset(c.out, 0, static_cast<size_t>(c.outSize));
  return 0;
}

int DisplayDriver::Impl::bufferRegion(EscapeCall& c) {
  // Buffer regions are not offered yet: the answer says region 0, not created
  // (45), not enabled (48), and the escape answers 0.
  auto in = c.input<BufferRegionEscape>();
  in.header = c.header;
  if (c.header.subFunction == OGLESC_NEW_BUFFER_REGION) in.region = 0;
  in.result = 0;
  c.answer(in);
  return 0;
}

}  // namespace sim
