// Facing and culling: which way every facet of a buffer's polygon primitives
// faces, the marks that culling sets, and the run list that tells the later
// stages which vertices to process, to write as one run, to skip and to hand
// to the clip engine.
#pragma once
#include "win32/win32_types.h"

struct PipeState;

// The facing stage: facet directions and culling marks (nothing for points
// and lines).
void warpfCalculateFacetDirections(PipeState* pipe);
// Builds the run list from the vertex marks; in two-pass two-sided lighting
// also the front and back usage marks, the run splits at facing changes and
// the lighting run list.
void warpfResetVertexCounters(PipeState* pipe);
// The two-pass two-sided part of the run list: usage marks, splits, the
// lighting run list.
void warpfSetupVertFlagsFor2SidedLights(PipeState* pipe);
