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
// The same from element position on, whatever the image's width.
void __glInsertPixelAtElement(GLContext* gc, PixelRecord* record, GLenum type, GLenum format, GLvoid* buffer,
                              PixelElementWriter writer, LONG position);
// Writes a record's colour components for the formats GL_RED to GL_RGBA and
// the two BGR formats from element position on, each converted as
// WriteElement converts it, without a writer call; other formats write
// nothing.
void __glInsertPixelAtElementFast(const PixelRecord* record, GLenum type, GLenum format, GLvoid* buffer,
                                  LONG position);
// Writes the record's depth as element position; GL_FLOAT stores it unchanged.
void __glInsertPixelDepth(const PixelRecord* record, LONG position, GLenum type, void* buffer);
