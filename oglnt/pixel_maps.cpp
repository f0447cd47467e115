// The context's ten pixel maps: the default single value, the release, and
// glPixelMap in its three forms, which share the checks and differ in how a
// value becomes a map entry.
#include "oglnt/pixel_maps.h"

#include <cstdint>

#include "oglnt/attribute_items.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/memory.h"

static_assert(PIXEL_MAP_LAST - PIXEL_MAP_FIRST + 1 == PIXEL_MAP_COUNT);

namespace {

GLPixelMap& pixelMap(GLContext* gc, GLenum map) { return gc->pixelMode.maps.map[map - PIXEL_MAP_FIRST]; }

// An index-map entry: floats rounded to the nearest integer, halves away
// from zero; unsigned values as given.
GLint indexEntry(GLfloat value) { return roundPixelValue(value); }
GLint indexEntry(GLuint value) { return static_cast<GLint>(value); }
GLint indexEntry(GLushort value) { return static_cast<GLint>(value); }

// A colour-map entry: floats as given, unsigned integers on the scale of
// their type's range, each product rounded once to single precision.
GLfloat colorEntry(GLfloat value) { return value; }
GLfloat colorEntry(GLuint value) {
  constexpr double TWO_TO_MINUS_32 = 1.0 / 4294967296.0;
  return static_cast<GLfloat>(static_cast<double>(value) * TWO_TO_MINUS_32);  // exact before the rounding
}
GLfloat colorEntry(GLushort value) {
  constexpr GLfloat ONE_OVER_65535 = 1.0f / 65535.0f;
  return static_cast<GLfloat>(static_cast<double>(value) * static_cast<double>(ONE_OVER_65535));
}

bool powerOfTwo(GLsizei n) { return n > 0 && (n & (n - 1)) == 0; }

template <class T>
void pixelMapBody(GLContext* gc, GLenum map, GLsizei count, const T* values) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (count > PIXEL_MAP_MAX_SIZE) {  // before the name
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (map < PIXEL_MAP_FIRST || map > PIXEL_MAP_LAST) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (count < 0 || (pixelMapIsIndexed(map) && count != 0 && !powerOfTwo(count))) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  GLPixelMap& m = pixelMap(gc, map);
  const GLPixelMap old = m;
  if (count == 0) {
    __glInitDefaultPixelMap(gc, map);
    if (m.values == nullptr) {  // no default value to be had: the old map stays
      m = old;
      return;
    }
  } else {
    // The new array first: when it cannot be had the old map stays usable.
    void* array = __glMalloc(gc, static_cast<SIZE_T>(count) * sizeof(uint32_t), __FILE__, __LINE__);
    if (array == nullptr) return;
    if (pixelMapHoldsIntegers(map)) {
      auto* entries = static_cast<GLint*>(array);
      for (GLsizei i = 0; i < count; ++i) entries[i] = indexEntry(values[i]);
    } else {
      auto* entries = static_cast<GLfloat*>(array);
      for (GLsizei i = 0; i < count; ++i) entries[i] = colorEntry(values[i]);
    }
    m.size = count;
    m.values = array;
  }
  __glFree(gc, old.values);
  markAttributeItem(gc, ITEM_PIXEL_MAPS);
}

}  // namespace

void __glInitDefaultPixelMap(GLContext* gc, GLenum map) {
  if (map < PIXEL_MAP_FIRST || map > PIXEL_MAP_LAST) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  GLPixelMap& m = pixelMap(gc, map);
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
  for (GLPixelMap& m : gc->pixelMode.maps.map) {
    __glFree(gc, m.values);
    m.values = nullptr;
    m.size = 0;
  }
}

void __glimcw_PixelMapfvTS(GLContext* gc, GLenum map, GLsizei count, const GLfloat* values) {
  pixelMapBody(gc, map, count, values);
}
void __glimcw_PixelMapuivTS(GLContext* gc, GLenum map, GLsizei count, const GLuint* values) {
  pixelMapBody(gc, map, count, values);
}
void __glimcw_PixelMapusvTS(GLContext* gc, GLenum map, GLsizei count, const GLushort* values) {
  pixelMapBody(gc, map, count, values);
}
