// The buffers the board keeps for each window with a pixel format: front and
// back colour (board colour words: alpha, red, green, blue bytes from the top),
// depth (24-bit) and stencil. Resizing keeps the pixels that still fit and
// clears the new ones.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

struct WindowSurface {
  int32_t width = 0;
  int32_t height = 0;
  bool doubleBuffered = false;
  bool hasDepth = false;
  bool hasStencil = false;
  std::vector<uint32_t> front;
  std::vector<uint32_t> back;    // empty when single-buffered
  std::vector<uint32_t> depth;   // empty without depth planes
  std::vector<uint8_t> stencil;  // empty without stencil planes

  void resize(int32_t w, int32_t h);
  // A swap that flips: the back buffer becomes the front and the old front
  // the back. Nothing happens to a single-buffered window.
  void exchange();
  // A swap that copies: the back buffer's pixels in columns [left, right) and
  // rows [top, bottom) (rows from the top, clipped to the window) go to the
  // front; the back buffer keeps them.
  void copyBackToFront(int32_t left, int32_t top, int32_t right, int32_t bottom);
};

}  // namespace sim
