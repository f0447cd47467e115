// The writers that put one pixel group into client memory in any format and
// type: the polygon-stipple and texture-image queries use them, and so do the
// pixel read paths.
#pragma once
#include "GL/gl.h"
#include "oglnt/pixel_record.h"
#include "win32/win32_types.h"

struct GLContext;

using PixelElementWriter = void (*)(GLContext* gc, const PixelRecord* record, GLenum type, GLenum format, LONG position,
                                    int component, void* buffer);

// Writes one component of the record as element number position of buffer
// (for GL_BITMAP: bit number position, most significant bit first); the index
// formats write the record's index. A type outside GL_BITMAP and GL_BYTE to
// GL_FLOAT writes nothing.
void WriteElement(GLContext* gc, const PixelRecord* record, GLenum type, GLenum format, LONG position, int component,
                  void* buffer);
// Writes the components of the format for pixel (x, y), at consecutive
// elements from the pixel's first one, through writer. The luminance formats
// first set the record's red to red + green + blue limited to [0, 1].
void __glInsertPixel(GLContext* gc, PixelRecord* record, GLint x, GLint y, GLenum type, GLenum format, GLsizei width,
                     GLsizei height, void* buffer, PixelElementWriter writer);
// Writes the record's depth as element position; GL_FLOAT stores it unchanged.
void __glInsertPixelDepth(const PixelRecord* record, LONG position, GLenum type, void* buffer);
