// The transform stage: every buffer vertex from object coordinates straight to
// window coordinates through the composite matrix, a cheap accept test on the
// results, and for the vertices that fail it the exact outcode with runs of
// vertices outside one plane marked for the later stages.
#pragma once
#include "oglnt/zira/matrix_preparation.h"
#include "win32/win32_types.h"

struct PipeState;
enum class LaneWidth;  // eight_lanes.h

// Outcode bits of the vertex flag word (bits 24-30).
constexpr ULONG OUTCODE_MIN_X = 0x01000000;
constexpr ULONG OUTCODE_MAX_X = 0x02000000;
constexpr ULONG OUTCODE_MIN_Y = 0x04000000;
constexpr ULONG OUTCODE_MAX_Y = 0x08000000;
constexpr ULONG OUTCODE_MIN_Z = 0x10000000;
constexpr ULONG OUTCODE_MAX_Z = 0x20000000;
constexpr ULONG OUTCODE_W_SMALL = 0x40000000;  // W below the smallest accepted W
constexpr ULONG OUTCODE_PLANES = 0x3F000000;   // the six planes of the view volume
constexpr ULONG OUTCODE_ALL = 0x7F000000;

// Marks the stages set in the vertex flag word.
constexpr ULONG VERTEX_STRIP_REVERSED = 0x100;     // group start: the strip's first triangle has reversed winding
constexpr ULONG VERTEX_MARK_CLIP_A = 0x200;        // clip-routed: the output runs pass over it
constexpr ULONG VERTEX_MARK_NO_TRIGGER = 0x400;    // continues a run outside one plane; the writers send trigger 0
constexpr ULONG VERTEX_MARK_SKIP = 0x800;          // skipped by the later stages
constexpr ULONG VERTEX_MARK_CLIP_B = 0x1000;       // outside: set with the outcode or a user plane's bit
constexpr ULONG VERTEX_MARK_CLIP_LAST = 0x2000;    // last vertex of a primitive to clip
constexpr ULONG VERTEX_MARK_CLIP_COORDS = 0x4000;  // needs clip coordinates (warpfTransformForClip)
constexpr ULONG VERTEX_FACET_CULLED = 0x8000;      // the facet this vertex carries is culled
constexpr ULONG VERTEX_USED_FRONT = 0x10000;       // used by a visible front-facing facet (two-pass two-sided)
constexpr ULONG VERTEX_USED_BACK = 0x20000;        // used by a visible back-facing facet (two-pass two-sided)
constexpr ULONG VERTEX_USER_PLANE_0 = 0x40000;     // outside user plane 0; plane k is this shifted left by k
constexpr ULONG VERTEX_USER_PLANES = 0xFC0000;     // outside one of the six user planes (bits 18-23)
constexpr ULONG VERTEX_OUTSIDE_ANY = VERTEX_USER_PLANES | OUTCODE_ALL;  // outside some plane
constexpr ULONG VERTEX_BACK_FACING = 0x80000000;
constexpr ULONG VERTEX_MARKS_RUN_START = VERTEX_MARK_CLIP_A | VERTEX_MARK_SKIP | VERTEX_MARK_CLIP_B;
constexpr ULONG VERTEX_MARKS_RUN_MORE = VERTEX_MARKS_RUN_START | VERTEX_MARK_NO_TRIGGER;
constexpr ULONG VERTEX_MARKS_TRANSFORM = VERTEX_MARKS_RUN_MORE;

constexpr ULONG AND_OUTCODE_START = 0xFFFFFFFF;  // the buffer AND-outcode before the stage

// The stage: slot 6 for a buffer known to lie inside, else slot 7.
void warpfXformEngine(PipeState* pipe);

// The routines of slots 6 and 7.
void warpfPerspTrivIn(PipeState* pipe);
void warpfOrthoTrivIn(PipeState* pipe);
void warpfPerspTrivAcc(PipeState* pipe);
void warpfOrthoTrivAcc(PipeState* pipe);
// The same two with the vertex loops of the given width; false (nothing
// done) when the build or the processor lacks them. The two above run the
// widest there is.
bool warpfPerspTrivAccWith(LaneWidth width, PipeState* pipe);
bool warpfOrthoTrivAccWith(LaneWidth width, PipeState* pipe);

// Exact outcode of the vertex at `index` and of the run of vertices outside
// the same plane that follows it; returns the index to go on at.
LONG warpfTrivialRejectEngine(PipeState* pipe, LONG index);

// One vertex to clip coordinates and window coordinates with a slightly
// widened outcode, ORed into its flag word.
void warpfTransformForClip(PipeState* pipe, LONG index);
// The W of a clip coordinate record lies within plus or minus this.
constexpr float CLIP_W_LIMIT = 1e20f;
