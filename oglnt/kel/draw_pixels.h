// glDrawPixels: a client image drawn at the current raster position. The
// board has no pixel transfer, so the image is converted on the host and
// reaches the board as rectangles of board colour or stencil words written by
// the display driver, or as one point fragment per pixel through the
// pipeline's fog and output stages (depth images, and colour images under the
// alpha test or real blending). Unsigned-byte images at unit zoom with the
// identity transfer take one of two direct paths without floating point.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

// Zoom factors become steps of this many units per pixel.
constexpr LONG PIXEL_ZOOM_UNIT = 16384;
// The host alpha test of the byte path merges passing runs into at most this
// many rectangles; an image that needs more is drawn as points.
constexpr int ALPHA_RUN_RECTANGLES = 50;

// The glDrawPixels body.
void __glimcw_DrawPixelsTS(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                           const GLvoid* pixels);
// 1 when the image is to be drawn; records the error otherwise. The test does
// not depend on the order of width and height.
GLboolean __glCheckDrawPixelArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type);
