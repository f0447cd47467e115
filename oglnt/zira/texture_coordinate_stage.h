// The texture-coordinate stage: for every vertex drawn with texturing, the
// board's texture coordinates U and V and the level-of-detail factor K.
// Coordinates are generated where generation is on (object linear, eye
// linear, sphere map), taken through the texture matrix unless it is the
// identity, and folded into the board's range; K is computed per primitive
// where the texture's filters differ.
#pragma once
#include "win32/win32_types.h"

struct PipeState;
struct PipeTexGenBlock;

// The stage (the supervisor's textureEngine slot).
void warpfTextureEngine(PipeState* pipe);

// Coordinate routines over vertices first to first + count - 1.
void warpfProcessUVIdentity2d(PipeState* pipe, LONG first, LONG count);
void warpfProcessUVIdentity1d(PipeState* pipe, LONG first, LONG count);
void warpfProcessUVWithMatrix(PipeState* pipe, LONG first, LONG count);
void warpfClampUV2d(PipeState* pipe, LONG first, LONG count);
void warpfCopyUVToWorkingSpace(PipeState* pipe, LONG first, LONG count);

// Generation routines (the stage-routine slots 1 to 4).
void warpfTexGenEye(PipeState* pipe, const PipeTexGenBlock* block, int coordinate, LONG first, LONG count);
void warpfTexGenObject(PipeState* pipe, const PipeTexGenBlock* block, int coordinate, LONG first, LONG count);
void warpfTexGenSphereMapSAndOrT(PipeState* pipe, const PipeTexGenBlock* block, int coordinate, LONG first, LONG count);
void warpfTexGenSphereMapTAlreadyDone(PipeState* pipe, const PipeTexGenBlock* block, int coordinate, LONG first,
                                      LONG count);

// Level-of-detail routines.
void warpfPerspFillKt2D(PipeState* pipe, LONG first, LONG count);
void warpfPerspLinesKt2D(PipeState* pipe, LONG first, LONG count);
void warpfOrthoFillKt2D(PipeState* pipe, LONG first, LONG count);
void warpfOrthoLinesKt2D(PipeState* pipe, LONG first, LONG count);
void warpfPerspFillKt1D(PipeState* pipe, LONG first, LONG count);
void warpfPerspLinesKt1D(PipeState* pipe, LONG first, LONG count);
void warpfOrthoFillKt1D(PipeState* pipe, LONG first, LONG count);
void warpfOrthoLinesKt1D(PipeState* pipe, LONG first, LONG count);

// The board's coordinate range: c is sent as it is while c + TEXTURE_RANGE_OFFSET
// lies in [0, TEXTURE_RANGE_SPAN]; otherwise it is moved by a multiple of
// TEXTURE_FOLD_PERIOD.
constexpr float TEXTURE_FOLD_PERIOD = 128.0f;
constexpr float TEXTURE_RANGE_OFFSET = 128.0f;
constexpr float TEXTURE_RANGE_SPAN = 256.0f;

// The table square root of the perspective routines.
float warpfTableSqrt(float x);
// The level-of-detail factor of a new context: 0.0635, times the number in
// "CW_KT_FACTOR" when that is set.
float warpfLodFactorFromEnvironment();
constexpr float LOD_FACTOR_BASE = 0.0635f;
