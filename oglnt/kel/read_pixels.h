// glReadPixels: a rectangle of the colour, depth or stencil buffer read from
// the board in chunks, each pixel converted to the requested format and type
// into a tight image (with the pixel transfer where it is not the identity),
// and the tight image packed into client memory under the pack modes.
#pragma once
#include "GL/gl.h"
#include "oglnt/pixel_record.h"
#include "oglnt/state_queries_pixel_writers.h"
#include "win32/win32_types.h"

struct GLContext;

// Board words read per display-driver request, into a buffer of the call.
constexpr LONG READ_CHUNK_WORDS = 2048;
// Tight images of at most this many bytes use a buffer of the call.
constexpr SIZE_T READ_LOCAL_IMAGE_BYTES = 100;

// The glReadPixels body; never compiled into a display list.
void __glimcw_ReadPixelsTS(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, GLvoid* pixels);
// True when the read is to be done; records the error otherwise.
bool __glCheckReadPixelArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type);
// Reads the rectangle into a tight image of __glImageSize bytes.
void __glDoReadPixels(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      GLvoid* tight);

// A board depth word's depth as glReadPixels returns it (before the depth
// transfer): its 24 bits on [0, 1], turned back from the reciprocal form in
// perspective depth mode.
GLfloat boardDepthValue(const GLContext* gc, ULONG word);

// Converts count board colour words straight to the format and type, pixel k
// at element element + k x elementsPerGroup.
void __glInsertPixelsBlazinglyFast(const ULONG* words, GLvoid* tight, LONG element, LONG elementsPerGroup,
                                   LONG count, GLenum type, GLenum format, bool hasAlpha);
// __glInsertPixelAtElementFast and __glInsertPixelAtElement, which write one
// record at an element index: oglnt/state_queries_pixel_writers.h.

// The writers of GL_RGBA GL_UNSIGNED_BYTE (trunc(255 x component + 0.5)) and
// GL_RGBA GL_FLOAT (the component as it is).
void WriteElement_UB_RGBA(GLContext* gc, const PixelRecord* record, GLenum type, GLenum format, LONG element,
                          int component, void* tight);
void WriteElement_FLOAT_RGBA(GLContext* gc, const PixelRecord* record, GLenum type, GLenum format, LONG element,
                             int component, void* tight);
