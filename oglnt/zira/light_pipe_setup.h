// The per-light set-up of validation that every lighting routine reads: the
// list of enabled lights, their kinds, the half vectors of directional lights
// under an infinite viewer and the ambient sum; then the choice of the
// lighting routines for the light set.
#pragma once

struct GLContext;

// Runs after the lighting space is set up (the light vectors and the viewer
// in the context's lighting set-up): builds the light list and the derived
// values, installs the general lighting routines and lets
// warpfOptimizeLightPipe replace them where a specialised pair serves.
void warpfSetupLightPipeSupervisor(GLContext* gc);
