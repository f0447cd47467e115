// One pixel group on its way into client memory (PixelRecord), and the two
// facts about client image layout that the pixel writers need: whether a
// format holds indexes and where a pixel's first element lies.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

struct PixelRecord {
  GLenum format;
  GLfloat red, green, blue, alpha, depth;
  GLint index;
  GLint indexFraction;  // units of 1/65536
};
#if defined(__i386__)
static_assert(sizeof(PixelRecord) == 32);
#endif

// 1 for GL_COLOR_INDEX and GL_STENCIL_INDEX, 0 for any other format.
int __glIsIndex(GLenum format);
// Elements of one pixel group of the format; 0 for a format that is not one.
LONG __glElementsPerGroup(GLenum format);
// The element index (in elements of type; bits for GL_BITMAP) of the first
// element of pixel (x, y) in a client image of the given width laid out row
// after row. Reads no context state.
LONG ElementOffset(GLContext* gc, GLint x, GLint y, GLenum type, GLenum format, GLsizei width, GLsizei height);
