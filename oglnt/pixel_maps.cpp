// The context's ten pixel maps.
#include "oglnt/pixel_maps.h"

#include <cstdint>

#include "oglnt/gl_context.h"
#include "oglnt/memory.h"

static_assert(PIXEL_MAP_LAST - PIXEL_MAP_FIRST + 1 == PIXEL_MAP_COUNT);

void __glInitDefaultPixelMap(GLContext* gc, GLenum map) {
  if (map < PIXEL_MAP_FIRST || map > PIXEL_MAP_LAST) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  GLPixelMap& m = gc->pixelMaps.maps[map - PIXEL_MAP_FIRST];
  // One 32-bit zero reads as integer 0 and as float 0.0 alike.
  auto* value = static_cast<uint32_t*>(__glMalloc(gc, sizeof(uint32_t), __FILE__, __LINE__));
  m.values = value;
  if (value == nullptr) {
    m.size = 0;  // no array, nothing to read
    return;
  }
  *value = 0;
  m.size = 1;
}

void __glFreePixelMaps(GLContext* gc) {
  for (GLPixelMap& m : gc->pixelMaps.maps) {
    __glFree(gc, m.values);
    m.values = nullptr;
    m.size = 0;
  }
}
