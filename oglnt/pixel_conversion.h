// Pixel and texel element conversion: a pixel group read out of a tight image
// into a PixelRecord, the pixel transfer (index shift and offset, scale and
// bias, the ten pixel maps, the clamps) applied to a record, and a record
// packed into a texel word of one of the board's texture formats. The pixel
// rectangle commands, the texture image paths and the level builder call
// these; each works on its caller's record and reads the context's transfer
// state.
#pragma once
#include <array>

#include "GL/gl.h"
#include "oglnt/kel/k1a/texel_format.h"
#include "oglnt/pixel_record.h"
#include "win32/win32_types.h"

struct GLContext;

// The index fraction's bits: the index and its fraction are one fixed-point
// value, index x 65536 + fraction.
constexpr int INDEX_FRACTION_BITS = 16;
constexpr GLint INDEX_FRACTION_MASK = 0xFFFF;

// Entry c is c / 255 rounded to single precision: an unsigned-byte
// component's float without a division.
extern const std::array<GLfloat, 256>& byteToFloatTable;

// What the level builder decided for the one image it is converting: whether
// the pixel transfer applies to it, and whether its source type can give
// components outside [0, 1] (GL_FLOAT, GL_BYTE, GL_SHORT, GL_INT), so that
// they must be clamped before packing. cw_munge_kel_texel reads both. The
// context keeps them: a conversion runs on the thread the context is current
// on, so conversions of two threads never share them.
struct TexelConversionSettings {
  GLboolean applyTransfer;
  GLboolean clampTex;
};

// Converts element number element of the tight image (counted in elements of
// the type, in bits for GL_BITMAP) into one field of the record: the index
// and its fraction for GL_BITMAP and the index formats, otherwise the float
// of component slot slot. An element of a type outside GL_BITMAP and GL_BYTE
// to GL_FLOAT stores nothing.
void __glExtractComponent(GLContext* gc, PixelRecord* record, GLenum type, GLenum format, LONG element, int slot,
                          const GLvoid* image);
// Reads group (column, row) of a tight image of the given width into the
// record, by format; a colour format leaves the record as GL_RGBA. A format
// that has no groups leaves the record unchanged.
void __glExtractPixel(GLContext* gc, PixelRecord* record, GLint column, GLint row, GLenum type, GLenum format,
                      GLsizei width, GLsizei height, const GLvoid* image);
// The same for the group whose first element is element; GL_RGB and GL_RGBA
// groups are converted without a call per component. Both give the same
// record for every format and type.
void __glExtractPixelFast(GLContext* gc, PixelRecord* record, LONG element, GLenum type, GLenum format,
                          const GLvoid* image);

// A colour map's value for a value in [0, 1]: the entry trunc(size x value),
// limited to the map's entries.
GLfloat __glMapComponentTS(GLContext* gc, GLenum map, GLfloat value);

// The pixel transfer of the record's format (pixel rectangles).
void __glModifyPixel(GLContext* gc, PixelRecord* record);
// Depth scale and bias, limited to [0, 1].
void __glModifyPixelDepth(GLContext* gc, PixelRecord* record);
// The transfer of a colour record, always ending as GL_RGBA within [0, 1].
void __glModifyPixel_RGBA(GLContext* gc, PixelRecord* record);
// The pixel transfer for texture images: only GL_COLOR_INDEX is an index,
// every other record is a colour.
void __glModifyTexel(GLContext* gc, PixelRecord* record);

// The texel layout code of a level's texel-format word: its component layout
// plus 1 (1 luminance, 2 luminance-alpha, 3 RGB, 4 RGBA, 5 alpha, 6
// intensity), and its size bits as they lie in the word.
constexpr ULONG TEXEL_CODE_LUMINANCE = TEXEL_LAYOUT_LUMINANCE + 1;
constexpr ULONG TEXEL_CODE_LUMINANCE_ALPHA = TEXEL_LAYOUT_LUMINANCE_ALPHA + 1;
constexpr ULONG TEXEL_CODE_RGB = TEXEL_LAYOUT_RGB + 1;
constexpr ULONG TEXEL_CODE_RGBA = TEXEL_LAYOUT_RGBA + 1;
constexpr ULONG TEXEL_CODE_ALPHA = TEXEL_LAYOUT_ALPHA + 1;
constexpr ULONG TEXEL_CODE_INTENSITY = TEXEL_LAYOUT_INTENSITY + 1;
constexpr ULONG texelLayoutCode(TexelFormatWord w) { return static_cast<ULONG>(texelLayout(w)) + 1; }
constexpr ULONG texelSizeBits(TexelFormatWord w) { return w & TEXEL_SIZE_CLASS_MASK; }
constexpr ULONG TEXEL_SIZE_BITS_8 = static_cast<ULONG>(TEXEL_SIZE_8) << TEXEL_SIZE_CLASS_SHIFT;
constexpr ULONG TEXEL_SIZE_BITS_16 = static_cast<ULONG>(TEXEL_SIZE_16) << TEXEL_SIZE_CLASS_SHIFT;
constexpr ULONG TEXEL_SIZE_BITS_32 = static_cast<ULONG>(TEXEL_SIZE_32) << TEXEL_SIZE_CLASS_SHIFT;

// The board texel word of the record for a level of the given layout code
// and size bits, under the context's TexelConversionSettings: the texture
// transfer or the clamp first, then each component as 8 bits. A combination
// that no texel-format word gives answers 0.
ULONG cw_munge_kel_texel(GLContext* gc, ULONG layoutCode, ULONG sizeClass, PixelRecord* record);
