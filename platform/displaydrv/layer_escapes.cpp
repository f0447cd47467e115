// The layer-plane escapes: layer descriptions, the layer palettes kept per
// window and layer, the swap of a window's buffers and the swap-hint
// rectangles that limit it.
//
// A swap exchanges the window's front and back buffers, unless the setting
// "SwapCopy" is on: then the back buffer is copied to the front, whole or only
// inside the hint rectangles the window's contexts gave since the last swap,
// and the back buffer keeps its pixels.
#include <algorithm>

#include "displaydrv/display_driver_impl.h"
#include "gdi32/pixel_format_table.h"

namespace sim {

namespace {

constexpr ULONG SWAP_MAIN_PLANE = 0x1;  // plane mask bit of the main plane; overlays are bits 1-15

bool windowHasLayer(WindowSystem& w, HWND window, int32_t layer) {
  return window != nullptr && layerPlaneDescriptor(w.pixelFormat(window), layer).has_value();
}

}  // namespace

int DisplayDriver::Impl::swapHintRect(EscapeCall& c) {
  auto in = c.input<SwapHintEscape>();
  DriverContext* ctx = contextByRecord(in.sharedState);
  if (ctx == nullptr || in.driverContextId != ctx->id) {
    error(DisplayError::UnknownContext, NO_SUBMISSION, 0, "swap hint");
    return 0;
  }
  if (in.width < 0 || in.height < 0) {
    error(DisplayError::BadRectangle, NO_SUBMISSION, 0, "swap hint");
    return 0;
  }
  // The hint is in window coordinates from the lower-left corner and is
  // clipped to the window; the ends are worked out wide, as x + width may pass
  // the largest LONG. A hint with nothing inside the window adds nothing. The
  // hints wait for the window's next swap.
  const RECT window = windowRect(ctx->window);
  const int64_t width = int64_t{window.right} - window.left;
  const int64_t height = int64_t{window.bottom} - window.top;
  const int64_t left = std::max<int64_t>(in.x, 0), top = std::max<int64_t>(in.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{in.x} + in.width, width);
  const int64_t bottom = std::min<int64_t>(int64_t{in.y} + in.height, height);
  if (left < right && top < bottom)
    ctx->swapHints.push_back(
        RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)});
  return 1;
}

int DisplayDriver::Impl::describeLayerPlane(EscapeCall& c) {
  auto in = c.input<DescribeLayerPlaneEscape>();
  auto lpd = layerPlaneDescriptor(in.pixelFormat, in.layerPlane);
  if (!lpd) return 0;  // the format has no such plane
  DescribeLayerPlaneReply reply{};
  reply.header = c.header;
  reply.descriptor = *lpd;
  c.answer(reply);
  return 1;
}

int DisplayDriver::Impl::getLayerPalette(EscapeCall& c) {
  auto in = c.input<GetLayerPaletteEscape>();
  if (!windowHasLayer(windows, c.window, in.layerPlane) || in.firstEntry >= LAYER_PALETTE_SLOTS) return 0;
  uint32_t count = std::min<uint32_t>(in.entryCount, LAYER_PALETTE_SLOTS - in.firstEntry);
  const LayerPalette& p = palettes[{c.window, in.layerPlane}];
  GetLayerPaletteReply reply{};
  reply.header = c.header;
  std::copy_n(p.entries.begin() + in.firstEntry, count, reply.entries);
  c.answer(reply);
  return static_cast<int>(count);
}

int DisplayDriver::Impl::realizeLayerPalette(EscapeCall& c) {
  auto in = c.input<RealizeLayerPaletteEscape>();
  if (!windowHasLayer(windows, c.window, in.layerPlane)) return 0;
  palettes[{c.window, in.layerPlane}].realized = in.realize != 0;
  return 1;
}

int DisplayDriver::Impl::setLayerPalette(EscapeCall& c) {
  auto in = c.input<SetLayerPaletteEscape>();
  if (!windowHasLayer(windows, c.window, in.layerPlane) || in.entryCount > LAYER_PALETTE_SLOTS ||
      in.firstEntry >= LAYER_PALETTE_SLOTS || in.entryCount > LAYER_PALETTE_SLOTS - in.firstEntry)
    return 0;
  LayerPalette& p = palettes[{c.window, in.layerPlane}];
  std::copy_n(in.entries, in.entryCount, p.entries.begin() + in.firstEntry);
  return static_cast<int>(in.entryCount);
}

bool DisplayDriver::Impl::swapCopies() const { return setting("SwapCopy").value_or(0) != 0; }

int DisplayDriver::Impl::swapLayerBuffers(EscapeCall& c) {
  auto in = c.input<SwapLayerBuffersEscape>();
  if (c.window == nullptr) {
    error(DisplayError::MissingWindow, NO_SUBMISSION, 0, "swap");
    return 0;
  }
  // Overlay planes are single-buffered: there is nothing to swap for them.
  if ((in.planeMask & SWAP_MAIN_PLANE) == 0) return 1;
  auto it = surfaces.find(c.window);
  if (it == surfaces.end()) {
    error(DisplayError::BadPixelFormat, NO_SUBMISSION, 0, "swap of a window without buffers");
    return 0;
  }
  WindowSurface& s = it->second;
  // What the window's contexts left pending reaches the board before the
  // swap; their hints are taken by this swap.
  std::vector<RECT> hints;
  for (auto& [record, ctx] : contexts) {
    if (ctx->window != c.window) continue;
    applyPendingState(*ctx, NO_SUBMISSION);
    hints.insert(hints.end(), ctx->swapHints.begin(), ctx->swapHints.end());
    ctx->swapHints.clear();
  }
  if (!swapCopies()) {
    s.exchange();
    return 1;
  }
  if (hints.empty()) {
    s.copyBackToFront(0, 0, s.width, s.height);
    return 1;
  }
  // Hints count their rows from the bottom of the window, the buffers from the top.
  for (const RECT& r : hints) s.copyBackToFront(r.left, s.height - r.bottom, r.right, s.height - r.top);
  return 1;
}

}  // namespace sim
