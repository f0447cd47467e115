// The current raster position of a context: the object position glRasterPos
// was given, and what the raster position stage made of it (window position,
// validity, colour, texture coordinates). glBitmap and the pixel commands
// read it and move its window position.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

struct RasterPosition {
  GLfloat object[4];         // x, y, z, w as given (z 0 and w 1 when the form gives fewer)
  GLfloat texCoord[4];       // s, t, r, q from the vertex or the current coordinates
  GLfloat normal[3];         // from the vertex or the current normal
  GLfloat textureResult[3];  // U, V, K of the texture-coordinate stage
  GLfloat color[4];          // red, green, blue, alpha on the 0..256 scale
  GLfloat index;             // written instead of the colour only in the pipeline's colour-index mode
  // x, y in GL window coordinates from the drawable's lower left corner (the
  // pipeline's centre offsets included), and the window z.
  GLfloat window[3];
  GLfloat windowBeforeOffset[3];  // x, y, z as the transform computed them (screen rows down)
  GLfloat clipW, oneOverW;
  GLfloat secondZ;  // z x one over w: the window depth also with a perspective projection
  ULONG invalid;    // 0 valid, 1 clipped
};

// The raster position of a new context: valid at the window's lower left
// corner, white, texture coordinates (0, 0, 0, 1).
void __glInitRasterPosState(GLContext* gc);

// The forms of glRasterPos: RASTER_POS_SCALAR(suffix, (parameters),
// (arguments), x, y, z, w) with the components the form stores, and RASTER_POS_VECTOR(suffix, element
// type, components).
#define RASTER_POS_FORMS(RASTER_POS_SCALAR, RASTER_POS_VECTOR)                                      \
  RASTER_POS_SCALAR(2d, (GLdouble x, GLdouble y), (x, y), x, y, 0.0, 1.0)                           \
  RASTER_POS_SCALAR(2f, (GLfloat x, GLfloat y), (x, y), x, y, 0.0f, 1.0f)                           \
  RASTER_POS_SCALAR(2i, (GLint x, GLint y), (x, y), x, y, 0, 1)                                     \
  RASTER_POS_SCALAR(2s, (GLshort x, GLshort y), (x, y), x, y, 0, 1)                                 \
  RASTER_POS_SCALAR(3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), x, y, z, 1.0)              \
  RASTER_POS_SCALAR(3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), x, y, z, 1.0f)                \
  RASTER_POS_SCALAR(3i, (GLint x, GLint y, GLint z), (x, y, z), x, y, z, 1)                         \
  RASTER_POS_SCALAR(3s, (GLshort x, GLshort y, GLshort z), (x, y, z), x, y, z, 1)                   \
  RASTER_POS_SCALAR(4d, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w), x, y, z, w) \
  RASTER_POS_SCALAR(4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w), x, y, z, w)     \
  RASTER_POS_SCALAR(4i, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w), x, y, z, w)             \
  RASTER_POS_SCALAR(4s, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w), x, y, z, w)     \
  RASTER_POS_VECTOR(2dv, GLdouble, 2)                                                               \
  RASTER_POS_VECTOR(2fv, GLfloat, 2)                                                                \
  RASTER_POS_VECTOR(2iv, GLint, 2)                                                                  \
  RASTER_POS_VECTOR(2sv, GLshort, 2)                                                                \
  RASTER_POS_VECTOR(3dv, GLdouble, 3)                                                               \
  RASTER_POS_VECTOR(3fv, GLfloat, 3)                                                                \
  RASTER_POS_VECTOR(3iv, GLint, 3)                                                                  \
  RASTER_POS_VECTOR(3sv, GLshort, 3)                                                                \
  RASTER_POS_VECTOR(4dv, GLdouble, 4)                                                               \
  RASTER_POS_VECTOR(4fv, GLfloat, 4)                                                                \
  RASTER_POS_VECTOR(4iv, GLint, 4)                                                                  \
  RASTER_POS_VECTOR(4sv, GLshort, 4)

// The pipeline bodies, one per form, with the arguments of the command: each
// stores the object position and has the raster position stage compute the
// rest. (The front-end bodies, __glimcw_RasterPos*TS, fill the dispatch slots.)
#define RASTER_POS_WITH_CONTEXT(...) (GLContext * gc, __VA_ARGS__)
#define RASTER_POS_DECLARE_SCALAR(suffix, params, args, x, y, z, w) \
  void __CW_RasterPos##suffix##TS RASTER_POS_WITH_CONTEXT params;
#define RASTER_POS_DECLARE_VECTOR(suffix, type, n) void __CW_RasterPos##suffix##TS(GLContext* gc, const type* v);
RASTER_POS_FORMS(RASTER_POS_DECLARE_SCALAR, RASTER_POS_DECLARE_VECTOR)
#undef RASTER_POS_DECLARE_SCALAR
#undef RASTER_POS_DECLARE_VECTOR
