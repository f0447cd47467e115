// The pixel group on its way into client memory and the client image layout
// facts the pixel writers need.
#include "oglnt/pixel_record.h"

int __glIsIndex(GLenum format) { return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX ? 1 : 0; }

LONG __glElementsPerGroup(GLenum format) {
  switch (format) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB:
    case GL_BGR_EXT: return 3;
    case GL_RGBA:
    case GL_BGRA_EXT: return 4;
  }
  return 0;
}

LONG ElementOffset(GLContext*, GLint x, GLint y, GLenum, GLenum format, GLsizei width, GLsizei) {
  const LONG group = __glElementsPerGroup(format);
  return group * x + y * (group * width);
}
