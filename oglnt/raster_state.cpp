// Rasterisation and miscellaneous state: polygon modes and offset, point
// size, line width and stipple, shade model, the edge flag and the current
// colour index (glCullFace and glFrontFace are the facing state's). Each body
// stores the GL value in the context and raises the change bits that make the
// next glBegin carry it into the pipeline and the board; glIndex in an
// overlay or underlay context programs the board's overlay colour at once.
#include "oglnt/raster_state.h"

#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/vertex_attributes.h"
#include "oglnt/zira/fog_stage.h"
#include "oglnt/zira/line_stipple.h"
#include "oglnt/zira/polygon_modes.h"

namespace {

// The pipeline parts these commands feed: their stage and validation slots
// are filled when the driver is loaded.
[[maybe_unused]] const bool sRasterPipelineInstalled =
    (warpfInstallFogStage(), warpfInstallPolygonModes(), warpfInstallLineStipple(), true);

bool rejectedInsideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

// A point size or line width as the board draws it: the nearest whole number
// from 1 to 11.
// The limits apply before the conversion, so that a size beyond any integer
// (infinity among them) is the largest.
GLfloat boardSize(GLfloat size) {
  const GLfloat rounded = size + 0.5f;
  if (rounded >= static_cast<GLfloat>(RASTER_SIZE_MAX)) return static_cast<GLfloat>(RASTER_SIZE_MAX);
  if (!(rounded >= static_cast<GLfloat>(RASTER_SIZE_MIN))) return static_cast<GLfloat>(RASTER_SIZE_MIN);
  return static_cast<GLfloat>(static_cast<LONG>(rounded));
}

bool isFace(GLenum face) { return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK; }

void pickAll(GLContext* gc) {
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

// The current colour index: the board's overlay colour at once in an overlay
// or underlay context; kept as the current index in every context, so that a
// colour-index context's queries and attribute stack see what was given.
void storeIndex(GLContext* gc, GLfloat index) {
  if (gc->layerPlane != 0) {
    if (gc->frameBuffer != nullptr) KelSetOverlayColor(gc->frameBuffer, static_cast<ULONG>(static_cast<LONG>(index)));
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }
  gc->current.index = index;
  markAttributeItem(gc, ITEM_CURRENT_INDEX);
}

}  // namespace

void __glInitRasterMiscState(GLContext* gc) {
  gc->polygon.frontMode = GL_FILL;
  gc->polygon.backMode = GL_FILL;
  gc->polygon.offsetFactor = 0.0f;
  gc->polygon.offsetUnits = 0.0f;
  gc->point.size = 1.0f;
  gc->line.width = 1.0f;
  gc->line.stippleRepeat = 1;
  gc->line.stipplePattern = LINE_STIPPLE_SOLID;
  gc->lighting.shadeModel = GL_SMOOTH;
  clearFlag(gc, CF_FLAT_SHADING);
}

void __glimcw_PolygonModeTS(GLContext* gc, GLenum face, GLenum mode) {
  if (rejectedInsideBegin(gc)) return;
  if ((mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) || !isFace(face)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (face != GL_BACK) gc->polygon.frontMode = mode;
  if (face != GL_FRONT) gc->polygon.backMode = mode;
  gc->changeFlags |= CHANGE_FACING;
  markAttributeItem(gc, ITEM_POLYGON_MODE);
}

void __glimcw_PolygonOffsetTS(GLContext* gc, GLfloat factor, GLfloat units) {
  if (rejectedInsideBegin(gc)) return;
  gc->polygon.offsetFactor = factor;
  gc->polygon.offsetUnits = units;
  gc->changeFlags |= CHANGE_POLYGON_OFFSET;
  markAttributeItem(gc, ITEM_POLYGON_OFFSET);
}

void __glimcw_PointSizeTS(GLContext* gc, GLfloat size) {
  if (rejectedInsideBegin(gc)) return;
  if (!(size > 0.0f)) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  gc->point.size = boardSize(size);
  gc->changeFlags |= CHANGE_POINT_LINE;
  markAttributeItem(gc, ITEM_POINT_SIZE);
}

void __glimcw_LineWidthTS(GLContext* gc, GLfloat width) {
  if (rejectedInsideBegin(gc)) return;
  if (!(width > 0.0f)) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  gc->line.width = boardSize(width);
  gc->changeFlags |= CHANGE_POINT_LINE;
  markAttributeItem(gc, ITEM_LINE);
}

void __glimcw_LineStippleTS(GLContext* gc, GLint factor, GLushort pattern) {
  if (rejectedInsideBegin(gc)) return;
  if (factor < LINE_STIPPLE_REPEAT_MIN) factor = LINE_STIPPLE_REPEAT_MIN;
  if (factor > LINE_STIPPLE_REPEAT_MAX) factor = LINE_STIPPLE_REPEAT_MAX;
  gc->line.stippleRepeat = factor;
  gc->line.stipplePattern = pattern;
  gc->changeFlags |= CHANGE_LINE_STIPPLE;
  markAttributeItem(gc, ITEM_LINE);
}

void __glimcw_ShadeModelTS(GLContext* gc, GLenum mode) {
  if (rejectedInsideBegin(gc)) return;
  if (mode == GL_FLAT) {
    if (!testFlag(gc, CF_FLAT_SHADING)) gc->changeFlags |= CHANGE_LIGHTING;
    setFlag(gc, CF_FLAT_SHADING);
  } else if (mode == GL_SMOOTH) {
    if (testFlag(gc, CF_FLAT_SHADING)) gc->changeFlags |= CHANGE_LIGHTING;
    clearFlag(gc, CF_FLAT_SHADING);
  } else {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->lighting.shadeModel = mode;
  markAttributeItem(gc, ITEM_SHADE_MODEL);
  pickAll(gc);
}

void __glimcw_EdgeFlagTS(GLContext* gc, GLboolean flag) { vertex_attribute::EdgeFlag(gc, flag); }
void __glimcw_EdgeFlagvTS(GLContext* gc, const GLboolean* flag) { vertex_attribute::EdgeFlagv(gc, flag); }

void __glimcw_IndexdTS(GLContext* gc, GLdouble c) { storeIndex(gc, static_cast<GLfloat>(c)); }
void __glimcw_IndexfTS(GLContext* gc, GLfloat c) { storeIndex(gc, c); }
void __glimcw_IndexiTS(GLContext* gc, GLint c) { storeIndex(gc, static_cast<GLfloat>(c)); }
void __glimcw_IndexsTS(GLContext* gc, GLshort c) { storeIndex(gc, static_cast<GLfloat>(c)); }
void __glimcw_IndexdvTS(GLContext* gc, const GLdouble* c) { storeIndex(gc, static_cast<GLfloat>(*c)); }
void __glimcw_IndexfvTS(GLContext* gc, const GLfloat* c) { storeIndex(gc, *c); }
void __glimcw_IndexivTS(GLContext* gc, const GLint* c) { storeIndex(gc, static_cast<GLfloat>(*c)); }
void __glimcw_IndexsvTS(GLContext* gc, const GLshort* c) { storeIndex(gc, static_cast<GLfloat>(*c)); }
