// Buffer regions: a context saves a rectangle of one of its window's buffers
// (front, back, depth or stencil) into a region and later draws it back, at
// the same place or elsewhere in the window. The display driver offers them
// when the settings "SwapCopy" and "DualPlanes" are both on, as the OpenGL
// driver's extension string does.
//
// Rectangles are in window coordinates from the lower-left corner; the
// buffers keep their rows from the top.
#include <algorithm>

#include "displaydrv/display_driver_impl.h"

namespace sim {

namespace {

// The buffer types a region is made for.
constexpr ULONG REGION_FRONT = 0;
constexpr ULONG REGION_BACK = 1;
constexpr ULONG REGION_DEPTH = 2;
constexpr ULONG REGION_STENCIL = 3;

// One buffer of the surface, read and written a word at a time.
class RegionPlane {
 public:
  RegionPlane(WindowSurface& s, ULONG type) : s_(s), type_(type) {}
  bool present() const {
    switch (type_) {
      case REGION_FRONT: return true;
      case REGION_BACK: return s_.doubleBuffered;
      case REGION_DEPTH: return s_.hasDepth;
      case REGION_STENCIL: return s_.hasStencil;
    }
    return false;
  }
  // The word index of window pixel (x, y from the bottom); -1 outside the window.
  int64_t at(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= s_.width || y >= s_.height) return -1;
    return (s_.height - 1 - y) * int64_t{s_.width} + x;
  }
  uint32_t read(int64_t k) const {
    switch (type_) {
      case REGION_BACK: return s_.back[k];
      case REGION_DEPTH: return s_.depth[k];
      case REGION_STENCIL: return s_.stencil[k];
    }
    return s_.front[k];
  }
  void write(int64_t k, uint32_t w) {
    switch (type_) {
      case REGION_BACK: s_.back[k] = w; return;
      case REGION_DEPTH: s_.depth[k] = w; return;
      case REGION_STENCIL: s_.stencil[k] = static_cast<uint8_t>(w); return;
    }
    s_.front[k] = w;
  }

 private:
  WindowSurface& s_;
  ULONG type_;
};

bool knownRegionType(ULONG type) { return type <= REGION_STENCIL; }

}  // namespace

size_t DisplayDriver::bufferRegionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->regions.size();
}

bool DisplayDriver::Impl::regionsEnabled() const { return swapCopies() && setting("DualPlanes").value_or(0) != 0; }

// The region the record names, made by the context it names; null (and an
// error) otherwise.
BufferRegion* DisplayDriver::Impl::regionOf(const BufferRegionEscape& in, const char* what) {
  auto it = regions.find(in.region);
  if (it == regions.end() || it->second.owner != in.sharedState) {
    error(DisplayError::UnknownRegion, NO_SUBMISSION, 0, what);
    return nullptr;
  }
  return &it->second;
}

int DisplayDriver::Impl::bufferRegion(EscapeCall& c) {
  auto in = c.input<BufferRegionEscape>();
  BufferRegionEscape answer = in;
  answer.header = c.header;
  answer.result = 0;
  const ULONG sub = c.header.subFunction;
  if (sub == OGLESC_NEW_BUFFER_REGION) answer.region = 0;
  auto finish = [&](int result) {
    c.answer(answer);
    return result;
  };
  DriverContext* ctx = contextByRecord(in.sharedState);
  if (ctx == nullptr || in.driverContextId != ctx->id) {
    error(DisplayError::UnknownContext, NO_SUBMISSION, 0, "buffer region");
    return finish(0);
  }
  switch (sub) {
    case OGLESC_BUFFER_REGION_ENABLED: answer.result = regionsEnabled() ? 1 : 0; return finish(1);
    case OGLESC_NEW_BUFFER_REGION: {
      if (!knownRegionType(in.bufferType)) {
        error(DisplayError::BadRegionType, NO_SUBMISSION, 0, std::to_string(in.bufferType));
        return finish(0);
      }
      // Not offered, or a buffer the context's window does not have: answered,
      // but nothing is made.
      auto s = surfaces.find(ctx->window);
      if (!regionsEnabled() || s == surfaces.end() || !RegionPlane(s->second, in.bufferType).present())
        return finish(1);
      const ULONG_PTR handle = nextRegion++;
      BufferRegion& made = regions[handle];
      made.owner = ctx->sharedState.get();
      made.bufferType = in.bufferType;
      answer.region = handle;
      answer.result = 1;
      return finish(1);
    }
    case OGLESC_DELETE_BUFFER_REGION:
      if (regionOf(in, "delete buffer region") == nullptr) return finish(0);
      regions.erase(in.region);
      return finish(1);
    case OGLESC_READ_BUFFER_REGION:
    case OGLESC_DRAW_BUFFER_REGION: {
      BufferRegion* region =
          regionOf(in, sub == OGLESC_READ_BUFFER_REGION ? "read buffer region" : "draw buffer region");
      if (region == nullptr) return finish(0);
      if (!rectSizeInRange(in.width, in.height)) {
        error(DisplayError::BadRectangle, NO_SUBMISSION, 0, "buffer region");
        return finish(0);
      }
      return finish(sub == OGLESC_READ_BUFFER_REGION ? readBufferRegion(c, *region, in)
                                                     : drawBufferRegion(c, *region, in));
    }
  }
  return finish(0);
}

int DisplayDriver::Impl::readBufferRegion(EscapeCall& c, BufferRegion& region, const BufferRegionEscape& in) {
  WindowSurface* s = rectTarget(c, in.sharedState, "read buffer region");
  if (s == nullptr) return 0;
  RegionPlane plane(*s, region.bufferType);
  if (!plane.present()) return 0;
  // A new read replaces what the region held: the part of the rectangle that
  // lies inside the window (the ends worked out wide, as x + width may pass
  // the largest LONG).
  const int64_t x0 = std::max<int64_t>(in.x, 0), y0 = std::max<int64_t>(in.y, 0);
  const int64_t x1 = std::max(x0, std::min<int64_t>(int64_t{in.x} + in.width, s->width));
  const int64_t y1 = std::max(y0, std::min<int64_t>(int64_t{in.y} + in.height, s->height));
  region.saved = true;
  region.x = static_cast<LONG>(std::min<int64_t>(x0, s->width));
  region.y = static_cast<LONG>(std::min<int64_t>(y0, s->height));
  region.width = static_cast<LONG>(x1 - x0);
  region.height = static_cast<LONG>(y1 - y0);
  region.words.assign(static_cast<size_t>(region.width) * static_cast<size_t>(region.height), 0);
  for (LONG row = 0; row < region.height; ++row)
    for (LONG col = 0; col < region.width; ++col)
      region.words[static_cast<size_t>(row) * region.width + col] = plane.read(plane.at(x0 + col, y0 + row));
  return 1;
}

int DisplayDriver::Impl::drawBufferRegion(EscapeCall& c, BufferRegion& region, const BufferRegionEscape& in) {
  WindowSurface* s = rectTarget(c, in.sharedState, "draw buffer region");
  if (s == nullptr) return 0;
  RegionPlane plane(*s, region.bufferType);
  if (!plane.present()) return 0;
  if (!region.saved) return 1;  // nothing saved, nothing to draw
  // The part of the rectangle (x, y, width, height) that was saved goes to
  // (destX, destY) and onwards; what falls outside the window is not drawn.
  const int64_t x0 = std::max<int64_t>(in.x, region.x), y0 = std::max<int64_t>(in.y, region.y);
  const int64_t x1 = std::min<int64_t>(int64_t{in.x} + in.width, int64_t{region.x} + region.width);
  const int64_t y1 = std::min<int64_t>(int64_t{in.y} + in.height, int64_t{region.y} + region.height);
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t k = plane.at(in.destX + (x - in.x), in.destY + (y - in.y));
      if (k < 0) continue;
      plane.write(k,
                  region.words[static_cast<size_t>(y - region.y) * region.width + static_cast<size_t>(x - region.x)]);
    }
  return 1;
}

}  // namespace sim
