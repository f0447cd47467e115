// The stages and writers that the supervisor and the output engine reach but
// that live with their own parts of the pipeline: clipping, facing and
// culling, lighting, texture coordinates, fog, polygon-mode drawing, line
// stipple, selection and feedback. Each part fills its slots when it is built
// into the library; the callers keep the gates (the flag tests that decide
// whether a stage runs) and take their own course while a slot is empty:
//
// - a primitive that needs clipping is dropped whole (its vertices still fill
//   the windows, with trigger 0) and counted in the pipe state, never sent
//   half-made;
// - a slice for a writer that is missing is dropped and counted;
// - a colour, texture or fog stage that is missing leaves its work arrays as
//   they are (its gate cannot open before its state setters exist).
#pragma once
#include "win32/win32_types.h"

struct PipeState;

using StageEntry = void (*)(PipeState* pipe);
using SliceWriter = void (*)(PipeState* pipe, LONG first, LONG count);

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
};
extern PipelineStageSlots gPipelineStageSlots;

// While no clipper is built: marks the trigger of every primitive that has a
// vertex outside the view volume, so that the writers send its vertices with
// trigger 0, gives the outside vertices finite window coordinates, and counts
// the primitives dropped in the pipe state.
void warpfDropPrimitivesToClip(PipeState* pipe);
