// Selection output: in GL_SELECT render mode every primitive that survives
// clipping and culling records a hit in the open hit record of the pipe
// state's selection record (opening one when none is open): the name count,
// the smallest and largest window depth, then the names on the stack.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "win32/win32_types.h"

struct PipeState;
struct ClipVertex;

// A window depth in [0, 1] as a hit record's depth word: the scale is the
// largest single-precision value below 2^32.
constexpr float SELECT_DEPTH_SCALE = 4294966784.0f;
GLuint selectDepthWord(float windowZ);

// Records the hits of `count` processed vertices from buffer index `first`
// (the output stage's slice writer in selection mode): every visible facet,
// line or point widens the open record with its vertices' depths.
void warpfSelectHit(PipeState* pipe, LONG first, LONG count);
// A clipped primitive's ring widens the open record with its records' depths
// (the clip engine's writer in selection mode).
void warpfOutputToSelectionBuffer(PipeState* pipe, ClipVertex* ring);
// The hit of a valid raster position at window depth `windowZ`: opens a
// record when none is open, else widens the open one.
void warpfSelectRasterPosHit(PipeState* pipe, float windowZ);
