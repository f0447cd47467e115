// glRasterPos in its 24 forms. The front-end body hands the position to the
// pipeline body of its form (the double vectors to the float vector of their
// size) and marks the raster position item; the pipeline body stores the
// object position and has the raster position stage fill in the rest of the
// record.
#include "oglnt/raster_position.h"

#include <type_traits>

#include "oglnt/attribute_items.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/raster_position_stage.h"

namespace {

// What every pipeline body does with the position of its form.
void rasterPos(GLContext* gc, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  markAttributeItem(gc, ITEM_RASTER_POSITION);
  RasterPosition& r = gc->rasterPos;
  r.object[0] = x, r.object[1] = y, r.object[2] = z, r.object[3] = w;
  if (testFlag(gc, CF_SELECTION)) gc->changeFlags |= CHANGE_RENDER_MODE;
  warpfDrawRasterPos(gc);
}

// The components of a vector form: z 0 and w 1 where the form gives fewer.
template <class T>
void rasterPosVector(GLContext* gc, const T* v, int n) {
  const GLfloat z = n > 2 ? static_cast<GLfloat>(v[2]) : 0.0f;
  const GLfloat w = n > 3 ? static_cast<GLfloat>(v[3]) : 1.0f;
  rasterPos(gc, static_cast<GLfloat>(v[0]), static_cast<GLfloat>(v[1]), z, w);
}

}  // namespace

void __glInitRasterPosState(GLContext* gc) {
  RasterPosition& r = gc->rasterPos;
  r = RasterPosition{};
  r.object[3] = 1.0f;
  r.texCoord[3] = 1.0f;
  r.normal[2] = 1.0f;
  for (GLfloat& c : r.color) c = COLOR_SCALE;
  r.index = 1.0f;
  r.window[0] = r.windowBeforeOffset[0] = VIEWPORT_X_BIAS;
  r.window[1] = VIEWPORT_Y_BIAS;
  r.clipW = r.oneOverW = 1.0f;
  r.invalid = 0;
}

// Pipeline bodies.
#define RASTER_POS_PIPELINE_SCALAR(suffix, params, args, x, y, z, w)                                                   \
  void __CW_RasterPos##suffix##TS RASTER_POS_WITH_CONTEXT params {                                                     \
    rasterPos(gc, static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z), static_cast<GLfloat>(w)); \
  }
#define RASTER_POS_PIPELINE_VECTOR(suffix, type, n) \
  void __CW_RasterPos##suffix##TS(GLContext* gc, const type* v) { rasterPosVector(gc, v, n); }
RASTER_POS_FORMS(RASTER_POS_PIPELINE_SCALAR, RASTER_POS_PIPELINE_VECTOR)
#undef RASTER_POS_PIPELINE_SCALAR
#undef RASTER_POS_PIPELINE_VECTOR

namespace {

// The double vectors go to the float vector body of their size.
template <class T>
void floatVector(GLContext* gc, const T* v, int n) {
  GLfloat f[4];
  for (int k = 0; k < n; ++k) f[k] = static_cast<GLfloat>(v[k]);
  if (n == 2)
    __CW_RasterPos2fvTS(gc, f);
  else if (n == 3)
    __CW_RasterPos3fvTS(gc, f);
  else
    __CW_RasterPos4fvTS(gc, f);
}

}  // namespace

// Front-end bodies; the item is marked in every case.
#define RASTER_POS_CALL_ARGUMENTS(...) (gc, __VA_ARGS__)
#define RASTER_POS_FRONT_SCALAR(suffix, params, args, x, y, z, w)      \
  void __glimcw_RasterPos##suffix##TS RASTER_POS_WITH_CONTEXT params { \
    __CW_RasterPos##suffix##TS RASTER_POS_CALL_ARGUMENTS args;         \
    markAttributeItem(gc, ITEM_RASTER_POSITION);                       \
  }
#define RASTER_POS_FRONT_VECTOR(suffix, type, n)                      \
  void __glimcw_RasterPos##suffix##TS(GLContext* gc, const type* v) { \
    if constexpr (std::is_same_v<type, GLdouble>)                     \
      floatVector(gc, v, n);                                          \
    else                                                              \
      __CW_RasterPos##suffix##TS(gc, v);                              \
    markAttributeItem(gc, ITEM_RASTER_POSITION);                      \
  }
RASTER_POS_FORMS(RASTER_POS_FRONT_SCALAR, RASTER_POS_FRONT_VECTOR)
#undef RASTER_POS_FRONT_SCALAR
#undef RASTER_POS_FRONT_VECTOR
#undef RASTER_POS_CALL_ARGUMENTS
