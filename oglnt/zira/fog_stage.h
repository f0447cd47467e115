// The fog stage: one fog factor per buffer vertex, on the pipeline's 0 to 256
// scale, from the vertex's eye distance and the fog mode; the board blends
// the fog colour into fragments by that factor, interpolated.
#pragma once
#include "win32/win32_types.h"

struct GLContext;
struct PipeState;
struct ClipVertex;

// log2(e) as the stage multiplies by it.
constexpr ULONG FOG_LOG2E_BITS = 0x3FB8AA14;
// At or below this power of two the factor is 0.
constexpr float FOG_EXPONENT_CUTOFF = -64.0f;
// At or above this power of two (a negative density) the factor is beyond
// the floats: infinity.
constexpr float FOG_EXPONENT_CEILING = 128.0f;
// 2^r on [-1/2, 1/2] = 1 + r (c1 + r (c2 + r c3)).
constexpr ULONG FOG_POLY_C1_BITS = 0x3F31727B;
constexpr ULONG FOG_POLY_C2_BITS = 0x3E75EAD4;
constexpr ULONG FOG_POLY_C3_BITS = 0x3D64AA23;
// A fog factor of no fog.
constexpr float FOG_FACTOR_ONE = 256.0f;

void warpfFogEngine(PipeState* pipe);
void warpfFogZExp(PipeState* pipe, LONG first, LONG count);
void warpfFogZExp2(PipeState* pipe, LONG first, LONG count);
void warpfFogZLinear(PipeState* pipe, LONG first, LONG count);
// The fog of one fragment drawn as a point: its depth goes into entry 0 of
// the window depth plane and its factor into entry 0 of the fog factors and
// into the record.
void warpfFogEngineFragment(PipeState* pipe, ClipVertex* vertex);
// 2^x x 256 as the stage computes it.
float warpfFogPowerOfTwo(float x);

// The fog set-up of validation: the board's fog enable and colour, the depth
// terms of the eye distance and 1 / (end - start).
void warpfBeginChangedFog(GLContext* gc);
// Fills the fog stage's slots.
void warpfInstallFogStage();
