// glCullFace and glFrontFace: which facets culling removes and which winding
// faces the viewer. Both take effect at the next glBegin (the facing
// decisions of validation and the facing stage).
#include "GL/gl.h"
#include "oglnt/attribute_items.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"

namespace {

bool rejectedInsideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

void pickAll(GLContext* gc) {
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

}  // namespace

void __glimcw_CullFaceTS(GLContext* gc, GLenum mode) {
  if (rejectedInsideBegin(gc)) return;
  if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (mode != gc->polygon.cullFace) {
    gc->polygon.cullFace = mode;
    gc->changeFlags |= CHANGE_FACING;
  }
  pickAll(gc);
  markAttributeItem(gc, ITEM_CULL_FACE);
}

void __glimcw_FrontFaceTS(GLContext* gc, GLenum mode) {
  if (rejectedInsideBegin(gc)) return;
  if (mode != GL_CW && mode != GL_CCW) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (mode != gc->polygon.frontFace) {
    if (mode == GL_CW)
      setFlag(gc, CF_FRONT_FACE_CW);
    else
      clearFlag(gc, CF_FRONT_FACE_CW);
    gc->polygon.frontFace = mode;
    gc->changeFlags |= CHANGE_FACING;
  }
  pickAll(gc);
  markAttributeItem(gc, ITEM_FRONT_FACE);
}
