// A glDrawPixels kept in a display list: the object owns a tight copy of the
// client image made under the unpack modes of the moment of compiling, and
// draws it through the glDrawPixels body each time the list runs. The list
// that records it chains it and frees it through the context's pixel-object
// release procedure. Also the header record the glBitmap compiler builds.
#pragma once
#include "GL/gl.h"
#include "oglnt/pixel_object.h"
#include "win32/win32_types.h"

struct GLContext;

// The six values of a glBitmap, in the order glBitmap takes them.
struct BitmapHeader {
  LONG width;
  LONG height;
  GLfloat xorig, yorig;
  GLfloat xmove, ymove;
};
#if defined(__i386__)
static_assert(sizeof(BitmapHeader) == 24);
#endif

// A new object for validated arguments (the height comes before the width),
// with a tight copy of the image when there is one; null when the object
// itself could not be had (GL_OUT_OF_MEMORY recorded). An image that could
// not be had leaves the object without one.
CWDrawPixels* CreateCWDrawPixels(GLContext* gc, GLsizei height, GLsizei width, GLenum format, GLenum type,
                                 const GLvoid* pixels);
// Draws the object's image as glDrawPixels draws a tight image; an object
// without an image draws nothing.
void UpdateDrawPixels(GLContext* gc, const CWDrawPixels* object);
// The executor of the list's DrawPixels record: its argument is the object's
// address. Answers the address just past the record.
const void* __gllecw_DrawPixelsTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
// A header record of glBitmap's values (__glMalloc memory, freed by the
// caller); null when it could not be had.
BitmapHeader* __glAllocBitmap(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                              GLfloat xmove, GLfloat ymove);
