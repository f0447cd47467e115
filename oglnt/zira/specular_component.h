// The specular power of the lighting routines: (N.H) to the power of the
// current material's shininess, from its lazily filled specular table.
#pragma once

struct PipeState;

// x = N.H. Above 1.0 the power is computed directly; otherwise it is
// interpolated linearly between the two table entries around x, each entry
// computed the first time it is needed.
float warpfCalculateSpecularComponent(PipeState* pipe, float x);
