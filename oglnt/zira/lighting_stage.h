// The lighting stage: one lit colour per vertex of a buffer with the OpenGL
// 1.1 lighting equation (emission, global and per-light ambient, diffuse,
// specular with a shininess power, directional and positional lights,
// attenuation, spot lights, local or infinite viewer, colour material,
// two-sided lighting), into the front and back lit-colour arrays of the
// calling thread's pipe state. Colours are on the pipeline's 0 to 256 scale
// and leave the stage unclamped: the board clamps what it draws.
//
// Lighting runs in eye space, or in object space while the model-view is a
// rotation times a uniform scale (its scale word not 0): the viewer and the
// lights are then moved into object coordinates once per validation instead
// of transforming every vertex and normal.
#pragma once
#include "win32/win32_types.h"

struct GLContext;
struct PipeState;
enum class LaneWidth;  // eight_lanes.h
struct MaterialChangeRecord;

// The stage, run by the supervisor when lighting is on.
void warpfLightsEngine(PipeState* pipe);

// The general lighting routines (stage slots 8 and 9): per-vertex colours
// feed the colour-material components, or the current colour does.
void warpfStandardLightsColorsIn(PipeState* pipe, LONG first, LONG count);
void warpfStandardLights(PipeState* pipe, LONG first, LONG count);
// The current-colour routine with the vertex loops of the given width; false
// (nothing lit) when the build or the processor lacks them. The routine
// above runs the widest there is.
bool warpfStandardLightsWith(LaneWidth width, PipeState* pipe, LONG first, LONG count);

// Normals of vertices first to first + count - 1 into the work normal array,
// from the current normals (the work array when the pipe status says so,
// else the input planes): through the inverse model-view; to unit length
// (normals already within two units in the last place of 1 are kept); to
// unit length and negated.
void warpfTransformNormals(PipeState* pipe, LONG first, LONG count);
void warpfNormalizeNormals(PipeState* pipe, LONG first, LONG count);
void warpfNormalizeAndInvertNormals(PipeState* pipe, LONG first, LONG count);

// Two-sided lighting with equal materials: gives every vertex of a
// back-facing polygon the negated normal so that one front pass lights both
// sides, or switches the buffer to two passes where one normal per vertex
// cannot serve both.
void warpfConvertNormalsToFrontFace(PipeState* pipe);

// Validation: the viewer and the enabled lights moved into the lighting
// space of the current model-view.
void warpfMoveEyeAndLightsIntoModelSpace(GLContext* gc);

// Construction: light i's defaults; the materials, light model, colour
// material and eight lights of a new context; a pipe state's material
// pointers, colour-material slots, specular tables and empty light list.
void warpfInitLight(GLContext* gc, int i);
void warpfInitLightingState(GLContext* gc);
void warpfInitPipeLighting(PipeState* pipe);

// The copy into one pipe state at validation: the light model, viewer and
// enabled lights (copy group PIPE_COPY_LIGHTS), the specular tables of a
// changed shininess, and the materials with their colour-material slots.
void warpfCopyLightingToPipe(GLContext* gc, PipeState* pipe);
// After a buffer with material changes: the pipe state's materials follow
// the context's.
void warpfRefreshPipeMaterials(GLContext* gc, PipeState* pipe);
// The pipe state's front and back material values (faces[0] front, faces[1]
// back), and the same loaded back into a pipe state: a face whose shininess
// changes starts a new specular table.
void warpfTakePipeMaterials(const PipeState& pipe, MaterialChangeRecord faces[2]);
void warpfLoadPipeMaterials(PipeState* pipe, const MaterialChangeRecord faces[2]);
