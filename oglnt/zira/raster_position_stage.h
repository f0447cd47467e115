// The raster position stage: the object position glRasterPos stored goes
// through the machinery of a vertex (the prepared object-to-window matrix,
// the view volume and the user clip planes, lighting and texture coordinates
// on a one-vertex buffer of the calling thread) and fills in the context's
// current raster position: window position, validity, colour, texture
// coordinates. In selection mode a valid raster position records a hit.
#pragma once
#include "win32/win32_types.h"

struct GLContext;

void warpfDrawRasterPos(GLContext* gc);
// 0 when the raster position is visible, 1 when it is clipped; stores the
// transformed position, the clip w and one over w.
int warpfXformAndClipRasterPos(GLContext* gc);
// An empty procedure of six arguments that nothing calls.
void __CW_UrpPixelSpanSupportTS(GLContext* gc, LONG x, LONG y, LONG width, void* span, void* data);

// Edge tolerances of the view-volume test, in window pixels: a position just
// beyond the right edge or just below the lowest row is kept and pulled back
// inside, one just beyond the top edge is moved onto it.
constexpr float RASTER_EDGE_PULL = 0.7f;           // Y within this beyond y max moves onto it
constexpr float RASTER_EDGE_TOLERANCE = 0.0021f;   // single 0.002 plus double 0.0001
constexpr float RASTER_EDGE_X_BAND = 0.063f;       // X within this of x max is pulled back
constexpr float RASTER_EDGE_X_PULL = 0.126f;       // by this (orthographic)
constexpr float RASTER_EDGE_Y_BAND = 0.001f;       // Y this far below y min is pushed forward
constexpr float RASTER_EDGE_Y_PUSH = 0.064f;       // by this (orthographic)
constexpr float RASTER_EDGE_PERSPECTIVE = 0.063f;  // the perspective pull and push
// A clip w of exactly 0 with a perspective projection becomes one of these.
constexpr float RASTER_W_TINY = 1e-20f;
constexpr float RASTER_W_HUGE = 1e20f;
constexpr float RASTER_W_ZERO_SCALE = 1000000.0f;
