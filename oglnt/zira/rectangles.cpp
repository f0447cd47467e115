// glRect: an axis-aligned rectangle in the z = 0 plane, drawn as one GL_QUADS
// group of four vertices written straight into the open vertex input buffer.
// The group then goes through buffer processing like any other quad, and
// while a list is compiled it is recorded like any glBegin/glEnd group. No
// attribute is written: the corners take the current values when the buffer
// is completed, an attribute given just before glRect included (it sits at
// the slot of the first corner).
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/vertex_attributes.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

void drawRectangle(GLContext* gc, float x1, float y1, float x2, float y2) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  // glBegin drains the buffer when it holds more than the flush limit, so
  // the four corners always fit below the room: no cut can be asked for.
  warpfBeginTimeProcessing(gc, GL_QUADS);
  const InputPointerSet& in = gc->inputPointers;
  const LONG c = gc->vertexCount;
  vertex_attribute::positionAt(in, c, x1, y1, 0.0f);
  vertex_attribute::positionAt(in, c + 1, x2, y1, 0.0f);
  vertex_attribute::positionAt(in, c + 2, x2, y2, 0.0f);
  vertex_attribute::positionAt(in, c + 3, x1, y2, 0.0f);
  for (LONG i = c + 1; i <= c + 4; ++i) in.flagWords[i] = 0;
  gc->vertexCount = c + 4;
  warpfEndTimeProcessing(gc);
}

template <class T>
float corner(T v) {
  return static_cast<float>(v);
}

}  // namespace

void warpfRectf(GLContext* gc, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) { drawRectangle(gc, x1, y1, x2, y2); }
void warpfRectd(GLContext* gc, GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2) {
  drawRectangle(gc, corner(x1), corner(y1), corner(x2), corner(y2));
}
void warpfRecti(GLContext* gc, GLint x1, GLint y1, GLint x2, GLint y2) {
  drawRectangle(gc, corner(x1), corner(y1), corner(x2), corner(y2));
}
void warpfRects(GLContext* gc, GLshort x1, GLshort y1, GLshort x2, GLshort y2) {
  drawRectangle(gc, corner(x1), corner(y1), corner(x2), corner(y2));
}
void warpfRectfv(GLContext* gc, const GLfloat* v1, const GLfloat* v2) { drawRectangle(gc, v1[0], v1[1], v2[0], v2[1]); }
void warpfRectdv(GLContext* gc, const GLdouble* v1, const GLdouble* v2) {
  drawRectangle(gc, corner(v1[0]), corner(v1[1]), corner(v2[0]), corner(v2[1]));
}
void warpfRectiv(GLContext* gc, const GLint* v1, const GLint* v2) {
  drawRectangle(gc, corner(v1[0]), corner(v1[1]), corner(v2[0]), corner(v2[1]));
}
void warpfRectsv(GLContext* gc, const GLshort* v1, const GLshort* v2) {
  drawRectangle(gc, corner(v1[0]), corner(v1[1]), corner(v2[0]), corner(v2[1]));
}
