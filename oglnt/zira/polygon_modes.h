// Filled primitives drawn in point and line polygon modes and with polygon
// offset. The board draws filled triangles, lines and points from its three
// vertex windows; for each facet the drawers decide its face, take the
// face's polygon mode, set the board's antialiasing and size state for it,
// add the facet's depth offset and send the facet's vertices with the
// triggers that draw it as points, as outlines or filled.
#pragma once
#include "win32/win32_types.h"

struct GLContext;
struct PipeState;
struct TriggerRecord;

// The part of a line trigger the polygon outlines replace.
constexpr ULONG LINE_TRIGGER_REPLACED = 0xD;
// Polygon offset units are given in steps of the 24-bit depth buffer.
constexpr float POLYGON_OFFSET_UNIT = 1.0f / 16777216.0f;

// The drawers of primitive modes 4 to 9: one slice of a run each.
void warpfOutputTriangle(PipeState* pipe, LONG first, LONG count);
void warpfOutputTriangleStrip(PipeState* pipe, LONG first, LONG count);
void warpfOutputTriangleFan(PipeState* pipe, LONG first, LONG count);
void warpfOutputQuad(PipeState* pipe, LONG first, LONG count);
void warpfOutputQuadStrip(PipeState* pipe, LONG first, LONG count);
void warpfOutputPolygon(PipeState* pipe, LONG first, LONG count);

// The polygon-mode vertex writers of the three vertex formats (stage slot
// 10): one full packet of buffer vertex `index` into the window (bank offset
// added), colour from `color`, window depth plus the offset depth.
void warpfOutputPolymodeARGBXYZTVert(PipeState* pipe, ULONG index, ULONG window, const float* color, ULONG trigger);
void warpfOutputPolymodeFARGBXYZTVert(PipeState* pipe, ULONG index, ULONG window, const float* color, ULONG trigger);
void warpfOutputPolymodeUVKNNNFARGBXYZTVert(PipeState* pipe, ULONG index, ULONG window, const float* color,
                                            ULONG trigger);

// The trigger ring of a face's polygon mode, with the board's antialiasing,
// size and filter width aligned to it (not in work-list mode).
const TriggerRecord* warpfSetPrimitiveTrigger(PipeState* pipe, ULONG faceMode);
// The offset depth of one facet of `count` vertices from i0.
void warpfCalcPolyOffset(PipeState* pipe, LONG i0, LONG i1, LONG i2, ULONG faceMode, LONG count);
// Two depth-only packets: vertex i's depth plus the offset into window a, j's into b.
void warpfOutputPolyOffset(PipeState* pipe, LONG i, LONG j, ULONG windowA, ULONG windowB);

// Validation: polygon offset (whether it applies, its scaled units, its
// slope bit) and the board's point size or line width for the primitive class.
void warpfBeginChangedSetPolyOffset(GLContext* gc);
void warpfSetPointSizeOrLineWidth(GLContext* gc);
// The polygon-mode vertex writer of the context's vertex format.
using PolymodeWriterChoice = void (*)(PipeState*, ULONG, ULONG, const float*, ULONG);
PolymodeWriterChoice warpfPolymodeWriterFor(ULONG dataWords);

// Fills the drawers' and the set-ups' slots.
void warpfInstallPolygonModes();
