// glCopyPixels: a rectangle of the frame buffer copied to the raster
// position. A colour copy at unit zoom with the identity transfer is one
// board copy by the display driver; every other copy is read back in chunks,
// each pixel transferred on the host, and written back as a rectangle of
// board words, zoomed, or (depth) as point fragments.
#pragma once
#include "GL/gl.h"
#include "oglnt/pixel_record.h"
#include "win32/win32_types.h"

struct GLContext;

// Board words per read of the host copy, in a buffer of the call.
constexpr LONG COPY_CHUNK_WORDS = 2048;

// The glCopyPixels body.
void __glimcw_CopyPixelsTS(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
// The copy of validated arguments.
void __glDoCopyPixels(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
// Draws width x height records (bottom source row first) zoomed, the first
// source pixel's destination at column x0 and row y0 (rows counted from the
// top), inside the inclusive clip box.
void DoZoomedPixels(GLContext* gc, GLfloat x0, GLfloat y0, GLfloat zoomX, GLfloat zoomY, GLsizei width, GLsizei height,
                    const PixelRecord* records, GLfloat xmin, GLfloat xmax, GLfloat ymin, GLfloat ymax);
// The board's number of a colour buffer in the copy record; 0 for a buffer
// it has no number for.
ULONG boardBufferCode(GLenum buffer);
