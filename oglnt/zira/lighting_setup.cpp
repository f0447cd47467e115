// What the lighting stage needs from construction and validation: the
// lighting defaults of a new context and of a pipe state, the viewer and the
// lights moved into the lighting space, and the copy of the lights and
// materials into every pipe state.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "oglnt/gl_context.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/begin_changed.h"
#include "oglnt/zira/fast_power.h"
#include "oglnt/zira/light_pipe_setup.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/validation_slots.h"

namespace {

// Material colours are stored already multiplied by COLOR_SCALE, while the model ambient and the
// light colours are stored unscaled. Keep the two conventions apart when adding defaults.
constexpr float DEFAULT_MATERIAL_AMBIENT = 0.2f * COLOR_SCALE;
constexpr float DEFAULT_MATERIAL_DIFFUSE = 0.8f * COLOR_SCALE;
constexpr float DEFAULT_MODEL_AMBIENT = 0.2f;
// The cosine of 180 degrees, to match the SPOT_CUTOFF_NONE default of a light.
constexpr float DEFAULT_SPOT_COS_CUTOFF = -1.0f;

// The lighting space changes with every model-view and lighting change.
void setupLighting(GLContext* gc) {
  // This must come first: the supervisor builds half vectors from the light vectors and viewer
  // direction that this call writes.
  warpfMoveEyeAndLightsIntoModelSpace(gc);
  warpfSetupLightPipeSupervisor(gc);
}

// The validation step of lighting.
[[maybe_unused]] const bool sLightingSlotFilled = (gValidationSlots.lighting = &setupLighting, true);

void set4(float* dst, float a, float b, float c, float d) { dst[0] = a, dst[1] = b, dst[2] = c, dst[3] = d; }

// Gives one face GL's initial material: dark grey ambient, light grey diffuse, black specular and
// emission, with alpha at full scale in all four.
void initMaterial(MaterialChangeRecord& m) {
  set4(m.ambient, DEFAULT_MATERIAL_AMBIENT, DEFAULT_MATERIAL_AMBIENT, DEFAULT_MATERIAL_AMBIENT, COLOR_SCALE);
  set4(m.diffuse, DEFAULT_MATERIAL_DIFFUSE, DEFAULT_MATERIAL_DIFFUSE, DEFAULT_MATERIAL_DIFFUSE, COLOR_SCALE);
  set4(m.specular, 0.0f, 0.0f, 0.0f, COLOR_SCALE);
  set4(m.emission, 0.0f, 0.0f, 0.0f, COLOR_SCALE);
  m.specularEpsilon = 0.0f;
  m.shininess = 0.0f;
  m.colorIndexes[0] = 0.0f;
  m.colorIndexes[1] = 1.0f;
  m.colorIndexes[2] = 1.0f;
}

// A vector of zero length is left as it is, which avoids a division by zero; callers can therefore
// still hold a zero vector afterwards.
void normalize3(float* v) {
  const double length = std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
  if (length == 0.0) return;
  for (int k = 0; k < 3; ++k) v[k] = static_cast<float>(v[k] / length);
}

// The transpose of the upper 3x3 of a column-order matrix applied to d: what
// a direction in eye space is in object space under a rotation and uniform
// scale (normalised afterwards).
void transposeApply(const float* m, const float* d, float* out) {
  // Output j is the dot product of column j with d. For a quarter turn about z, with columns (0,
  // 1, 0), (-1, 0, 0) and (0, 0, 1), the direction (0, 1, 0) becomes (1, 0, 0). `out` must not
  // overlap `d`, since d is read again after out[0] is written.
  for (int j = 0; j < 3; ++j) out[j] = m[4 * j + 0] * d[0] + m[4 * j + 1] * d[1] + m[4 * j + 2] * d[2];
}

// Every stored colour of a material into the pipe's record; the colour
// pointers stay where the buffer start aims them.
void copyMaterial(PipeMaterialRecord& dst, const MaterialChangeRecord& src) {
  // The specular table is not touched here although it depends on shininess, so a caller that
  // changes shininess must also reset the table. The colour indexes have no place in the pipe's
  // record and are not copied.
  std::memcpy(dst.ambient, src.ambient, sizeof dst.ambient);
  std::memcpy(dst.diffuse, src.diffuse, sizeof dst.diffuse);
  std::memcpy(dst.specular, src.specular, sizeof dst.specular);
  std::memcpy(dst.emission, src.emission, sizeof dst.emission);
  dst.specularEpsilon = src.specularEpsilon;
  dst.shininess = src.shininess;
}

// Marks every entry as not yet computed, because each one is a power with the old shininess as
// exponent.
void resetSpecularTable(PipeMaterialRecord& m) {
  for (float& entry : m.specularTable) entry = SPECULAR_NOT_COMPUTED;
}

// The address of the colour pointer a colour-material index names.
ColorMaterialSlot slotOf(PipeState* pipe, ULONG index) {
  // Indexes count through the front face's colours and then the back's, so
  // MATERIAL_COMPONENTS_PER_FACE itself names the back face's first colour. The result is the
  // address of the pointer, not of the colour, so that the pointer can be aimed elsewhere.
  PipeMaterialRecord& face = index < MATERIAL_COMPONENTS_PER_FACE ? pipe->frontMaterial : pipe->backMaterial;
  return &face.colors[index % MATERIAL_COMPONENTS_PER_FACE];
}

// The spot direction comes from spotDirectionLS, the version moved into the lighting space, not
// from the direction as given. The vectors, kind flags and list link must already be derived when
// this runs.
void copyLight(const GLLightRecord& l, PipeLightRecord& p) {
  std::memcpy(p.eyePosition, l.position, sizeof p.eyePosition);
  std::memcpy(p.lightVector, l.lightVector, sizeof p.lightVector);
  std::memcpy(p.spotDirection, l.spotDirectionLS, sizeof p.spotDirection);
  std::memcpy(p.halfVector, l.halfVector, sizeof p.halfVector);
  std::memcpy(p.ambient, l.ambient, sizeof p.ambient);
  std::memcpy(p.diffuse, l.diffuse, sizeof p.diffuse);
  std::memcpy(p.specular, l.specular, sizeof p.specular);
  p.constantAttenuation = l.constantAttenuation;
  p.linearAttenuation = l.linearAttenuation;
  p.quadraticAttenuation = l.quadraticAttenuation;
  p.reciprocalConstantAttenuation = l.reciprocalConstantAttenuation;
  p.spotCosCutoff = l.spotCosCutoff;
  p.spotExponent = l.spotExponent;
  p.constantSpotFactor = l.constantSpotFactor;
  p.nextLight = l.nextLight;
  p.kindFlags = l.kindFlags;
}

}  // namespace

// Light 0 starts with white diffuse and specular and the others with black, so the luminance is
// 0.3 + 0.59 + 0.11 = 1 for light 0 and 0 for the rest. A position w of 0 makes each one
// directional along +z.
void warpfInitLight(GLContext* gc, int i) {
  GLLightRecord& l = gc->lighting.lights[i];
  const float full = i == 0 ? 1.0f : 0.0f;
  set4(l.ambient, 0.0f, 0.0f, 0.0f, 1.0f);
  set4(l.diffuse, full, full, full, 1.0f);
  set4(l.specular, full, full, full, 1.0f);
  l.diffuseLuminance = l.specularLuminance = 0.3f * full + 0.59f * full + 0.11f * full;
  set4(l.position, 0.0f, 0.0f, 1.0f, 0.0f);
  set4(l.spotDirection, 0.0f, 0.0f, -1.0f, 0.0f);
  l.spotExponent = 0.0f;
  l.spotCutoff = SPOT_CUTOFF_NONE;
  l.spotCosCutoff = DEFAULT_SPOT_COS_CUTOFF;
  l.constantAttenuation = 1.0f;
  l.linearAttenuation = 0.0f;
  l.quadraticAttenuation = 0.0f;
  l.constantSpotFactor = 1.0f;
  l.reciprocalConstantAttenuation = 1.0f;
  l.nextLight = LIGHT_LIST_END;
  l.kindFlags = 0;
}

void warpfInitLightingState(GLContext* gc) {
  GLLightingState& s = gc->lighting;
  initMaterial(s.front);
  initMaterial(s.back);
  set4(s.model.ambient, DEFAULT_MODEL_AMBIENT, DEFAULT_MODEL_AMBIENT, DEFAULT_MODEL_AMBIENT, 1.0f);
  s.model.localViewer = 0;
  clearFlag(gc, CF_LIGHT_MODEL_TWO_SIDE);
  s.colorMaterialFace = GL_FRONT_AND_BACK;
  s.colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  // The order matters: the first two words are the front face's pair and the last two the back's,
  // which is how warpfCopyLightingToPipe reads them.
  const ULONG bothFaces[COLOR_MATERIAL_INDEX_WORDS] = {MATERIAL_FRONT_AMBIENT, MATERIAL_FRONT_DIFFUSE,
                                                       MATERIAL_BACK_AMBIENT, MATERIAL_BACK_DIFFUSE};
  std::memcpy(s.colorMaterialIndices, bothFaces, sizeof bothFaces);
  setFlag(gc, CF_COLOR_MATERIAL_BOTH);
  LightingSetup& setup = gc->lightingSetup;
  set4(setup.viewerPosition, 0.0f, 0.0f, 0.0f, 1.0f);
  setup.viewerDirection[0] = setup.viewerDirection[1] = 0.0f;
  setup.viewerDirection[2] = 1.0f;
  setup.enabledLightCount = 0;
  // The end mark keeps anything that walks the list from visiting a light before validation has
  // built it.
  setup.firstLight = LIGHT_LIST_END;
  for (int i = 0; i < MAX_LIGHTS; ++i) warpfInitLight(gc, i);
}

// Chooses the lighting space and puts the viewer and every enabled light into it. Object space
// saves transforming each normal, but the transposed matrix serves for directions only under
// rotation and uniform scale; a modelViewScale of 0 selects eye space instead.
void warpfMoveEyeAndLightsIntoModelSpace(GLContext* gc) {
  LightingSetup& setup = gc->lightingSetup;
  const float* m = gc->matrixStacks[MATRIX_STACK_MODELVIEW].top->matrix;
  const float* inverse = gc->prepared.inverseModelView;
  const bool modelSpace = gc->prepared.modelViewScale != 0.0f;
  setup.viewerPosition[0] = setup.viewerPosition[1] = setup.viewerPosition[2] = 0.0f;
  setup.viewerPosition[3] = 1.0f;
  if (modelSpace) {
    // The eye point in object coordinates, and the eye's +z axis there.
    for (int k = 0; k < 3; ++k) setup.viewerPosition[k] = inverse[12 + k] / inverse[15];
    // Elements 2, 6 and 10 are the third row of the model-view matrix, which is what
    // transposeApply would give for the eye's direction (0, 0, 1).
    setup.viewerDirection[0] = m[2];
    setup.viewerDirection[1] = m[6];
    setup.viewerDirection[2] = m[10];
    normalize3(setup.viewerDirection);
  } else {
    setup.viewerDirection[0] = setup.viewerDirection[1] = 0.0f;
    setup.viewerDirection[2] = 1.0f;
  }
  for (int i = 0; i < MAX_LIGHTS; ++i) {
    // A disabled light keeps whatever vectors it had, so this must run again after a light is
    // enabled and before its vectors are used.
    if (!gc->enable.light[i]) continue;
    GLLightRecord& l = gc->lighting.lights[i];
    const bool directional = l.position[3] == 0.0f;
    if (modelSpace && directional) {
      // A directional light has no place, only a direction, so translation is left out and the
      // vector is brought to unit length.
      transposeApply(m, l.position, l.lightVector);
      normalize3(l.lightVector);
    } else if (modelSpace) {
      // The stored position is a point with x, y and z already divided by
      // its w: it is the point (x, y, z, 1) that goes back into object
      // coordinates.
      float object[4];
      for (int r = 0; r < 4; ++r)
        object[r] = inverse[r] * l.position[0] + inverse[4 + r] * l.position[1] + inverse[8 + r] * l.position[2] +
                    inverse[12 + r];
      // The divide by the fourth component allows for an inverse whose last row is not (0, 0, 0,
      // 1). The result is a point and is not normalised, as its distance from a vertex still
      // matters.
      for (int k = 0; k < 3; ++k) l.lightVector[k] = object[k] / object[3];
    } else {
      // In eye space the stored position serves unchanged; only a directional light needs unit
      // length.
      std::memcpy(l.lightVector, l.position, 3 * sizeof(float));
      if (directional) normalize3(l.lightVector);
    }
    if (modelSpace)
      transposeApply(m, l.spotDirection, l.spotDirectionLS);
    else
      std::memcpy(l.spotDirectionLS, l.spotDirection, 3 * sizeof(float));
    // The scale of the matrix or of the given direction must not reach the spot test, which works
    // with the cosine of an angle.
    normalize3(l.spotDirectionLS);
  }
}

// Copies only the groups marked as changed, so a pipe state keeps its earlier lights or materials
// when their marks are clear.
void warpfCopyLightingToPipe(GLContext* gc, PipeState* pipe) {
  const GLLightingState& s = gc->lighting;
  if (gc->pipeCopyGroups & PIPE_COPY_LIGHTS) {
    const LightingSetup& setup = gc->lightingSetup;
    std::memcpy(pipe->lightModelAmbient, s.model.ambient, sizeof pipe->lightModelAmbient);
    std::memcpy(pipe->ambientSum, setup.ambientSum, sizeof pipe->ambientSum);
    std::memcpy(pipe->viewerDirection, setup.viewerDirection, sizeof pipe->viewerDirection);
    std::memcpy(pipe->viewerPosition, setup.viewerPosition, sizeof pipe->viewerPosition);
    pipe->localViewer = s.model.localViewer;
    pipe->firstLight = setup.firstLight;
    // Follows the list and copies each light to the same number in the pipe, so the nextLight
    // links hold there too. With lights 0 and 3 enabled, it copies 0, then 3, then meets the end
    // mark; the other records stay as they were. The bound keeps a bad link from indexing past the
    // array.
    for (ULONG i = setup.firstLight; !lightListEnds(i) && i < MAX_LIGHTS; i = s.lights[i].nextLight)
      copyLight(s.lights[i], pipe->lights[i]);
  }
  // Each face has its own shininess mark, so a change of colour alone keeps the table entries
  // already computed.
  if (gc->changeFlags & CHANGE_FRONT_SHININESS) resetSpecularTable(pipe->frontMaterial);
  if (gc->changeFlags & CHANGE_BACK_SHININESS) resetSpecularTable(pipe->backMaterial);
  if (gc->changeFlags & CHANGE_MATERIAL) {
    copyMaterial(pipe->frontMaterial, s.front);
    copyMaterial(pipe->backMaterial, s.back);
    const ULONG* idx = s.colorMaterialIndices;
    // The slots are addresses inside this pipe's own material records, so they have to be worked
    // out for each pipe and cannot be copied from one to another.
    pipe->colorMaterialFront[0] = slotOf(pipe, idx[0]);
    pipe->colorMaterialFront[1] = slotOf(pipe, idx[1]);
    pipe->colorMaterialBack[0] = slotOf(pipe, idx[2]);
    pipe->colorMaterialBack[1] = slotOf(pipe, idx[3]);
  }
}

void warpfRefreshPipeMaterials(GLContext* gc, PipeState* pipe) {
  // Both faces are gathered into one array in the order front, back, which warpfLoadPipeMaterials
  // expects. That path compares shininess itself and does not depend on the change flags.
  const MaterialChangeRecord faces[2] = {gc->lighting.front, gc->lighting.back};
  warpfLoadPipeMaterials(pipe, faces);
}

// The reverse of warpfLoadPipeMaterials: what is taken here can be loaded back later. Colours stay
// on the pipe's scale, with no conversion either way.
void warpfTakePipeMaterials(const PipeState& pipe, MaterialChangeRecord faces[2]) {
  const PipeMaterialRecord* sources[2] = {&pipe.frontMaterial, &pipe.backMaterial};
  for (int f = 0; f < 2; ++f) {
    MaterialChangeRecord& m = faces[f];
    std::memcpy(m.ambient, sources[f]->ambient, sizeof m.ambient);
    std::memcpy(m.diffuse, sources[f]->diffuse, sizeof m.diffuse);
    std::memcpy(m.specular, sources[f]->specular, sizeof m.specular);
    std::memcpy(m.emission, sources[f]->emission, sizeof m.emission);
    m.specularEpsilon = sources[f]->specularEpsilon;
    m.shininess = sources[f]->shininess;
    // The pipe holds no colour indexes, so they are zeroed instead of left undefined. Copying
    // these records over the context's materials would lose its indexes.
    std::memset(m.colorIndexes, 0, sizeof m.colorIndexes);
  }
}

void warpfLoadPipeMaterials(PipeState* pipe, const MaterialChangeRecord faces[2]) {
  PipeMaterialRecord* targets[2] = {&pipe->frontMaterial, &pipe->backMaterial};
  for (int f = 0; f < 2; ++f) {
    // The comparison must come before copyMaterial, which overwrites the old shininess. Going from
    // 10 to 20 clears the table, while loading 10 over 10 keeps its entries.
    if (targets[f]->shininess != faces[f].shininess) resetSpecularTable(*targets[f]);
    copyMaterial(*targets[f], faces[f]);
  }
}
