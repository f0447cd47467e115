// glHint: the five hints are stored for the queries and the attribute stack;
// none of them changes what the driver draws.
#include "oglnt/attribute_items.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"

namespace {

GLenum* hintOf(GLContext* gc, GLenum target) {
  switch (target) {
    case GL_PERSPECTIVE_CORRECTION_HINT: return &gc->hints.perspectiveCorrection;
    case GL_POINT_SMOOTH_HINT: return &gc->hints.pointSmooth;
    case GL_LINE_SMOOTH_HINT: return &gc->hints.lineSmooth;
    case GL_POLYGON_SMOOTH_HINT: return &gc->hints.polygonSmooth;
    case GL_FOG_HINT: return &gc->hints.fog;
    default: return nullptr;
  }
}

}  // namespace

void __glimcw_HintTS(GLContext* gc, GLenum target, GLenum mode) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  GLenum* hint = hintOf(gc, target);
  if (hint == nullptr || (mode != GL_FASTEST && mode != GL_NICEST && mode != GL_DONT_CARE)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (*hint == mode) return;
  *hint = mode;
  markAttributeItem(gc, ITEM_HINTS);
}
