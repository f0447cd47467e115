// Pixel and texel element conversion: elements of a tight image into a
// PixelRecord, the pixel transfer on a record, and a record into a board
// texel word.
#include "oglnt/pixel_conversion.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "oglnt/gl_context.h"
#include "oglnt/pixel_maps.h"
#include "oglnt/pixel_state.h"

namespace {

// The value of a double expression rounded once to single precision, through
// memory: the i386 build keeps intermediate results wider in its registers.
GLfloat toSingle(double d) {
  volatile GLfloat f = static_cast<GLfloat>(d);
  return f;
}

constexpr double BYTE_RANGE = 255.0;               // 2^8 - 1
constexpr double SHORT_RANGE = 65535.0;            // 2^16 - 1
constexpr double INT_RANGE = 4294967295.0;         // 2^32 - 1
constexpr double UNSIGNED_INT_SCALE = 1.0 / 4294967296.0;  // 2^-32, exact
// The unsigned-short scale is the single-precision reciprocal, as the
// conversion has always used it.
constexpr GLfloat ONE_OVER_65535 = 1.0f / 65535.0f;
constexpr double INDEX_ONE = 65536.0;  // one index unit in fraction units
constexpr float BYTE_MAX = 255.0f;

constexpr std::array<GLfloat, 256> kByteToFloat = [] {
  std::array<GLfloat, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<GLfloat>(c / BYTE_RANGE);
  return t;
}();

// Element number element of a tight image of elements of type T; the image
// need not be aligned for T.
template <class T>
T elementAt(const GLvoid* image, LONG element) {
  T v;
  std::memcpy(&v, static_cast<const UCHAR*>(image) + static_cast<SIZE_T>(element) * sizeof(T), sizeof(T));
  return v;
}

// The float of one colour or depth element of a type from GL_BYTE to GL_FLOAT.
template <GLenum TYPE>
inline GLfloat elementFloat(const GLvoid* image, LONG element) {
  if constexpr (TYPE == GL_BYTE) {
    return toSingle((2.0 * elementAt<GLbyte>(image, element) + 1.0) / BYTE_RANGE);
  } else if constexpr (TYPE == GL_UNSIGNED_BYTE) {
    return kByteToFloat[elementAt<GLubyte>(image, element)];
  } else if constexpr (TYPE == GL_SHORT) {
    return toSingle((2.0 * elementAt<GLshort>(image, element) + 1.0) / SHORT_RANGE);
  } else if constexpr (TYPE == GL_UNSIGNED_SHORT) {
    return toSingle(elementAt<GLushort>(image, element) * static_cast<double>(ONE_OVER_65535));
  } else if constexpr (TYPE == GL_INT) {
    return toSingle((2.0 * elementAt<GLint>(image, element) + 1.0) / INT_RANGE);
  } else if constexpr (TYPE == GL_UNSIGNED_INT) {
    return toSingle(elementAt<GLuint>(image, element) * UNSIGNED_INT_SCALE);
  } else {
    return elementAt<GLfloat>(image, element);
  }
}

// The same for a type given at run time; false for a type without elements.
bool elementFloat(GLenum type, const GLvoid* image, LONG element, GLfloat* out) {
  switch (type) {
    case GL_BYTE: *out = elementFloat<GL_BYTE>(image, element); return true;
    case GL_UNSIGNED_BYTE: *out = elementFloat<GL_UNSIGNED_BYTE>(image, element); return true;
    case GL_SHORT: *out = elementFloat<GL_SHORT>(image, element); return true;
    case GL_UNSIGNED_SHORT: *out = elementFloat<GL_UNSIGNED_SHORT>(image, element); return true;
    case GL_INT: *out = elementFloat<GL_INT>(image, element); return true;
    case GL_UNSIGNED_INT: *out = elementFloat<GL_UNSIGNED_INT>(image, element); return true;
    case GL_FLOAT: *out = elementFloat<GL_FLOAT>(image, element); return true;
  }
  return false;
}

// A float index as its integer part (floor) and fraction. A value outside
// the index range, or not a number, takes the range's end (0 for not a
// number) with no fraction, so that the conversion stays defined.
void floatIndex(GLfloat v, GLint* index, GLint* fraction) {
  const double f = std::floor(static_cast<double>(v));
  if (!(f >= static_cast<double>(INT_MIN) && f <= static_cast<double>(INT_MAX))) {
    *index = v > 0.0f ? INT_MAX : (v < 0.0f ? INT_MIN : 0);
    *fraction = 0;
    return;
  }
  *index = static_cast<GLint>(f);
  *fraction = static_cast<GLint>(std::trunc((static_cast<double>(v) - f) * INDEX_ONE));
}

// An index element of the type; false for a type without elements.
bool elementIndex(GLenum type, const GLvoid* image, LONG element, GLint* index, GLint* fraction) {
  *fraction = 0;
  switch (type) {
    case GL_BYTE: *index = elementAt<GLbyte>(image, element); return true;
    case GL_UNSIGNED_BYTE: *index = elementAt<GLubyte>(image, element); return true;
    case GL_SHORT: *index = elementAt<GLshort>(image, element); return true;
    case GL_UNSIGNED_SHORT: *index = elementAt<GLushort>(image, element); return true;
    case GL_INT: *index = elementAt<GLint>(image, element); return true;
    case GL_UNSIGNED_INT: *index = static_cast<GLint>(elementAt<GLuint>(image, element)); return true;
    case GL_FLOAT: floatIndex(elementAt<GLfloat>(image, element), index, fraction); return true;
  }
  return false;
}

GLfloat* slotField(PixelRecord* r, int slot) {
  switch (slot) {
    case PIXEL_COMPONENT_RED: return &r->red;
    case PIXEL_COMPONENT_GREEN: return &r->green;
    case PIXEL_COMPONENT_BLUE: return &r->blue;
    case PIXEL_COMPONENT_ALPHA: return &r->alpha;
    case PIXEL_COMPONENT_DEPTH: return &r->depth;
  }
  return nullptr;
}

// The colour formats: the slot each element of a group goes to, in element
// order (-1 ends the list), and whether red is then copied into green and
// blue. The components a group does not carry are 0, alpha 1.
struct ColourGroup {
  GLenum format;
  int slots[4];
  bool luminance;
};
constexpr int NO_SLOT = -1;
constexpr ColourGroup kColourGroups[] = {
    {GL_RED, {PIXEL_COMPONENT_RED, NO_SLOT}, false},
    {GL_GREEN, {PIXEL_COMPONENT_GREEN, NO_SLOT}, false},
    {GL_BLUE, {PIXEL_COMPONENT_BLUE, NO_SLOT}, false},
    {GL_ALPHA, {PIXEL_COMPONENT_ALPHA, NO_SLOT}, false},
    {GL_RGB, {PIXEL_COMPONENT_RED, PIXEL_COMPONENT_GREEN, PIXEL_COMPONENT_BLUE, NO_SLOT}, false},
    {GL_RGBA, {PIXEL_COMPONENT_RED, PIXEL_COMPONENT_GREEN, PIXEL_COMPONENT_BLUE, PIXEL_COMPONENT_ALPHA}, false},
    {GL_LUMINANCE, {PIXEL_COMPONENT_RED, NO_SLOT}, true},
    {GL_LUMINANCE_ALPHA, {PIXEL_COMPONENT_RED, PIXEL_COMPONENT_ALPHA, NO_SLOT}, true},
    {GL_BGR_EXT, {PIXEL_COMPONENT_BLUE, PIXEL_COMPONENT_GREEN, PIXEL_COMPONENT_RED, NO_SLOT}, false},
    {GL_BGRA_EXT, {PIXEL_COMPONENT_BLUE, PIXEL_COMPONENT_GREEN, PIXEL_COMPONENT_RED, PIXEL_COMPONENT_ALPHA}, false},
};

// The group that starts at element, one __glExtractComponent per element.
void extractGroup(GLContext* gc, PixelRecord* record, LONG element, GLenum type, GLenum format, const GLvoid* image) {
  switch (format) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
      __glExtractComponent(gc, record, type, format, element, PIXEL_COMPONENT_INDEX, image);
      record->format = format;
      return;
    case GL_DEPTH_COMPONENT:
      __glExtractComponent(gc, record, type, format, element, PIXEL_COMPONENT_DEPTH, image);
      record->format = GL_DEPTH_COMPONENT;
      return;
  }
  for (const ColourGroup& g : kColourGroups) {
    if (g.format != format) continue;
    record->red = record->green = record->blue = 0.0f;
    record->alpha = 1.0f;
    for (int k = 0; k < 4 && g.slots[k] != NO_SLOT; ++k)
      __glExtractComponent(gc, record, type, format, element + k, g.slots[k], image);
    if (g.luminance) record->green = record->blue = record->red;
    record->format = GL_RGBA;
    return;
  }
}

// GL_RGB (alpha 1) or GL_RGBA groups of one type, in line.
template <GLenum TYPE>
void extractColourInLine(PixelRecord* record, LONG element, bool withAlpha, const GLvoid* image) {
  record->red = elementFloat<TYPE>(image, element);
  record->green = elementFloat<TYPE>(image, element + 1);
  record->blue = elementFloat<TYPE>(image, element + 2);
  record->alpha = withAlpha ? elementFloat<TYPE>(image, element + 3) : 1.0f;
  record->format = GL_RGBA;
}

// The fixed-point index of a record shifted left by shift (right by its
// magnitude when negative, keeping the sign), as index and fraction. Shifts
// that move every bit out give 0, or -1 with a full fraction for a negative
// value shifted right, so that any shift stays defined.
void shiftIndex(PixelRecord* r, GLint shift) {
  constexpr int FIXED_BITS = 64;
  int64_t fixed = static_cast<int64_t>(r->index) * static_cast<int64_t>(INDEX_ONE) + (r->indexFraction & INDEX_FRACTION_MASK);
  const int64_t s = shift;
  if (s > 0) {
    fixed = s >= FIXED_BITS ? 0 : static_cast<int64_t>(static_cast<uint64_t>(fixed) << s);
  } else if (s < 0) {
    const int64_t m = -s;
    fixed = m >= FIXED_BITS ? (fixed < 0 ? -1 : 0) : fixed >> m;
  }
  r->index = static_cast<GLint>(fixed >> INDEX_FRACTION_BITS);
  r->indexFraction = static_cast<GLint>(fixed & INDEX_FRACTION_MASK);
}

const GLPixelMap& pixelMap(const GLContext* gc, GLenum map) { return gc->pixelMode.maps.map[map - PIXEL_MAP_FIRST]; }

// Entry index AND (size - 1) of an indexed map of integers or of floats. A
// map that holds no array (its value could not be had) reads 0.
bool indexedEntry(const GLContext* gc, GLenum map, GLint index, SIZE_T* entry) {
  const GLPixelMap& m = pixelMap(gc, map);
  if (m.size <= 0 || m.values == nullptr) return false;
  *entry = static_cast<SIZE_T>(static_cast<GLuint>(index) & static_cast<GLuint>(m.size - 1));
  return true;
}
GLint indexMapValue(const GLContext* gc, GLenum map, GLint index) {
  SIZE_T e;
  return indexedEntry(gc, map, index, &e) ? static_cast<const GLint*>(pixelMap(gc, map).values)[e] : 0;
}
GLfloat colourMapValue(const GLContext* gc, GLenum map, GLint index) {
  SIZE_T e;
  return indexedEntry(gc, map, index, &e) ? static_cast<const GLfloat*>(pixelMap(gc, map).values)[e] : 0.0f;
}

// The pattern test of a component: in [0, 1] when its bits, as a signed
// integer, lie between 0 and those of 1.0.
bool inUnitRange(GLfloat c) {
  constexpr int32_t ONE_BITS = 0x3F800000;  // 1.0f
  int32_t bits;
  std::memcpy(&bits, &c, sizeof bits);
  return bits >= 0 && bits <= ONE_BITS;
}
GLfloat clampUnit(GLfloat c) { return !(c > 0.0f) ? 0.0f : (c > 1.0f ? 1.0f : c); }

// The four colour components limited to [0, 1]; nothing is stored when all
// are already inside. A component that is not a number becomes 0.
void clampColour(PixelRecord* r) {
  if (inUnitRange(r->red) && inUnitRange(r->green) && inUnitRange(r->blue) && inUnitRange(r->alpha)) return;
  r->red = clampUnit(r->red);
  r->green = clampUnit(r->green);
  r->blue = clampUnit(r->blue);
  r->alpha = clampUnit(r->alpha);
}

GLfloat scaleAndBias(GLfloat c, GLfloat scale, GLfloat bias) {
  return toSingle(static_cast<double>(c) * scale + static_cast<double>(bias));
}

// Scale and bias, the colour maps under map colour, and, when clamp is set,
// the limit to [0, 1] with the format GL_RGBA.
void colourTransfer(GLContext* gc, PixelRecord* r, bool clamp) {
  const PixelTransferState& t = gc->pixelMode.transfer;
  r->red = scaleAndBias(r->red, t.redScale, t.redBias);
  r->green = scaleAndBias(r->green, t.greenScale, t.greenBias);
  r->blue = scaleAndBias(r->blue, t.blueScale, t.blueBias);
  r->alpha = scaleAndBias(r->alpha, t.alphaScale, t.alphaBias);
  if (t.mapColor) {
    r->red = __glMapComponentTS(gc, GL_PIXEL_MAP_R_TO_R, r->red);
    r->green = __glMapComponentTS(gc, GL_PIXEL_MAP_G_TO_G, r->green);
    r->blue = __glMapComponentTS(gc, GL_PIXEL_MAP_B_TO_B, r->blue);
    r->alpha = __glMapComponentTS(gc, GL_PIXEL_MAP_A_TO_A, r->alpha);
  }
  if (clamp) {
    clampColour(r);
    r->format = GL_RGBA;
  }
}

// Shift, offset and lookup of an index record. In RGBA mode a colour index
// becomes the colour of the four I_TO_x maps, limited to [0, 1].
void indexTransfer(GLContext* gc, PixelRecord* r, bool stencilMap) {
  const PixelTransferState& t = gc->pixelMode.transfer;
  shiftIndex(r, t.indexShift);
  r->index = static_cast<GLint>(static_cast<GLuint>(r->index) + static_cast<GLuint>(t.indexOffset));
  if (r->format == GL_COLOR_INDEX && gc->visual.rgba) {
    r->red = colourMapValue(gc, GL_PIXEL_MAP_I_TO_R, r->index);
    r->green = colourMapValue(gc, GL_PIXEL_MAP_I_TO_G, r->index);
    r->blue = colourMapValue(gc, GL_PIXEL_MAP_I_TO_B, r->index);
    r->alpha = colourMapValue(gc, GL_PIXEL_MAP_I_TO_A, r->index);
    clampColour(r);
    r->format = GL_RGBA;
    return;
  }
  if (r->format == GL_COLOR_INDEX && t.mapColor) r->index = indexMapValue(gc, GL_PIXEL_MAP_I_TO_I, r->index);
  if (r->format == GL_STENCIL_INDEX && stencilMap && t.mapStencil)
    r->index = indexMapValue(gc, GL_PIXEL_MAP_S_TO_S, r->index);
}

constexpr ULONG C8_MAX = 255;

// The top bits of an 8-bit component placed at a bit position of a texel.
constexpr ULONG topBits(ULONG c8value, int bits, int position) { return (c8value >> (8 - bits)) << position; }

// Where the components lie in the texel words.
constexpr int LA_ALPHA_SHIFT = 8;  // 16-bit luminance-alpha: alpha above luminance
constexpr int RGB565_RED_BITS = 5, RGB565_RED_SHIFT = 11;
constexpr int RGB565_GREEN_BITS = 6, RGB565_GREEN_SHIFT = 5;
constexpr int RGB565_BLUE_BITS = 5, RGB565_BLUE_SHIFT = 0;
constexpr int ARGB4444_BITS = 4;
constexpr int ARGB4444_ALPHA_SHIFT = 12, ARGB4444_RED_SHIFT = 8, ARGB4444_GREEN_SHIFT = 4, ARGB4444_BLUE_SHIFT = 0;
constexpr int ARGB8888_ALPHA_SHIFT = 24, ARGB8888_RED_SHIFT = 16, ARGB8888_GREEN_SHIFT = 8, ARGB8888_BLUE_SHIFT = 0;
constexpr ULONG XRGB8888_OPAQUE = C8_MAX << ARGB8888_ALPHA_SHIFT;  // a 32-bit RGB texel's alpha byte, all ones

// A component as 8 bits: the product with 255 rounded to single precision,
// then to the nearest integer, ties to even, within 0 to 255.
ULONG c8(GLfloat c) {
  const GLfloat v = toSingle(static_cast<double>(c) * BYTE_MAX);
  if (!(v > 0.0f)) return 0;
  if (v >= BYTE_MAX) return C8_MAX;
  return static_cast<ULONG>(std::nearbyint(v));
}

}  // namespace

const std::array<GLfloat, 256>& byteToFloatTable = kByteToFloat;

void __glExtractComponent(GLContext*, PixelRecord* record, GLenum type, GLenum format, LONG element, int slot,
                          const GLvoid* image) {
  if (type == GL_BITMAP) {
    const UCHAR byte = static_cast<const UCHAR*>(image)[element / 8];
    record->index = (byte >> (7 - element % 8)) & 1;
    record->indexFraction = 0;
    return;
  }
  if (__glIsIndex(format)) {
    GLint index, fraction;
    if (!elementIndex(type, image, element, &index, &fraction)) return;
    record->index = index;
    record->indexFraction = fraction;
    return;
  }
  GLfloat v;
  GLfloat* field = slotField(record, slot);
  if (field != nullptr && elementFloat(type, image, element, &v)) *field = v;
}

void __glExtractPixel(GLContext* gc, PixelRecord* record, GLint column, GLint row, GLenum type, GLenum format,
                      GLsizei width, GLsizei height, const GLvoid* image) {
  extractGroup(gc, record, ElementOffset(gc, column, row, type, format, width, height), type, format, image);
}

void __glExtractPixelFast(GLContext* gc, PixelRecord* record, LONG element, GLenum type, GLenum format,
                          const GLvoid* image) {
  if (format != GL_RGB && format != GL_RGBA) {
    extractGroup(gc, record, element, type, format, image);
    return;
  }
  const bool alpha = format == GL_RGBA;
  switch (type) {
    case GL_BYTE: extractColourInLine<GL_BYTE>(record, element, alpha, image); return;
    case GL_UNSIGNED_BYTE: extractColourInLine<GL_UNSIGNED_BYTE>(record, element, alpha, image); return;
    case GL_SHORT: extractColourInLine<GL_SHORT>(record, element, alpha, image); return;
    case GL_UNSIGNED_SHORT: extractColourInLine<GL_UNSIGNED_SHORT>(record, element, alpha, image); return;
    case GL_INT: extractColourInLine<GL_INT>(record, element, alpha, image); return;
    case GL_UNSIGNED_INT: extractColourInLine<GL_UNSIGNED_INT>(record, element, alpha, image); return;
    case GL_FLOAT: extractColourInLine<GL_FLOAT>(record, element, alpha, image); return;
  }
  extractGroup(gc, record, element, type, format, image);
}

GLfloat __glMapComponentTS(GLContext* gc, GLenum map, GLfloat value) {
  // Only the four colour maps R_TO_R to A_TO_A take this lookup; a map that
  // holds no array reads 0.
  if (map < GL_PIXEL_MAP_R_TO_R || map > GL_PIXEL_MAP_A_TO_A) return 0.0f;
  const GLPixelMap& m = pixelMap(gc, map);
  if (m.size <= 0 || m.values == nullptr) return 0.0f;
  const double x = std::trunc(static_cast<double>(m.size) * static_cast<double>(value));
  const GLint last = m.size - 1;
  const GLint i = !(x > 0.0) ? 0 : (x >= last ? last : static_cast<GLint>(x));
  return static_cast<const GLfloat*>(m.values)[i];
}

void __glModifyPixelDepth(GLContext* gc, PixelRecord* record) {
  const PixelTransferState& t = gc->pixelMode.transfer;
  record->depth = clampUnit(scaleAndBias(record->depth, t.depthScale, t.depthBias));
}

void __glModifyPixel(GLContext* gc, PixelRecord* record) {
  switch (record->format) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX: indexTransfer(gc, record, true); return;
    case GL_DEPTH_COMPONENT: __glModifyPixelDepth(gc, record); return;
  }
  colourTransfer(gc, record, gc->visual.rgba != 0);
}

void __glModifyPixel_RGBA(GLContext* gc, PixelRecord* record) { colourTransfer(gc, record, true); }

void __glModifyTexel(GLContext* gc, PixelRecord* record) {
  if (record->format == GL_COLOR_INDEX) {
    indexTransfer(gc, record, false);
    return;
  }
  colourTransfer(gc, record, true);
}

ULONG cw_munge_kel_texel(GLContext* gc, ULONG layoutCode, ULONG sizeClass, PixelRecord* record) {
  const TexelConversionSettings& s = gc->texelConversion;
  if (s.applyTransfer)
    __glModifyTexel(gc, record);
  else if (s.clampTex)
    clampColour(record);
  const PixelRecord& r = *record;
  switch (sizeClass) {
    case TEXEL_SIZE_BITS_8:
      if (layoutCode == TEXEL_CODE_LUMINANCE || layoutCode == TEXEL_CODE_INTENSITY) return c8(r.red);
      if (layoutCode == TEXEL_CODE_ALPHA) return c8(r.alpha);
      break;
    case TEXEL_SIZE_BITS_16:
      if (layoutCode == TEXEL_CODE_LUMINANCE_ALPHA) return c8(r.alpha) << LA_ALPHA_SHIFT | c8(r.red);
      if (layoutCode == TEXEL_CODE_RGB)
        return topBits(c8(r.red), RGB565_RED_BITS, RGB565_RED_SHIFT) |
               topBits(c8(r.green), RGB565_GREEN_BITS, RGB565_GREEN_SHIFT) |
               topBits(c8(r.blue), RGB565_BLUE_BITS, RGB565_BLUE_SHIFT);
      if (layoutCode == TEXEL_CODE_RGBA)
        return topBits(c8(r.alpha), ARGB4444_BITS, ARGB4444_ALPHA_SHIFT) |
               topBits(c8(r.red), ARGB4444_BITS, ARGB4444_RED_SHIFT) |
               topBits(c8(r.green), ARGB4444_BITS, ARGB4444_GREEN_SHIFT) |
               topBits(c8(r.blue), ARGB4444_BITS, ARGB4444_BLUE_SHIFT);
      break;
    case TEXEL_SIZE_BITS_32: {
      const ULONG rgb = c8(r.red) << ARGB8888_RED_SHIFT | c8(r.green) << ARGB8888_GREEN_SHIFT |
                        c8(r.blue) << ARGB8888_BLUE_SHIFT;
      if (layoutCode == TEXEL_CODE_RGB) return XRGB8888_OPAQUE | rgb;
      if (layoutCode == TEXEL_CODE_RGBA) return c8(r.alpha) << ARGB8888_ALPHA_SHIFT | rgb;
      break;
    }
  }
  return 0;
}
