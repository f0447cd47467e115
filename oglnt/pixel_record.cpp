// The pixel group on its way into client memory and the image layout facts
// the pixel writers need: index formats, group sizes, element addresses.
#include "oglnt/pixel_record.h"

int __glIsIndex(GLenum format) { return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX ? 1 : 0; }

LONG __glElementsPerGroup(GLenum format) {
  switch (format) {
    case 1:
    case 2:
    case 3:
    case 4: return static_cast<LONG>(format);
    case GL_RGB:
    case GL_BGR_EXT:
    case GL_R3_G3_B2: return 3;
    case GL_RGBA:
    case GL_BGRA_EXT: return 4;
    case GL_LUMINANCE_ALPHA: return 2;
    default: break;
  }
  if (format >= GL_LUMINANCE4_ALPHA4 && format <= GL_LUMINANCE16_ALPHA16) return 2;
  if (format >= GL_RGB4 && format <= GL_RGB16) return 3;
  if (format >= GL_RGBA2 && format <= GL_RGBA16) return 4;
  return 1;
}

LONG ElementOffset(GLContext*, GLint column, GLint row, GLenum type, GLenum format, GLsizei width, GLsizei) {
  const LONG g = __glElementsPerGroup(format);
  // The elements of one row, a bitmap row rounded up to a whole byte.
  LONG rowElements = g * width;
  if (type == GL_BITMAP) rowElements = (rowElements + 7) / 8 * 8;
  return row * rowElements + column * g;
}
