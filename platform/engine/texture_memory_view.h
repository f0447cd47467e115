// The board's texture memory as the graphics engine reads it: plain bytes,
// addressed by row x 16384 + byte offset.
#pragma once
#include <cstdint>

namespace sim::engine {

struct TextureMemoryView {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

}  // namespace sim::engine
