// The integral power of the lighting code and the specular epsilon.
#pragma once

struct GLContext;

// base^exponent: a fixed chain of multiplications for integral exponents from
// 0 to 255, the standard library's pow for every other exponent.
float warpfFastPower(float base, float exponent);

// About 2^(-8 / shininess), by linear bit arithmetic; 0 for shininess 0.
float warpfCalculateSpecularEpsilon(GLContext* gc, float shininess);
