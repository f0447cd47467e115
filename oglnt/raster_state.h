// Rasterisation and miscellaneous state of the context: polygon modes and
// offset, point size, line width and stipple, shade model and the current
// colour index. The bodies are the dispatch's
// (oglnt/cw_bodies.h).
#pragma once
#include "GL/gl.h"

struct GLContext;

// Point sizes and line widths the board draws: whole numbers 1 to 11.
constexpr long RASTER_SIZE_MIN = 1;
constexpr long RASTER_SIZE_MAX = 11;
// Line stipple repeat factors kept: 1 to 255.
constexpr GLint LINE_STIPPLE_REPEAT_MIN = 1;
constexpr GLint LINE_STIPPLE_REPEAT_MAX = 255;

// The defaults of a new context: both polygon modes GL_FILL, no offset, point size and line width 1, a solid
// line stipple of repeat 1 and smooth shading.
void __glInitRasterMiscState(GLContext* gc);
