// One pixel group in transfer (PixelRecord), and the facts about image
// layout that the pixel readers and writers need: whether a format holds
// indexes, the elements of a group and where a pixel's first element lies.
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

// Record components by number, as the element readers and writers take them:
// the index formats keep their index in slot 0.
constexpr int PIXEL_COMPONENT_RED = 0;
constexpr int PIXEL_COMPONENT_GREEN = 1;
constexpr int PIXEL_COMPONENT_BLUE = 2;
constexpr int PIXEL_COMPONENT_ALPHA = 3;
constexpr int PIXEL_COMPONENT_DEPTH = 4;
constexpr int PIXEL_COMPONENT_INDEX = 0;

// 1 for GL_COLOR_INDEX and GL_STENCIL_INDEX, 0 for any other format.
int __glIsIndex(GLenum format);
// Elements of one pixel group of a pixel format or a texture internal format
// (1 to 4 for the component counts 1 to 4); 1 for any other value.
LONG __glElementsPerGroup(GLenum format);
// The element index (bits for GL_BITMAP) of the first element of group
// (column, row) of a tight image of the given width: bitmap rows are rounded
// up to a whole byte. The context and the height take no part.
LONG ElementOffset(GLContext* gc, GLint column, GLint row, GLenum type, GLenum format, GLsizei width, GLsizei height);
