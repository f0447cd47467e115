// The buffers the board keeps for each window with a pixel format.
#include "displaydrv/window_surfaces.h"

#include <algorithm>

namespace sim {

// Window planes are stored row by row with the window's width as stride, so a new width means
// rebuilding each plane rather than resizing it in place. All planes share one width and height,
// which swaps and copies rely on.
template <class T>
static void resizePlane(std::vector<T>& plane, bool present, int32_t oldW, int32_t oldH, int32_t w, int32_t h, T fill) {
  if (!present) {
    plane.clear();
    return;
  }
  std::vector<T> next(static_cast<size_t>(w) * h, fill);
  // A plane that does not match the old size, such as one just switched on, keeps only the fill.
  // Going from 4x3 to 2x5 keeps 2 pixels in each of 3 rows.
  if (plane.size() == static_cast<size_t>(oldW) * oldH) {
    for (int32_t y = 0; y < std::min(oldH, h); ++y)
      std::copy_n(plane.begin() + static_cast<size_t>(y) * oldW, std::min(oldW, w),
                  next.begin() + static_cast<size_t>(y) * w);
  }
  plane.swap(next);
}

void WindowSurface::resize(int32_t w, int32_t h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  resizePlane<uint32_t>(front, true, width, height, w, h, 0);
  resizePlane<uint32_t>(back, doubleBuffered, width, height, w, h, 0);
  resizePlane<uint32_t>(depth, hasDepth, width, height, w, h, 0x00FFFFFF);  // the far plane
  resizePlane<uint8_t>(stencil, hasStencil, width, height, w, h, 0);
  // Set last, because the calls above read these as the old size.
  width = w;
  height = h;
}

void WindowSurface::exchange() {
  if (doubleBuffered) front.swap(back);
}

void WindowSurface::copyBackToFront(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!doubleBuffered) return;
  left = std::clamp(left, 0, width);
  // Clamping from left makes a reversed span empty: left 50 and right 20 become 50 and 50.
  right = std::clamp(right, left, width);
  top = std::clamp(top, 0, height);
  bottom = std::clamp(bottom, top, height);
  for (int32_t y = top; y < bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * width;
    std::copy(back.begin() + row + left, back.begin() + row + right, front.begin() + row + left);
  }
}

}  // namespace sim
