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
  void swap();  // back to front
};

}  // namespace sim
