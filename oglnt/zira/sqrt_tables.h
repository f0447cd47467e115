// The square-root and inverse-square-root tables of globalReadOnlyState and
// the fast inverse square root they seed.
#pragma once
#include "win32/win32_types.h"

struct GLContext;

void warpfMakeInverseSqrtLookupTable(GLContext* gc);
void warpfBuildFastSqrtTable(GLContext* gc);

// The table seed of 1/sqrt(x) for a positive float x (bit pattern arithmetic).
float warpfInvSqrtSeed(float x);
// The seed refined by one Newton step; 0 for x of 0 or less.
float warpfFastInvSqrt(float x);
// The inverse square root of the lighting routines and the normalisation of
// normals: the seed refined by two damped Newton steps, y := y x (1.47 -
// 0.47 x x x y^2); 0 for x of 0 or less.
float warpfLightingInvSqrt(float x);
