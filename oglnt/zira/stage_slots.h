// The stages and writers that the supervisor and the output engine reach but
// that live with their own parts of the pipeline: clipping, facing and
// culling, lighting, texture coordinates, fog, polygon-mode drawing, line
// stipple, selection and feedback. Each part fills its slots when it is built
// into the library; the callers keep the gates (the flag tests that decide
// whether a stage runs) and take their own course while a slot is empty:
//
// - a slice or a clipped primitive for a writer that is missing is dropped
//   and its vertices counted;
// - a colour, texture or fog stage that is missing leaves its work arrays as
//   they are (its gate cannot open before its state setters exist).
#pragma once
#include "win32/win32_types.h"

struct PipeState;
struct ClipVertex;
struct TriggerRecord;

using StageEntry = void (*)(PipeState* pipe);
using SliceWriter = void (*)(PipeState* pipe, LONG first, LONG count);
// A writer of a clipped primitive's ring of records.
using ClipRingWriter = void (*)(PipeState* pipe, ClipVertex* ring);

struct PipelineStageSlots {
  StageEntry clipPlaneEngine;                       // warpfClipPlaneEngine
  StageEntry setClipVerts;                          // warpfSetClipVerts
  StageEntry convertNormalsToFrontFace;             // warpfConvertNormalsToFrontFace
  StageEntry calculateFacetDirections;              // warpfCalculateFacetDirections
  StageEntry resetVertexCounters;                   // warpfResetVertexCounters
  StageEntry lightsEngine;                          // warpfLightsEngine
  StageEntry textureEngine;                         // warpfTextureEngine
  StageEntry fogEngine;                             // warpfFogEngine
  void (*clipEngine)(PipeState* pipe, LONG index);  // warpfClipEngine
  SliceWriter lineStippleWriter;                    // warpfOutputLineStippleSpecialVertexData
  SliceWriter selectHit;                            // warpfSelectHit
  SliceWriter processFeedback;                      // warpfProcessFeedback
  // The polygon-mode drawers of primitive modes 4 to 9 (warpfOutputTriangle,
  // warpfOutputTriangleStrip, warpfOutputTriangleFan, warpfOutputQuad,
  // warpfOutputQuadStrip, warpfOutputPolygon).
  SliceWriter polygonDrawers[6];
  // The writers of a clipped primitive other than the fan, the line and the
  // polygon modes' points and outlines.
  ClipRingWriter outputToSelectionBuffer;  // warpfOutputToSelectionBuffer
  ClipRingWriter outputToFeedbackBuffer;   // warpfOutputToFeedbackBuffer
  // A clipped line with line stipple (warpfOutputLineStippleClip).
  ClipRingWriter outputLineStippleClip;
  // Aligns the board's antialiasing, size and filter width with a face's
  // polygon mode before its primitives are sent (warpfSetPrimitiveTrigger).
  const TriggerRecord* (*setPrimitiveTrigger)(PipeState* pipe, ULONG faceMode);
  // The depth offset of one facet of `count` vertices from i0 in the face's
  // polygon mode (warpfCalcPolyOffset), before a clipped triangle is sent.
  void (*calcPolyOffset)(PipeState* pipe, LONG i0, LONG i1, LONG i2, ULONG faceMode, LONG count);
};
extern PipelineStageSlots gPipelineStageSlots;
