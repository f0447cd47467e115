// What feedback and selection report of a vertex: its GL window position and
// depth, its clip w, its colour clamped to [0, 1] and its texture
// coordinates after generation and the texture matrix (before the board's
// folding), for buffer vertices and for the records of clipped primitives.
#pragma once
#include "win32/win32_types.h"

struct PipeState;
struct ClipVertex;

struct FeedbackValues {
  float x, y, z, w;
  float rgba[4];
  float texture[4];  // s, t, r, q
};

// GL window coordinates from the pipeline's window x and y.
float feedbackWindowX(const PipeState* pipe, float windowX);
float feedbackWindowY(const PipeState* pipe, float windowY);
// A colour component of the 0..256 scale as a feedback value in [0, 1].
float feedbackColor(float scaled);

// Buffer vertex i; `back` takes the back face's lit colour, `colorFrom` is
// the vertex whose colour it carries (itself, or a flat polygon's first).
FeedbackValues feedbackValuesOf(const PipeState* pipe, LONG i, bool back, LONG colorFrom);
// A record of the primitive the clip engine cut (its sources in
// pipe->clipSource).
FeedbackValues feedbackValuesOfClip(const PipeState* pipe, const ClipVertex* r);
// The GL window depth of buffer vertex i and of a clipped record.
float feedbackDepthOf(const PipeState* pipe, LONG i);
float feedbackDepthOfClip(const PipeState* pipe, const ClipVertex* r);
