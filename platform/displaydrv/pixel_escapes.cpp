// Window information, frame-buffer reads, pixel rectangle writes and the
// board-side rectangle copy.
#include <algorithm>
#include <vector>

#include "displaydrv/display_driver_impl.h"
#include "ntoskrnl/kernel_services.h"

namespace sim {

// Buffer codes of the rectangle read.
constexpr ULONG READ_FRONT = 2;
constexpr ULONG READ_BACK = 3;
constexpr ULONG READ_DEPTH = 4;
constexpr ULONG READ_STENCIL = 16;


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
      // A stencil read answers board depth/stencil words: the value in the
      // top four bits, as the stencil writes take it.
      uint32_t word = in.format == READ_STENCIL ? uint32_t{s.stencil[at]} << BOARD_STENCIL_SHIFT : (*plane)[at];
      std::memcpy(c.out + (static_cast<size_t>(row) * in.width + col) * 4, &word, 4);
    }
  }
  return 1;
}

// The colour planes a buffer code names in the window's surface, in the order
// a copy reads them (the first is the source of a copy). Right buffers and
// auxiliary buffers are not kept: none.
static std::vector<std::vector<uint32_t>*> colorPlanes(WindowSurface& s, ULONG code) {
  std::vector<uint32_t>* back = s.doubleBuffered ? &s.back : nullptr;
  switch (code) {
    case BOARD_BUFFER_FRONT:
    case BOARD_BUFFER_FRONT_LEFT: return {&s.front};
    case BOARD_BUFFER_BACK:
    case BOARD_BUFFER_BACK_LEFT:
      if (back) return {back};
      return {};
    case BOARD_BUFFER_LEFT:
    case BOARD_BUFFER_FRONT_AND_BACK:
      if (back) return {&s.front, back};
      return {&s.front};
    default: return {};
  }
}

WindowSurface* DisplayDriver::Impl::rectTarget(EscapeCall& c, SharedStateRecord* record, const char* what) {
  DriverContext* ctx = contextByRecord(record);
  if (ctx == nullptr) {
    error(DisplayError::UnknownContext, NO_SUBMISSION, 0, what);
    return nullptr;
  }
  // What the context queued before the rectangle reaches the board first.
  applyPendingState(*ctx, NO_SUBMISSION);
  if (c.window == nullptr) {
    error(DisplayError::MissingWindow, NO_SUBMISSION, 0, what);
    return nullptr;
  }
  auto it = surfaces.find(c.window);
  return it == surfaces.end() ? nullptr : &it->second;
}

int DisplayDriver::Impl::writeRect(EscapeCall& c, const RectWrite& w) {
  if (!rectSizeInRange(w.width, w.height) || w.pitch < int64_t{w.width} * 4 ||
      (w.words == nullptr && w.width > 0 && w.height > 0)) {
    error(DisplayError::BadRectangle, NO_SUBMISSION, 0, w.what);
    return 0;
  }
  WindowSurface* s = rectTarget(c, w.sharedState, w.what);
  if (s == nullptr) return 0;
  std::vector<std::vector<uint32_t>*> planes;
  if (w.stencil) {
    if (!s->hasStencil) return 0;
  } else {
    planes = colorPlanes(*s, w.buffer);
    if (planes.empty()) return 0;
  }
  // x and y are the screen pixel of the bottom-left word, as the board takes
  // every position; the window's buffers start at its top-left pixel. Row r
  // of the words is screen row y - r (rows count from the top, the words from
  // the bottom); only what lies inside the window is written. The rows that
  // land are read from the process before any is written, so words that
  // cannot be read leave the surface as it was.
  const RECT origin = windowRect(c.window);
  const size_t rowWords = static_cast<size_t>(w.width);
  std::vector<uint32_t> rows;
  std::vector<int64_t> landing;  // the window row of each row read
  Kernel& kernel = machine.part<Kernel>();
  for (LONG row = 0; row < w.height && rowWords > 0; ++row) {
    const int64_t sy = int64_t{w.y} - row - origin.top;
    if (sy < 0 || sy >= s->height) continue;
    rows.resize(rows.size() + rowWords);
    const auto from = reinterpret_cast<uintptr_t>(w.words) + static_cast<uintptr_t>(row) * static_cast<uintptr_t>(w.pitch);
    if (!kernel.readUserMemory(rows.data() + rows.size() - rowWords, reinterpret_cast<const void*>(from),
                               rowWords * 4)) {
      error(DisplayError::UnreadableClientMemory, NO_SUBMISSION, 0, w.what);
      return 0;
    }
    landing.push_back(sy);
  }
  for (size_t k = 0; k < landing.size(); ++k) {
    const uint32_t* words = rows.data() + k * rowWords;
    for (LONG col = 0; col < w.width; ++col) {
      const int64_t sx = int64_t{w.x} + col - origin.left;
      if (sx < 0 || sx >= s->width) continue;
      const size_t at = static_cast<size_t>(landing[k]) * s->width + static_cast<size_t>(sx);
      if (w.stencil)
        s->stencil[at] = static_cast<uint8_t>(words[col] >> BOARD_STENCIL_SHIFT);
      else
        for (auto* plane : planes) (*plane)[at] = words[col];
    }
  }
  return 1;
}

int DisplayDriver::Impl::writeColorRect(EscapeCall& c) {
  auto in = c.input<PixelRectEscape>();
  return writeRect(c, {"write color rect", in.sharedState, in.x, in.y, in.width, in.height, int64_t{in.width} * 4,
                       in.pixels, in.bufferWord, false});
}

int DisplayDriver::Impl::writeColorRectPitched(EscapeCall& c) {
  auto in = c.input<PixelRectPitchedEscape>();
  return writeRect(c, {"write color rect pitched", in.sharedState, in.x, in.y, in.width, in.height, in.pitch, in.pixels,
                       in.bufferWord, false});
}

int DisplayDriver::Impl::writeStencilRect(EscapeCall& c) {
  auto in = c.input<StencilRectEscape>();
  return writeRect(c, {"write stencil rect", in.sharedState, in.x, in.y, in.width, in.height, int64_t{in.width} * 4,
                       in.words, BOARD_BUFFER_NONE, true});
}

int DisplayDriver::Impl::copyRect(EscapeCall& c) {
  auto in = c.input<CopyRectEscape>();
  if (!rectSizeInRange(in.width, in.height)) {
    error(DisplayError::BadRectangle, NO_SUBMISSION, 0, "copy rect");
    return 0;
  }
  WindowSurface* s = rectTarget(c, in.sharedState, "copy rect");
  if (s == nullptr) return 0;
  auto sources = colorPlanes(*s, in.sourceBuffer);
  auto dests = colorPlanes(*s, in.destBuffer);
  if (sources.empty() || dests.empty()) return 0;
  // Both positions are screen pixels of top-left corners, as the board takes
  // every position; the window's buffers start at its top-left pixel. The
  // source goes through a temporary first, so a destination that overlaps it
  // gets the source as it was. Source pixels outside the window are not
  // copied; destination pixels outside it are not written.
  const RECT origin = windowRect(c.window);
  const std::vector<uint32_t>& src = *sources.front();
  std::vector<uint32_t> rect(static_cast<size_t>(in.width) * in.height);
  std::vector<bool> inside(rect.size(), false);
  for (LONG row = 0; row < in.height; ++row) {
    int64_t sy = int64_t{in.sourceY} + row - origin.top;
    if (sy < 0 || sy >= s->height) continue;
    for (LONG col = 0; col < in.width; ++col) {
      int64_t sx = int64_t{in.sourceX} + col - origin.left;
      if (sx < 0 || sx >= s->width) continue;
      size_t k = static_cast<size_t>(row) * in.width + col;
      rect[k] = src[static_cast<size_t>(sy) * s->width + static_cast<size_t>(sx)];
      inside[k] = true;
    }
  }
  for (LONG row = 0; row < in.height; ++row) {
    int64_t dy = int64_t{in.destY} + row - origin.top;
    if (dy < 0 || dy >= s->height) continue;
    for (LONG col = 0; col < in.width; ++col) {
      int64_t dx = int64_t{in.destX} + col - origin.left;
      size_t k = static_cast<size_t>(row) * in.width + col;
      if (dx < 0 || dx >= s->width || !inside[k]) continue;
      for (auto* plane : dests) (*plane)[static_cast<size_t>(dy) * s->width + static_cast<size_t>(dx)] = rect[k];
    }
  }
  return 1;
}

}  // namespace sim
