// One pixel group into client memory: the element writer, the pixel writer
// that walks a format's components, and the depth writer.
#include "oglnt/state_queries_pixel_writers.h"

#include <cmath>
#include <cstdint>

#include "oglnt/memory.h"

namespace {

// The nearest integer of a single-precision value (ties to even), as a 64-bit
// integer so that a component outside [0, 1] narrows by modulo as a store of
// the low bytes does; values without an integer form give 0.
int64_t nearest(float v) {
  // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  const float r = std::nearbyint(v);
  // The limit lies just below 2 to the power 63, which keeps the cast defined. The negated test
  // also catches NaN.
  if (!(std::fabs(r) < 9.2e18f)) return 0;
  return static_cast<int64_t>(r);
}

// Component c as an element of type; false for a type that has no element.
bool writeComponent(float c, GLenum type, LONG position, void* buffer) {
  switch (type) {
    case GL_BYTE:
      // Signed types map [-1, 1] onto the full range: 1.0 gives 127, -1.0 gives -128, and 0.0
      // gives -0.5, which rounds to 0.
      static_cast<GLbyte*>(buffer)[position] = static_cast<GLbyte>(nearest((c * 255.0f - 1.0f) * 0.5f));
      return true;
    case GL_UNSIGNED_BYTE:
      // Nothing is limited here: 2.0 becomes 510 and is stored as its low byte, 254.
      static_cast<GLubyte*>(buffer)[position] = static_cast<GLubyte>(nearest(c * 255.0f));
      return true;
    case GL_SHORT:
      static_cast<GLshort*>(buffer)[position] = static_cast<GLshort>(nearest((c * 65535.0f - 1.0f) * 0.5f));
      return true;
    case GL_UNSIGNED_SHORT:
      static_cast<GLushort*>(buffer)[position] = static_cast<GLushort>(nearest(c * 65535.0f));
      return true;
    case GL_INT:
      // The factor is 2 to the power 32 less 512, exact in single precision. At 1.0 the
      // subtraction of 1 is lost to rounding, and the result is 2147483392, which still fits a
      // GLint.
      static_cast<GLint*>(buffer)[position] = static_cast<GLint>(nearest((c * 4294966784.0f - 1.0f) * 0.5f));
      return true;
    case GL_UNSIGNED_INT: {
      // Unlike the narrower types this one truncates, so 1.0 gives 4294966784. The range test
      // below also turns NaN into 0.
      const float v = std::trunc(c * 4294966784.0f);
      static_cast<GLuint*>(buffer)[position] =
          static_cast<GLuint>(std::fabs(v) < 9.2e18f ? static_cast<int64_t>(v) : 0);
      return true;
    }
    case GL_FLOAT: static_cast<GLfloat*>(buffer)[position] = c; return true;
  }
  return false;
}

float componentValue(const PixelRecord* r, int k) {
  switch (k) {
    case PIXEL_COMPONENT_RED: return r->red;
    case PIXEL_COMPONENT_GREEN: return r->green;
    case PIXEL_COMPONENT_BLUE: return r->blue;
    case PIXEL_COMPONENT_ALPHA: return r->alpha;
  }
  // A selector outside the four colour ones answers depth.
  return r->depth;
}

// The components each format writes, in element order; -1 ends the list.
struct FormatComponents {
  GLenum format;
  // Five slots hold the longest list, four components, plus its end mark.
  int components[5];
  bool luminance;  // red becomes red + green + blue, limited to [0, 1], first
};
// The 0 in the two index rows only makes the walk write one element; WriteElement takes the value
// of an index format from the record's index and ignores the component.
constexpr FormatComponents kFormatComponents[] = {
    {GL_COLOR_INDEX, {0, -1}, false},
    {GL_STENCIL_INDEX, {0, -1}, false},
    {GL_RED, {0, -1}, false},
    {GL_GREEN, {1, -1}, false},
    {GL_BLUE, {2, -1}, false},
    {GL_ALPHA, {3, -1}, false},
    {GL_DEPTH_COMPONENT, {4, -1}, false},
    {GL_RGB, {0, 1, 2, -1}, false},
    {GL_RGBA, {0, 1, 2, 3, -1}, false},
    {GL_BGR_EXT, {2, 1, 0, -1}, false},
    {GL_BGRA_EXT, {2, 1, 0, 3, -1}, false},
    {GL_LUMINANCE, {0, -1}, true},
    {GL_LUMINANCE_ALPHA, {0, 3, -1}, true},
};

}  // namespace

void WriteElement(GLContext* gc, const PixelRecord* record, GLenum type, GLenum format, LONG position, int component,
                  void* buffer) {
  if (type == GL_BITMAP) {
    if (!__glIsIndex(format)) __glError(gc, "bitmaps must have index format");
    // Rounds down for negative positions too, so the bit number stays within 0 to 7: position -1
    // is byte -1, bit 0.
    const LONG byte = position >= 0 ? position / 8 : -((-position + 7) / 8);
    // The leftmost pixel is the most significant bit: position 10 is byte 1, bit 5.
    const int bit = 7 - static_cast<int>(position - byte * 8);
    GLubyte& b = static_cast<GLubyte*>(buffer)[byte];
    const GLubyte mask = static_cast<GLubyte>(1u << bit);
    // The byte is read and rewritten so that its seven neighbouring pixels survive.
    b = record->index != 0 ? static_cast<GLubyte>(b | mask) : static_cast<GLubyte>(b & ~mask);
    return;
  }
  if (__glIsIndex(format)) {
    switch (type) {
      // Signed and unsigned types share a store, since the low bits kept are the same.
      case GL_BYTE:
      case GL_UNSIGNED_BYTE: static_cast<GLubyte*>(buffer)[position] = static_cast<GLubyte>(record->index); break;
      case GL_SHORT:
      case GL_UNSIGNED_SHORT: static_cast<GLushort*>(buffer)[position] = static_cast<GLushort>(record->index); break;
      case GL_INT:
      case GL_UNSIGNED_INT: static_cast<GLuint*>(buffer)[position] = static_cast<GLuint>(record->index); break;
      case GL_FLOAT:
        // The fraction counts in 1/65536 steps: index 3 with fraction 32768 gives 3.5.
        static_cast<GLfloat*>(buffer)[position] =
            static_cast<GLfloat>(record->index) + static_cast<GLfloat>(record->indexFraction) * (1.0f / 65536.0f);
        break;
    }
    return;
  }
  writeComponent(componentValue(record, component), type, position, buffer);
}

void __glInsertPixelAtElement(GLContext* gc, PixelRecord* record, GLenum type, GLenum format, GLvoid* buffer,
                              PixelElementWriter writer, LONG position) {
  for (const FormatComponents& f : kFormatComponents) {
    if (f.format != format) continue;
    if (f.luminance) {
      const float l = record->red + record->green + record->blue;
      // The sum replaces red in the caller's record, so passing the same record again would add
      // green and blue a second time. For example 0.5, 0.25 and 0.5 add up to 1.25 and are stored
      // as 1.
      record->red = l < 0.0f ? 0.0f : (l > 1.0f ? 1.0f : l);
    }
    // The position counts elements, not bytes, and moves on by one for each component.
    for (int k = 0; k < 5 && f.components[k] >= 0; ++k)
      writer(gc, record, type, format, position++, f.components[k], buffer);
    return;
  }
}

void __glInsertPixelAtElementFast(const PixelRecord* record, GLenum type, GLenum format, GLvoid* buffer,
                                  LONG position) {
  for (const FormatComponents& f : kFormatComponents) {
    if (f.format != format) continue;
    // These formats return with nothing written; they need the index, depth or luminance handling
    // of the other writers.
    if (f.luminance || __glIsIndex(format) || format == GL_DEPTH_COMPONENT) return;  // colour formats only
    for (int k = 0; k < 5 && f.components[k] >= 0; ++k)
      writeComponent(componentValue(record, f.components[k]), type, position++, buffer);
    return;
  }
}

void __glInsertPixel(GLContext* gc, PixelRecord* record, GLint x, GLint y, GLenum type, GLenum format, GLsizei width,
                     GLsizei height, void* buffer, PixelElementWriter writer) {
  __glInsertPixelAtElement(gc, record, type, format, buffer, writer,
                           ElementOffset(gc, x, y, type, format, width, height));
}

// Depth is scaled like a colour component, so 1.0 as GL_UNSIGNED_SHORT gives 65535. A type without
// an element form writes nothing.
void __glInsertPixelDepth(const PixelRecord* record, LONG position, GLenum type, void* buffer) {
  writeComponent(record->depth, type, position, buffer);
}
