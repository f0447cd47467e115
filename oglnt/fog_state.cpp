// glFog: the fog mode, density, start, end, index and colour of the context.
// The change bit that makes the next glBegin set the fog up again is raised
// only when a stored value changed.
#include "oglnt/fog_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/vertex_attributes.h"

namespace {

constexpr int FOG_COLOR_COMPONENTS = 4;

bool rejectedInsideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

void storeValue(GLContext* gc, GLfloat& field, GLfloat value, AttributeItem item) {
  if (field == value) return;
  field = value;
  gc->changeFlags |= CHANGE_FOG;
  markAttributeItem(gc, item);
}

// The colour on the 0 to 255 scale; nothing is stored when every component
// scaled equals the stored one.
void storeColor(GLContext* gc, const GLfloat (&rgba)[FOG_COLOR_COMPONENTS]) {
  GLfloat* c = gc->fog.color;
  bool same = true;
  for (int k = 0; k < FOG_COLOR_COMPONENTS; ++k) same = same && rgba[k] * FOG_COLOR_SCALE == c[k];
  if (same) return;
  for (int k = 0; k < FOG_COLOR_COMPONENTS; ++k) c[k] = std::clamp(rgba[k] * FOG_COLOR_SCALE, 0.0f, FOG_COLOR_SCALE);
  gc->changeFlags |= CHANGE_FOG;
  markAttributeItem(gc, ITEM_FOG_COLOR);
}

// The one-value pnames, with the value as a float.
void storeScalar(GLContext* gc, GLenum pname, GLfloat value) {
  switch (pname) {
    case GL_FOG_MODE: {
      // The mode as a float is truncated; a float no 32-bit integer holds
      // (NaN among them) names no mode.
      constexpr GLfloat INT_END = -static_cast<GLfloat>(std::numeric_limits<GLint>::min());
      const bool held = value > -INT_END && value < INT_END;
      const GLenum m = held ? static_cast<GLenum>(static_cast<GLint>(value)) : GLenum{0};
      if (m != GL_EXP && m != GL_EXP2 && m != GL_LINEAR) {
        __glSetError(gc, GL_INVALID_ENUM);
        return;
      }
      if (m != gc->fog.mode) {
        gc->fog.mode = m;
        gc->changeFlags |= CHANGE_FOG;
        markAttributeItem(gc, ITEM_FOG_MODE);
      }
      return;
    }
    case GL_FOG_DENSITY: storeValue(gc, gc->fog.density, value, ITEM_FOG_DENSITY); return;
    case GL_FOG_START: storeValue(gc, gc->fog.start, value, ITEM_FOG_START); return;
    case GL_FOG_END: storeValue(gc, gc->fog.end, value, ITEM_FOG_END); return;
    // The index's integer part, taken in floating point so that one beyond
    // any 32-bit integer keeps its size.
    case GL_FOG_INDEX: storeValue(gc, gc->fog.index, std::trunc(value) * FOG_INDEX_SCALE, ITEM_FOG_INDEX); return;
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
}

bool scalarPname(GLenum pname) {
  return pname == GL_FOG_INDEX || pname == GL_FOG_DENSITY || pname == GL_FOG_START || pname == GL_FOG_END ||
         pname == GL_FOG_MODE;
}

}  // namespace

void __glInitFogState(GLContext* gc) {
  gc->fog.mode = GL_EXP;
  gc->fog.density = 1.0f;
  gc->fog.start = 0.0f;
  gc->fog.end = 1.0f;
  gc->fog.index = 0.0f;
  for (GLfloat& c : gc->fog.color) c = 0.0f;
}

GLint __glFogfv_size(GLenum pname) {
  if (pname == GL_FOG_COLOR) return FOG_COLOR_COMPONENTS;
  return scalarPname(pname) ? 1 : -static_cast<GLint>(GL_INVALID_ENUM);
}
GLint __glFogiv_size(GLenum pname) { return __glFogfv_size(pname); }

void __glimcw_FogfvTS(GLContext* gc, GLenum pname, const GLfloat* params) {
  if (rejectedInsideBegin(gc)) return;
  if (pname == GL_FOG_COLOR) {
    const GLfloat rgba[FOG_COLOR_COMPONENTS] = {params[0], params[1], params[2], params[3]};
    storeColor(gc, rgba);
    return;
  }
  storeScalar(gc, pname, params[0]);
}

void __glimcw_FogivTS(GLContext* gc, GLenum pname, const GLint* params) {
  if (rejectedInsideBegin(gc)) return;
  if (pname == GL_FOG_COLOR) {
    GLfloat rgba[FOG_COLOR_COMPONENTS];
    for (int k = 0; k < FOG_COLOR_COMPONENTS; ++k)
      rgba[k] = static_cast<GLfloat>(vertex_attribute::colorPart(params[k]));
    storeColor(gc, rgba);
    return;
  }
  storeScalar(gc, pname, static_cast<GLfloat>(params[0]));
}

void __glimcw_FogfTS(GLContext* gc, GLenum pname, GLfloat param) {
  if (!scalarPname(pname)) {
    if (rejectedInsideBegin(gc)) return;
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  __glimcw_FogfvTS(gc, pname, &param);
}

void __glimcw_FogiTS(GLContext* gc, GLenum pname, GLint param) {
  if (!scalarPname(pname)) {
    if (rejectedInsideBegin(gc)) return;
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  __glimcw_FogivTS(gc, pname, &param);
}
