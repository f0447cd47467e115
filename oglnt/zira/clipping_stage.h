// Clipping: the user clip-plane stage, the clip marks that route the
// primitives crossing a plane away from the output runs, and the clip engine
// that cuts one triangle or line at a time in a parameter space of the
// primitive, builds the new vertices with all their attributes, sends the
// result as a fan or a line and puts the board's vertex windows back for the
// rest of a strip or fan.
#pragma once
#include "win32/win32_types.h"

struct PipeState;
struct ClipVertex;

// Edge marks in the low byte of a clip record's flag word.
constexpr ULONG CLIP_EDGE_START_INTERNAL = 0x10;  // the edge that starts here is a diagonal of a quad or polygon
constexpr ULONG CLIP_EDGE_END_INTERNAL = 0x20;    // the edge that ends here is such a diagonal
constexpr ULONG CLIP_EDGE_START_OFF = 0x40;       // the edge that starts here has its edge flag off
constexpr ULONG CLIP_EDGE_END_OFF = 0x80;         // the edge that ends here has its edge flag off
constexpr ULONG CLIP_EDGE_MARKS = 0xFF;

// Edge identifiers of clip records: an own record's is its origin (0, 1, 2),
// a record made on an edge of the triangle names the edge, one made inside
// takes a fresh identifier from 4 on.
constexpr ULONG CLIP_EDGE_P0_P1 = 1;
constexpr ULONG CLIP_EDGE_P2_P0 = 2;
constexpr ULONG CLIP_EDGE_P1_P2 = 3;
constexpr ULONG CLIP_EDGE_FIRST_INSIDE = 4;

// The user-plane stage: outside marks for every vertex below an enabled plane.
void warpfClipPlaneEngine(PipeState* pipe);
// The clip marks of the primitives that need clipping, and their vertices'
// clip coordinates.
void warpfSetClipVerts(PipeState* pipe);
// Clips and sends the primitive whose last vertex is at `index`.
void warpfClipEngine(PipeState* pipe, LONG index);

// The ring of a triangle or line after clipping (null when nothing is left).
void warpfClipTriangle(PipeState* pipe, ClipVertex** ring, const ULONG edgeMarks[3], LONG i0, LONG i1, LONG i2);
void warpfClipLine(PipeState* pipe, ClipVertex** ring, LONG i0, LONG i1);
// Cuts the ring to where P·a + Q·b + R >= 0, taking new records from the pool.
void warpfClipAgainstPlane(PipeState* pipe, ClipVertex** ring, ClipVertex** poolPosition, double P, double Q, double R);
// The output fields of every record of the ring.
void warpfInterpolateVertsTriClip(PipeState* pipe, ClipVertex* ring, LONG i0, LONG i1, LONG i2, LONG provoking);
void warpfInterpolateVertsLineClip(PipeState* pipe, ClipVertex* ring, LONG i0, LONG i1);
// Edge-flag marks of the triangle's three vertices.
void warpfClipEdgeFlags(PipeState* pipe, ULONG edgeMarks[3], LONG i0, LONG i1, LONG i2);
// Edge marks of the records made by clipping, for a face drawn in point or
// line polygon mode.
void warpfSetNewVertClipFlags(PipeState* pipe, ClipVertex* ring, ULONG facePolygonMode, const ULONG edgeMarks[3]);
// Sends the ring to its writer (making room in the DMA buffer first).
void warpfOutputVertsClip(PipeState* pipe, ClipVertex* ring);
// A clipped polygon in its face's polygon mode: points, an outline or the fan.
void warpfOutputPolymodeClip(PipeState* pipe, ClipVertex* ring);
// Sends buffer vertex `index` to window 0 with trigger 0.
void warpfRestoreHWVert0(PipeState* pipe, LONG index);
