// Render conditions: per primitive class the states the board cannot draw,
// condensed into a summary that selects the software-path tables.
#pragma once
#include <cstdint>

struct GLContext;

// Primitive classes and class sets.
constexpr int32_t PRIMITIVE_CLASS_POINTS = 0;
constexpr int32_t PRIMITIVE_CLASS_LINES = 1;
constexpr int32_t PRIMITIVE_CLASS_POLYGONS = 2;
constexpr int32_t PRIMITIVE_CLASS_NONE = -1;
constexpr int PRIMITIVE_CLASS_COUNT = 3;
constexpr uint32_t CLASSES_POINTS = 0x1;
constexpr uint32_t CLASSES_LINES = 0x2;
constexpr uint32_t CLASSES_POLYGONS = 0x4;
constexpr uint32_t CLASSES_ALL = 0x7;

// Summary bits.
constexpr uint32_t RENDER_PATH_DC = 1;  // the class takes the software path
constexpr uint32_t RENDER_PATH_SP = 2;  // the class also wants the software ancillary buffers

// Conditions (bit n of a class word).
constexpr uint32_t RENDER_COND_UNNAMED_1 = 1;        // in the software-buffer mask; never raised
constexpr uint32_t RENDER_COND_TEXTURE = 2;          // the texture's host record could not be had
constexpr uint32_t RENDER_COND_RENDER_MODE = 5;      // feedback or selection
constexpr uint32_t RENDER_COND_LINE_STIPPLE = 6;     // only ever cleared
constexpr uint32_t RENDER_COND_BLEND = 10;           // a blend pair the board lacks
constexpr uint32_t RENDER_COND_UNNAMED_11 = 11;      // in the software-buffer mask; never raised
constexpr uint32_t RENDER_COND_STENCIL = 12;         // stencil test enabled
constexpr uint32_t RENDER_COND_DRAW_BUFFER = 14;     // only ever cleared
constexpr uint32_t RENDER_COND_POINT_SMOOTH = 17;    // colour-index point smoothing
constexpr uint32_t RENDER_COND_LINE_SMOOTH = 18;     // colour-index line smoothing
constexpr uint32_t RENDER_COND_POLYGON_SMOOTH = 19;  // colour-index polygon smoothing
constexpr uint32_t RENDER_COND_GENERIC_DC = 30;      // raised at creation, never cleared
constexpr uint32_t RENDER_COND_SOFTWARE = 31;        // cleared at creation

struct RenderPathWords {
  uint32_t RenderPathSummary[PRIMITIVE_CLASS_COUNT];
  uint32_t RenderConditions[PRIMITIVE_CLASS_COUNT];
  uint32_t dcInfoMask[PRIMITIVE_CLASS_COUNT];
  uint32_t spInfoMask[PRIMITIVE_CLASS_COUNT];
  int32_t currentPrimitiveClass;
};

void cw_set_render_info(GLContext* gc, uint32_t condition, uint32_t classes);
void cw_clear_render_info(GLContext* gc, uint32_t condition, uint32_t classes);
void cw_set_dc_info(GLContext* gc, uint32_t condition, uint32_t classes);
void cw_set_sp_info(GLContext* gc, uint32_t condition, uint32_t classes);
void cw_comment_info(GLContext* gc, uint32_t condition);
